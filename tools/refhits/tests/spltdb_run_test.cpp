// The split-database run on installed resistance genes cut into three databases: the same genes
// as a run on the joint database, the same results on any thread count, and failures that leave
// no result, part stream or child process behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvan/base/scoped_env.hpp"
#include "orvan/refhits/mapping_entry.hpp"
#include "orvan/refhits/result_table.hpp"
#include "orvan/refhits/run_driver.hpp"
#include "orvan/refhits/spltdb.hpp"
#include "query_fixtures.hpp"
#include "run_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::res_rows;
using testing::simulate_pairs;

namespace fs = std::filesystem;

// The first gene of each of nine unrelated resistance classes.
std::vector<std::pair<std::string, std::string>> first_genes() {
  std::vector<std::pair<std::string, std::string>> genes;
  for (const char* cls : {"aminoglycoside", "beta-lactam", "macrolide", "tetracycline", "sulphonamide", "trimethoprim",
                          "phenicol", "quinolone", "colistin"}) {
    std::ifstream in(std::string("/usr/share/resfinder/db/") + cls + ".fsa");
    std::string line, name, seq;
    while (std::getline(in, line)) {
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
      if (line.empty()) continue;
      if (line[0] == '>') {
        if (!name.empty()) break;
        name = line.substr(1, line.find(' ') - 1);
      } else {
        seq += line;
      }
    }
    genes.emplace_back(name, seq);
  }
  return genes;
}

const std::string& refhits_program() {
  static const std::string path = ORVAN_BINARY_DIR "/bin/refhits";
  return path;
}

MappingRoads roads_with_program() {
  MappingRoads roads = testing::standard_roads();
  roads.split_database = [](MappingOptions&& o, const std::vector<std::string>& args) {
    std::ostringstream progress;
    spltdb::run(o, args, refhits_program(), progress);
  };
  return roads;
}

// The files named after the output prefix `out` (results and part streams).
std::vector<std::string> files_of(const std::string& out) {
  std::vector<std::string> found;
  const std::string stem = fs::path(out).filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(fs::path(out).parent_path()))
    if (entry.path().filename().string().rfind(stem, 0) == 0) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

// Nothing of a run is left: no result file, no part stream and no child process.
void expect_nothing_left(const std::string& out) {
  EXPECT_EQ(files_of(out), std::vector<std::string>{});
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

class SplitRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testing::scratch_dir("spltdb-run"));
    const auto genes = first_genes();
    ASSERT_EQ(genes.size(), 9u);
    std::string joint;
    for (int part = 0; part < 3; ++part) {
      std::string fasta;
      for (int i = 0; i < 3; ++i) {
        const auto& [name, seq] = genes[static_cast<std::size_t>(3 * part + i)];
        fasta += ">" + name + "\n" + seq + "\n";
      }
      joint += fasta;
      const auto file = *dir_ / ("part" + std::to_string(part) + ".fa");
      testing::write_all(file, fasta);
      testing::index_small({"-i", file.string(), "-o", (*dir_ / ("part" + std::to_string(part))).string()});
    }
    testing::write_all(*dir_ / "joint.fa", joint);
    testing::index_small({"-i", (*dir_ / "joint.fa").string(), "-o", (*dir_ / "joint").string()});

    // Genes of all three parts planted in a random genome: 0 and 2 (part 0), 4 (part 1), 8 (part 2).
    std::string genome = testing::random_dna(30000, 51);
    for (int i : {8, 4, 2, 0})
      genome.insert(5000 * static_cast<std::size_t>(i / 2 + 1), genes[static_cast<std::size_t>(i)].second);
    planted_ = new std::vector<std::string>{genes[0].first, genes[2].first, genes[4].first, genes[8].first};
    simulate_pairs(genome, 30, (*dir_ / "r_1.fq").string(), (*dir_ / "r_2.fq").string(), 52);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete planted_;
  }

  static std::string path(const std::string& name) { return (*dir_ / name).string(); }

  static std::vector<std::string> command(const std::string& out, const std::vector<std::string>& dbs,
                                          const char* threads) {
    std::vector<std::string> args = {"refhits", "-ipe", path("r_1.fq"), path("r_2.fq"), "-o", out, "-t_db"};
    for (const auto& db : dbs) args.push_back(path(db));
    for (const char* w : {"-1t1", "-mem_mode", "-and", "-t"}) args.emplace_back(w);
    args.emplace_back(threads);
    return args;
  }

  static fs::path* dir_;
  static std::vector<std::string>* planted_;
};

fs::path* SplitRun::dir_ = nullptr;
std::vector<std::string>* SplitRun::planted_ = nullptr;

TEST_F(SplitRun, SameGenesAsTheJointDatabaseOnAnyThreadCount) {
  std::ostringstream o, e;
  const std::string joint = path("joint-out");
  ASSERT_EQ(run_mapping_entry(command(joint, {"joint"}, "1"), roads_with_program(), o, e), 0) << e.str();
  const auto want = res_rows(joint + ".res");
  ASSERT_EQ(want.size(), planted_->size());

  std::string first_res;
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const std::string out = path(std::string("split-t") + threads);
    ASSERT_EQ(run_mapping_entry(command(out, {"part0", "part1", "part2"}, threads), roads_with_program(), o, e), 0)
        << e.str();
    const auto got = res_rows(out + ".res");
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, want[i].name);
      EXPECT_EQ(got[i].name, (*planted_)[i]);
      EXPECT_DOUBLE_EQ(got[i].identity, want[i].identity);
      EXPECT_DOUBLE_EQ(got[i].coverage, want[i].coverage);
      EXPECT_NEAR(got[i].depth, want[i].depth, 0.01 * want[i].depth);
      EXPECT_GE(got[i].identity, 99.0);
      EXPECT_NEAR(got[i].depth, 30.0, 9.0);
    }
    // The consensus of every planted gene, and no part stream left behind.
    const std::string fsa = testing::read_all(out + ".fsa");
    for (const auto& name : *planted_) EXPECT_NE(fsa.find(">" + name + "\n"), std::string::npos);
    const std::string stem = fs::path(out).filename().string();
    EXPECT_EQ(files_of(out),
              (std::vector<std::string>{stem + ".aln", stem + ".frag.gz", stem + ".fsa", stem + ".res"}));
    if (first_res.empty())
      first_res = testing::read_all(out + ".res");
    else
      EXPECT_EQ(testing::read_all(out + ".res"), first_res);
  }
}

// The split run and its parts' stages put their scratch files in the folder "-tmp" names, and
// need no usable TMPDIR then; without it, a TMPDIR that cannot be used is refused naming it before
// any stage starts.
TEST_F(SplitRun, ScratchFilesGoToTheFolderGiven) {
  fs::create_directories(path("given"));
  const std::string missing = path("no-tmpdir"), parts[] = {"part0", "part1", "part2"};
  std::ostringstream o, e;
  const std::string plain = path("scratch-plain");
  ASSERT_EQ(run_mapping_entry(command(plain, {parts[0], parts[1], parts[2]}, "1"), roads_with_program(), o, e), 0)
      << e.str();
  base::ScopedEnv tmpdir("TMPDIR", missing);
  const std::string given = path("scratch-given");
  auto args = command(given, {parts[0], parts[1], parts[2]}, "1");
  args.insert(args.end(), {"-tmp", path("given") + "/"});
  ASSERT_EQ(run_mapping_entry(args, roads_with_program(), o, e), 0) << e.str();
  EXPECT_EQ(testing::read_all(given + ".res"), testing::read_all(plain + ".res"));
  EXPECT_TRUE(fs::is_empty(path("given")));

  const std::string refused = path("scratch-refused");
  std::ostringstream o2, e2;
  EXPECT_EQ(run_mapping_entry(command(refused, {parts[0], parts[1], parts[2]}, "1"), roads_with_program(), o2, e2), 1);
  EXPECT_EQ(e2.str(), "refhits: temporary folder " + missing + " (TMPDIR) cannot be used: No such file or directory\n");
  expect_nothing_left(refused);
}

TEST_F(SplitRun, StatisticsAndTablesNameEveryPart) {
  std::ostringstream o, e;
  const std::string out = path("split-extra");
  auto args = command(out, {"part0", "part1", "part2"}, "1");
  for (const char* w : {"-ef", "-tsv", "3", "-na"}) args.emplace_back(w);
  // A file another process writes under a part stream's plain name is not touched.
  testing::write_all(out + ".0", "another run's stream");
  ASSERT_EQ(run_mapping_entry(args, roads_with_program(), o, e), 0) << e.str();
  EXPECT_EQ(testing::read_all(out + ".0"), "another run's stream");
  const std::string stats = testing::read_all(out + ".mapstat");
  EXPECT_EQ(stats.rfind("## method\tREFHITS\n## version\t1.5.1\n## databases\tpart0, part1, part2\n## date\t", 0), 0u);
  EXPECT_NE(stats.find("\n## fragmentCount\t"), std::string::npos);
  for (const auto& name : *planted_) EXPECT_NE(stats.find("\n" + name + "\t"), std::string::npos) << name;
  // The column line names every field the rows carry, the two aligned counts included.
  const auto fields = [](std::string_view line) { return std::count(line.begin(), line.end(), '\t') + 1; };
  const auto head = stats.find("\n# refSequence\t");
  ASSERT_NE(head, std::string::npos) << stats;
  const std::string columns = stats.substr(head + 1, stats.find('\n', head + 1) - head - 1);
  EXPECT_EQ(fields(columns), 15) << columns;
  EXPECT_EQ(columns.substr(columns.size() - 30), "\treadCountAln\tfragmentCountAln");
  for (const auto& name : *planted_) {
    const auto row = stats.find("\n" + name + "\t");
    if (row == std::string::npos) continue;
    EXPECT_EQ(fields(std::string_view(stats).substr(row + 1, stats.find('\n', row + 1) - row - 1)), 15) << name;
  }
  const std::string tsv = testing::read_all(out + ".tsv");
  for (const auto& name : *planted_) EXPECT_NE(tsv.find(name + "\t"), std::string::npos) << name;
  // "-na" leaves out both the alignment and the consensus.
  EXPECT_FALSE(fs::exists(out + ".aln"));
  EXPECT_FALSE(fs::exists(out + ".fsa"));
}

TEST_F(SplitRun, AFailingPartLeavesNothingBehind) {
  // The middle part is a copy of part 1 with some of its files; the message names the cause.
  struct Case {
    const char* part;
    std::vector<const char*> files;
    std::string message;
  };
  const std::vector<Case> cases = {
      // No database at all: its length file cannot be read, before any stage starts.
      {"nowhere", {}, path("nowhere") + ".length.b"},
      // No index: the part's k-mer stage fails, and the run says which and why.
      {"no-index",
       {".length.b", ".name", ".seq.b"},
       "the k-mer stage of database " + path("no-index") + " failed (exit status 1): "},
      // No sequences: found when the accepted templates are to be assembled.
      {"no-seq", {".length.b", ".name", ".comp.b"}, path("no-seq") + ".seq.b"},
      // Fewer names than templates: later names would slide onto other templates.
      {"few-names", {".length.b", ".comp.b", ".seq.b"}, path("few-names") + ".name : template 2 absent"},
      // An index counting another number of templates than the length file: its numbers would
      // land on another part's templates.
      {"other-count",
       {".length.b", ".name", ".comp.b", ".seq.b"},
       path("other-count") + ": the length file and the index disagree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    for (const char* suffix : c.files)
      fs::copy_file(path("part1") + suffix, path(c.part) + suffix, fs::copy_options::overwrite_existing);
    if (std::string(c.part) == "few-names") testing::write_all(path(c.part) + ".name", "only-one\n");
    if (std::string(c.part) == "other-count") {
      std::string comp = testing::read_all(path(c.part) + ".comp.b");
      comp[0] = static_cast<char>(comp[0] + 1);
      testing::write_all(path(c.part) + ".comp.b", comp);
    }
    std::ostringstream o, e;
    const std::string out = path(std::string(c.part) + "-out");
    EXPECT_EQ(run_mapping_entry(command(out, {"part0", c.part, "part2"}, "1"), roads_with_program(), o, e), 1);
    EXPECT_EQ(e.str().rfind("refhits: ", 0), 0u) << e.str();
    EXPECT_NE(e.str().find(c.message), std::string::npos) << e.str();
    expect_nothing_left(out);
  }
}

// The status line of a process from /proc, "" once it is gone: a process that ends while its line
// is read fails the read (the machine's other processes come and go during the scan).
std::string proc_stat(const fs::path& stat) {
  try {
    return testing::read_all(stat);
  } catch (const std::exception&) {
    return {};
  }
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream stat(proc_stat(entry.path() / "stat"));
    std::string pid, comm, state;
    pid_t ppid = 0;
    stat >> pid;
    // The command name is in parentheses and may hold blanks.
    std::getline(stat, comm, ')');
    stat >> state >> ppid;
    if (ppid == parent) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Gone, or a zombie nobody has reaped yet.
bool ended(pid_t pid) {
  const std::string stat = proc_stat("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
}

TEST_F(SplitRun, AKilledRunTakesItsStagesAndStreamsWithIt) {
  // The queries come from a pipe that never ends, so the stages wait in the middle of their work.
  const std::string fifo = path("never.fq"), out = path("killed");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  std::vector<std::string> args = {refhits_program(), "-i",          fifo,          "-o",          out,
                                   "-t_db",           path("part0"), path("part1"), path("part2"), "-1t1"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t run = ::fork();
  if (run == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ASSERT_GT(run, 0);
  // A run left behind by an early end of the test would hold the test's output open for good.
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{run};
  // Wait until the three stages run and the part streams have lost their names (up to two
  // minutes: a loaded machine can be slow to start them).
  std::vector<pid_t> stages;
  for (int i = 0; i < 12000 && (stages.size() < 3 || !files_of(out).empty()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stages = children_of(run);
  }
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(files_of(out), std::vector<std::string>{});
  ::kill(run, SIGKILL);
  int status = 0;
  ::waitpid(run, &status, 0);
  reaper.reaped = true;
  // Killed with the run: waited for up to half a minute, a killed process being run to its end
  // late on a loaded machine.
  for (int i = 0; i < 3000; ++i) {
    if (std::all_of(stages.begin(), stages.end(), ended)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (pid_t pid : stages) {
    EXPECT_TRUE(ended(pid)) << pid;
    if (!ended(pid)) ::kill(pid, SIGKILL);  // leave no stray process even when the test fails
  }
  EXPECT_EQ(files_of(out), std::vector<std::string>{});
  ::close(writer);
}

TEST_F(SplitRun, TheProgramReadsQueriesFromStandardInputForEveryPart) {
  // The whole program: reads on standard input reach every part's stage.
  const std::string out = path("stdin-out");
  const std::string cmd = refhits_program() + " -t_db " + path("part0") + " " + path("part1") + " " + path("part2") +
                          " -o " + out + " -1t1 -mem_mode -and -sam < " + path("r_1.fq") + " > " + path("stdin.sam") +
                          " 2> " + path("stdin.err");
  ASSERT_EQ(std::system(cmd.c_str()), 0) << testing::read_all(path("stdin.err"));
  const auto rows = res_rows(out + ".res");
  ASSERT_EQ(rows.size(), planted_->size()) << testing::read_all(out + ".res");
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, (*planted_)[i]);
  // SAM: the templates of every part in order, then the records of the assembled reads.
  const std::string sam = testing::read_all(path("stdin.sam"));
  EXPECT_EQ(
      sam.rfind("@HD\tVN:1.6\tGO:reference\n@PG\tID:REFHITS\tPN:refhits\tVN:1.5.1\n@SQ\tSN:aac(6')-Ib_2_M23634\t", 0),
      0u);
  std::size_t last = 0;
  for (const auto& name : *planted_) {
    const auto at = sam.find("@SQ\tSN:" + name + "\t");
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, last);
    last = at;
    EXPECT_NE(sam.find("\t" + name + "\t"), std::string::npos) << name;
  }
  std::size_t sq = 0;
  for (std::size_t at = sam.find("\n@SQ\t"); at != std::string::npos; at = sam.find("\n@SQ\t", at + 1)) ++sq;
  EXPECT_EQ(sq, 9u);
  const std::string err = testing::read_all(path("stdin.err"));
  EXPECT_NE(err.find("# Collecting k-mer scores.\n"), std::string::npos);
  EXPECT_NE(err.find("# Closing files\n"), std::string::npos);
}

}  // namespace
}  // namespace orvan::refhits
