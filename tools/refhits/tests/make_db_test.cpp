#include "orvan/refhits/make_db.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "orvan/base/fastx.hpp"
#include "orvan/base/kill_at_call.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "run_fixtures.hpp"
#include "scratch.hpp"
#include "stored_db.hpp"

namespace orvan::refhits {
namespace {

using testing::kmer_code;
using testing::revcomp;

namespace fs = std::filesystem;
using testing::read_all;
using testing::scratch_dir;
using testing::write_all;
using testing::stored::lines_of;
using testing::stored::stored_sequences;

std::vector<std::uint32_t> templates_of(const HashMapRefhits& map, const std::string& kmer) {
  auto view = map.find(kmer_code(kmer));
  return view ? value_list_to_vec(*view) : std::vector<std::uint32_t>{};
}

std::vector<std::uint32_t> length_file_values(const std::string& db) {
  std::string b = read_all(db + ".length.b");
  std::vector<std::uint32_t> v(b.size() / 4);
  std::memcpy(v.data(), b.data(), v.size() * 4);
  return v;
}

struct Edge {
  const char* name;
  std::vector<std::string> extra_words;
  std::string fasta;
  std::vector<std::string> names;   // lines of <db>.name
  std::vector<std::string> stored;  // sequences of <db>.seq.b
  std::string cause = "";           // after "DB is empty!!!" when nothing is indexed
};

TEST(MakeDb, TrimmingFiltersAndStoredForms) {
  const std::string a17 = "ACGTTGCAAGGCTTACC";  // 17 letters
  const std::string a32 = "ACGTTGCAAGGCTTACCGATCGGATCCATGCA";
  const Edge cases[] = {
      {"sixteen_skipped_seventeen_added", {}, ">s16\n" + a17.substr(0, 16) + "\n>s17\n" + a17 + "\n", {"s17"}, {a17}},
      {"end_runs_of_n_removed", {}, ">nn\nNN" + a17 + "NN\n", {"nn B2"}, {a17}},
      {"no_bias_print", {"-nbp"}, ">nn\nNN" + a17 + "NN\n", {"nn"}, {a17}},
      // An N inside is stored as A; windows around it still count.
      {"inner_n_as_a", {}, ">in\n" + a17 + "N" + a17 + "\n", {"in"}, {a17 + "A" + a17}},
      {"every_window_has_n",
       {},
       ">allN\n" + a17.substr(0, 10) + "N" + a17.substr(0, 10) + "\n>ok\n" + a17 + "\n",
       {"ok"},
       {a17}},
      {"min_length_17_keeps_16", {"-ML", "17"}, ">a\n" + a17 + "\n", {"a"}, {a17}},
      {"min_length_18_needs_19", {"-ML", "18"}, ">a\n" + a17 + "A\n>b\n" + a17 + "AC\n", {"b"}, {a17 + "AC"}},
      {"multiple_of_32_extra_word", {}, ">w\n" + a32 + "\n", {"w"}, {a32}},
      // Old Mac line ends (a lone CR) and CRs before an LF end lines as an LF does.
      {"old_mac_line_ends",
       {},
       ">s\r" + a17.substr(0, 9) + "\r" + a17.substr(9) + "\r>nn x\rNN" + a17 + "NN\r",
       {"s", "nn x B2"},
       {a17, a17}},
      {"crs_before_lf", {}, ">s \r\r\n" + a17 + "\r\r\n", {"s"}, {a17}},
      // Headers alone: the refusal says there is no sequence.
      {"headers_only", {}, ">a\n>b\n", {}, {}, " (no sequence)"},
      {"one_cr_line_of_headers", {}, ">a\r>b\r", {}, {}, " (no sequence)"},
      // Reverse orientation: first codon TTA, last CAT; stored reverse-complemented.
      {"orf_reverse", {"-c"}, ">r\nTTAGGCAAACCCGGGTTTAAACAT\n", {"r"}, {revcomp("TTAGGCAAACCCGGGTTTAAACAT")}},
      {"orf_not_multiple_of_3", {"-c"}, ">x\nATGGGCAAACCCGGGTTTAAACTAA\n>y\nATGGGCAAACCCGGGTTTAAACCTAA\n", {}, {}},
      {"orf_inner_stop",
       {"-c"},
       ">s\nATGTAAAAACCCGGGTTTAAATAA\n>f\nATGGGCAAACCCGGGTTTAAATAA\n",
       {"f"},
       {"ATGGGCAAACCCGGGTTTAAATAA"}},
      // All six frames closed by stop codons and their reverse complements.
      {"cds_all_frames_closed",
       {"-C", "-k", "8"},
       ">c\nATAAGTAACTAATTAGTTACTCAGGGG\n>o\nACGGCGGCGCCGCCG\n",
       {"o"},
       {"ACGGCGGCGCCGCCG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = scratch_dir(c.name);
    write_all(dir / "t.fa", c.fasta);
    std::vector<std::string> words{"-i", (dir / "t.fa").string(), "-o", (dir / "db").string()};
    words.insert(words.end(), c.extra_words.begin(), c.extra_words.end());
    if (c.names.empty()) {
      write_all(dir / "db.comp.b", "an older index\n");
      try {
        testing::index_small(words);
        ADD_FAILURE() << "no template should be indexed";
      } catch (const ExitError& e) {
        EXPECT_EQ(std::string(e.what()), "DB is empty!!!" + c.cause + ": " + (dir / "t.fa").string() + "\n");
        EXPECT_EQ(e.status(), 1);
      }
      // A failed build writes nothing under the name: the older file is left as it was, no other
      // index file appears and no temporary stays.
      EXPECT_EQ(read_all(dir / "db.comp.b"), "an older index\n");
      for (const char* f : {"db.length.b", "db.name", "db.seq.b"}) EXPECT_FALSE(fs::exists(dir / f)) << f;
      for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
      continue;
    }
    EXPECT_EQ(testing::index_small(words), 0);
    EXPECT_EQ(lines_of(read_all(dir / "db.name")), c.names);
    EXPECT_EQ(stored_sequences((dir / "db").string()), c.stored);
  }
}

// A build whose disk fills (a file-size limit stands in for it) fails and leaves no index file.
TEST(MakeDb, AWriteErrorLeavesNoIndex) {
  auto dir = scratch_dir("index-write-error");
  std::mt19937 rng(5);
  std::string fasta;
  for (int t = 0; t < 20; ++t) {
    fasta += ">t" + std::to_string(t) + "\n";
    for (int i = 0; i < 2000; ++i) fasta += "ACGT"[rng() % 4];
    fasta += '\n';
  }
  write_all(dir / "t.fa", fasta);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{4000, 4000};  // the packed sequences take about 10000 bytes
    ::setrlimit(RLIMIT_FSIZE, &lim);
    int status = 0;
    try {
      status = testing::index_small({"-i", (dir / "t.fa").string(), "-o", (dir / "db").string()});
    } catch (const std::exception&) {
      status = 1;
    }
    ::_exit(status == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().rfind("db.", 0), std::string::npos) << entry.path();
}

// The index file is written through a temporary beside its staged temporary: a file, a link or a
// folder left at that second name is refused naming it (not the staged name it begins with), and
// nothing is written through it; without one the index is made.
TEST(MakeDb, ARefusedTemporaryIsNamedAsItIs) {
  const std::string pid = std::to_string(::getpid());
  for (const char* left : {"file", "link", "folder", "nothing"}) {
    SCOPED_TRACE(left);
    auto dir = scratch_dir(std::string("second-temporary-") + left);
    write_all(dir / "t.fa", ">a\nACGTTGCAAGGCTTACCGATCGGATCCATGCA\n");
    const std::string name = (dir / "db").string() + ".comp.b.tmp" + pid + ".tmp" + pid;
    const std::string what(left);
    if (what == "file") write_all(name, "left\n");
    if (what == "link") fs::create_symlink(dir / "outside.txt", name);
    if (what == "folder") fs::create_directory(name);
    const std::vector<std::string> words{"-i", (dir / "t.fa").string(), "-o", (dir / "db").string()};
    if (what == "nothing") {
      EXPECT_EQ(testing::index_small(words), 0);
      EXPECT_TRUE(fs::exists(dir / "db.comp.b"));
      continue;
    }
    try {
      testing::index_small(words);
      ADD_FAILURE() << "the index was made";
    } catch (const ExitError& e) {
      EXPECT_EQ(std::string(e.what()), "\nFilename:\t" + name + "\nError: 17 (File exists)\n");
    }
    EXPECT_FALSE(fs::exists(dir / "outside.txt"));
    EXPECT_FALSE(fs::exists(dir / "db.comp.b"));
    if (what == "file") {
      EXPECT_EQ(read_all(name), "left\n");
    }
  }
}

// An add into the database itself ("-t_db" the same as "-o") that fails, on a template file that
// cannot be read or on a full disk (a file-size limit stands in for it), leaves the database's four
// files byte for byte as they were and no temporary; the database still takes the add afterwards.
TEST(MakeDb, AFailedAddInPlaceLeavesTheDatabaseAsItWas) {
  auto dir = scratch_dir("add-in-place-fails");
  std::mt19937 rng(11);
  auto random_fasta = [&](const std::string& prefix, int count, int length) {
    std::string fasta;
    for (int t = 0; t < count; ++t) {
      fasta += ">" + prefix + std::to_string(t) + "\n";
      for (int i = 0; i < length; ++i) fasta += "ACGT"[rng() % 4];
      fasta += '\n';
    }
    return fasta;
  };
  write_all(dir / "a.fa", random_fasta("a", 3, 300));
  write_all(dir / "big.fa", random_fasta("b", 20, 2000));  // about 10000 more bytes of packed sequence
  const std::string db = (dir / "db").string();
  testing::index_small({"-i", (dir / "a.fa").string(), "-o", db});
  std::map<std::string, std::string> before;
  for (auto ext : {".comp.b", ".length.b", ".name", ".seq.b"}) before[ext] = read_all(db + ext);
  const rlim_t unlimited = RLIM_INFINITY;
  struct Case {
    std::string label;
    std::string input;
    rlim_t file_size;
  };
  const Case cases[] = {
      {"missing template file", (dir / "missing.fa").string(), unlimited},
      {"write error", (dir / "big.fa").string(), static_cast<rlim_t>(before[".seq.b"].size() + 4000)},
  };
  for (const auto& c : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{c.file_size, c.file_size};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      int status = 0;
      try {
        status = testing::index_small({"-i", c.input, "-t_db", db, "-o", db});
      } catch (const std::exception&) {
        status = 1;
      }
      ::_exit(status == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.label;
    EXPECT_NE(WEXITSTATUS(status), 0) << c.label;
    for (auto& [ext, bytes] : before) EXPECT_EQ(read_all(db + ext), bytes) << c.label << ": " << ext;
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << c.label << ": " << entry.path();
  }
  testing::index_small({"-i", (dir / "big.fa").string(), "-t_db", db, "-o", db});
  EXPECT_EQ(lines_of(read_all(db + ".name")).size(), 23u);
}

// A command that replaces a database's files where they lie, killed at each of its renames and
// removals in turn (the tracer stops the process as it makes the call): a mapping run against the
// database then succeeds, and the database's files are byte for byte the old ones or the new ones,
// the run saying so when it had to roll the switch back or finish it. The commands: an add into the
// database itself, a rebuild with a decontamination map (the index and the map switch together),
// and a merge into a prefix that holds a database.
TEST(MakeDb, AnUpdateInPlaceKilledAnywhereLeavesTheOldDatabaseOrTheNew) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to kill the add with";
  auto dir = scratch_dir("add-in-place-killed");
  std::mt19937 rng(29);
  std::string a, b, c, reads;
  for (int t = 0; t < 3; ++t) {
    std::string seq;
    for (int i = 0; i < 400; ++i) seq += "ACGT"[rng() % 4];
    a += ">a" + std::to_string(t) + "\n" + seq + "\n";
    for (int at = 0; at + 100 <= 400; at += 50)
      reads += "@r" + std::to_string(t) + "_" + std::to_string(at) + "\n" + seq.substr(at, 100) + "\n+\n" +
               std::string(100, 'I') + "\n";
    for (std::string* other : {&b, &c}) {
      std::string more;
      for (int i = 0; i < 400; ++i) more += "ACGT"[rng() % 4];
      *other += ">" + std::string(other == &b ? "b" : "c") + std::to_string(t) + "\n" + more + "\n";
    }
  }
  // A contamination that shares a stretch with a template of each database.
  const std::string contam =
      ">k\n" + a.substr(a.find('\n') + 1, 120) + "\n>l\n" + b.substr(b.find('\n') + 1, 120) + "\n";
  write_all(dir / "a.fa", a);
  write_all(dir / "b.fa", b);
  write_all(dir / "c.fa", c);
  write_all(dir / "contam.fa", contam);
  write_all(dir / "reads.fq", reads);
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'", db = (dir / "db").string();
  auto sh = [&](const std::string& line) { return std::system(("cd '" + dir.string() + "' && " + line).c_str()); };
  // The leak checker of a sanitized build stops a traced process: the traced runs go without it.
  // Stopped at the traced calls only (a seccomp filter); the kills go through the build's own
  // tracer, which stops it at the killed call only too (strace kills only when it stops at every call).
  const std::string traced =
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qqq --seccomp-bpf ";
  const std::string killer = orvan::base::testing::kill_at_call_prefix();
  struct Case {
    std::string name, before, command, reader;
    std::vector<std::string> files;
  };
  // Each file with its digest record, and the record of the whole set, which switch with them.
  const std::vector<std::string> four = {".comp.b",      ".length.b",      ".name",
                                         ".seq.b",       ".comp.b.sha256", ".length.b.sha256",
                                         ".name.sha256", ".seq.b.sha256",  ".set.sha256"};
  std::vector<std::string> five = four;
  five.push_back(".decon.comp.b.sha256");
  five.push_back(".decon.set.sha256");
  five.push_back(".decon.comp.b");
  const Case cases[] = {
      {"add in place", bin + " index -i a.fa -o db", bin + " index -i b.fa -o db -t_db db", "", four},
      {"rebuilt with its decontamination", bin + " index -i a.fa -o db -deCon contam.fa",
       bin + " index -i b.fa -o db -deCon contam.fa", " -deCon -1t1", five},
      {"merged over a database",
       bin + " index -i a.fa -o db && " + bin + " index -i b.fa -o x && " + bin + " index -i c.fa -o y",
       bin + " merge -o db -t_db x -s_db y", "", four},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind("db.", 0) == 0) fs::remove(entry.path());
    ASSERT_EQ(sh(k.before + " >/dev/null 2>&1"), 0);
    auto state = [&] {
      std::map<std::string, std::string> out;
      for (const std::string& f : k.files) out[f] = fs::exists(db + f) ? read_all(db + f) : "";
      return out;
    };
    auto lay_old = [&](const std::map<std::string, std::string>& old) {
      for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("db.", 0) == 0) fs::remove(entry.path());
      for (const auto& [f, bytes] : old) write_all(db + f, bytes);
    };
    const std::string run = k.command + " >/dev/null 2>&1";
    const auto old = state();
    ASSERT_EQ(sh(traced + "-o trace -e trace=rename,renameat,renameat2,unlink,unlinkat " + run), 0);
    const auto fresh = state();
    ASSERT_NE(old, fresh);
    ASSERT_NE(old.at(k.files.back()), fresh.at(k.files.back()));
    std::map<std::string, int> calls;
    for (const auto& line : lines_of(read_all(dir / "trace")))
      for (const char* call : {"rename", "renameat", "renameat2", "unlink", "unlinkat"})
        if (line.find(std::string(" ") + call + "(") != std::string::npos) ++calls[call];
    ASSERT_GE(calls["rename"] + calls["renameat"] + calls["renameat2"], static_cast<int>(k.files.size()));
    int kills = 0;
    for (const auto& [call, count] : calls) {
      for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(call + " " + std::to_string(n));
        lay_old(old);
        const int killed = sh(killer + "-o /dev/null " + call + " " + std::to_string(n) + " -- " + run);
        EXPECT_NE(killed, 0);
        kills += killed != 0;
        const bool pending = fs::exists(db + ".pending");
        ASSERT_EQ(sh(bin + " -i reads.fq -o res -t_db db" + k.reader + " >said.txt 2>&1"), 0)
            << read_all(dir / "said.txt");
        const auto now = state();
        EXPECT_TRUE(now == old || now == fresh);
        const std::string said = read_all(dir / "said.txt");
        const bool settled = said.find("# db: a switch of its files was killed before its end; ") != std::string::npos;
        EXPECT_EQ(settled, pending) << said;
        // Nothing is left pending for a later command, nor an old file's second name once settled.
        EXPECT_FALSE(fs::exists(db + ".pending"));
        if (pending) {
          for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".old"), std::string::npos) << entry.path();
        }
      }
    }
    EXPECT_GE(kills, 8);
  }
}

// What a killed process left at the switch's names of its own (they carry its process id) does not
// stop a later process that gets the same id: files there are cleared, a link there is removed and
// never followed; a folder there is refused naming it. The shell execs refhits, which keeps its id.
TEST(MakeDb, LeftoversOfAnEarlierProcessOfTheSameIdAreCleared) {
  auto dir = scratch_dir("same-id-leftovers");
  write_all(dir / "a.fa", ">a\nACGTTGCAAGGCTTACCGATCGGATCCATGCAAGTT\n");
  write_all(dir / "b.fa", ">b\nTTGACCAGGTACCATGGACAGGCATTCGATCCGGTA\n");
  write_all(dir / "outside", "not the database's");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'";
  auto sh = [&](const std::string& line) { return std::system(("cd '" + dir.string() + "' && " + line).c_str()); };
  struct Case {
    const char* what;
    std::string plant;  // run by the shell whose id refhits takes
    int status;
  };
  const Case cases[] = {
      {"files",
       "for n in comp.b length.b name seq.b; do echo old > db.$n.tmp$$; echo old > db.$n.old$$; done; "
       "echo old > db.pending.tmp$$",
       0},
      {"links",
       "for n in comp.b length.b name seq.b; do ln -s outside db.$n.tmp$$; ln -s outside db.$n.old$$; done; "
       "ln -s outside db.pending.tmp$$",
       0},
      {"a folder", "mkdir db.comp.b.tmp$$", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind("db.", 0) == 0) fs::remove_all(entry.path());
    ASSERT_EQ(sh(bin + " index -i a.fa -o db >/dev/null 2>&1"), 0);
    const int status = sh("sh -c '" + c.plant + "; exec " + bin + " index -i b.fa -o db -t_db db' >said.txt 2>&1");
    EXPECT_EQ(WEXITSTATUS(status), c.status) << read_all(dir / "said.txt");
    EXPECT_EQ(read_all(dir / "outside"), "not the database's");
    if (c.status == 0) {
      EXPECT_EQ(lines_of(read_all(dir / "db.name")), (std::vector<std::string>{"a", "b"}));
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find(".old") == std::string::npos) << name;
      }
    } else {
      EXPECT_NE(read_all(dir / "said.txt").find(".comp.b.tmp"), std::string::npos) << read_all(dir / "said.txt");
      EXPECT_EQ(lines_of(read_all(dir / "db.name")), (std::vector<std::string>{"a"}));
    }
  }
}

TEST(MakeDb, InnerNSplitsWindowsAndOnlyForwardStrandIsIndexed) {
  auto dir = scratch_dir("windows");
  const std::string s = "ACGTTGCAAGGCTTACCGGN" + std::string("TTTTGGGGCCCCAAAAT");
  write_all(dir / "t.fa", ">t\n" + s + "\n");
  testing::index_small({"-i", (dir / "t.fa").string(), "-o", (dir / "db").string()});
  auto map = HashMapRefhits::load((dir / "db.comp.b").string());
  EXPECT_EQ(map.n, 4u + 2u);  // 19 letters before the N give 4 windows, 17 after it 2
  EXPECT_EQ(templates_of(map, s.substr(0, 16)), std::vector<std::uint32_t>{1});
  EXPECT_TRUE(templates_of(map, s.substr(10, 16)).empty());  // crosses the N
  EXPECT_TRUE(templates_of(map, revcomp(s.substr(0, 16))).empty());
}

TEST(MakeDb, AddingToAnotherNameLeavesTheOldDatabaseAndNumbersOn) {
  auto dir = scratch_dir("adding");
  const std::string a = "ACGTTGCAAGGCTTACCGATC", b = "TTGACCAGGTACCATGGACA";
  write_all(dir / "a.fa", ">a\n" + a + "\n");
  write_all(dir / "b.fa", ">b\n" + b + "\n>a2\n" + a + "\n");
  const std::string old_db = (dir / "old").string(), new_db = (dir / "new").string();
  testing::index_small({"-i", (dir / "a.fa").string(), "-o", old_db, "-CS", "0.001"});
  std::map<std::string, std::string> before;
  for (auto ext : {".comp.b", ".length.b", ".name", ".seq.b"}) before[ext] = read_all(old_db + ext);

  testing::index_small({"-i", (dir / "b.fa").string(), "-t_db", old_db, "-o", new_db});
  for (auto& [ext, bytes] : before) EXPECT_EQ(read_all(old_db + ext), bytes) << ext;
  EXPECT_EQ(lines_of(read_all(new_db + ".name")), (std::vector<std::string>{"a", "b", "a2"}));
  EXPECT_EQ(stored_sequences(new_db), (std::vector<std::string>{a, b, a}));
  auto map = HashMapRefhits::load(new_db + ".comp.b");
  EXPECT_EQ(map.db_size, 4u);
  EXPECT_EQ(templates_of(map, a.substr(0, 16)), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(templates_of(map, b.substr(2, 16)), std::vector<std::uint32_t>{2});

  // Whole-file outputs are renamed into place; no temporary stays behind.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  {
    ReplacingFile dropped((dir / "never").string());
    std::fputs("partial", dropped.get());
  }
  EXPECT_FALSE(fs::exists(dir / "never"));
  // Two inputs and two databases of four files, each with its digest record, and their set records.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 20);

  // Same name: appended in place.
  testing::index_small({"-i", (dir / "b.fa").string(), "-t_db", old_db});
  EXPECT_EQ(lines_of(read_all(old_db + ".name")), (std::vector<std::string>{"a", "b", "a2"}));
}

// Templates added to a database that has a decontaminated form, without "-deCon": the form was
// made from the database's earlier files. A run on it is refused, saying so and what mends it,
// where it said "(damaged index)" of a database nothing had damaged; the decontamination run
// again mends it, and the form then reads the added templates. The database itself is read
// throughout.
TEST(MakeDb, ADecontaminatedFormLeftBehindByAnAddIsSaidAndMended) {
  auto dir = scratch_dir("decon-after-add");
  std::mt19937 rng(29);
  auto dna = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "ACGT"[rng() % 4];
    return s;
  };
  const std::string one = dna(900), two = dna(700), three = dna(600);
  std::string reads;
  for (int at = 0; at + 100 <= 600; at += 50)
    reads += "@r" + std::to_string(at) + "\n" + three.substr(at, 100) + "\n+\n" + std::string(100, 'I') + "\n";
  write_all(dir / "t.fa", ">one\n" + one + "\n>two\n" + two + "\n");
  write_all(dir / "more.fa", ">three\n" + three + "\n");
  write_all(dir / "contam.fa", ">c\n" + one.substr(200, 300) + "\n");
  write_all(dir / "reads.fq", reads);
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'";
  auto sh = [&](const std::string& line) {
    const int status = std::system(("cd '" + dir.string() + "' && " + line + " >out.txt 2>err.txt").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string decontaminated = bin + " -i reads.fq -o res -t_db db -deCon -1t1";
  ASSERT_EQ(sh(bin + " index -i t.fa -o db -deCon contam.fa"), 0) << read_all(dir / "err.txt");
  ASSERT_EQ(sh(decontaminated), 0) << read_all(dir / "err.txt");
  ASSERT_EQ(sh(bin + " index -i more.fa -t_db db"), 0) << read_all(dir / "err.txt");
  EXPECT_EQ(sh(bin + " -i reads.fq -o res -t_db db -1t1"), 0) << read_all(dir / "err.txt");
  EXPECT_EQ(testing::res_rows((dir / "res.res").string()).at(0).name, "three");

  EXPECT_EQ(sh(decontaminated), 1);
  const std::string err = read_all(dir / "err.txt");
  EXPECT_NE(err.find("db.length.b: of the database as it is now, not as it was when db.decon.comp.b was made from "
                     "it: the database changed after its decontamination (templates added or the index converted), "
                     "so its decontaminated form is out of date; nothing is damaged. Run the decontamination again "
                     "to mend it: refhits index -t_db db -deCon <contamination files>\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("damaged index"), std::string::npos) << err;

  ASSERT_EQ(sh(bin + " index -t_db db -deCon contam.fa"), 0) << read_all(dir / "err.txt");
  EXPECT_EQ(sh(decontaminated), 0) << read_all(dir / "err.txt");
  EXPECT_EQ(testing::res_rows((dir / "res.res").string()).at(0).name, "three");
}

TEST(MakeDb, AddingRefusesMismatchedLengthFileAndDirectForm) {
  auto dir = scratch_dir("refuse");
  write_all(dir / "a.fa", ">a\nACGTTGCAAGGCTTACCGATC\n");
  const std::string db = (dir / "db").string();
  testing::index_small({"-i", (dir / "a.fa").string(), "-o", db});
  testing::drop_digests(db);  // the count against the index, as for a database made before digests
  std::string len = read_all(db + ".length.b");
  len[0] = 7;
  write_all(db + ".length.b", len);
  const std::string out = (dir / "out").string();
  try {
    testing::index_small({"-i", (dir / "a.fa").string(), "-t_db", db, "-o", out});
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "DB_size incohérent entre .comp.b et .length.b: " + db + ".length.b: count 7, but " +
                                         db + ".comp.b: DB_size 2");
  }
  EXPECT_FALSE(fs::exists(out + ".name"));

  const std::string direct = (dir / "direct").string();
  testing::index_small({"-i", (dir / "a.fa").string(), "-o", direct, "-k", "8", "-ME"});
  EXPECT_THROW(testing::index_small({"-i", (dir / "a.fa").string(), "-t_db", direct, "-o", out}), base::Error);
}

TEST(MakeDb, SparseIndexesBothStrandsAfterThePrefix) {
  auto dir = scratch_dir("sparse");
  const std::string fwd = "CCATGACGTTGCAAGGCTTACC";    // ATG then 16 letters on the forward strand
  const std::string rev = revcomp(fwd);                // the same ATG only on the reverse strand
  const std::string none = "CCCCCCCCCCCCCCCCCCCCCCC";  // neither strand has ATG
  const std::string more = "ATGGGGGCCCCAAAATTTTG";     // a second key: one bucket alone cannot be stored
  write_all(dir / "t.fa", ">f\n" + fwd + "\n>r\n" + rev + "\n>n\n" + none + "\n>g\n" + more + "\n");
  const std::string db = (dir / "db").string();
  testing::index_small({"-i", (dir / "t.fa").string(), "-o", db, "-Sparse", "ATG"});
  EXPECT_EQ(lines_of(read_all(db + ".name")), (std::vector<std::string>{"f", "r", "g"}));
  auto map = HashMapRefhits::load(db + ".comp.b");
  EXPECT_EQ(map.prefix_len, 3u);
  EXPECT_EQ(map.prefix, 14u);
  EXPECT_EQ(templates_of(map, fwd.substr(5, 16)), (std::vector<std::uint32_t>{1, 2}));
  auto v = length_file_values(db);
  ASSERT_EQ(v.size(), 1 + 3 * 4u);
  EXPECT_EQ(v[0], 4u);
  EXPECT_EQ((std::vector<std::uint32_t>(v.begin() + 5, v.end())),
            (std::vector<std::uint32_t>{0, 1, 1, 1, 0, 1, 1, 1}));  // window counts, key counts

  // Without a prefix both strands of every template are indexed.
  const std::string plain = (dir / "plain").string();
  write_all(dir / "p.fa", ">p\n" + fwd + "\n");
  testing::index_small({"-i", (dir / "p.fa").string(), "-o", plain, "-Sparse", "-"});
  auto pm = HashMapRefhits::load(plain + ".comp.b");
  EXPECT_EQ(templates_of(pm, fwd.substr(0, 16)), std::vector<std::uint32_t>{1});
  EXPECT_EQ(templates_of(pm, revcomp(fwd).substr(0, 16)), std::vector<std::uint32_t>{1});
  auto pv = length_file_values(plain);
  EXPECT_EQ(pv[4], 2 * (fwd.size() - 15));  // window count of template 1
}

TEST(MakeDb, HomologyReductionDropsCoveredTemplates) {
  auto dir = scratch_dir("homology");
  const std::string a = "ACGTTGCAAGGCTTACCGATCGGATCCATGCAGTCAGT";
  std::string a_mut = a;
  a_mut[a.size() - 1] = 'C';  // one window differs on each strand
  const std::string other = "TTGACCAGGTACCATGGACAGGGTTTAACCCAGTAG";
  write_all(dir / "t.fa", ">a\n" + a + "\n>a_mut\n" + a_mut + "\n>other\n" + other + "\n");
  ::testing::internal::CaptureStdout();
  testing::index_small({"-i", (dir / "t.fa").string(), "-o", (dir / "db").string(), "-Sparse", "-", "-hq", "0.9"});
  std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines_of(read_all(dir / "db.name")), (std::vector<std::string>{"a", "other"}));
  auto rep = lines_of(report);
  ASSERT_EQ(rep.size(), 3u);
  EXPECT_EQ(rep[0], "a\t1\t0.000000\t0");
  EXPECT_EQ(rep[1].substr(0, 9), "a_mut\t1\t0");  // dropped, named after template 1
  EXPECT_EQ(rep[2].substr(0, 8), "other\t2\t");
}

// Run through the program: the homology report shows a template's header without one leading '>',
// as its name is stored (a header written ">>b" was reported as ">b").
TEST(MakeDb, HomologyReportShowsTheHeaderWithoutALeadingMark) {
  auto dir = scratch_dir("homology-header");
  const std::string a = "ACGTTGCAAGGCTTACCGATCGGATCCATGCAGTCAGT";
  write_all(dir / "t.fa", ">a\n" + a + "\n>>b copy\n" + a + "\n");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'";
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + bin +
                         " index -i t.fa -o db -Sparse - -hq 0.9 >report 2>err")
                            .c_str()),
            0);
  EXPECT_EQ(read_all(dir / "report"), "a\t1\t0.000000\t0\nb copy\t1\t1.000000\t1\n");
  EXPECT_EQ(lines_of(read_all(dir / "db.name")), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace orvan::refhits
