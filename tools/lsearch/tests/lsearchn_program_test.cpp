// The lsearchn program run as a child, with the argument list the typing program gives it,
// against a database built by makelsearchdb from real resistance genes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/search/cli/entries.hpp"
#include "orvan/search/core/dust.hpp"

namespace fs = std::filesystem;

namespace {

const char* const kOutfmt = "6 sseqid slen length nident qseqid qstart qend qseq sstrand";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

struct Outcome {
  int status = -1;
  std::string err;
};

class LsearchnProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/orvan-lsearch-prog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The contig: three genes with spacers, the second one reverse-complemented, and one
    // point change in the third so that not every hit is a full identity.
    const std::string genes = read_file("/usr/share/resfinder/db/colistin.fsa");
    std::vector<std::string> seqs;
    std::istringstream in(genes);
    std::string line;
    while (std::getline(in, line) && seqs.size() < 40) {
      if (line.empty()) continue;
      if (line[0] == '>')
        seqs.emplace_back();
      else if (!seqs.empty())
        seqs.back() += line;
    }
    ASSERT_GE(seqs.size(), 40u);
    auto revcomp = [](std::string s) {
      std::string r(s.rbegin(), s.rend());
      for (char& c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : c == 'G' ? 'C' : c;
      return r;
    };
    std::string third = seqs[39];
    third[third.size() / 2] = third[third.size() / 2] == 'A' ? 'C' : 'A';
    const std::string spacer(200, 'N');
    std::ofstream(dir_ / "contigs.fa") << ">contig_1 assembled\n"
                                       << seqs[0] << spacer << revcomp(seqs[17]) << spacer << third << "\n"
                                       << ">contig_2\n"
                                       << seqs[5].substr(0, 300) << "\n";
    const std::string mk = (fs::path(ORVAN_BINARY_DIR) / "bin" / "makelsearchdb").string();
    const std::string cmd = quoted(mk) + " --in /usr/share/resfinder/db/colistin.fsa --dbtype nucl --out " +
                            quoted((dir_ / "colistin").string()) + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // `env`: variable settings put before the program on its command line.
  static Outcome run(const std::vector<std::string>& args, const std::string& env = {}) {
    return run_program("lsearchn", args, env);
  }
  // Any of the search programs, as `run`.
  static Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& env = {}) {
    std::string cmd = env + quoted((fs::path(ORVAN_BINARY_DIR) / "bin" / program).string());
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " 2>" + quoted((dir_ / "stderr.txt").string());
    Outcome o;
    const int raw = std::system(cmd.c_str());
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.err = read_file(dir_ / "stderr.txt");
    return o;
  }

  // The typing program's exact argument list.
  static std::vector<std::string> typing_args(const fs::path& out, const std::string& threads) {
    return {"-query",       (dir_ / "contigs.fa").string(),
            "-out",         out.string(),
            "-db",          (dir_ / "colistin").string(),
            "-num_threads", threads,
            "-ungapped",    "-dust",
            "no",           "-word_size",
            "32",           "-max_target_seqs",
            "100000",       "-perc_identity",
            "90",           "-evalue",
            "1E-20",        "-outfmt",
            kOutfmt};
  }

  static fs::path dir_;
};

fs::path LsearchnProgram::dir_;

TEST_F(LsearchnProgram, TableEqualsTheInProcessEntry) {
  // The record the typing program hands to the in-process entry for the same search.
  orvan::search::cli::LsearchnArgs a;
  a.common.query = (dir_ / "contigs.fa").string();
  a.common.out = (dir_ / "inprocess.tsv").string();
  a.common.db = (dir_ / "colistin").string();
  a.common.outfmt = kOutfmt;
  a.common.evalue = 1e-20;
  a.common.word_size = 32;
  a.common.num_threads = 1;
  a.common.max_target_seqs = 100000;
  a.strand = "both";
  a.dust = "no";
  a.perc_identity = 90;
  a.reward = 1;
  a.penalty = -2;
  a.mask_lookup_only = true;
  a.ungapped = true;
  orvan::search::cli::lsearchn::run(a);
  const std::string expected = read_file(dir_ / "inprocess.tsv");
  // Every planted gene is found, on its strand, including the changed one.
  EXPECT_NE(expected.find("\tminus\n"), std::string::npos) << expected;
  EXPECT_NE(expected.find("contig_2"), std::string::npos) << expected;
  EXPECT_GE(std::count(expected.begin(), expected.end(), '\n'), 4) << expected;

  for (const char* threads : {"1", "3"}) {
    const fs::path out = dir_ / (std::string("program-") + threads + ".tsv");
    const Outcome o = run(typing_args(out, threads));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(out), expected) << "threads " << threads;
  }
}

// Every search program and the database builder answer --version (and the search programs'
// single-dash spelling) with their name and the version their reports carry, status 0.
TEST(SearchPrograms, AnswerVersion) {
  const fs::path out = fs::temp_directory_path() / ("lsearch_version_" + std::to_string(::getpid()) + ".txt");
  for (const std::string program : {"lsearchn", "lsearchp", "lsearchx", "tlsearchn", "makelsearchdb"}) {
    for (const std::string word : {"--version", "-version"}) {
      if (program == "makelsearchdb" && word == "-version") continue;
      const std::string cmd = quoted((fs::path(ORVAN_BINARY_DIR) / "bin" / program).string()) + " " + word + " >" +
                              quoted(out.string()) + " 2>&1";
      const int status = std::system(cmd.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program << " " << word;
      EXPECT_EQ(read_file(out), program + " 2.17.0+\n") << program << " " << word;
    }
  }
  fs::remove(out);
}

TEST_F(LsearchnProgram, BadCommandLinesFailWithoutAReport) {
  const fs::path out = dir_ / "refused.tsv";
  struct Case {
    std::vector<std::string> change;  // appended to the typing arguments
    std::string message;
    std::string outfmt = kOutfmt;
  };
  const std::vector<Case> cases = {
      {{"-no_such_option"}, "-no_such_option"},
      {{"-evalue", "tiny"}, "evalue"},
      {{}, "Format de sortie non supporté : 11", "11"},
      {{}, "Format invalide", "6x"},
      {{"-word_size"}, "word_size"},
      {{"-dust", "yes"}, "dust"},  // an option given twice
  };
  for (const Case& c : cases) {
    auto args = typing_args(out, "1");
    args.back() = c.outfmt;
    args.insert(args.end(), c.change.begin(), c.change.end());
    const Outcome o = run(args);
    EXPECT_NE(o.status, 0) << c.message;
    EXPECT_EQ(o.err.rfind("Erreur : ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(out)) << c.message;
  }
  // A failure of the search itself (a missing database) ends the program non-zero too.
  auto args = typing_args(out, "1");
  args[5] = (dir_ / "missing").string();
  const Outcome o = run(args);
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("Impossible d'ouvrir la base de données"), std::string::npos) << o.err;
}

// The format is checked before the search in the writers' own reading of it: an optional "+"
// and leading zeros are the number's (format 7 here, as the entry writes it), and a number they
// do not write is told as such, not as a text that is no format. No report is made for a refusal.
TEST_F(LsearchnProgram, FormatSelectorIsReadAsTheWritersReadIt) {
  const fs::path out = dir_ / "format.txt";
  auto args = typing_args(out, "1");
  args.back() = "7";
  ASSERT_EQ(run(args).status, 0);
  const std::string seven = read_file(out);
  ASSERT_EQ(seven.rfind("# LSEARCHN 2.17.0+\n", 0), 0u) << seven;
  for (const std::string same : {"+7", "007", " 7 "}) {
    fs::remove(out);
    args.back() = same;
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << same << ": " << o.err;
    EXPECT_EQ(read_file(out), seven) << same;
  }
  struct Refused {
    std::string outfmt, message;
  };
  const Refused refused[] = {
      {"8", "Format de sortie non supporté : 8 (supportés : 0, 5, 6, 7)"},
      {"+255", "Format de sortie non supporté : 255 (supportés : 0, 5, 6, 7)"},
      {"256", "Format invalide : '256' (entier 0/5/6/7 ou \"6 <champs>\")"},
      {"-6", "Format invalide : '-6' (entier 0/5/6/7 ou \"6 <champs>\")"},
      {"+", "Format invalide : '+' (entier 0/5/6/7 ou \"6 <champs>\")"},
  };
  for (const Refused& r : refused) {
    fs::remove(out);
    args.back() = r.outfmt;
    const Outcome o = run(args);
    EXPECT_NE(o.status, 0) << r.outfmt;
    EXPECT_EQ(o.err, "Erreur : " + r.message + "\n") << r.outfmt;
    EXPECT_FALSE(fs::exists(out)) << r.outfmt;
  }
}

// A thread request above the cores is cut down with one warning line per run, also where the
// report is assembled on the search's workers after the search.
TEST_F(LsearchnProgram, ThreadCutDownIsWarnedOnce) {
  // A made-up protein, its database and a nucleotide query holding its codons.
  const std::string protein = "MKRLLTSAVALGLAAWSPQAHADTEIRYSLSNDGRWQLTPERLAELGGEHNVLLLGENHGVRDLVAELRR";
  std::ofstream(dir_ / "prot.faa") << ">p1 made-up protein\n" << protein << "\n";
  const std::string mk = (fs::path(ORVAN_BINARY_DIR) / "bin" / "makelsearchdb").string();
  const std::string cmd = quoted(mk) + " --in " + quoted((dir_ / "prot.faa").string()) + " --dbtype prot --out " +
                          quoted((dir_ / "prot").string()) + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string prot = (dir_ / "prot").string(), nucl = (dir_ / "colistin").string();
  const std::string faa = (dir_ / "prot.faa").string(), contigs = (dir_ / "contigs.fa").string();
  struct Case {
    std::string program, query, db;
  };
  const Case cases[] = {{"lsearchn", contigs, nucl},
                        {"lsearchp", faa, prot},
                        {"lsearchx", contigs, prot},
                        {"tlsearchn", faa, nucl}};
  const std::string warning = "Warning: Number of threads was reduced to ";
  for (const Case& c : cases) {
    const Outcome o = run_program(c.program, {"-query", c.query, "-db", c.db, "-out", (dir_ / "threads.txt").string(),
                                              "-outfmt", "6", "-num_threads", "100000"});
    EXPECT_EQ(o.status, 0) << c.program << ": " << o.err;
    std::size_t lines = 0;
    for (std::size_t at = o.err.find(warning); at != std::string::npos; at = o.err.find(warning, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << c.program << ": " << o.err;
  }
}

// A database whose header file and its record come from another build (the same genes under names
// of the same lengths, in capitals) is refused, naming the file: the record of the whole set ties
// the volume's files together, where each file's record vouches for that file alone. Before, the
// search ran with exit 0 and its hits under the other build's names. Built before records, the
// database is searched as it always was.
TEST_F(LsearchnProgram, AHeaderFileOfAnotherBuildIsRefused) {
  const fs::path mixed = dir_ / "mixed";
  fs::create_directories(mixed);
  std::string genes = read_file("/usr/share/resfinder/db/colistin.fsa"), upper;
  for (std::size_t at = 0; at < genes.size();) {
    const std::size_t end = std::min(genes.find('\n', at), genes.size());
    std::string line = genes.substr(at, end - at);
    if (!line.empty() && line[0] == '>')
      for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper += line + "\n";
    at = end + 1;
  }
  std::ofstream(dir_ / "upper.fsa") << upper;
  const std::string mk = (fs::path(ORVAN_BINARY_DIR) / "bin" / "makelsearchdb").string();
  const std::string cmd = quoted(mk) + " --in " + quoted((dir_ / "upper.fsa").string()) + " --dbtype nucl --out " +
                          quoted((dir_ / "upper").string()) + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  for (const char* ext : {"nin", "nsq", "nhr", "nin.sha256", "nsq.sha256", "nhr.sha256", "nin.set.sha256"})
    fs::copy_file(dir_ / (std::string("colistin.") + ext), mixed / (std::string("colistin.") + ext));
  for (const char* ext : {"nhr", "nhr.sha256"})
    fs::copy_file(dir_ / (std::string("upper.") + ext), mixed / (std::string("colistin.") + ext),
                  fs::copy_options::overwrite_existing);
  const fs::path out = dir_ / "mixed.tsv";
  auto args = typing_args(out, "1");
  args[5] = (mixed / "colistin").string();
  const Outcome refused = run(args);
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find((mixed / "colistin.nhr").string() +
                             " endommagé : pas du même jeu que les autres fichiers du volume"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(out));
  for (const char* ext : {"nin.sha256", "nsq.sha256", "nhr.sha256", "nin.set.sha256"})
    fs::remove(mixed / (std::string("colistin.") + ext));
  const Outcome old = run(args);
  ASSERT_EQ(old.status, 0) << old.err;
  EXPECT_NE(read_file(out).find("MCR-"), std::string::npos) << read_file(out);
}

// A volume whose index type word is neither 0 nor 1 (written by another builder, without set
// records) is a nucleotide volume: lsearchn searches it as the one with word 0, and a protein
// search names it a volume of the other kind.
TEST_F(LsearchnProgram, AnIndexTypeWordOtherThanOneIsNucleotide) {
  const fs::path other = dir_ / "other_writer";
  fs::create_directories(other);
  for (const char* ext : {"nin", "nsq", "nhr"})
    fs::copy_file(dir_ / (std::string("colistin.") + ext), other / (std::string("colistin.") + ext));
  std::string index = read_file(other / "colistin.nin");
  ASSERT_GT(index.size(), 8u);
  ASSERT_EQ(index.substr(4, 4), std::string("\0\0\0\0", 4));
  const fs::path written = dir_ / "word0.tsv";
  auto args = typing_args(written, "1");
  args[5] = (other / "colistin").string();
  const Outcome as_written = run(args);
  ASSERT_EQ(as_written.status, 0) << as_written.err;
  index[7] = 2;
  std::ofstream(other / "colistin.nin", std::ios::binary | std::ios::trunc) << index;
  const fs::path out = dir_ / "word2.tsv";
  args[3] = out.string();
  const Outcome o = run(args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(read_file(out).find("mcr-1.1_1_KP347127\t"), std::string::npos);
  EXPECT_TRUE(read_file(out) == read_file(written));

  // The same files under the protein names: the index reads as nucleotide, a volume of the other kind.
  for (const char* ext : {"in", "sq", "hr"})
    fs::copy_file(other / (std::string("colistin.n") + ext), other / (std::string("colistin.p") + ext));
  std::ofstream(dir_ / "protein_query.fa") << ">q\nMKLVVLAGLLAAPASHAEETPRQ\n";
  const std::string lsearchp = (fs::path(ORVAN_BINARY_DIR) / "bin" / "lsearchp").string();
  const std::string cmd = quoted(lsearchp) + " -query " + quoted((dir_ / "protein_query.fa").string()) + " -db " +
                          quoted((other / "colistin").string()) + " -out " + quoted((dir_ / "p.txt").string()) +
                          " 2>" + quoted((dir_ / "p.err").string());
  const int raw = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) != 0);
  EXPECT_NE(read_file(dir_ / "p.err").find("Type de séquence incorrect : attendu protein, trouvé nucleotide"),
            std::string::npos)
      << read_file(dir_ / "p.err");
}

// A report that cannot be written whole (a file size limit standing for a full disk) fails the run and
// leaves the previous file under the final name, with no temporary beside it.
TEST_F(LsearchnProgram, AFailedWriteLeavesNoTruncatedReport) {
  const fs::path folder = dir_ / "limited";
  fs::create_directories(folder);
  const fs::path out = folder / "report.txt";
  std::ofstream(out) << "previous report\n";
  auto args = typing_args(out, "1");
  args.back() = "0";  // the long pairwise report
  const Outcome o = run(args, "trap '' XFSZ; ulimit -f 4; exec ");
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("File too large"), std::string::npos) << o.err;
  EXPECT_EQ(read_file(out), "previous report\n");
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  // Without the limit the same run replaces it.
  const Outcome whole = run(args);
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_GT(fs::file_size(out), 4096u);
}

// The masking settings reach each program's search as they are read. lsearchn masks its query
// with DUST unless --dust is "no", always at level 20, window 64, linker 1: three numbers of
// its own only change the report's filter text, and --mask_lookup_only only adds "m;" to it.
// lsearchx masks its translated query with SEG; lsearchp and tlsearchn search as without it,
// lsearchp's report naming the setting and tlsearchn's not.
TEST_F(LsearchnProgram, LowComplexitySettingsActAsEachProgramReadsThem) {
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  auto bases = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ACGT"[next() % 4];
    return s;
  };
  // An imperfect repeat that DUST at 20/64/1 masks whole and at 10/32/2 only in part.
  const std::string repeat =
      "CAGATTTCAGATTTATTATGCCAGATTTGAAAATCCAGATTTCAGATTTCAGATTTCAGATTTCAGATTTCAGATTTCAGATTTCAGATTTCAGATTTCAGATTT";
  const std::string query = bases(20) + repeat + bases(20);
  {
    std::vector<std::uint8_t> codes;
    for (char c : query) codes.push_back(static_cast<std::uint8_t>(std::string_view("ACGT").find(c)));
    const auto run_outside = [&](std::uint32_t level, std::size_t window, std::size_t linker) {
      const auto mask = orvan::search::masque_depuis_intervalles(
          orvan::search::symdust_mask(codes, level, window, linker), codes.size());
      std::size_t longest = 0, run = 0;
      for (std::size_t p = 20; p < 20 + repeat.size(); ++p) longest = std::max(longest, run = mask[p] ? 0 : run + 1);
      return longest;
    };
    // Word hits need 28 unmasked bases: the numbers, if they masked, would give hits.
    ASSERT_LT(run_outside(20, 64, 1), 28u);
    ASSERT_GE(run_outside(10, 32, 2), 28u);
  }
  std::ofstream(dir_ / "repeat_db.fa") << ">subject\n" << bases(300) << repeat << bases(300) << "\n";
  std::ofstream(dir_ / "repeat_q.fa") << ">query\n" << query << "\n";
  // A protein with a stretch of low complexity, and its coding sequence.
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  auto residues = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += letters[next() % 20];
    return s;
  };
  const std::string protein = residues(120) + "PSPSPSPAPSPSPSPAPSPSPSPSAPSPSPS" + residues(120);
  const std::string piece = protein.substr(100, 100);
  const std::map<char, std::string> codon = {
      {'A', "GCT"}, {'C', "TGT"}, {'D', "GAT"}, {'E', "GAA"}, {'F', "TTT"}, {'G', "GGT"}, {'H', "CAT"},
      {'I', "ATT"}, {'K', "AAA"}, {'L', "CTG"}, {'M', "ATG"}, {'N', "AAT"}, {'P', "CCG"}, {'Q', "CAG"},
      {'R', "CGT"}, {'S', "TCT"}, {'T', "ACT"}, {'V', "GTT"}, {'W', "TGG"}, {'Y', "TAT"}};
  std::string coding;
  for (char c : piece) coding += codon.at(c);
  std::ofstream(dir_ / "prot_db.fa") << ">protein\n" << protein << "\n";
  std::ofstream(dir_ / "prot_q.fa") << ">piece\n" << piece << "\n";
  std::ofstream(dir_ / "coding_db.fa") << ">coding\n" << coding << "\n";
  std::ofstream(dir_ / "coding_q.fa") << ">coding\n" << coding << "\n";
  const std::string mk = (fs::path(ORVAN_BINARY_DIR) / "bin" / "makelsearchdb").string();
  for (const auto& [in, type] : std::vector<std::pair<std::string, std::string>>{
           {"repeat_db", "nucl"}, {"prot_db", "prot"}, {"coding_db", "nucl"}}) {
    const std::string cmd = quoted(mk) + " --in " + quoted((dir_ / (in + ".fa")).string()) + " --dbtype " + type +
                            " --out " + quoted((dir_ / in).string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // The hit table and the report's filter text of one run.
  struct Seen {
    std::string table, filter;
  };
  const fs::path out = dir_ / "masking.out";
  auto search = [&](const std::string& program, const std::string& q, const std::string& db,
                    std::vector<std::string> settings) {
    Seen seen;
    for (const std::string format : {"6 qseqid sseqid qstart qend sstart send score", "5"}) {
      std::vector<std::string> args = {"-query", (dir_ / q).string(), "-db",     (dir_ / db).string(),
                                       "-out",   out.string(),        "-outfmt", format};
      args.insert(args.end(), settings.begin(), settings.end());
      const Outcome o = run_program(program, args);
      EXPECT_EQ(o.status, 0) << program << " " << o.err;
      const std::string text = read_file(out);
      if (format != "5") {
        seen.table = text;
        continue;
      }
      const std::string open = "<Parameters_filter>", close = "</Parameters_filter>";
      const auto at = text.find(open);
      if (at != std::string::npos)
        seen.filter = text.substr(at + open.size(), text.find(close, at) - at - open.size());
    }
    return seen;
  };

  const Seen dust_off = search("lsearchn", "repeat_q.fa", "repeat_db", {"-dust", "no"});
  const Seen dust_on = search("lsearchn", "repeat_q.fa", "repeat_db", {"-dust", "yes"});
  const Seen dust_numbers = search("lsearchn", "repeat_q.fa", "repeat_db", {"-dust", "10 32 2"});
  const Seen lookup_only = search("lsearchn", "repeat_q.fa", "repeat_db", {"-dust", "yes", "-mask_lookup_only"});
  const Seen lookup_only_off = search("lsearchn", "repeat_q.fa", "repeat_db", {"-dust", "no", "-mask_lookup_only"});
  EXPECT_NE(dust_off.table.find("query\tsubject\t21\t125\t301\t405\t"), std::string::npos) << dust_off.table;
  EXPECT_EQ(dust_on.table, "");
  EXPECT_EQ(dust_numbers.table, dust_on.table);
  EXPECT_EQ(lookup_only.table, dust_on.table);
  EXPECT_EQ(lookup_only_off.table, dust_off.table);
  EXPECT_EQ(dust_off.filter, "F");
  EXPECT_EQ(dust_on.filter, "L;");
  EXPECT_EQ(dust_numbers.filter, "D 10 32 2;");
  EXPECT_EQ(lookup_only.filter, "L;m;");
  EXPECT_EQ(lookup_only_off.filter, "m;");

  const Seen p_off = search("lsearchp", "prot_q.fa", "prot_db", {"-seg", "no"});
  const Seen p_on = search("lsearchp", "prot_q.fa", "prot_db", {"-seg", "yes"});
  const Seen p_numbers = search("lsearchp", "prot_q.fa", "prot_db", {"-seg", "10 1.8 2.1"});
  EXPECT_NE(p_off.table, "");
  EXPECT_EQ(p_on.table, p_off.table);
  EXPECT_EQ(p_numbers.table, p_off.table);
  EXPECT_EQ(p_off.filter, "F");
  EXPECT_EQ(p_on.filter, "L;");
  EXPECT_EQ(p_numbers.filter, "S 10 1.8 2.1;");

  const Seen x_off = search("lsearchx", "coding_q.fa", "prot_db", {"-seg", "no"});
  const Seen x_on = search("lsearchx", "coding_q.fa", "prot_db", {"-seg", "yes"});
  EXPECT_NE(x_off.table, "");
  EXPECT_NE(x_on.table, x_off.table);
  EXPECT_EQ(x_off.filter, "F");
  EXPECT_EQ(x_on.filter, "L;");

  const Seen t_off = search("tlsearchn", "prot_q.fa", "coding_db", {"-seg", "no"});
  const Seen t_on = search("tlsearchn", "prot_q.fa", "coding_db", {"-seg", "yes"});
  EXPECT_NE(t_off.table, "");
  EXPECT_EQ(t_on.table, t_off.table);
  EXPECT_EQ(t_on.filter, "F");
}

// With the preliminary profile on, the one-query preliminary stage keeps the largest room of its
// covered-diagonal maps (256 entries from the start), where the line showed 0 for every run.
TEST_F(LsearchnProgram, PreliminaryProfileKeepsTheCoveredDiagonalRoom) {
  const std::string line = "capacité max de covered_diag=";
  auto room = [&line](const std::string& err) {
    const auto at = err.find(line);
    return at == std::string::npos ? std::string("none")
                                   : err.substr(at + line.size(), err.find('\n', at) - at - line.size());
  };
  // lsearchn one query at a time (the batch of both strands keeps no such maximum).
  auto args = typing_args(dir_ / "profiled.tsv", "2");
  const Outcome n = run(args, "SEQENG_LOT=0 SEQENG_PRELIM_PROF=1 ");
  ASSERT_EQ(n.status, 0) << n.err;
  EXPECT_EQ(room(n.err), "256") << n.err;
  const Outcome batch = run(args, "SEQENG_PRELIM_PROF=1 ");
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(room(batch.err), "0") << batch.err;
  // lsearchp, whose queries' preliminary stages run side by side.
  std::ofstream(dir_ / "room_prot.fa") << ">p\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQTLGQHDFSAGEG\n";
  const std::string mk = (fs::path(ORVAN_BINARY_DIR) / "bin" / "makelsearchdb").string();
  const std::string cmd = quoted(mk) + " --in " + quoted((dir_ / "room_prot.fa").string()) + " --dbtype prot --out " +
                          quoted((dir_ / "room_prot").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const Outcome p = run_program("lsearchp",
                                {"-query", (dir_ / "room_prot.fa").string(), "-db", (dir_ / "room_prot").string(),
                                 "-out", (dir_ / "room_prot.tsv").string(), "-outfmt", "6"},
                                "SEQENG_PRELIM_PROF=1 ");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(room(p.err), "256") << p.err;
  // The program's queries go in batches that scan each subject once for all, a road that keeps no
  // such counts: asked for them, it takes the per-query one, whose scan counts its word pairs.
  const std::string pairs = "paires scannées=";
  const auto at = p.err.find(pairs);
  ASSERT_NE(at, std::string::npos) << p.err;
  EXPECT_NE(p.err.substr(at + pairs.size(), 2), "0 ") << p.err;
}

TEST_F(LsearchnProgram, HeapStartsInLargePages) {
#if defined(ORVAN_LSEARCH_HEAP_PAGES)
  if (std::getenv("MIMALLOC_LARGE_OS_PAGES") != nullptr || std::getenv("MIMALLOC_EAGER_COMMIT_DELAY") != nullptr)
    GTEST_SKIP() << "the allocator's settings come from the environment";
  // The allocator prints the settings it starts with: set after it starts, they would be
  // printed as their defaults and not be in force. A setting the user makes in the
  // allocator's own variables is the one in force.
  struct Case {
    std::string env, large_pages, commit_delay;
  };
  const Case cases[] = {
      {"", "1", "0"},
      {"MIMALLOC_LARGE_OS_PAGES=0 ", "0", "0"},
      {"MIMALLOC_EAGER_COMMIT_DELAY=2 ", "1", "2"},
  };
  for (const Case& c : cases) {
    const Outcome o = run({"-h"}, c.env + "MIMALLOC_VERBOSE=1 ");
    EXPECT_EQ(o.status, 0) << c.env << o.err;
    EXPECT_NE(o.err.find("option 'large_os_pages': " + c.large_pages + "\n"), std::string::npos) << c.env << o.err;
    EXPECT_NE(o.err.find("option 'eager_commit_delay': " + c.commit_delay + "\n"), std::string::npos) << c.env << o.err;
  }
#else
  GTEST_SKIP() << "built without the general-purpose allocator (sanitizer builds keep their own)";
#endif
}

}  // namespace
