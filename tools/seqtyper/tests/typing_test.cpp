// Whole typing runs: the in-process search on genomes made of real alleles, and the program
// itself for its search-program road, its listings and its failure statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "orvan/base/stream.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/seqtyper/find_mlst.hpp"
#include "orvan/seqtyper/logger.hpp"
#include "test_util.hpp"

namespace orvan::seqtyper {
namespace {
namespace fs = std::filesystem;
using testing::scratch;
using testing::slurp;
using testing::write;

const fs::path kData = fs::path(ORVAN_SOURCE_DIR) / "data/kleborate/usr/lib/python3/dist-packages/kleborate/data";

std::map<std::string, std::string> read_fasta(const fs::path& p) {
  std::map<std::string, std::string> out;
  std::string name;
  std::istringstream in(slurp(p));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '>')
      name = line.substr(1, line.find(' ') - 1);
    else
      out[name] += line;
  }
  return out;
}

// One scheme built from the real seven-locus Klebsiella data, with its search database.
class RealTyping : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kData / "Klebsiella_pneumoniae.fasta")) return;
    root_ = new fs::path(scratch("real"));
    // The first 80 alleles of every locus (and the profile's own) keep the database small
    // enough for the sanitizer pass while leaving many near neighbours of each allele.
    auto [st, numbers] = profile();
    alleles_ = new std::map<std::string, std::string>;
    for (auto& [name, seq] : read_fasta(kData / "Klebsiella_pneumoniae.fasta")) {
      const std::string number = name.substr(name.rfind('_') + 1);
      bool in_profile = std::find(numbers.begin(), numbers.end(), number) != numbers.end();
      if (in_profile || std::stoi(number) <= 80) alleles_->emplace(name, seq);
    }
    std::string fa;
    for (auto& [name, seq] : *alleles_) fa += ">kp." + name + "\n" + seq + "\n";
    write(*root_ / "lsearch" / "mlst.fa", fa);
    write(*root_ / "pubmlst" / "kp" / "kp.txt", slurp(kData / "kpneumoniae.txt"));
    auto args = search::cli::makelsearchdb::Args::for_lib_call_parse_seqids(
        (*root_ / "lsearch" / "mlst.fa").string(), (*root_ / "lsearch" / "mlst.fa").string(), "nucl");
    search::cli::makelsearchdb::run(args);
  }
  static void TearDownTestSuite() {
    if (root_) fs::remove_all(*root_);
    delete root_;
    delete alleles_;
    root_ = nullptr;
    alleles_ = nullptr;
  }
  void SetUp() override {
    if (!root_) GTEST_SKIP() << "typing data not unpacked";
    logger::set_quiet(true);
  }

  // Third profile of the table: loci in order and its allele numbers.
  static std::pair<std::string, std::vector<std::string>> profile() {
    std::istringstream in(slurp(kData / "kpneumoniae.txt"));
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(in, line);
    auto f = split_all(line, '\t');
    return {f[0], std::vector<std::string>(f.begin() + 1, f.begin() + 8)};
  }

  static std::string reference_code(const std::string& genome, const std::string& locus) {
    std::string rc = revcom(genome), code;
    for (auto& [name, seq] : *alleles_) {
      if (name.rfind(locus + "_", 0) != 0) continue;
      if (genome.find(seq) != std::string::npos || rc.find(seq) != std::string::npos)
        code += (code.empty() ? "" : ",") + name.substr(locus.size() + 1);
    }
    return code.empty() ? "-" : code;
  }

  MlstCall type(const std::string& genome, const std::string& tag) {
    auto dir = scratch(tag);
    write(dir / "g.fa", ">c1\n" + genome + "\n");
    auto pub = PubMlst::discover(*root_ / "pubmlst");
    TypingSettings s;
    s.want_novel = true;
    s.threads = 2;
    auto call = find_mlst(dir / "g.fa", dir, SearchEngine{}, "g.fa", *root_ / "lsearch" / "mlst.fa", pub, s);
    fs::remove_all(dir);
    return call;
  }

  static inline fs::path* root_ = nullptr;
  static inline std::map<std::string, std::string>* alleles_ = nullptr;
};

const std::vector<std::string> kLoci = {"gapA", "infB", "mdh", "pgi", "phoE", "rpoB", "tonB"};

std::string genome_of(const std::vector<std::string>& parts) {
  std::mt19937 rng(7);
  auto spacer = [&] {
    std::string s(400, 'A');
    for (char& c : s) c = "ACGT"[rng() % 4];
    return s;
  };
  std::string g = spacer();
  for (auto& p : parts) g += p + spacer();
  return g;
}

TEST_F(RealTyping, ExactNovelPartialMissing) {
  auto [st, numbers] = profile();
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < kLoci.size(); ++i) parts.push_back(alleles_->at(kLoci[i] + "_" + numbers[i]));
  // The fourth locus goes in reverse-complemented: both strands must be found.
  parts[3] = revcom(parts[3]);

  struct Case {
    std::string name;
    std::vector<std::string> parts;
    std::string st;
    char last_kind;  // '=' reference code, '~' novel, '?' partial, '-' missing
    std::string status;
  };
  auto mutated = parts;
  std::string& t = mutated[6];
  t[t.size() / 2] = t[t.size() / 2] == 'A' ? 'C' : 'A';
  auto truncated = parts;
  truncated[6] = truncated[6].substr(0, truncated[6].size() * 7 / 10);
  auto removed = parts;
  removed.pop_back();
  Case cases[] = {
      {"exact", parts, st, '=', "PERFECT"},
      {"mutated", mutated, "-", '~', "OK"},
      {"truncated", truncated, "-", '?', "OK"},
      {"removed", removed, "-", '-', "MISSING"},
  };
  for (auto& c : cases) {
    std::string genome = genome_of(c.parts);
    auto call = type(genome, c.name);
    EXPECT_EQ(call.scheme, "kp") << c.name;
    EXPECT_EQ(call.st, c.st) << c.name;
    auto codes = call.codes();
    ASSERT_EQ(codes.size(), 7u) << c.name;
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(codes[i], reference_code(genome, kLoci[i])) << c.name;
    const std::string& last = codes[6];
    switch (c.last_kind) {
      case '=':
        EXPECT_EQ(last, reference_code(genome, "tonB")) << c.name;
        break;
      case '~':
        EXPECT_EQ(last.front(), '~') << c.name;
        break;
      case '?':
        EXPECT_EQ(last.back(), '?') << c.name;
        break;
      default:
        EXPECT_EQ(last, "-") << c.name;
    }
    EXPECT_EQ(status_column(call.st, call.score, codes), c.status) << c.name;
    if (c.last_kind == '~') {
      ASSERT_FALSE(call.novel.empty());
      bool found = false;
      for (auto& [sch, locus, seq] : call.novel)
        if (locus == "tonB") found = seq == t;
      EXPECT_TRUE(found) << "the novel tonB sequence is the mutated allele";
    }
  }
}

// --- the program itself -------------------------------------------------------------------

struct Run {
  int status;
  std::string out, err;
};

// Runs seqtyper with `args`, after the environment settings of `env` ("NAME=value ").
// Seconds a case gives a run that it hands a FIFO or a device: a run that blocked on one, or read
// one for ever, fails its case at once instead of holding the suite until its time-out.
constexpr int kFifoOrDeviceRunSeconds = 10;

// A run given `limit` seconds is stopped after them (status 124, or 137 when it ignored the stop).
Run run_program(const std::string& args, const fs::path& dir, const std::string& env = "", int limit = 0) {
  const fs::path bin = fs::path(ORVAN_BINARY_DIR) / "bin" / "seqtyper";
  const std::string bound = limit > 0 ? "timeout -k 5 " + std::to_string(limit) + " " : "";
  std::string cmd = env + bound + "'" + bin.string() + "' " + args + " >'" + (dir / "out").string() + "' 2>'" +
                    (dir / "err").string() + "'";
  int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch("program");
    write(dir_ / "db" / "s7" / "s7.txt", "ST\ta\tb\n11\t1\t2\n");
    write(dir_ / "in.fa", ">c\nACGT\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string base() const {
    return "--datadir '" + (dir_ / "db").string() + "' --lsearchdb '" + (dir_ / "x").string() + "' ";
  }
  fs::path dir_;
};

TEST_F(Program, ChildSearchGetsItsArgumentsAndReportIsTyped) {
  // A stand-in search program: records its arguments and writes a fixed report to -out.
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  const fs::path fake = dir_ / "lsearchn";
  write(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / "args").string() +
                  "'\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() +
                  "' \"$2\"; fi; shift; done\n");
  fs::permissions(fake, fs::perms::owner_all);
  auto r = run_program(
      base() + "--threads 3 --lsearch-bin '" + fake.string() + "' --full '" + (dir_ / "in.fa").string() + "'", dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "FILE\tSCHEME\tST\tSTATUS\tSCORE\tALLELES\n" + (dir_ / "in.fa").string() +
                       "\ts7\t11\tPERFECT\t100\ta(1);b(2)\n");
  const std::string arg_text = slurp(dir_ / "args");
  auto args = split_lines(arg_text);
  ASSERT_EQ(args.size(), 21u);
  EXPECT_EQ(args[0], "-query");
  // The count asked for, within the cores the run may use.
  EXPECT_EQ(args[7], std::to_string(std::min(3, base::allowed_cores())));
  EXPECT_EQ(args[16], "95");
  EXPECT_EQ(args[20], "6 sseqid slen length nident qseqid qstart qend qseq sstrand");
  // A search program that cannot be started (not executable) ends the run with the system's reason.
  write(dir_ / "plain", "not a program");
  r = run_program(base() + "--lsearch-bin '" + (dir_ / "plain").string() + "' '" + (dir_ / "in.fa").string() + "'",
                  dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find((dir_ / "plain").string() + ": Permission denied\n"), std::string::npos) << r.err;
  // A search program that fails ends the run.
  write(fake, "#!/bin/sh\nexit 3\n");
  const std::string tmp = (dir_ / "tmp").string();
  fs::create_directories(tmp);
  r = run_program(base() + "--lsearch-bin '" + fake.string() + "' '" + (dir_ / "in.fa").string() + "'", dir_,
                  "TMPDIR='" + tmp + "' ");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary folder is removed after a fatal error";
  EXPECT_NE(r.err.find("ERRPR: COMMAND FAILED:  lsearchn -query"), std::string::npos) << r.err;
}

// A file of names (--fofn) read one name a line, its line ends whatever they are: a list saved
// with CR LF, or with old Mac ends (a lone CR), names the same files as one with LF ends or
// without a final line end; the carriage return is never taken into a name. An empty line is
// an empty name, refused as an input.
TEST_F(Program, FileOfNamesTakesEachLineWithoutItsLineEnd) {
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  write(dir_ / "in2.fa", ">d\nGGCCTTAA\n");
  const fs::path fake = dir_ / "lsearchn";
  write(fake, "#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() +
                  "' \"$2\"; fi; shift; done\n");
  fs::permissions(fake, fs::perms::owner_all);
  const std::string a = (dir_ / "in.fa").string(), b = (dir_ / "in2.fa").string();
  const std::string rows = a + "\ts7\t11\ta(1)\tb(2)\n" + b + "\ts7\t11\ta(1)\tb(2)\n";
  struct Case {
    const char* what;
    std::string list;
    int status;
    std::string said;  // the table, or the end of standard error
  };
  for (const Case& c :
       std::vector<Case>{{"CR LF ends", a + "\r\n" + b + "\r\n", 0, rows},
                         {"lone CR ends", a + "\r" + b + "\r", 0, rows},
                         {"LF ends", a + "\n" + b + "\n", 0, rows},
                         {"no final line end", a + "\r\n" + b, 0, rows},
                         {"an empty line", a + "\r\n\r\n" + b + "\r\n", 1, "ERRPR: Unable to read from ''\n"}}) {
    SCOPED_TRACE(c.what);
    write(dir_ / "list.txt", c.list);
    const auto r = run_program(
        base() + "--lsearch-bin '" + fake.string() + "' --fofn '" + (dir_ / "list.txt").string() + "'", dir_);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, c.said) << r.err;
    } else {
      EXPECT_TRUE(r.err.ends_with(c.said)) << r.err;
    }
  }
}

// The search fails on the second of two inputs (its query, a scratch file made from it): the
// failure names that input beside the command.
TEST_F(Program, SearchFailureNamesTheInputItsQueryCameFrom) {
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  write(dir_ / "broken.fa", ">broken\nGGGG\n");
  const fs::path fake = dir_ / "lsearchn";
  write(fake,
        "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = -query ] && grep -q broken \"$2\"; then exit 3; fi\n"
        "  if [ \"$1\" = -out ]; then cp '" +
            (dir_ / "report").string() + "' \"$2\"; fi\n  shift\ndone\n");
  fs::permissions(fake, fs::perms::owner_all);
  const std::string in = (dir_ / "in.fa").string(), broken = (dir_ / "broken.fa").string();
  const auto r = run_program(base() + "--lsearch-bin '" + fake.string() + "' '" + in + "' '" + broken + "'", dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERRPR: COMMAND FAILED:  lsearchn -query "), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with(" -outfmt '6 sseqid slen length nident qseqid qstart qend qseq sstrand' (input '" +
                              broken + "')\n"))
      << r.err;
}

// The scratch folder the search reads its query from is private to the user whatever the umask
// (no one of the group may put a link there or change the query), and each input's query is a new
// file in it, made for that input.
TEST_F(Program, ScratchFolderIsPrivateWhateverTheUmask) {
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  write(dir_ / "in2.fa", ">d\nGGCCTTAA\n");
  const fs::path fake = dir_ / "lsearchn";
  write(fake,
        "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = -query ]; then stat -c '%a %F' \"$(dirname \"$2\")\" >> '" +
            (dir_ / "modes").string() + "'; cat \"$2\" >> '" + (dir_ / "queries").string() +
            "'; fi\n  if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() + "' \"$2\"; fi\n  shift\ndone\n");
  fs::permissions(fake, fs::perms::owner_all);
  const std::string tmp = (dir_ / "tmp").string();
  fs::create_directories(tmp);
  const auto r = run_program(base() + "--lsearch-bin '" + fake.string() + "' '" + (dir_ / "in.fa").string() + "' '" +
                                 (dir_ / "in2.fa").string() + "'",
                             dir_, "umask 002; TMPDIR='" + tmp + "' ");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(dir_ / "modes"), "700 directory\n700 directory\n");
  const std::string queries = slurp(dir_ / "queries");
  const auto first = queries.find("ACGT"), second = queries.find("GGCCTTAA");
  EXPECT_TRUE(first != std::string::npos && second != std::string::npos && first < second) << queries;
  EXPECT_TRUE(fs::is_empty(tmp));
}

// Run on its own from a bundle (bin/ beside databases/mlst/) with no folder options, the program
// finds the schemes and allele database of the bundle, and the search program on the search path
// only: the bundle's bin/ on it, that one; not on it, none (the one beside the program is not
// looked for), which is said.
TEST_F(Program, OnItsOwnFindsTheSchemesBesideItselfAndTheSearchProgramOnThePath) {
  const fs::path root = dir_ / "bundle";
  fs::create_directories(root / "bin");
  fs::copy_file(fs::path(ORVAN_BINARY_DIR) / "bin" / "seqtyper", root / "bin" / "seqtyper");
  write(root / "databases" / "mlst" / "pubmlst" / "s7" / "s7.txt", "ST\ta\tb\n11\t1\t2\n");
  write(root / "databases" / "mlst" / "lsearch" / "mlst.fa", ">s7.a_1\nACGT\n");
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  const fs::path fake = root / "bin" / "lsearchn";
  write(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / "args").string() +
                  "'\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() +
                  "' \"$2\"; fi; shift; done\n");
  fs::permissions(fake, fs::perms::owner_all);
  const std::string in = (dir_ / "in.fa").string();
  auto run_with_path = [&](const std::string& path) {
    const std::string cmd = "PATH='" + path + "' '" + (root / "bin" / "seqtyper").string() + "' '" + in + "' >'" +
                            (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    return std::system(cmd.c_str());
  };
  int rc = run_with_path("/usr/bin:/bin");
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << slurp(dir_ / "err");
  EXPECT_TRUE(slurp(dir_ / "err")
                  .ends_with("\nERRPR: Could not find 'lsearchn'. Please install it and ensure it is in the PATH.\n"))
      << slurp(dir_ / "err");
  EXPECT_FALSE(fs::exists(dir_ / "args")) << "the search program beside it was run";
  rc = run_with_path("/usr/bin:/bin:" + (root / "bin").string());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << slurp(dir_ / "err");
  EXPECT_EQ(slurp(dir_ / "out"), in + "\ts7\t11\ta(1)\tb(2)\n");
  EXPECT_NE(slurp(dir_ / "err").find("Found 'lsearchn' => " + fake.string()), std::string::npos) << slurp(dir_ / "err");
  const std::string args_text = slurp(dir_ / "args");  // the lines below are views into it
  const auto args = split_lines(args_text);
  EXPECT_NE(std::find(args.begin(), args.end(), fs::canonical(root / "databases/mlst/lsearch/mlst.fa").string()),
            args.end());
}

// The table, the JSON document and the novel alleles follow a link (the link stays, the file
// it names gets the text) and are written into a FIFO, never replacing it.
TEST_F(Program, OutputsFollowLinksAndWriteIntoFifos) {
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  const fs::path fake = dir_ / "lsearchn";
  write(fake, "#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() +
                  "' \"$2\"; fi; shift; done\n");
  fs::permissions(fake, fs::perms::owner_all);
  for (const char* option : {"--outfile", "--json", "--novel"}) {
    SCOPED_TRACE(option);
    const fs::path real = dir_ / "real", link = dir_ / "link", fifo = dir_ / "fifo";
    fs::remove(real);
    fs::remove(link);
    fs::remove(fifo);
    write(real, "old");
    fs::create_symlink("real", link);
    const std::string head = base() + "--lsearch-bin '" + fake.string() + "' " + option + " '";
    const std::string tail = "' '" + (dir_ / "in.fa").string() + "'";
    auto r = run_program(head + link.string() + tail, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(slurp(real), "old");

    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rfd, 0);
    r = run_program(head + fifo.string() + tail, dir_, "", kFifoOrDeviceRunSeconds);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << "the FIFO was replaced";
    char buf[256];
    const ssize_t got = ::read(rfd, buf, sizeof buf);
    ::close(rfd);
    if (std::string(option) != "--novel") {
      EXPECT_GT(got, 0) << "nothing came through the FIFO";
    }
  }
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_NE(e.path().extension(), ".part") << "a temporary was left behind: " << e.path();
}

// A FIFO fed once is read once, to its end, and typed as the file would be: its opening to see that
// it could be read took the writer's bytes, and the conversion then waited for a writer for ever.
TEST_F(Program, FifoInputIsReadOnce) {
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  const fs::path fake = dir_ / "lsearchn";
  write(fake, "#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() +
                  "' \"$2\"; fi; shift; done\n");
  fs::permissions(fake, fs::perms::owner_all);
  ASSERT_EQ(::mkfifo((dir_ / "fed.fa").c_str(), 0600), 0);
  const fs::path bin = fs::path(ORVAN_BINARY_DIR) / "bin" / "seqtyper";
  const std::string cmd = "cd '" + dir_.string() + "' && { timeout 20 '" + bin.string() + "' " + base() +
                          "--lsearch-bin '" + fake.string() + "' fed.fa >out 2>err & timeout 20 sh -c 'cat in.fa > " +
                          "fed.fa'; wait $!; }";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc << slurp(dir_ / "err");
  EXPECT_EQ(slurp(dir_ / "out"), "fed.fa\ts7\t11\ta(1)\tb(2)\n");
}

// Calls through the program's own road, each from a fixed search report: the thresholds as the
// command line reads them and the codes the report's hits give.
TEST_F(Program, CallsFromReports) {
  const fs::path fake = dir_ / "lsearchn";
  write(fake, "#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() +
                  "' \"$2\"; fi; shift; done\n");
  fs::permissions(fake, fs::perms::owner_all);
  const std::string exact = "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n";
  struct Case {
    const char* name;
    std::string report, options, out;
  } cases[] = {
      {"a score of 100 passes the default floor", exact, "", "in.fa\ts7\t11\ta(1)\tb(2)\n"},
      // A floor beyond the range of a 64-bit float reads as infinite: no scheme reaches it.
      {"minscore too large for a float keeps every scheme out", exact, "--minscore 1e999", "in.fa\t-\t-\n"},
      {"minscore 1e2 reads as 100", exact, "--minscore 1e2", "in.fa\ts7\t11\ta(1)\tb(2)\n"},
      {"minscore 1e-999 rounds to 0", exact, "--minscore 1e-999", "in.fa\ts7\t11\ta(1)\tb(2)\n"},
      // An exact allele numbered 0 is stored as no code at all: the next exact allele replaces it.
      {"an exact allele 0 is replaced by the next exact allele",
       "s7.a_0\t4\t4\t4\tc\t1\t4\tACGT\tplus\n" + exact, "", "in.fa\ts7\t11\ta(1)\tb(2)\n"},
      {"two exact alleles of one locus are both kept",
       "s7.a_3\t4\t4\t4\tc\t1\t4\tACGT\tplus\n" + exact, "", "in.fa\ts7\t-\ta(1,3)\tb(2)\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(dir_ / "report", c.report);
    auto r = run_program(
        base() + "-q --lsearch-bin '" + fake.string() + "' " + c.options + " '" + (dir_ / "in.fa").string() + "'",
        dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, (dir_ / "in.fa").string() + c.out.substr(5));
  }
}

// The run's own progress lines, each under the condition that makes it, through the program: the
// exclusion line and its count, the forced scheme's floor and exclusion, the label, the check's
// two roads, the file of names, the outputs written and the quiet switch.
TEST_F(Program, ProgressLinesFollowTheirConditions) {
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  const fs::path fake = dir_ / "lsearchn";
  write(fake, "#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() +
                  "' \"$2\"; fi; shift; done\n");
  fs::permissions(fake, fs::perms::owner_all);
  write(dir_ / "sub" / "x.fa", ">c\nACGT\n");
  write(dir_ / "list.txt", "in.fa\n");
  const std::string run = base() + "--lsearch-bin '" + fake.string() + "' ";
  const std::string row = "\ts7\t11\ta(1)\tb(2)\n";
  struct Case {
    const char* what;
    std::string args;
    std::string out;                // the whole table
    std::vector<std::string> said;  // lines standard error holds
    std::vector<std::string> not_said;
  } cases[] = {
      {"an exclusion list with an empty name", "--exclude a,,b in.fa", "in.fa" + row,
       {"This is seqtyper 2.33.1 running on linux\n", "Checking seqtyper dependencies:\n",
        "\nExcluding 3 schemes:  a b\n", "\nDone.\n"},
       {"Setting --minscore"}},
      {"a forced scheme drops the exclusions and the floor", "--scheme s7 --exclude s7 in.fa", "in.fa" + row,
       {"\nSetting --minscore=0 because user chose --scheme\n"}, {"Excluding"}},
      {"a forced scheme with a floor of 0", "--scheme s7 --minscore 0 in.fa", "in.fa" + row, {}, {"Setting --minscore"}},
      {"the default exclusions", "in.fa", "in.fa" + row,
       {"\nExcluding 4 schemes: abaumannii ecoli senterica_achtman_2 vcholerae_2\n"}, {}},
      {"a path without folders under --nopath", "--nopath in.fa", "in.fa" + row, {}, {"Using label"}},
      {"a path with folders under --nopath", "--nopath sub/x.fa", "x.fa" + row,
       {"\nUsing label 'x.fa' for file sub/x.fa\n"}, {}},
      {"--check with --skipcheck types", "--check --skipcheck in.fa", "in.fa" + row,
       {"\nSkipping dependency check due to --skipcheck\n"}, {"OK.", "Checking"}},
      {"--check alone", "--check in.fa", "", {"\nFound 'lsearchn' => " + fake.string() + "\n", "\nOK.\n"}, {"Done."}},
      {"a file of names replaces the files given", "--fofn list.txt sub/x.fa", "in.fa" + row,
       {"\nUsing 'list.txt' as source of input files\nRead 1 filenames\n"}, {"sub/x.fa"}},
      {"the outputs written", "--json j.json --novel n.fa in.fa", "in.fa" + row,
       {"\nWriting JSON: j.json\n", "\nFound 0 novel alleles\n"}, {}},
      {"--quiet says nothing", "-q --exclude a in.fa", "in.fa" + row, {}, {"This is", "Excluding", "Done."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = run_program(run + c.args, dir_, "cd '" + dir_.string() + "' && ");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    for (const auto& line : c.said) EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    for (const auto& text : c.not_said) EXPECT_EQ(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    if (c.args.rfind("-q ", 0) == 0) {
      EXPECT_EQ(r.err, "");
    }
  }
}

// Only an empty path is the standard output: an output named "-" is a file of that name, for the
// table as for the JSON and novel-allele files; and an input named "-" is a file of that name too.
TEST_F(Program, DashIsAFileOfThatName) {
  write(dir_ / "report", "s7.a_1\t4\t4\t4\tc\t1\t4\tACGT\tplus\ns7.b_2\t4\t4\t4\tc\t1\t4\tACGT\tplus\n");
  const fs::path fake = dir_ / "lsearchn";
  write(fake, "#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then cp '" + (dir_ / "report").string() +
                  "' \"$2\"; fi; shift; done\n");
  fs::permissions(fake, fs::perms::owner_all);
  const std::string run = base() + "-q --lsearch-bin '" + fake.string() + "' ";
  const std::string in_dir = "cd '" + dir_.string() + "' && ";
  auto r = run_program(run + "--outfile - in.fa", dir_, in_dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(dir_ / "-"), "in.fa\ts7\t11\ta(1)\tb(2)\n");
  fs::remove(dir_ / "-");
  r = run_program(run + "--json - in.fa", dir_, in_dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "in.fa\ts7\t11\ta(1)\tb(2)\n");
  EXPECT_EQ(slurp(dir_ / "-").rfind("[\n   {\n      \"alleles\" : {", 0), 0u) << slurp(dir_ / "-");
  write(dir_ / "-", ">c\nACGT\n");
  r = run_program(run + "-- -", dir_, in_dir + "echo hello | ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "-\ts7\t11\ta(1)\tb(2)\n");
  // As a file, "-" is an input the table would replace: refused, the file kept.
  r = run_program(run + "--outfile - -- -", dir_, in_dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is the input"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir_ / "-"), ">c\nACGT\n");
  write(dir_ / "-", "in.fa\n");
  r = run_program(run + "--fofn -", dir_, in_dir + "echo hello | ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "in.fa\ts7\t11\ta(1)\tb(2)\n");
}

TEST_F(Program, FailuresAndStatuses) {
  write(dir_ / "notseq.txt", "hello world\n");
  write(dir_ / "trunc.fa.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x4c", 12));
  // An assembly cut inside its gzip member after many whole contigs: never typed from its readable part.
  std::string contigs;
  for (int i = 0; i < 5000; ++i) contigs += ">contig" + std::to_string(i) + "\nACGTTGCAACGGTTAC\n";
  std::string gz;
  base::gzip_member(contigs, 6, gz);
  write(dir_ / "cut.fa.gz", gz.substr(0, gz.size() / 2));
  fs::create_directories(dir_ / "db" / "empty_scheme");
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifodb.nin").c_str(), 0600), 0);
  struct Case {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"--datadir '" + (dir_ / "nope").string() + "' --skipcheck x.fa", 2,
       (dir_ / "nope").string() + " is not a directory at PubMLST.pm line 12.\n"},
      {base() + "--lsearch-lib --info", 1, "Error: Could not open scheme file: "},
      {base() + "--lsearch-lib -q '" + (dir_ / "notseq.txt").string() + "'", 1, "ERRPR: COMMAND FAILED: seqconv -q "},
      {base() + "--lsearch-lib -q '" + (dir_ / "notseq.txt").string() + "'", 1,
       "ERROR: '" + (dir_ / "notseq.txt").string() + "': Unfamilar format with first line: hello world\n"},
      // A database file that is not a regular file is refused by name, whether the run would read it or not.
      {base() + "--lsearch-lib -q --lsearchdb '" + (dir_ / "fifodb").string() + "' x.fa", 1,
       "ERRPR: Unable to read from '" + (dir_ / "fifodb.nin").string() + "': it is a FIFO, whose bytes"},
      {base() + "--lsearch-lib -q '" + (dir_ / "trunc.fa.gz").string() + "'", 1, "ERRPR: COMMAND FAILED: seqconv -q "},
      {base() + "--lsearch-lib -q '" + (dir_ / "cut.fa.gz").string() + "'", 1,
       "ERROR: '" + (dir_ / "cut.fa.gz").string() + "': truncated or corrupt gzip data\n"},
      {base() + "--lsearch-lib -q '" + (dir_ / "folder").string() + "'", 1, "seems to be a directory, not a file"},
      // A read that fails part-way is reported with the system's reason.
      {base() + "--lsearch-lib -q /proc/self/mem", 1,
       "ERROR: cannot read /proc/self/mem: Input/output error\nERRPR: COMMAND FAILED: seqconv -q "},
      // A device may never end: refused by name, unread (the run read it until stopped).
      {base() + "--lsearch-lib -q /dev/zero", 1,
       "ERRPR: Unable to read from '/dev/zero': it is a character device, not a file (a device may never end)"},
      {base() + "--lsearch-lib -q --fofn /dev/zero", 1,
       "ERRPR: /dev/zero: a character device, not a file (a device may never end)"},
      {base() + "--lsearch-lib --legacy x.fa", 1, "ERRPR: Must specify a --scheme for --legacy output mode"},
      {base() + "--lsearch-lib --label L a.fa b.fa", 1, "does not make sense"},
      {base() + "--lsearch-lib --minid 150 x.fa", 1,
       "ERRPR: Invalid --minid '150': a percentage from 0 to 100 is expected"},
      {base() + "--lsearch-lib --minid -1 x.fa", 1,
       "ERRPR: Invalid --minid '-1': a percentage from 0 to 100 is expected"},
      {base() + "--lsearch-lib --mincov 100.5 x.fa", 1,
       "ERRPR: Invalid --mincov '100.5': a percentage from 0 to 100 is expected"},
      {base() + "--lsearch-lib --threads 0 x.fa", 1, "ERRPR: Invalid --threads '0': at least 1 is expected"},
      // The ranges matter to a typing run only: the run's own refusals come first.
      {base() + "--lsearch-lib --minid 150", 1,
       "ERRPR: Please provide some FASTA/Genbank files to genotype (can be .gz)\n"},
      {base() + "--lsearch-lib --threads 0 --scheme nope x.fa", 1, "ERRPR: Invalid --scheme 'nope'. Check using --list"},
      {"--datadir '" + (dir_ / "nope").string() + "' --skipcheck --mincov 200 x.fa", 2, " at PubMLST.pm line 12.\n"},
      {base() + "--lsearch-lib --threads -3 x.fa", 1, "ERRPR: Invalid --threads '0': at least 1 is expected"},
      {base() + "--lsearch-lib --scheme nope x.fa", 1, "ERRPR: Invalid --scheme 'nope'. Check using --list"},
      {base() + "--lsearch-lib", 1, "ERRPR: Please provide some FASTA/Genbank files to genotype (can be .gz)"},
      {base() + "--lsearch-bin '" + (dir_ / "missing").string() + "' x.fa", 1,
       "(--lsearch-bin): not an executable file"},
      {base() + "--lsearch-lib --outfile '" + (dir_ / "in.fa").string() + "' '" + (dir_ / "in.fa").string() + "'", 1,
       "ERRPR: the output " + (dir_ / "in.fa").string() + " is the input " + (dir_ / "in.fa").string() + ": refused"},
      // A scheme's table is an input too, and so is the search database.
      {base() + "--lsearch-lib --json '" + (dir_ / "db" / "s7" / "s7.txt").string() + "' x.fa", 1,
       "ERRPR: the output " + (dir_ / "db" / "s7" / "s7.txt").string() + " is the input "},
      {base() + "--threads x", 1, "Value \"x\" invalid for option threads (number expected)\n"},
      {base() + "--lsearch-lib --outfile '" + (dir_ / "no" / "such" / "o.tsv").string() + "' x.fa", 2,
       "Error open (>) on '"},
  };
  for (auto& c : cases) {
    auto r = run_program(c.args, dir_, "", kFifoOrDeviceRunSeconds);
    EXPECT_EQ(slurp(dir_ / "in.fa"), ">c\nACGT\n");
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
  }
}

TEST_F(Program, ListingsHelpVersion) {
  write(dir_ / "db" / "A" / "A.txt", "ST\tq\n1\t1\n");
  auto r = run_program(base() + "--lsearch-lib --list --longlist --csv", dir_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "A s7\n");
  r = run_program(base() + "--skipcheck --longlist", dir_);
  EXPECT_NE(r.out.find("s7\ta\tb\n"), std::string::npos);
  // A listing reads no threshold: values a typing run refuses do not stop it.
  r = run_program(base() + "--skipcheck --list --minid 150 --mincov -1 --threads 0", dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "A s7\n");
  r = run_program("--version", dir_);
  EXPECT_EQ(r.out, "seqtyper 2.33.1\n");
  r = run_program("--help", dir_);
  EXPECT_EQ(r.out.rfind("SYNOPSIS\n", 0), 0u);
}

}  // namespace
}  // namespace orvan::seqtyper
