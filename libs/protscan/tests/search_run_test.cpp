// The in-process entries end to end: database build, protein search, reports and refusals.
#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "orvan/base/utf8.hpp"
#include "orvan/protscan/api.hpp"
#include "orvan/protscan/masking.hpp"
#include "orvan/protscan/pipeline.hpp"
#include "orvan/protscan/psdb.hpp"
#include "orvan/protscan/seed_search.hpp"
#include "orvan/protscan/sequence.hpp"
#include "protein_fixtures.hpp"
#include "test_files.hpp"

namespace orvan::protscan {
namespace {

using testing::mutate;

std::string letters(const std::vector<std::int8_t>& seq) {
  std::string s;
  for (auto c : seq) s += "ARNDCQEGHILKMFPSTWYVBJZX*_"[c & 31];
  return s;
}

std::uint64_t occurrences(const std::string& text, const std::string& what) {
  std::uint64_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SearchRun : public testing::TempDir {
 protected:
  static std::string text(const std::string& p) {
    const auto b = read_bytes(p);
    return {b.begin(), b.end()};
  }
  static void write_text(const std::string& p, const std::string& t) { write_bytes(p, {t.begin(), t.end()}); }
  static void write_fasta(const std::string& p, const std::vector<FastaRecord>& records) {
    std::string t;
    for (const auto& r : records) t += ">" + r.title + "\n" + letters(r.sequence) + "\n";
    write_text(p, t);
  }
  // The caller's argument list, with the thread count it passes.
  std::vector<std::string> caller_args(const std::string& db, const std::string& query, const std::string& out,
                                       const std::string& threads = "2") const {
    return {"--xml-blord-format",
            "--db",
            db,
            "--query",
            query,
            "--outfmt",
            "5",
            "--out",
            out,
            "--threads",
            threads,
            "--index-chunks",
            "1",
            "--block-size",
            "1",
            "--salltitles",
            "--quiet",
            "--more-sensitive"};
  }
  // The seeded extension over a database file as the search runs it (band 64, x-drop 52), before
  // any filter.
  struct SeededSearch {
    TargetList targets;
    ScoreMatrix matrix = ScoreMatrix::default_blosum62();
    std::optional<TargetSeedIndex> index;
    SeededWorkspace workspace;
    explicit SeededSearch(const std::string& psdb) {
      const auto [header, records] = read_all_sequences(psdb);
      for (std::size_t i = 0; i < records.size(); ++i)
        targets.emplace_back(records[i].first, static_cast<std::int32_t>(i));
      matrix.set_db_letters(header.letter_count);
      index = TargetSeedIndex::build(targets, ShapeConfig::sensitive());
    }
    std::vector<Hsp> align(Residues query, ExtensionMode mode) {
      return extend_targets_seeded_indexed(query, targets, matrix, 64, 52, mode, *index, workspace);
    }
  };
  static std::string entry_error(const std::vector<std::string>& args) {
    try {
      run_lsearchp_argv(args);
    } catch (const EntryError& e) {
      return e.what();
    }
    return "(accepted)";
  }
};

// The search configuration holds the options as given: --block-size in letters (saturated at
// both ends), the counts copied, the gap costs the matrix's own for -1.
TEST(SearchConfig, HoldsTheOptionsAsGiven) {
  auto config_of = [](std::vector<std::string> extra) {
    std::vector<std::string> argv{"protscan", "lsearchp", "--db", "d.psdb"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return build_search_config(std::get<LsearchpCommand>(Cli::try_parse_from(argv).command).args);
  };
  struct Case {
    std::vector<std::string> extra;
    double evalue;
    std::uint64_t max_target_seqs, block_letters;
    std::uint32_t max_hsps, threads, index_chunks;
  };
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const std::vector<Case> cases = {
      {{}, 0.001, 25, 2'000'000'000, 1, 1, 4},
      {{"--block-size", "1", "--index-chunks", "1", "--threads", "8"}, 0.001, 25, 1'000'000'000, 1, 8, 1},
      {{"-b", "0.5", "-p", "0", "-c", "0"}, 0.001, 25, 500'000'000, 1, 0, 0},
      {{"--block-size=-1", "-e", "1e-5", "-k", "100", "--max-hsps", "3"}, 1e-5, 100, 0, 3, 1, 4},
      {{"--block-size", "1e30"}, 0.001, 25, top, 1, 1, 4},
      {{"--block-size", "nan"}, 0.001, 25, 0, 1, 1, 4},
  };
  for (const Case& c : cases) {
    const SearchConfig config = config_of(c.extra);
    const std::string at = c.extra.empty() ? "(defaults)" : c.extra.front() + " " + c.extra.back();
    EXPECT_EQ(config.evalue, c.evalue) << at;
    EXPECT_EQ(config.max_target_seqs, c.max_target_seqs) << at;
    EXPECT_EQ(config.block_letters, c.block_letters) << at;
    EXPECT_EQ(config.max_hsps, c.max_hsps) << at;
    EXPECT_EQ(config.threads, c.threads) << at;
    EXPECT_EQ(config.index_chunks, c.index_chunks) << at;
    EXPECT_EQ(config.score_matrix.gap_open(), 11) << at;
    EXPECT_EQ(config.score_matrix.gap_extend(), 1) << at;
  }
  EXPECT_EQ(config_of({"--gapopen", "10", "--gapextend", "2"}).score_matrix.gap_open(), 10);
}

TEST_F(SearchRun, MakedbRoundTripGzipAndFailures) {
  const std::string fasta = ">p1 first protein\nMKVLAAGIVGLLLAPTSQAHEWQQQQQQQQQQQQQQQQQQQQQQQQ\n>p2\nwchk\n";
  write_text(path("in.fsa"), fasta);
  write_bytes(path("in.fsa.gz"), gzip({fasta.begin(), fasta.end()}));
  makedb(path("in.fsa"), path("a.psdb"));
  makedb(path("in.fsa.gz"), path("b.psdb"));
  EXPECT_EQ(read_bytes(path("a.psdb")), read_bytes(path("b.psdb")));
  const auto [header, records] = read_all_sequences(path("a.psdb"));
  EXPECT_EQ(header.build, 178u);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].second, "p1 first protein");
  EXPECT_EQ(records[1].first, Sequence::from_string("WCHK", amino_acid_traits()));
  std::size_t masked = 0;
  for (auto c : records[0].first) masked += (static_cast<std::uint8_t>(c) & 0x80) != 0;
  EXPECT_GT(masked, 15u);  // the glutamine run

  // A database named through a link is built in the file the link names; the link stays.
  std::filesystem::create_symlink("a.psdb", path("link.psdb"));
  makedb(path("in.fsa.gz"), path("link.psdb"));
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.psdb")));
  EXPECT_EQ(read_bytes(path("a.psdb")), read_bytes(path("b.psdb")));

  write_text(path("empty.fsa"), "");
  makedb(path("empty.fsa"), path("e.psdb"));
  EXPECT_EQ(read_all_sequences(path("e.psdb")).first.sequence_count, 0u);

  try {
    makedb(path("missing.fsa"), path("m.psdb"));
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::FileOpen);
    EXPECT_EQ(std::string(e.what()).rfind("File open error: " + path("missing.fsa") + ": ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(path("m.psdb")));
  EXPECT_THROW(makedb(path("in.fsa"), path("no/such/dir/x.psdb")), IoError);
}

// The build masks its records on the worker pool, lot by lot: the database is the same at one
// worker and at eight, each record masked as on its own; input that breaks off part way (a
// truncated gzip stream) fails and leaves no database.
TEST_F(SearchRun, MakedbOnThePoolBuildsTheSameDatabase) {
  const auto refs = testing::resfinder_proteins("beta-lactam.fsa", testing::kSanitized ? 150 : 400);
  std::vector<FastaRecord> records = refs;
  for (std::size_t i = 0; i < records.size(); i += 7)  // low-complexity runs for the masker
    records[i].sequence.insert(records[i].sequence.begin() + 10, 30, static_cast<std::int8_t>(5));
  write_fasta(path("in.fsa"), records);
  tbb::task_arena(1).execute([&] { makedb(path("in.fsa"), path("one.psdb")); });
  tbb::task_arena(8).execute([&] { makedb(path("in.fsa"), path("eight.psdb")); });
  EXPECT_EQ(read_bytes(path("one.psdb")), read_bytes(path("eight.psdb")));
  const auto [header, stored] = read_all_sequences(path("eight.psdb"));
  ASSERT_EQ(stored.size(), records.size());
  const Masking masker;
  std::size_t masked = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto expected = records[i].sequence;
    masker.mask_bit(expected);
    EXPECT_EQ(stored[i].first, expected) << i;
    EXPECT_EQ(stored[i].second, records[i].title) << i;
    for (auto c : expected) masked += (static_cast<std::uint8_t>(c) & 0x80) != 0;
  }
  EXPECT_GT(masked, 0u);

  const auto text_bytes = read_bytes(path("in.fsa"));
  auto packed = gzip(text_bytes);
  packed.resize(packed.size() / 2);
  write_bytes(path("cut.fsa.gz"), packed);
  EXPECT_THROW(tbb::task_arena(8).execute([&] { makedb(path("cut.fsa.gz"), path("cut.psdb")); }), IoError);
  EXPECT_FALSE(std::filesystem::exists(path("cut.psdb")));
}

TEST_F(SearchRun, TheCallersSearchWritesTheXmlReport) {
  const auto refs = testing::resfinder_proteins("beta-lactam.fsa", 40);
  write_fasta(path("ref.fsa"), refs);
  makedb(path("ref.fsa"), path("protein.db.psdb"));
  std::mt19937 rng(5);
  std::vector<FastaRecord> queries{{"q_a mutant of 3", mutate(refs[3].sequence, 80, rng)},
                                   {"q_none", testing::random_protein(200, rng)},
                                   {"q_b copy of 10", refs[10].sequence}};
  write_fasta(path("q.fsa"), queries);

  const SearchSummary s = run_lsearchp_argv(caller_args(path("protein.db.psdb"), path("q.fsa"), path("out.xml")));
  EXPECT_EQ(s.queries_with_hits, 2u);
  const std::string xml = text(path("out.xml"));
  EXPECT_EQ(s.alignments_written, occurrences(xml, "<Hsp>"));
  EXPECT_EQ(xml.rfind("</LsearchOutput_iterations>\n</LsearchOutput>"), xml.size() - 44);
  EXPECT_NE(xml.find("<LsearchOutput_query-def>q_a mutant of 3</LsearchOutput_query-def>"), std::string::npos);
  EXPECT_NE(xml.find("<LsearchOutput_db>" + path("protein.db.psdb") + "</LsearchOutput_db>"), std::string::npos);
  // Iterations 1 and 3 (the query without hits writes nothing); each first hit is its source.
  EXPECT_NE(xml.find("<Iteration_iter-num>1</Iteration_iter-num>"), std::string::npos);
  EXPECT_EQ(xml.find("<Iteration_iter-num>2</Iteration_iter-num>"), std::string::npos);
  const auto third = xml.find("<Iteration_iter-num>3</Iteration_iter-num>");
  ASSERT_NE(third, std::string::npos);
  EXPECT_NE(xml.find("<Hit_id>gnl|LS_ORD_ID|3</Hit_id>"), std::string::npos);
  EXPECT_EQ(xml.find("<Hit_id>gnl|LS_ORD_ID|10</Hit_id>", third), xml.find("<Hit_id>", third));
  EXPECT_NE(xml.find("<Hit_def>" + refs[10].title + "</Hit_def>", third), std::string::npos);
  const auto ident = "<Hsp_identity>" + std::to_string(refs[10].sequence.size()) + "</Hsp_identity>";
  EXPECT_NE(xml.find(ident, third), std::string::npos);
}

// The report names the database by the --db text as given, not the file it resolved to, and as
// text: a byte of the path that is no UTF-8 is shown as U+FFFD, so the document stays well-formed.
TEST_F(SearchRun, TheReportNamesTheDatabaseAsGivenAndAsText) {
  const auto refs = testing::resfinder_proteins("beta-lactam.fsa", 3);
  write_fasta(path("ref.fsa"), refs);
  write_fasta(path("q.fsa"), {{"q copy", refs[1].sequence}});
  struct Case {
    std::string built, given, shown;
  };
  const std::vector<Case> cases = {
      {"plain.psdb", "plain", "plain"},
      {"r\xff\xfe" "b.psdb", "r\xff\xfe" "b.psdb", "r\xEF\xBF\xBD\xEF\xBF\xBD" "b.psdb"},
      {"caf\xC3\xA9.psdb", "caf\xC3\xA9.psdb", "caf\xC3\xA9.psdb"},
  };
  for (const Case& c : cases) {
    makedb(path("ref.fsa"), path(c.built));
    run_lsearchp_argv(caller_args(path(c.given), path("q.fsa"), path("out.xml")));
    const std::string xml = text(path("out.xml"));
    EXPECT_NE(xml.find("<LsearchOutput_db>" + path(c.shown) + "</LsearchOutput_db>"), std::string::npos) << c.shown;
    EXPECT_TRUE(base::utf8::is_valid(xml)) << c.shown;
    EXPECT_NE(xml.find("<Hit_id>gnl|LS_ORD_ID|1</Hit_id>"), std::string::npos) << c.shown;
  }
}

TEST_F(SearchRun, EntryRefusals) {
  write_text(path("q.fsa"), ">q\nMKV\n");
  struct Case {
    std::vector<std::string> args;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "protscan lsearchp : arguments refusés : "},
      {{"--query", path("q.fsa")}, "protscan lsearchp : arguments refusés : error: the following required arguments"},
      {{"--db", path("db.psdb")}, "protscan lsearchp : --query manquant"},
      {{"--db", path("q.fsa"), "--query", path("q.fsa"), "--total-nodes", "0"},
       "protscan lsearchp lib call: File format error: --total-nodes must be >= 1"},
      {{"--db", path("q.fsa"), "--query", path("nosuch.fsa")},
       "protscan lsearchp lib call: File open error: " + path("nosuch.fsa") + ": "},
      {{"--db", path("nosuch.psdb"), "--query", path("q.fsa")}, "protscan lsearchp lib call: File open error: "},
      {{"--db", path("q.fsa"), "--query", path("q.fsa"), "--out", path("q.fsa")},
       "protscan lsearchp lib call: File open error: "},
  };
  for (const Case& c : cases) {
    const std::string message = entry_error(c.args);
    EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
  }
  EXPECT_NE(entry_error({"--help"}).find("Usage: protscan lsearchp"), std::string::npos);
  EXPECT_EQ(text(path("q.fsa")), ">q\nMKV\n");  // never overwritten
}

TEST_F(SearchRun, EmptyQueriesAndOutputKinds) {
  write_text(path("ref.fsa"), ">r1 ref\nMKVLAAGIVGLLLAPTSQAHEWCHKMKVLAAGIVGLL\n");
  write_text(path("none.fsa"), "");
  const std::string db = path("ref.fsa");
  auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"--db", db, "--query", path("none.fsa"), "--out", path("o")};
    args.insert(args.end(), extra.begin(), extra.end());
    const SearchSummary s = run_lsearchp_argv(args);
    EXPECT_EQ(s, SearchSummary{});
    return text(path("o"));
  };
  const std::string xml = run({"--outfmt", "5"});
  EXPECT_NE(xml.find("<LsearchOutput_query-def></LsearchOutput_query-def>\n  <LsearchOutput_query-len>0<"),
            std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 44), "</LsearchOutput_iterations>\n</LsearchOutput>");
  EXPECT_EQ(run({"--outfmt", "104"}), "[\n\n]\n");
  EXPECT_EQ(run({"--outfmt", "6"}), "");
  EXPECT_EQ(run({"--outfmt", "101"}).substr(0, 4), "@HD\t");
  EXPECT_EQ(run({"--outfmt", "0"}), "LSEARCHP 2.3.0+\n\n\n");

  // One query without hits: pairwise says so, the others write nothing.
  write_text(path("q.fsa"), ">q1 x\nGGGGGGGGPPPP\n");
  auto one = [&](const std::string& fmt) {
    run_lsearchp_argv({"--db", db, "--query", path("q.fsa"), "--out", path("o"), "--outfmt", fmt});
    return text(path("o"));
  };
  EXPECT_EQ(one("0"), "LSEARCHP 2.3.0+\n\n\nQuery= q1 x\n\nLength=12\n\n***** No hits found *****\n\n\n");
  EXPECT_EQ(one("6 qseqid sseqid"), "");
}

TEST_F(SearchRun, FastaAndPsdbDatabasesFormatsAndNodes) {
  const auto refs = testing::resfinder_proteins("aminoglycoside.fsa", 30);
  write_fasta(path("ref.fsa"), refs);
  makedb(path("ref.fsa"), path("ref.psdb"));
  std::mt19937 rng(9);
  std::vector<FastaRecord> queries;
  const int nq = testing::kSanitized ? 3 : 6;
  for (int k = 0; k < nq; ++k) queries.push_back({"q" + std::to_string(k), mutate(refs[4 * k].sequence, 75, rng)});
  write_fasta(path("q.fsa"), queries);

  auto lines = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"--query", path("q.fsa"), "--out", path("o.tsv")};
    args.insert(args.end(), extra.begin(), extra.end());
    run_lsearchp_argv(args);
    std::vector<std::string> out;
    std::istringstream in(text(path("o.tsv")));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  const auto seeded = lines({"--db", path("ref")});  // the extension psdb is found
  const auto exhaustive = lines({"--db", path("ref.fsa")});
  ASSERT_FALSE(seeded.empty());
  EXPECT_GE(exhaustive.size(), seeded.size());
  for (int k = 0; k < nq; ++k) {
    const std::string first = "q" + std::to_string(k) + "\t" + refs[4 * k].title.substr(0, refs[4 * k].title.find(' '));
    EXPECT_TRUE(std::any_of(seeded.begin(), seeded.end(), [&](const std::string& l) {
      return l.rfind(first + "\t", 0) == 0;
    })) << first;
  }
  EXPECT_TRUE(lines({"--db", path("ref.psdb"), "--max-target-seqs", "0"}).empty());
  EXPECT_EQ(lines({"--db", path("ref.psdb"), "--fast"}).size(), seeded.size());
  EXPECT_FALSE(lines({"--db", path("ref.psdb"), "--protscan-exact"}).empty());
  EXPECT_EQ(lines({"--db", path("ref.psdb"), "--matrix", "BLOSUM62"}), seeded);
  // A matrix the search does not have is refused rather than quietly replaced by BLOSUM62.
  EXPECT_THROW(lines({"--db", path("ref.psdb"), "--matrix", "PAM30"}), std::exception);

  // Three nodes process records 0,3 / 1,4 / 2,5; together they write the single-node lines.
  std::vector<std::string> joined;
  for (int node = 0; node < 3; ++node) {
    const auto part = lines({"--db", path("ref.psdb"), "--node-id", std::to_string(node), "--total-nodes", "3"});
    for (const auto& l : part) EXPECT_EQ((l[1] - '0') % 3, node) << l;
    joined.insert(joined.end(), part.begin(), part.end());
  }
  std::sort(joined.begin(), joined.end());
  auto all = seeded;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(joined, all);

  const auto json = lines({"--db", path("ref.psdb"), "--outfmt", "104"});
  EXPECT_EQ(json.front(), "[");
  EXPECT_EQ(json.back(), "]");
  EXPECT_EQ(json.size(), seeded.size() + 2);  // "[", the objects, "]"
}

TEST_F(SearchRun, ReportsDoNotDependOnTheThreadCount) {
  const auto refs = testing::resfinder_proteins("beta-lactam.fsa", testing::kSanitized ? 120 : 300);
  write_fasta(path("ref.fsa"), refs);
  makedb(path("ref.fsa"), path("ref.psdb"));
  std::mt19937 rng(11);
  std::vector<FastaRecord> queries;
  for (int k = 0; k < (testing::kSanitized ? 2 : 8); ++k)
    queries.push_back({"q" + std::to_string(k), mutate(refs[(testing::kSanitized ? 13 : 37) * k].sequence, 60, rng)});
  write_fasta(path("q.fsa"), queries);
  std::string reports[2];
  const int threads[2] = {1, 8};
  for (int i = 0; i < 2; ++i) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads[i]));
    run_lsearchp_argv(caller_args(path("ref.psdb"), path("q.fsa"), path("o.xml"), std::to_string(threads[i])));
    reports[i] = text(path("o.xml"));
  }
  EXPECT_GT(reports[0].size(), 5000u);
  EXPECT_EQ(reports[0], reports[1]);
}

// Queries run side by side on the pool yet are written in file order: every report form, with
// queries that find nothing among those that do, and with the queries shared between two nodes,
// is the same at one, three and eight threads, and the same as the queries searched one at a
// time (one query file each, reports joined).
TEST_F(SearchRun, EveryReportFormInFileOrderAtAnyThreadCount) {
  const auto refs = testing::resfinder_proteins("beta-lactam.fsa", testing::kSanitized ? 60 : 120);
  write_fasta(path("ref.fsa"), refs);
  makedb(path("ref.fsa"), path("ref.psdb"));
  std::mt19937 rng(5);
  std::vector<FastaRecord> queries;
  const int count = testing::kSanitized ? 4 : 12;
  for (int k = 0; k < count; ++k)
    queries.push_back({"q" + std::to_string(k), k % 3 == 1 ? testing::random_protein(200, rng)
                                                           : mutate(refs[(7 * k) % refs.size()].sequence, 65, rng)});
  write_fasta(path("q.fsa"), queries);
  // Sanitized: fewer forms and counts (each run pays for the checked pool and index).
  const std::vector<std::string> forms = testing::kSanitized
                                             ? std::vector<std::string>{"5", "104"}
                                             : std::vector<std::string>{"0", "5", "6", "101", "103", "104"};
  const std::vector<int> threads = testing::kSanitized ? std::vector<int>{1, 8} : std::vector<int>{1, 3, 8};
  for (const auto& form : forms) {
    for (const bool split : {false, true}) {
      if (split && form != "6" && form != "104") continue;
      std::vector<std::string> extra = {"--outfmt", form};
      if (split) extra.insert(extra.end(), {"--total-nodes", "2", "--node-id", "1"});
      std::vector<std::string> reports(threads.size());
      for (std::size_t i = 0; i < threads.size(); ++i) {
        std::vector<std::string> args = {"--db",        path("ref.psdb"), "--query",
                                         path("q.fsa"), "--out",          path("o.txt"),
                                         "--quiet",     "--threads",      std::to_string(threads[i])};
        args.insert(args.end(), extra.begin(), extra.end());
        run_lsearchp_argv(args);
        reports[i] = text(path("o.txt"));
      }
      EXPECT_GT(reports[0].size(), 1000u) << form;
      for (std::size_t i = 1; i < threads.size(); ++i)
        EXPECT_EQ(reports[0], reports[i]) << form << " split " << split << " threads " << threads[i];
      if (split || (form != "6" && form != "104")) continue;
      // Line forms (JSON: its objects) of the queries one by one, joined.
      std::string joined;
      for (const auto& q : queries) {
        write_fasta(path("one.fsa"), {q});
        run_lsearchp_argv({"--db", path("ref.psdb"), "--query", path("one.fsa"), "--out", path("one.txt"), "--quiet",
                           "--outfmt", form});
        std::string one = text(path("one.txt"));
        if (form == "104") {
          one = one.substr(2, one.size() - 5);  // between "[\n" and "\n]\n"
          if (one.empty()) continue;
          if (!joined.empty()) joined += ",\n";
        }
        joined += one;
      }
      if (form == "104") joined = "[\n" + joined + "\n]\n";
      EXPECT_EQ(reports[0], joined) << form;
    }
  }
}

// Real proteins mutated to 70, 50 and 38 percent identity are found, closer copies first.
TEST_F(SearchRun, MutatedRealProteinsAreFoundInIdentityOrder) {
  const auto sources = testing::resfinder_proteins("tetracycline.fsa", 400);
  std::vector<FastaRecord> picked;
  const std::size_t wanted = testing::kSanitized ? 8 : 12;
  for (std::size_t i = 0; i < sources.size() && picked.size() < wanted; i += 13)
    if (sources[i].sequence.size() > 150) picked.push_back(sources[i]);
  ASSERT_GE(picked.size(), 8u);
  std::mt19937 rng(21);
  const double identities[3] = {70, 50, 38};
  std::vector<FastaRecord> db;
  for (std::size_t p = 0; p < picked.size(); ++p)
    for (int k = 0; k < 3; ++k)
      db.push_back({"m" + std::to_string(p) + "_" + std::to_string(k), mutate(picked[p].sequence, identities[k], rng)});
  write_fasta(path("db.fsa"), db);
  makedb(path("db.fsa"), path("db.psdb"));
  write_fasta(path("q.fsa"), picked);
  run_lsearchp_argv({"--db", path("db.psdb"), "--query", path("q.fsa"), "--out", path("o.tsv"), "--evalue", "10"});

  std::map<std::string, std::map<std::string, double>> evalues;  // query -> subject -> e-value
  std::istringstream in(text(path("o.tsv")));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream cols(line);
    for (std::string c; std::getline(cols, c, '\t');) f.push_back(c);
    ASSERT_EQ(f.size(), 12u);
    evalues[f[0]].emplace(f[1], std::stod(f[10]));
  }
  int found_50 = 0, found_38 = 0;
  for (std::size_t p = 0; p < picked.size(); ++p) {
    const auto& hits = evalues[picked[p].title.substr(0, picked[p].title.find(' '))];
    const std::string stem = "m" + std::to_string(p) + "_";
    ASSERT_TRUE(hits.count(stem + "0")) << picked[p].title;
    if (hits.count(stem + "1")) {
      ++found_50;
      EXPECT_LE(hits.at(stem + "0"), hits.at(stem + "1"));
      if (hits.count(stem + "2")) {
        ++found_38;
        EXPECT_LE(hits.at(stem + "1"), hits.at(stem + "2") * 1e3);
      }
    }
  }
  EXPECT_EQ(found_50, static_cast<int>(picked.size()));
  EXPECT_GE(found_38, static_cast<int>(picked.size()) / 2);
}

// The seeded search reaches targets through the sixteen weight-8 shapes alone and drops every
// alignment under 28 % identity, however strong its e-value; a FASTA database, searched
// exhaustively, has no such floor. The queries are copies of one real protein with each residue
// replaced by a similar one (positive in the matrix; C, G and P kept), except for an identical
// stretch in the middle.
TEST_F(SearchRun, SeedsOfThePlainShapesOnlyAndTheIdentityFloorOnEveryHit) {
  const auto refs = testing::resfinder_proteins("beta-lactam.fsa", 60);
  std::size_t original = 0;
  while (original < refs.size() && refs[original].sequence.size() < 280) ++original;
  ASSERT_LT(original, refs.size());
  write_fasta(path("ref.fsa"), refs);
  makedb(path("ref.fsa"), path("ref.psdb"));
  // Codes in the order ARNDCQEGHILKMFPSTWYV: A->S, R->K, N->D, D->E, Q->E, E->Q, H->Y, I->V, L->M,
  // K->R, M->L, F->Y, S->T, T->S, W->Y, Y->F, V->I.
  static constexpr std::int8_t kSimilar[20] = {15, 11, 3, 6, 4, 6, 5, 7, 18, 19, 12, 1, 10, 18, 14, 16, 15, 18, 13, 9};
  auto similar_copy = [&](std::size_t identical) {
    auto seq = refs[original].sequence;
    const std::size_t from = (seq.size() - identical) / 2;
    for (std::size_t i = 0; i < seq.size(); ++i)
      if ((i < from || i >= from + identical) && seq[i] >= 0 && seq[i] < 20) seq[i] = kSimilar[seq[i]];
    return seq;
  };
  const std::vector<FastaRecord> queries{
      {"distant", similar_copy(0)}, {"low", similar_copy(24)}, {"high", similar_copy(90)}};
  write_fasta(path("q.fsa"), queries);
  const std::string subject = refs[original].title.substr(0, refs[original].title.find(' '));

  // Before any floor: the identical stretch seeds the two last queries; the first shares no seed.
  SeededSearch search(path("ref.psdb"));
  ASSERT_TRUE(search.index);
  std::vector<double> identity;
  for (const auto& q : queries) {
    const auto hsps = search.align(q.sequence, ExtensionMode::Default);
    const auto to_original =
        std::find_if(hsps.begin(), hsps.end(), [&](const Hsp& h) { return h.subject_id == original; });
    if (q.title == "distant") {
      EXPECT_EQ(to_original, hsps.end());
      continue;
    }
    ASSERT_NE(to_original, hsps.end()) << q.title;
    EXPECT_LE(to_original->evalue, 1e-20) << q.title;
    identity.push_back(to_original->identities * 100.0 / to_original->length);
  }
  ASSERT_EQ(identity.size(), 2u);
  ASSERT_LT(identity[0], 28.0);
  ASSERT_GE(identity[1], 28.0);

  auto reported = [&](const std::string& db) {
    run_lsearchp_argv({"--db", db, "--query", path("q.fsa"), "--out", path("o.tsv")});
    std::set<std::string> out;
    std::istringstream in(text(path("o.tsv")));
    for (std::string line; std::getline(in, line);)
      if (line.find("\t" + subject + "\t") != std::string::npos) out.insert(line.substr(0, line.find('\t')));
    return out;
  };
  EXPECT_EQ(reported(path("ref.fsa")), (std::set<std::string>{"distant", "low", "high"}));
  EXPECT_EQ(reported(path("ref.psdb")), (std::set<std::string>{"high"}));
}

// The modes differ in the traceback alone: the same seeds, ungapped anchors and ranking bring in
// the same targets, and the default band (64) holds every cell of the fast one (32), so the
// default's alignment of each target scores at least the fast one's. On real pairs the identity
// floor of 28 % then judges two different alignments. A protein of the HS11286 genome
// (kleborate-examples, as genecall predicts it) against formA, the first of ResFinder's
// disinfectant genes: within the fast band they align 43 % identical over 81 columns; the
// default band holds the better-scoring alignment over the whole pair, 26 % identical, which
// the floor drops. So --fast and --protscan-exact report the pair and the default does not.
TEST_F(SearchRun, ModesShareSeedsAndRankingAndTheFloorJudgesEachModesAlignment) {
  const auto refs = testing::resfinder_proteins("disinfectant.fsa", 40);
  ASSERT_EQ(refs.front().title.substr(0, refs.front().title.find(' ')), "formA_1_X73835");
  write_fasta(path("ref.fsa"), refs);
  makedb(path("ref.fsa"), path("ref.psdb"));
  write_text(path("q.fsa"),
             ">CP003200.1_2005\n"
             "MKYIAISQPGGPEVLQIREGEIPTIGEHEVLIEVKAAGVNRPDILQRQGLYPMPEGVTPV"
             "PGLEVAGVVVKVGAQVTAFTPGDRVCALTNGGGYAEYCAVPAGQTLPIPAGLSFSEAAAI"
             "PETFFTVWANVFQLGKLQPGESILVHGGASGIGTTAVLLCHALGMTVYATVGQDEKIAAL"
             "RPYATAINYKTDDFAEKIGQLTNDEGVDVILDIVGGPYFNRNLGLLKKDGRLVIIGFMGG"
             "RIAHEVDIQTLMLKRATVTGSTMRGRTAAEKQQIAEALRRHVWPLLEAGKCKPLIYASYP"
             "MAEIAEAHACLDSGQHLGKVVITMTS"
             "\n");

  auto reported = [&](const std::string& mode) {
    std::vector<std::string> args{"--db", path("ref.psdb"), "--query", path("q.fsa"), "--out", path("o.tsv")};
    if (!mode.empty()) args.push_back(mode);
    run_lsearchp_argv(args);
    return text(path("o.tsv")).find("CP003200.1_2005\tformA_1_X73835\t") != std::string::npos;
  };
  EXPECT_TRUE(reported("--fast"));
  EXPECT_TRUE(reported("--protscan-exact"));
  EXPECT_FALSE(reported(""));
  EXPECT_FALSE(reported("--very-sensitive"));

  SeededSearch pair(path("ref.psdb"));
  ASSERT_TRUE(pair.index);
  const Masking masker;
  auto by_target = [&](SeededSearch& search, std::vector<std::int8_t> query, ExtensionMode mode) {
    masker.mask_bit(query);
    std::map<std::uint32_t, Hsp> out;
    for (auto& h : search.align(query, mode)) out.emplace(h.subject_id, std::move(h));
    return out;
  };
  auto identity = [](const Hsp& h) { return h.identities * 100.0 / h.length; };
  const auto query = FastaFile::open(path("q.fsa")).read_all().front().sequence;
  const auto standard = by_target(pair, query, ExtensionMode::Default),
             fast = by_target(pair, query, ExtensionMode::Fast);
  ASSERT_TRUE(standard.count(0) && fast.count(0));
  const Hsp &wide = standard.at(0), &narrow = fast.at(0);
  EXPECT_GT(wide.score, narrow.score);
  EXPECT_GT(wide.length, 3 * narrow.length);
  EXPECT_LE(wide.evalue, 1e-3);
  EXPECT_GE(wide.bit_score, 38.0);
  EXPECT_LT(identity(wide), 28.0);  // the floor alone removes the default's alignment
  EXPECT_GE(identity(narrow), 28.0);

  // Distant and close copies of real proteins: the same targets in the default and fast modes,
  // the default's score never below the fast one's.
  const auto lactamases = testing::resfinder_proteins("beta-lactam.fsa", testing::kSanitized ? 60 : 200);
  write_fasta(path("ref.fsa"), lactamases);
  makedb(path("ref.fsa"), path("ref.psdb"));
  SeededSearch copies(path("ref.psdb"));
  ASSERT_TRUE(copies.index);
  std::mt19937 rng(23);
  std::size_t compared = 0;
  for (const double percent : {35.0, 45.0, 60.0, 85.0}) {
    for (std::size_t k = 0; k < lactamases.size(); k += testing::kSanitized ? 20 : 10) {
      const auto q = mutate(lactamases[k].sequence, percent, rng);
      const auto standard_hits = by_target(copies, q, ExtensionMode::Default),
                 fast_hits = by_target(copies, q, ExtensionMode::Fast);
      ASSERT_EQ(standard_hits.size(), fast_hits.size()) << percent << " " << k;
      for (const auto& [target, h] : standard_hits) {
        ASSERT_TRUE(fast_hits.count(target)) << percent << " " << k << " " << target;
        EXPECT_GE(h.score, fast_hits.at(target).score) << percent << " " << k << " " << target;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 100u);
}

}  // namespace
}  // namespace orvan::protscan

namespace orvan::protscan {
namespace {

// A .psdb whose magic number is damaged is not a FASTA file either: the search refuses it instead
// of reading it as a database of no protein (and so reporting no hit).
TEST_F(SearchRun, DatabaseWithoutItsMagicIsRefused) {
  const auto refs = testing::resfinder_proteins("aminoglycoside.fsa", 5);
  write_fasta(path("ref.fsa"), refs);
  makedb(path("ref.fsa"), path("ref.psdb"));
  write_fasta(path("q.fsa"), {refs[2]});
  const auto good = read_bytes(path("ref.psdb"));
  auto search = [&](const std::string& db) {
    run_lsearchp_argv({"--query", path("q.fsa"), "--db", db, "--out", path("o.tsv")});
    return text(path("o.tsv"));
  };
  ASSERT_NE(search(path("ref.psdb")).find(refs[2].title.substr(0, refs[2].title.find(' '))), std::string::npos);
  for (std::size_t at = 0; at < 8; ++at) {
    SCOPED_TRACE(at);
    auto bad = good;
    bad[at] ^= 0x20;
    write_bytes(path("bad.psdb"), bad);
    try {
      search(path("bad.psdb"));
      ADD_FAILURE() << "a database without its magic was searched";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("File format error: " + path("bad.psdb") + ": neither a protein database"),
                std::string::npos)
          << e.what();
    }
  }
  // FASTA databases, plain or behind blank lines, still open.
  write_text(path("blank.fsa"), "\n  \n" + text(path("ref.fsa")));
  EXPECT_NE(search(path("blank.fsa")).find(refs[2].title.substr(0, refs[2].title.find(' '))), std::string::npos);
  // A file of no sequence (empty, or blank lines only) is no database: searched, it passed for one
  // that found no hit.
  for (const char* none : {"", "\n\n  \r\n\t\n"}) {
    write_text(path("none.fsa"), none);
    try {
      search(path("none.fsa"));
      ADD_FAILURE() << "a database of no sequence was searched";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(path("none.fsa") + ": no sequence: the database is empty or holds blank "
                                                              "lines only"),
                std::string::npos)
          << e.what();
    }
  }
  // Nor is a protein database made from no sequence.
  write_text(path("none.fsa"), "");
  makedb(path("none.fsa"), path("none.psdb"));
  try {
    search(path("none.psdb"));
    ADD_FAILURE() << "a protein database of no sequence was searched";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(path("none.psdb") + ": no sequence: the protein database holds none"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace orvan::protscan
