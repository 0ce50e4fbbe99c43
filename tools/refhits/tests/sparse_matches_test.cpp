/*
 * Checks the sparse mapping at two levels: whole runs that index real genes, map reads cut from
 * them and compare the written `.spa` table, and direct calls of `write_best_matches` on hand-made
 * tallies. In the run tests `SparseMapping::SetUp` builds the databases, `tiled_reads` makes most
 * of the input and `table_rows` splits the result into cells. The main table test recomputes its
 * figures by brute force over the reads' k-mers. The gene tests are skipped where the ResFinder
 * file is not installed.
 */
#include "orvan/refhits/sparse_matches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/refhits/mapping_entry.hpp"
#include "orvan/refhits/run_driver.hpp"
#include "query_fixtures.hpp"
#include "run_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;
using testing::kmer_code;
using testing::read_all;
using testing::revcomp;
using testing::write_all;

constexpr std::size_t kK = 16;
constexpr const char* kHeader =
    "#Template\tNum\tScore\tExpected\tTemplate_length\tQuery_Coverage\tTemplate_Coverage\tDepth\t"
    "tot_query_Coverage\ttot_template_Coverage\ttot_depth\tq_value\tp_value\n";

// Records of a FASTA file by position, upper-cased: name and sequence.
std::vector<std::pair<std::string, std::string>> read_fasta(const fs::path& path) {
  std::istringstream in(read_all(path));
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string line; std::getline(in, line);) {
    // getline leaves the CR of a CR LF line in place; kept, it would end up in template names and
    // sequences.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>')
      out.push_back({line.substr(1), ""});
    else if (!out.empty())
      for (char c : line) out.back().second += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Reads of `len` bases every `step` bases over [from, to) of a gene, alternately reversed.
std::string tiled_reads(const std::string& gene, std::size_t from, std::size_t to, std::size_t step,
                        const std::string& tag, std::size_t len = 100) {
  std::string out;
  bool reverse = false;
  // A window that would pass `to` is not made. With 250 bases, reads of 100 and a step of 20, the
  // starts run from 0 to 140 and the last 10 bases are in no read.
  for (std::size_t p = from; p + len <= to; p += step, reverse = !reverse) {
    const std::string r = reverse ? revcomp(gene.substr(p, len)) : gene.substr(p, len);
    out += "@" + tag + std::to_string(p) + "\n" + r + "\n+\n" + std::string(len, 'I') + "\n";
  }
  return out;
}

// Padding blanks stay in the cells, so expected figures need the same padding. The header check is
// an EXPECT because ASSERT needs a function returning void.
std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line + "\n", kHeader);
  while (std::getline(in, line)) {
    rows.emplace_back();
    std::istringstream f(line);
    for (std::string cell; std::getline(f, cell, '\t');) rows.back().push_back(cell);
  }
  return rows;
}

// Width 8 pads on the left: 24 becomes three blanks and 24.00.
std::string fixed(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%8.2f", x);
  return buf;
}

// Five colistin genes of distinct families in a sparse index (no prefix); reads come from the
// third and fourth of them (templates 3 and 4).
struct SparseMapping : ::testing::Test {
  void SetUp() override {
    const fs::path source = "/usr/share/resfinder/db/colistin.fsa";
    if (!fs::exists(source)) GTEST_SKIP() << "no ResFinder genes";
    const auto all = read_fasta(source);
    ASSERT_GE(all.size(), 51u);
    dir = testing::scratch_dir("sparse-matches");
    std::string fa;
    // The order here fixes the template numbers, which start at 1: genes[2] is template 3,
    // genes[3] template 4.
    for (std::size_t i : {0, 14, 16, 47, 50}) {
      genes.push_back(all[i]);
      fa += ">" + all[i].first + "\n" + all[i].second + "\n";
    }
    write_all(dir / "genes.fa", fa);
    db = (dir / "sparse").string();
    testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db, "-Sparse", "-"});
    plain_db = (dir / "plain").string();
    testing::index_small({"-i", (dir / "genes.fa").string(), "-o", plain_db});
  }

  MappingOptions options(const std::string& reads, const std::string& out) const {
    MappingOptions o;
    o.single_end_files = {reads};
    o.template_dbs = {db};
    o.output_prefix = out;
    o.sparse = true;
    return o;
  }

  fs::path dir;
  std::string db, plain_db;
  std::vector<std::pair<std::string, std::string>> genes;
};

TEST_F(SparseMapping, TableNamesTheTwoSampledGenesWithTheirCounts) {
  const std::string& a = genes[2].second;
  const std::string& b = genes[3].second;
  // Steps of 20 and 40 give gene 3 about twice the depth of gene 4, which puts template 3 in the
  // first row; the loop over the rows relies on that order.
  write_all(dir / "reads.fq", tiled_reads(a, 0, a.size(), 20, "a") + tiled_reads(b, 0, b.size(), 40, "b"));
  std::ostringstream err;
  run_sparse_mapping(options((dir / "reads.fq").string(), (dir / "out").string()), err);
  const auto rows = table_rows(read_all(dir / "out.spa"));
  ASSERT_GE(rows.size(), 2u) << read_all(dir / "out.spa");
  EXPECT_EQ(rows.size(), 2u);

  // Everything the table says, counted by brute force over the reads' k-mers on both strands.
  std::vector<std::string> reads;
  {
    std::istringstream in(read_all(dir / "reads.fq"));
    for (std::string h, s, p, q;
         std::getline(in, h) && std::getline(in, s) && std::getline(in, p) && std::getline(in, q);)
      reads.push_back(s);
  }
  std::map<std::uint64_t, std::uint64_t> occurrences;
  std::uint64_t K = 0;
  // K grows by one per window, matched or not: a read of 100 bases adds 85 windows on each strand,
  // 170 in all.
  for (const auto& r : reads)
    for (const std::string& s : {r, revcomp(r)})
      for (std::size_t p = 0; p + kK <= s.size(); ++p, ++K) ++occurrences[kmer_code(s.substr(p, kK))];
  // Distinct k-mers per gene, taken from both strands. `indexed` is their union, so a k-mer that
  // two genes share enters H once.
  std::vector<std::set<std::uint64_t>> keys(genes.size());
  std::set<std::uint64_t> indexed;
  for (std::size_t g = 0; g < genes.size(); ++g)
    for (const std::string& s : {genes[g].second, revcomp(genes[g].second)})
      for (std::size_t p = 0; p + kK <= s.size(); ++p)
        if (s.substr(p, kK).find_first_not_of("ACGT") == std::string::npos) {
          keys[g].insert(kmer_code(s.substr(p, kK)));
          indexed.insert(kmer_code(s.substr(p, kK)));
        }
  std::uint64_t H = 0;
  for (const auto& [k, c] : occurrences)
    if (indexed.count(k)) H += c;
  EXPECT_NE(err.str().find("# Total number of matches: " + std::to_string(H) + " of " + std::to_string(K) + " kmers\n"),
            std::string::npos)
      << err.str();

  const std::string lengths = read_all(db + ".length.b");
  const std::uint32_t n = static_cast<std::uint32_t>(genes.size() + 1);
  // One count word, then three blocks of n words whose slot 0 belongs to no template. Five genes
  // make n = 6, so 19 words or 76 bytes. For template 3, n + 1 + t is word 10, in the second
  // block, and 2n + 1 + t is word 16, in the third.
  ASSERT_EQ(lengths.size(), 4u * (3 * n + 1));
  auto word = [&](std::size_t i) {
    std::uint32_t v;
    std::memcpy(&v, lengths.data() + 4 * i, 4);
    return v;
  };
  const auto N = HashMapRefhits::load(db + ".comp.b").n;
  for (std::size_t row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    const std::size_t g = 2 + row, t = g + 1;
    std::uint64_t S = 0, C = 0;
    for (const auto& [k, c] : occurrences)
      if (keys[g].count(k)) S += c, ++C;
    const double L2 = word(n + 1 + t), L3 = word(2 * n + 1 + t);
    EXPECT_EQ(L3, keys[g].size());
    // The H - S matches outside this template, scaled by its size against the rest of the index.
    // The template's k-mers are all in `indexed`, so S cannot exceed H and the unsigned difference
    // does not wrap. The small constant keeps the divisor from zero if one template holds all N
    // k-mers.
    const double e = static_cast<double>(H - S) * L3 / (static_cast<double>(N) - L3 + 0.000001);
    const double q = (S - e) * (S - e) / (S + e);
    const auto& r = rows[row];
    ASSERT_EQ(r.size(), 13u);
    // Own and tot_ columns get the same figures, which holds while the two genes share no k-mer
    // found in the reads; otherwise the template chosen second would lose the shared ones from its
    // own columns. The expected score is truncated, not rounded.
    const std::vector<std::string> want = {genes[g].first,
                                           std::to_string(t),
                                           std::to_string(S),
                                           std::to_string(static_cast<std::int32_t>(e)),
                                           std::to_string(word(2 * n + 1 + t)),
                                           fixed(S * 100.0 / K),
                                           fixed(C * 100.0 / L3),
                                           fixed(S / L2),
                                           fixed(S * 100.0 / K),
                                           fixed(C * 100.0 / L3),
                                           fixed(S / L2),
                                           fixed(q),
                                           "1.0e-26"};
    EXPECT_EQ(r, want);
  }
  const std::string progress = err.str();
  EXPECT_EQ(progress.rfind("#\n# Total time used for DB loading: 0.00 s.\n#\n# Finding k-mers\n", 0), 0u);
  EXPECT_NE(progress.find("# Query converted\n#\n# k-mers in query identified\n#\n# Finding best matches and output "
                          "results.\n"),
            std::string::npos);
  EXPECT_NE(progress.find("# Total for finding and outputting best matches: 0.00 s.\n#\n# Closing files\n"),
            std::string::npos);
}

TEST_F(SparseMapping, SortOrderDecidesBetweenDepthAndCoverage) {
  // Gene 3 deep over its first half only, gene 4 shallow over all of it.
  const std::string& a = genes[2].second;
  const std::string& b = genes[3].second;
  // A step of 10 over half a gene gives about 10-fold depth there, so about 5 over the whole; a
  // step of 25 gives about 4 throughout. For genes of like length template 3 leads on depth, but
  // with half its k-mers unseen it trails on coverage.
  write_all(dir / "reads.fq", tiled_reads(a, 0, a.size() / 2, 10, "a") + tiled_reads(b, 0, b.size(), 25, "b"));
  const struct {
    const char* order;
    std::vector<std::string> first_two;
  } cases[] = {{"q", {"3", "4"}}, {"c", {"4", "3"}}, {"d", {"3", "4"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    const std::string out = (dir / (std::string("ss-") + c.order)).string();
    const MappingRoads roads = testing::standard_roads();
    std::ostringstream o, e;
    ASSERT_EQ(run_mapping_entry(
                  {"refhits", "-i", (dir / "reads.fq").string(), "-o", out, "-t_db", db, "-Sparse", "-ss", c.order},
                  roads, o, e),
              0)
        << e.str();
    const auto rows = table_rows(read_all(out + ".spa"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], c.first_two[0]);
    EXPECT_EQ(rows[1][1], c.first_two[1]);
  }
}

TEST_F(SparseMapping, DashOutputWritesTheTableToStandardOutput) {
  const std::string& a = genes[2].second;
  write_all(dir / "reads.fq", tiled_reads(a, 0, a.size(), 30, "a"));
  std::ostringstream err;
  run_sparse_mapping(options((dir / "reads.fq").string(), (dir / "file").string()), err);
  ::testing::internal::CaptureStdout();
  run_sparse_mapping(options((dir / "reads.fq").string(), "--"), err);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, read_all(dir / "file.spa"));
  EXPECT_EQ(table_rows(printed).size(), 1u);
  EXPECT_FALSE(fs::exists("--.spa"));
}

TEST_F(SparseMapping, ReadsWithoutIndexedKmersGiveTheHeaderAlone) {
  write_all(dir / "none.fa", ">x\n" + testing::random_dna(400, 77) + "\n");
  std::ostringstream err;
  run_sparse_mapping(options((dir / "none.fa").string(), (dir / "none").string()), err);
  EXPECT_EQ(read_all(dir / "none.spa"), kHeader);
  // The k-mers are counted though none is indexed: 2 * (400 - 15) = 770.
  EXPECT_NE(err.str().find("# Total number of matches: 0 of 770 kmers\n"), std::string::npos) << err.str();
}

TEST_F(SparseMapping, DatabasesWithoutSparseFiguresOrNamesAreRefused) {
  write_all(dir / "reads.fa", ">r\n" + genes[2].second.substr(0, 200) + "\n");
  // A length file of exactly 3n words, and a name file two lines short.
  const std::uint32_t n = static_cast<std::uint32_t>(genes.size() + 1);
  const std::string short_db = (dir / "short").string(), unnamed_db = (dir / "unnamed").string(),
                    recounted_db = (dir / "recounted").string();
  // Each copy starts as a complete sparse database. The writes below then change one file in each,
  // so a refusal has a single cause.
  for (const auto& copy : {short_db, unnamed_db, recounted_db})
    for (const char* suffix : {".comp.b", ".length.b", ".name", ".seq.b"})
      fs::copy_file(db + suffix, copy + suffix, fs::copy_options::overwrite_existing);
  // With n = 6, 72 of the 76 bytes stay: the last word of the third block is gone.
  write_all(short_db + ".length.b", read_all(db + ".length.b").substr(0, 4 * 3 * n));
  // A length file whose count names one template fewer than the index, its size unchanged.
  std::string recounted = read_all(db + ".length.b");
  recounted[0] = static_cast<char>(recounted[0] - 1);
  write_all(recounted_db + ".length.b", recounted);
  std::string names;
  for (std::size_t g = 0; g + 2 < genes.size(); ++g) names += genes[g].first + "\n";
  // Three names, the last line feed cut so that no empty piece follows: 3 pieces for 5 templates.
  write_all(unnamed_db + ".name", names.substr(0, names.size() - 1));
  const struct {
    std::string db, message;
  } cases[] = {{plain_db, "refhits: DB needs to sparse indexed, to run a sparse mapping.\n"},
               {short_db, "refhits: DB needs to sparse indexed, to run a sparse mapping.\n"},
               {unnamed_db, "refhits: missing template names\n"},
               {recounted_db, "refhits: " + recounted_db + ".length.b: count " + std::to_string(n - 1) + ", but " +
                                  recounted_db + ".comp.b: DB_size " + std::to_string(n) +
                                  ": the length file and the index disagree\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    const std::string out = (dir / "refused").string();
    MappingRoads roads;
    // The run's progress goes to std::cerr, which leaves `e` with the error message alone for the
    // exact comparison below.
    roads.standard = [](MappingOptions&& o) { run_mapping(o, std::cerr); };
    std::ostringstream o, e;
    EXPECT_EQ(run_mapping_entry({"refhits", "-i", (dir / "reads.fa").string(), "-o", out, "-t_db", c.db, "-Sparse"},
                                roads, o, e),
              1);
    EXPECT_EQ(e.str(), c.message);
    EXPECT_FALSE(fs::exists(out + ".spa"));
  }
  // A failing counting pass leaves no table either.
  {
    std::ostringstream err;
    EXPECT_THROW(run_sparse_mapping(options((dir / "missing.fq").string(), (dir / "failed").string()), err),
                 base::Error);
    EXPECT_FALSE(fs::exists(dir / "failed.spa"));
    // Searches inside the file names, so a temporary file named after the table would be caught
    // too.
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find("failed.spa"), std::string::npos) << entry.path();
  }
  // A name file ending in a line feed has an empty last piece, which counts: n - 1 pieces suffice.
  names.clear();
  // Four names with a line feed each give four pieces and an empty fifth, enough for five
  // templates. Template 3, the source of the read, still has its name.
  for (std::size_t g = 0; g + 1 < genes.size(); ++g) names += genes[g].first + "\n";
  write_all(unnamed_db + ".name", names);
  std::ostringstream err;
  auto o = options((dir / "reads.fa").string(), (dir / "named").string());
  o.template_dbs = {unnamed_db};
  run_sparse_mapping(o, err);
  EXPECT_EQ(table_rows(read_all(dir / "named.spa")).size(), 1u);
}

// A hand-made tally: entry lists and weights, with the per-template sums the passes start from.
SparseTally tally_of(const std::vector<std::pair<std::vector<std::uint32_t>, std::uint64_t>>& entries,
                     std::size_t slots) {
  // For the entries {1, 2} of weight 4, {1} of 20 and {2} of 9, `templates` becomes 1, 2, 1, 2
  // with `ends` 2, 3, 4. The k-mer counts are 2 and 2, the scores 24 and 13, and `matches` is 33.
  // `slots` must be one more than the highest template number, as slot 0 stays unused.
  SparseTally t;
  t.kmers_of.assign(slots, 0);
  t.score_of.assign(slots, 0);
  for (const auto& [list, w] : entries) {
    for (auto x : list) {
      ++t.kmers_of[x];
      t.score_of[x] += w;
      t.templates.push_back(x);
    }
    t.ends.push_back(t.templates.size());
    t.weights.push_back(w);
    // Added once per entry, however many templates share it, so the scores may sum to more than
    // `matches`.
    t.matches += w;
  }
  return t;
}

// A million index k-mers bring the expected score close to zero, so even small scores pass the
// significance test. With 100 query k-mers, query coverage in percent equals the score.
std::vector<std::vector<std::string>> passes(SparseTally tally, const SparseTemplates& db, std::uint8_t order = 0) {
  BestMatchSettings s;
  s.order = order;
  s.index_kmers = 1000000;
  s.query_kmers = 100;
  // `write_best_matches` writes rows without a header, which `table_rows` requires.
  std::string out = kHeader;
  sparse_count::write_best_matches(tally, db, s, out);
  return table_rows(out);
}

TEST(SparseBestMatches, TiesGoToTheLongerTemplateThenToTheLowerNumber) {
  // Templates 1 and 2 agree on score, coverage and depth; 2 has more k-mers.
  SparseTemplates db{{0, 5, 5}, {0, 4, 8}, {"one", "two"}};
  // Both score 10 at depth 10 / 5 = 2, and coverage is 50 % for each: 2 k-mers of 4 against 4 of
  // 8.
  auto rows = passes(tally_of({{{1}, 5}, {{1}, 5}, {{2}, 2}, {{2}, 3}, {{2}, 2}, {{2}, 3}}, 3), db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "two");
  EXPECT_EQ(rows[1][0], "one");
  // Equal in every key: the lower number first.
  db.l3 = {0, 4, 4};
  rows = passes(tally_of({{{1}, 5}, {{1}, 5}, {{2}, 5}, {{2}, 5}}, 3), db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], "1");
  EXPECT_EQ(rows[1][1], "2");
}

TEST(SparseBestMatches, AChosenTemplateClaimsTheKmersItShares) {
  // Entry {1, 2} goes with template 1; template 2 keeps its own entry only.
  const SparseTemplates db{{0, 2, 2}, {0, 2, 2}, {"one", "two\r"}};
  const auto rows = passes(tally_of({{{1, 2}, 4}, {{1}, 20}, {{2}, 9}}, 3), db);
  ASSERT_EQ(rows.size(), 2u);
  // q = (S - e)^2 / (S + e) with e = (H - S) L3 / (N - L3 + 1e-6); p its chi-square tail.
  const double e = (33.0 - 24.0) * 2 / (1000000 - 2 + 0.000001), q = (24 - e) * (24 - e) / (24 + e);
  char p[32];
  // erfc(sqrt(q / 2)) is the upper tail for one degree of freedom.
  std::snprintf(p, sizeof p, "%.1e", std::erfc(std::sqrt(q / 2)));
  // Chosen first, template 1 has lost nothing, so own and tot_ figures agree: 24 of 100 query
  // k-mers, 2 of 2 template k-mers, depth 24 / 2. The expected score, about 0.00002, prints as 0.
  const std::vector<std::string> first = {
      "one", "1", "24", "0", "2", fixed(24.0), fixed(100), fixed(12), fixed(24.0), fixed(100), fixed(12), fixed(q), p};
  EXPECT_EQ(rows[0], first);
  // Score, coverage and depth count what is left; the tot_ columns count everything.
  EXPECT_EQ(rows[1][0], "two\r");  // names keep their carriage returns
  // 13 - 4 = 9 once the shared entry is gone. One k-mer of two is 50 % and 9 / 2 is 4.5, while the
  // totals still use 13 and both k-mers.
  EXPECT_EQ(rows[1][2], "9");
  EXPECT_EQ(rows[1][5], fixed(9.0));
  EXPECT_EQ(rows[1][6], fixed(50));
  EXPECT_EQ(rows[1][7], fixed(4.5));
  EXPECT_EQ(rows[1][8], fixed(13.0));
  EXPECT_EQ(rows[1][9], fixed(100));
  EXPECT_EQ(rows[1][10], fixed(6.5));
}

TEST(SparseBestMatches, InsignificantOrThinTemplatesAreNotWritten) {
  // The thin template scores 50 against 40, so coverage and not score keeps it out: 1 k-mer of 400
  // against 2 of 100.
  const SparseTemplates db{{0, 2, 100}, {0, 2, 400}, {"strong", "thin"}};
  // Template 2 has a quarter percent of its k-mers: below the 1 % coverage floor.
  auto rows = passes(tally_of({{{1}, 20}, {{1}, 20}, {{2}, 50}}, 3), db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "strong");
  // What is left of a template after a stronger one claimed the shared k-mers is no better than
  // chance: it fails the test and ends the passes.
  BestMatchSettings s;
  s.index_kmers = 50;
  s.query_kmers = 100;
  // Scores are 42 and 50 of 52 matches. Template 2 goes first and takes the shared 40, leaving
  // template 1 a score of 2. That is one k-mer of 40, or 2.5 %, above the coverage floor, so it is
  // the significance test that stops it. N = 50 matters here: N - L3 is just 10, which makes the
  // expected scores large.
  SparseTally t = tally_of({{{1}, 2}, {{1, 2}, 40}, {{2}, 10}}, 3);
  std::string out;
  sparse_count::write_best_matches(t, SparseTemplates{{0, 1, 40}, {0, 1, 40}, {"a", "b"}}, s, out);
  EXPECT_EQ(out.rfind("b\t2\t50\t7\t40\t", 0), 0u) << out;  // e = 80 / (10 + 1e-6), truncated
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace
}  // namespace orvan::refhits
