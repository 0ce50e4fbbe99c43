// The protscan program end to end: database build, search, and the command-line answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/protscan_cli/run_command.hpp"
#include "orvan_paths.hpp"

namespace {

using orvan::protscan_cli::run_command;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/protscan-prog-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static void write(const std::string& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string read(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The (query, subject) pairs of a search of q.fsa against ref.psdb with the extra options.
  std::set<std::string> search_pairs(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"protscan", "lsearchp",    "--db",  path("ref.psdb"),
                                     "--query",  path("q.fsa"), "--out", path("o.tsv")};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = run_command(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> got;
    std::istringstream in(read(path("o.tsv")));
    for (std::string line; std::getline(in, line);) got.insert(line.substr(0, line.find('\t', line.find('\t') + 1)));
    return got;
  }
  std::filesystem::path dir_;
};

constexpr const char* kProtein =
    "MSIQHFRVALIPFFAAFCLPVFAHPETLVKVKDAEDQLGARVGYIELDLNSGKILESFRPEERFPMMSTFKVLLCGAVLSRVDAGQEQLGRRIHYSQNDLVEYSPVT"
    "EKHLTDGMTVRELCSAAITMSDNTAANLLLTTIGGPKELTAFLHNMGDHVTRLDRWEPELNEAIPNDERDTTMPAAMATTLRKLLTGELLTLASRQQLIDWMEADKV"
    "AGPLLRSALPAGWFIADKSGAGERGSRGIIAALGPDGKPSRIVVIYTTGSQATMDERNRQIAEIGASLIKHW";

TEST_F(ProgramTest, BuildsADatabaseAndFindsTheProteinInIt) {
  write(path("ref.fsa"),
        std::string(">blaX_1 test protein\n") + kProtein + "\n>other unrelated\nMKKLLPTAAAGLLLLAAQPAMA\n");
  write(path("q.fsa"), std::string(">query1\n") + kProtein + "\n");
  auto r = run_command({"protscan", "makedb", "--in", path("ref.fsa"), "--db", path("ref.psdb")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_command({"protscan", "lsearchp", "--db", path("ref.psdb"), "--query", path("q.fsa"), "--out", path("o.tsv")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = read(path("o.tsv"));
  EXPECT_EQ(out.substr(0, out.find('\t', out.find('\t') + 1)), "query1\tblaX_1");
  EXPECT_NE(out.find("\t100\t286\t0\t0\t1\t286\t1\t286\t"), std::string::npos) << out;
}

// --outfmt 103 writes PAF and nothing else: one line of twelve tab-separated columns per alignment
// (query, its length, begin and end as stored, 0-based with the end excluded, the strand "+", the
// subject, its length, begin and end, identities, alignment length, 255), with no header or trailer.
TEST_F(ProgramTest, OutfmtPafWritesTwelveColumnsWithStoredCoordinates) {
  const std::string protein(kProtein);
  write(path("ref.fsa"), ">blaX_1 test protein\n" + protein + "\n");
  write(path("q.fsa"), ">inner\n" + protein.substr(10, 200) + "\n>whole\n" + protein + "\n");
  ASSERT_EQ(run_command({"protscan", "makedb", "--in", path("ref.fsa"), "--db", path("ref.psdb")}).status, 0);
  const auto r = run_command({"protscan", "lsearchp", "--db", path("ref.psdb"), "--query", path("q.fsa"), "--out",
                              path("o.paf"), "--outfmt", "103"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = read(path("o.paf"));
  EXPECT_EQ(out,
            "inner\t200\t0\t200\t+\tblaX_1\t286\t10\t210\t200\t200\t255\n"
            "whole\t286\t0\t286\t+\tblaX_1\t286\t0\t286\t286\t286\t255\n");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    ASSERT_EQ(fields.size(), 12u) << line;
    EXPECT_EQ(fields[4], "+") << line;
  }
}

// The second header's size field and its four reserved fields are left to writers: a database
// whose writer filled them is searched as one that holds zeros there.
TEST_F(ProgramTest, ReservedHeaderFieldsAreNotRead) {
  write(path("ref.fsa"), std::string(">blaX_1 test protein\n") + kProtein + "\n");
  write(path("q.fsa"), std::string(">query1\n") + kProtein + "\n");
  ASSERT_EQ(run_command({"protscan", "makedb", "--in", path("ref.fsa"), "--db", path("ref.psdb")}).status, 0);
  auto r =
      run_command({"protscan", "lsearchp", "--db", path("ref.psdb"), "--query", path("q.fsa"), "--out", path("a.tsv")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string db = read(path("ref.psdb"));
  ASSERT_GE(db.size(), 96u);
  db[40] = 56;  // a size of 56
  for (std::size_t at = 64; at < 96; ++at) db[at] = static_cast<char>(at);
  std::ofstream(path("filled.psdb"), std::ios::binary) << db;
  r = run_command(
      {"protscan", "lsearchp", "--db", path("filled.psdb"), "--query", path("q.fsa"), "--out", path("b.tsv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(read(path("a.tsv")).empty());
  EXPECT_EQ(read(path("b.tsv")), read(path("a.tsv")));
}

// The thresholds the help advertises act on the report, and an unknown matrix is refused.
TEST_F(ProgramTest, ReportThresholdsAndMatrixAreApplied) {
  std::string variant = kProtein;
  for (std::size_t i = 5; i < variant.size(); i += 10) variant[i] = variant[i] == 'W' ? 'A' : 'W';  // 90 % identity
  const std::string half = std::string(kProtein).substr(0, 140);
  std::string unrelated;
  for (int i = 0; i < 140; ++i) unrelated += "DEKRHNQSTY"[(i * 7) % 10];
  write(path("ref.fsa"), std::string(">exact\n") + kProtein + "\n>variant\n" + variant + "\n");
  write(path("q.fsa"), std::string(">whole\n") + kProtein + "\n>half\n" + half + unrelated + "\n");
  ASSERT_EQ(run_command({"protscan", "makedb", "--in", path("ref.fsa"), "--db", path("ref.psdb")}).status, 0);
  const std::set<std::string> all = {"whole\texact", "whole\tvariant", "half\texact", "half\tvariant"};
  ASSERT_EQ(search_pairs({}), all);
  EXPECT_EQ(search_pairs({"--id", "95"}), (std::set<std::string>{"whole\texact", "half\texact"}));
  EXPECT_EQ(search_pairs({"--query-cover", "80"}), (std::set<std::string>{"whole\texact", "whole\tvariant"}));
  EXPECT_EQ(search_pairs({"--min-score", "300"}), (std::set<std::string>{"whole\texact", "whole\tvariant"}));
  EXPECT_EQ(search_pairs({"--min-score", "100000"}), std::set<std::string>{});
  EXPECT_EQ(search_pairs({"--id", "95", "--query-cover", "80"}), std::set<std::string>{"whole\texact"});
  const auto bad = run_command({"protscan", "lsearchp", "--db", path("ref.psdb"), "--query", path("q.fsa"), "--out",
                                path("o.tsv"), "--matrix", "NOSUCH"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--matrix NOSUCH"), std::string::npos) << bad.err;
}

// The subject cover acts as the other thresholds do, over the subject's length: a query that
// covers a short reference whole keeps it, a query that covers half of a long one loses it.
TEST_F(ProgramTest, SubjectCoverActsOverTheSubjectsLength) {
  const std::string half = std::string(kProtein).substr(0, 140);
  std::string unrelated;
  for (int i = 0; i < 140; ++i) unrelated += "DEKRHNQSTY"[(i * 7) % 10];
  write(path("ref.fsa"), std::string(">exact\n") + kProtein + "\n>part\n" + half + "\n");
  write(path("q.fsa"), std::string(">whole\n") + kProtein + "\n>half\n" + half + unrelated + "\n");
  ASSERT_EQ(run_command({"protscan", "makedb", "--in", path("ref.fsa"), "--db", path("ref.psdb")}).status, 0);
  ASSERT_EQ(search_pairs({}), (std::set<std::string>{"whole\texact", "whole\tpart", "half\texact", "half\tpart"}));
  EXPECT_EQ(search_pairs({"--subject-cover", "80"}),
            (std::set<std::string>{"whole\texact", "whole\tpart", "half\tpart"}));
  EXPECT_EQ(search_pairs({"--query-cover", "80"}), (std::set<std::string>{"whole\texact"}));
  EXPECT_EQ(search_pairs({"--subject-cover", "80", "--query-cover", "80"}), (std::set<std::string>{"whole\texact"}));
}

// A FASTA database is read as the FASTA reader reads it: lines of text before the first header
// (a comment) are skipped, not taken for a damaged protein database.
TEST_F(ProgramTest, AFastaDatabaseMayOpenWithLinesBeforeItsFirstHeader) {
  write(path("q.fsa"), std::string(">query1\n") + kProtein + "\n");
  for (const char* before : {"", "; references\n", "# made by hand\r\n\n", "text\n  >not a header\n"}) {
    SCOPED_TRACE(before);
    write(path("ref.fsa"), std::string(before) + ">blaX_1 test protein\n" + kProtein + "\n");
    const auto r = run_command(
        {"protscan", "lsearchp", "--db", path("ref.fsa"), "--query", path("q.fsa"), "--out", path("o.tsv")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(path("o.tsv")).rfind("query1\tblaX_1\t", 0), 0u) << read(path("o.tsv"));
  }
  // Text with no header line at all is still neither database.
  write(path("ref.fsa"), "; references\nMSIQHFRVALIPFF\n");
  const auto r =
      run_command({"protscan", "lsearchp", "--db", path("ref.fsa"), "--query", path("q.fsa"), "--out", path("o.tsv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("neither a protein database"), std::string::npos) << r.err;
}

// Partial outputs merge as the text they are: a last line without its line end is a line, and an
// identifier holding a U+0001 (cut from a title of several parts) is text; a NUL is not.
TEST_F(ProgramTest, MergeReadsEveryLineOfTextItsPartsHold) {
  const std::string a = "q1\x01q9\ts1\t90.0\t100\t10\t0\t1\t100\t1\t100\t1e-5\t150\n";
  const std::string b = "q2\ts2\t90.0\t100\t10\t0\t1\t100\t1\t100\t1e-9\t150";
  write(path("a.tsv"), a);
  write(path("b.tsv"), b);
  auto r = run_command({"protscan", "merge", "--inputs", path("a.tsv"), path("b.tsv"), "--out", path("all.tsv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read(path("all.tsv")), a + b + "\n");
  { std::ofstream(path("z.tsv"), std::ios::binary) << std::string(8, '\0') << "\n"; }
  r = run_command({"protscan", "merge", "--inputs", path("a.tsv"), path("z.tsv"), "--out", path("all.tsv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(path("z.tsv") + ": line 1: binary byte 0x00"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, AnswersHelpVersionAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string in_out, in_err;
  };
  const std::vector<Case> cases = {
      {{"protscan"}, 0, "Usage: protscan", ""},
      {{"protscan", "--version"}, 0, "0.4.1", ""},
      {{"protscan", "version"}, 0, "protscan 0.4.1", ""},
      {{"protscan", "lsearchp", "--query", "q"}, 2, "", "--db <DB>"},
      {{"protscan", "lsearchp", "--db", "d"}, 1, "", "--query manquant"},
      {{"protscan", "view", "-a", "x.psa"}, 1, "", "sans opération"},
      {{"protscan", "makedb", "--db", "x"}, 1, "", "--in manquant"},
      {{"protscan", "nosuch"}, 2, "", "unrecognized subcommand 'nosuch'"},
  };
  for (const Case& c : cases) {
    const auto r = run_command(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
    if (!c.in_out.empty()) {
      EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
    }
    if (!c.in_err.empty()) {
      EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    }
  }
}

// The search takes its options as the in-process search does, with no cross-option check of its
// own: both extension switches run the exact mode, a negative e-value reports nothing, a
// composition-statistics mode above 5 changes nothing; the node options are checked by the run.
TEST_F(ProgramTest, SearchTakesOptionsAsTheInProcessSearchDoes) {
  write(path("ref.fsa"), std::string(">blaX_1 test protein\n") + kProtein + "\n");
  write(path("q.fsa"), std::string(">query1\n") + std::string(kProtein).substr(5, 200) + "\n");
  ASSERT_EQ(run_command({"protscan", "makedb", "--in", path("ref.fsa"), "--db", path("ref.psdb")}).status, 0);
  auto search = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"protscan", "lsearchp",    "--db",  path("ref.psdb"),
                                     "--query",  path("q.fsa"), "--out", path("o.tsv")};
    args.insert(args.end(), extra.begin(), extra.end());
    std::filesystem::remove(path("o.tsv"));
    const auto r = run_command(args);
    return std::make_pair(r, read(path("o.tsv")));
  };
  const auto [exact_run, exact] = search({"--protscan-exact"});
  ASSERT_EQ(exact_run.status, 0) << exact_run.err;
  ASSERT_NE(exact.find("query1\tblaX_1\t"), std::string::npos) << exact;
  struct Case {
    std::vector<std::string> extra;
    int status;
    std::string out, in_err;
  };
  const std::vector<Case> cases = {
      {{"--fast", "--protscan-exact"}, 0, exact, ""},
      {{"--protscan-exact", "--fast"}, 0, exact, ""},
      {{"--evalue=-1"}, 0, "", ""},
      {{"--comp-based-stats", "7", "--protscan-exact"}, 0, exact, ""},
      {{"--total-nodes", "0"}, 1, "", "--total-nodes must be >= 1"},
      {{"--node-id", "2", "--total-nodes", "2"}, 1, "", "--node-id (2) must be < --total-nodes (2)"},
  };
  for (const Case& c : cases) {
    const auto [r, out] = search(c.extra);
    EXPECT_EQ(r.status, c.status) << c.extra.front() << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(out, c.out) << c.extra.front();
    }
    if (!c.in_err.empty()) {
      EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    }
  }
}

TEST_F(ProgramTest, ClustersAFastaFile) {
  write(path("in.fa"), std::string(">p2 copy\n") + kProtein + "\n>p1\n" + kProtein + "\n>short\nMKV\n");
  auto r = run_command({"protscan", "cluster", "--db", path("in.fa"), "--out", path("c.tsv"), "--approx-id", "0.9"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read(path("c.tsv")), "p2\tp2\np2\tp1\nshort\tshort\n");
  EXPECT_EQ(r.err, "3 séquences, 2 clusters, 1 singletons\n");
  r = run_command({"protscan", "cluster", "--db", path("in.fa"), "--algo", "greedy"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unknown clustering algorithm: 'greedy'"), std::string::npos) << r.err;
}

// No command writes over a file it reads: by the same name, another spelling of it, a symbolic
// link or a hard link to it, the output is refused before anything is written, and the input
// stays as it was.
TEST_F(ProgramTest, AnInputIsNeverTheOutput) {
  const std::string fasta = std::string(">p1 protein\n") + kProtein + "\n>p2\n" + kProtein + "\n";
  write(path("p.faa"), fasta);
  write(path("hits.tsv"), "q\tp1\t100\t10\t0\t0\t1\t10\t1\t10\t1e-10\t50\n");
  write(path("dna.fna"), ">d1\nACGTACGTACGTAACCGGTTACGATCGATCGATCGGATCCA\n");
  ASSERT_EQ(run_command({"protscan", "makedb", "--in", path("p.faa"), "--db", path("p.psdb")}).status, 0);
  std::filesystem::create_symlink(path("p.faa"), path("link.faa"));
  std::filesystem::create_hard_link(path("p.faa"), path("hard.faa"));
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  struct Case {
    std::vector<std::string> args;
    std::string input;  // the file that must stay as it was
  };
  const std::vector<Case> cases{
      {{"makedb", "--in", path("p.faa"), "--db", path("p.faa")}, "p.faa"},
      {{"makedb", "--in", "p.faa", "--db", "./p.faa"}, "p.faa"},
      {{"makedb", "--in", path("p.faa"), "--db", (dir_ / "." / "p.faa").string()}, "p.faa"},
      {{"makedb", "--in", path("p.faa"), "--db", path("link.faa")}, "p.faa"},
      {{"makedb", "--in", path("link.faa"), "--db", path("p.faa")}, "p.faa"},
      {{"makedb", "--in", path("p.faa"), "--db", path("hard.faa")}, "p.faa"},
      {{"lsearchp", "--db", path("p.psdb"), "--query", path("p.faa"), "--out", "./p.faa"}, "p.faa"},
      {{"lsearchp", "--db", path("p.psdb"), "--query", path("p.faa"), "--out", path("p.psdb")}, "p.psdb"},
      {{"lsearchp", "--db", path("p.faa"), "--query", path("link.faa"), "--out", path("hard.faa")}, "p.faa"},
      {{"cluster", "--db", path("p.faa"), "--out", path("link.faa")}, "p.faa"},
      {{"merge", "--inputs", path("hits.tsv"), "--out", path("hits.tsv")}, "hits.tsv"},
      {{"lsearchn", "--query", path("dna.fna"), "--db", path("dna.fna"), "--out", path("dna.fna")}, "dna.fna"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"protscan"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string before = read(path(c.input));
    const auto r = run_command(args);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_NE(r.err.find("refused, it would destroy the input"), std::string::npos) << line << r.err;
    EXPECT_EQ(read(path(c.input)), before) << line;
  }
  std::filesystem::current_path(here);
  // Nothing was left beside the inputs.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"p.faa", "p.psdb", "hits.tsv", "dna.fna", "link.faa", "hard.faa"}));
  // A new name beside them is written as usual.
  EXPECT_EQ(run_command({"protscan", "makedb", "--in", path("link.faa"), "--db", path("q.psdb")}).status, 0);
  EXPECT_EQ(read(path("q.psdb")), read(path("p.psdb")));
}

// A broken or special input is refused by name, with status 1 and no database or report: a device
// (read for ever, until the memory ran out), a FASTQ, NUL bytes, random bytes. Each of them made a
// database of no sequence, or a search of no query, that ended with status 0.
TEST_F(ProgramTest, BrokenAndSpecialInputsAreRefused) {
  write(path("ref.faa"), std::string(">p1\n") + kProtein + "\n");
  ASSERT_EQ(run_command({"protscan", "makedb", "--in", path("ref.faa"), "--db", path("ref.psdb")}).status, 0);
  write(path("reads.fq"), "@r1\nACGTACGT\n+\n>>>>IIII\n@r2\nACGTACGA\n+\nIIIIIIII\n");
  write(path("zeros.bin"), std::string(4096, '\0'));
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  write(path("noise.bin"), noise);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/dev/zero", "File open error: /dev/zero: a character device, not a file (a device may never end)"},
      {path("reads.fq"), "File format error: " + path("reads.fq") + ": FASTQ, not FASTA"},
      {path("zeros.bin"), "File format error: " + path("zeros.bin") + ": not FASTA (binary byte 0x00"},
      {path("noise.bin"), "File format error: " + path("noise.bin") + ": "},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    auto r = run_command({"protscan", "makedb", "--in", input, "--db", path("new.psdb")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Erreur : " + message, 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path("new.psdb")));
    r = run_command({"protscan", "lsearchp", "--db", path("ref.psdb"), "--query", input, "--out", path("o.tsv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Erreur : " + message, 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path("o.tsv")));
  }
  // A database is looked at before it is read: a FIFO in its place is refused unopened.
  ASSERT_EQ(::mkfifo(path("db.fifo").c_str(), 0600), 0);
  const auto r = run_command({"protscan", "lsearchp", "--db", path("db.fifo"), "--query", path("ref.faa")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Erreur : File open error: " + path("db.fifo") +
                       ": a FIFO, whose bytes can be read only once, and this input is read more than once: give a "
                       "regular file\n");
}

// An input without records still gives a database and status 0, but a search refuses it: the
// build says so on standard error, naming both files. A record without residues is a sequence
// (its database is searched), and so is every other input: no warning for those.
TEST_F(ProgramTest, ADatabaseWithoutSequencesIsSaidAtBuildTime) {
  write(path("q.faa"), std::string(">q1\n") + kProtein + "\n");
  struct Case {
    const char* name;
    std::string text;
    bool warned;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"blank lines", "\n\n", true},
      {"one record without residues", ">t\n", false},
      {"one protein", std::string(">p1\n") + kProtein + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(path("in.faa"), c.text);
    std::filesystem::remove(path("in.psdb"));
    const auto r = run_command({"protscan", "makedb", "--in", path("in.faa"), "--db", path("in.psdb")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.warned ? "Attention : protscan makedb : " + path("in.faa") +
                                    " ne contient aucune séquence ; la base " + path("in.psdb") +
                                    " est écrite vide et une recherche la refusera\n"
                              : "");
    EXPECT_TRUE(std::filesystem::is_regular_file(path("in.psdb")));
    const auto search = run_command(
        {"protscan", "lsearchp", "--db", path("in.psdb"), "--query", path("q.faa"), "--out", path("o.tsv")});
    EXPECT_EQ(search.status, c.warned ? 1 : 0) << search.err;
  }
}

// --min-id keeps a hit whose identity is the floor itself and drops one below it: a subject one
// base off in 50 (98 %) is kept at 97.99 and 98, dropped at 98.01 and at 100, where the identical
// subject is still kept.
TEST_F(ProgramTest, LsearchnIdentityFloorKeepsAHitAtTheFloor) {
  const std::string gene = "GATTCGAGCTTAACCGTAGGCATCTTGACGTACCGATGGTCAAGCTTCGA";
  std::string off = gene;
  off[25] = off[25] == 'A' ? 'C' : 'A';
  write(path("db.fna"), ">exact\n" + gene + "\n>one_off\n" + off + "\n");
  write(path("q.fna"), ">q\n" + gene + "\n");
  const auto rows = [&](const std::string& floor) {
    const auto r = run_command({"protscan", "lsearchn", "--query", path("q.fna"), "--db", path("db.fna"), "--out",
                                path("o.tsv"), "--min-id", floor});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> got;
    std::istringstream in(read(path("o.tsv")));
    for (std::string line; std::getline(in, line);) {
      std::istringstream cells(line);
      std::string query, subject, identity;
      std::getline(cells, query, '\t');
      std::getline(cells, subject, '\t');
      std::getline(cells, identity, '\t');
      got.push_back(subject + " " + identity);
    }
    return got;
  };
  const std::vector<std::string> both = {"exact 100.00", "one_off 98.00"}, exact = {"exact 100.00"};
  EXPECT_EQ(rows("97.99"), both);
  EXPECT_EQ(rows("98"), both);
  EXPECT_EQ(rows("98.01"), exact);
  EXPECT_EQ(rows("100"), exact);
  // A floor that is not a number is reached by no identity: nothing is kept.
  EXPECT_EQ(rows("nan"), std::vector<std::string>{});
}

// A query FIFO fed once is read once, to its end: the search is the file's.
TEST_F(ProgramTest, QueryFifoIsReadOnce) {
  write(path("ref.faa"), std::string(">p1\n") + kProtein + "\n");
  write(path("q.faa"), std::string(">q1\n") + kProtein + "\n");
  const std::string exe = std::string(ORVAN_BINARY_DIR) + "/bin/protscan";
  ASSERT_EQ(::mkfifo(path("q.fifo").c_str(), 0600), 0);
  const std::string cmd = "cd '" + dir_.string() + "' && { timeout 20 '" + exe +
                          "' lsearchp --db ref.faa --query q.fifo --out fifo.tsv --quiet & timeout 20 sh -c 'cat q.faa "
                          "> q.fifo'; wait $!; }";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
  ASSERT_EQ(run_command(
                {"protscan", "lsearchp", "--db", path("ref.faa"), "--query", path("q.faa"), "--out", path("file.tsv")})
                .status,
            0);
  EXPECT_EQ(read(path("fifo.tsv")), read(path("file.tsv")));
  EXPECT_NE(read(path("fifo.tsv")).find("q1\tp1\t100\t"), std::string::npos);
}

TEST_F(ProgramTest, TheBuiltProgramRuns) {
  const std::string exe = std::string(ORVAN_BINARY_DIR) + "/bin/protscan";
  const std::string cmd = exe + " version > " + path("v.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read(path("v.txt")), "protscan 0.4.1\n");
}

// Stopped by the file-size limit, the build fails with the system's reason and leaves neither
// its temporary nor a database under the final name.
TEST_F(ProgramTest, FileSizeLimitLeavesNoTemporary) {
  std::string fasta;
  for (int i = 0; i < 2000; ++i) fasta += ">p" + std::to_string(i) + "\n" + std::string(kProtein) + "\n";
  write(path("big.faa"), fasta);
  const std::string exe = std::string(ORVAN_BINARY_DIR) + "/bin/protscan";
  // 200 blocks of 512 bytes: the database (about the input's size) passes the limit.
  const std::string cmd = "ulimit -f 200 && " + exe + " makedb --in " + path("big.faa") + " --db " + path("big.psdb") +
                          " 2> " + path("err.txt");
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(read(path("err.txt")).find("File too large"), std::string::npos) << read(path("err.txt"));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"big.faa", "err.txt"}));
}

// Every temporary a run makes beside its output is written through the descriptor that made it:
// in the trace of each command that writes a file, a name opened exclusively (O_EXCL) is opened
// again by no call before it is renamed over the output. Reopened by name, a link swapped in
// meanwhile would take the output, and the rename would publish the link.
TEST_F(ProgramTest, ATemporaryIsNeverOpenedAgainByName) {
  if (std::system("strace -f -qqq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  write(path("ref.fsa"), std::string(">blaX_1 test protein\n") + kProtein + "\n>other\nMKKLLPTAAAGLLLLAAQPAMA\n");
  write(path("q.fsa"), std::string(">query1\n") + kProtein + "\n");
  write(path("contigs.fa"), ">c1\nATGAGTATTCAACATTTCCGTGTCGCCCTTATTCCCTTTTTTGCGGCATTTTGCCTTCCTGTTTTTGCTCACCCAG\n");
  write(path("ref.fa"), ">g1\nATGAGTATTCAACATTTCCGTGTCGCCCTTATTCCCTTTTTTGCGGCATTTTGCCTTCCTGTTTTTGCTCACCCAG\n");
  const std::string exe = std::string(ORVAN_BINARY_DIR) + "/bin/protscan";
  ASSERT_EQ(run_command({"protscan", "makedb", "--in", path("ref.fsa"), "--db", path("pdb")}).status, 0);
  ASSERT_EQ(run_command({"protscan", "lsearchp", "-q", path("q.fsa"), "-d", path("pdb"), "-o", path("a.tsv")}).status,
            0);
  ASSERT_EQ(run_command({"protscan", "lsearchp", "-q", path("ref.fsa"), "-d", path("pdb"), "-o", path("b.tsv")}).status,
            0);
  const std::pair<std::string, std::string> commands[] = {
      {"makedb --in " + path("ref.fsa") + " -d " + path("db.psdb"), path("db.psdb")},
      {"lsearchp -q " + path("q.fsa") + " -d " + path("pdb") + " -o " + path("hits.tsv"), path("hits.tsv")},
      {"lsearchn -q " + path("contigs.fa") + " -d " + path("ref.fa") + " -o " + path("n.tsv"), path("n.tsv")},
      {"cluster -d " + path("ref.fsa") + " -o " + path("clusters.tsv"), path("clusters.tsv")},
      {"merge -i " + path("a.tsv") + " " + path("b.tsv") + " -o " + path("merged.tsv"), path("merged.tsv")},
  };
  const std::regex opened(R"re(^\d+ +(?:open|openat|creat)\((?:AT_FDCWD, )?"([^"]+)", ([A-Z_|]+).*\) = (\d+))re");
  const std::regex renamed(R"re(^\d+ +rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]+)", (?:AT_FDCWD, )?"([^"]+)".*\) = 0)re");
  for (const auto& [command, output] : commands) {
    SCOPED_TRACE(command);
    const std::string trace = path("trace.txt");
    // The leak checker of a sanitized build stops a traced process: the traced runs go without it.
    const std::string line =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qqq --seccomp-bpf -o " + trace +
        " -e trace=open,openat,creat,rename,renameat,renameat2 " + exe + " " + command + " >/dev/null 2>" +
        path("err.txt");
    ASSERT_EQ(std::system(line.c_str()), 0) << read(path("err.txt"));
    std::map<std::string, int> opens;  // each name opened, how many times
    std::set<std::string> claimed;     // opened exclusively
    std::string published;             // the name renamed over the output
    std::istringstream lines(read(trace));
    for (std::string l; std::getline(lines, l);) {
      std::smatch m;
      if (std::regex_search(l, m, opened)) {
        ++opens[m[1]];
        if (m[2].str().find("O_EXCL") != std::string::npos) claimed.insert(m[1]);
      } else if (std::regex_search(l, m, renamed) && m[2] == output) {
        published = m[1];
      }
    }
    ASSERT_TRUE(claimed.count(published)) << "the output is no temporary opened exclusively and renamed over it";
    for (const std::string& name : claimed) EXPECT_EQ(opens[name], 1) << name << " opened again by name";
  }
}

}  // namespace
