/*
 * Runs the pairing command in-process on small read files in a temporary folder and checks the
 * paired and unpaired outputs, the returned counts and the refusals. The fixture makes that folder
 * the working directory, so paths in options and error messages stay relative and predictable.
 * Each test writes its inputs, fills a PairOpts and calls run, which turns a refusal into a string
 * to compare. Expected record order follows from the two inputs being read in step, one record
 * from each in turn.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/pair_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

// The working directory belongs to the whole process and the folder name holds only the process
// id, so tests of this fixture cannot overlap within one process.
class Pair : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::install_config(0);
    dir_ = fs::temp_directory_path() / ("molbench_pair_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "data");
    cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Leaves the folder before deleting it, so that the next test does not start in a directory that
  // is gone.
  void TearDown() override {
    fs::current_path(cwd_);
    fs::remove_all(dir_);
  }
  static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // Returns an empty string on success and the error's top message on a base::Error; other
  // exceptions reach the test framework. The counts (pairs, then unpaired records) are filled only
  // on success.
  static std::string run(PairOpts o, std::pair<std::uint64_t, std::uint64_t>* counts = nullptr) {
    try {
      const auto c = pair_cmd::run_pair(o);
      if (counts) *counts = c;
    } catch (const base::Error& e) {
      return e.top();
    }
    return "";
  }
  fs::path dir_, cwd_;
};

// One base letter fills all the sequences of a file, so a record that lands in the wrong side's
// output shows up in the comparison.
std::string fq(const std::vector<std::string>& ids, char base) {
  std::string s;
  for (const auto& id : ids) s += "@" + id + "\n" + std::string(4, base) + "\n+\nIIII\n";
  return s;
}

TEST_F(Pair, ShuffledFilesPairUp) {
  // Read 2 in another order, with one read missing on each side.
  write("data/s_1.fq", fq({"r1 1:N", "r2 1:N", "r3 1:N", "lone1 1:N", "r4 1:N"}, 'A'));
  // Read in step, r3 is the first to find its mate waiting (third round), then r1 in the fourth;
  // in the fifth r4 of read 1 completes before r2 of read 2. That gives the order r3, r1, r4, r2.
  write("data/s_2.fq", fq({"r4 2:N", "r3 2:N", "lone2 2:N", "r1 2:N", "r2 2:N"}, 'C'));
  PairOpts o;
  o.read1 = "data/s_1.fq";
  o.read2 = "data/s_2.fq";
  o.save_unpaired = true;
  std::pair<std::uint64_t, std::uint64_t> counts;
  ASSERT_EQ(run(o, &counts), "");
  EXPECT_EQ(counts.first, 4u);
  EXPECT_EQ(counts.second, 2u);
  const std::string p1 = testing::read_file("data/s_1.paired.fq"), p2 = testing::read_file("data/s_2.paired.fq");
  // Pairs in the order they complete; the n-th record of one output is the mate of the n-th of the other.
  EXPECT_EQ(p1, fq({"r3 1:N", "r1 1:N", "r4 1:N", "r2 1:N"}, 'A'));
  EXPECT_EQ(p2, fq({"r3 2:N", "r1 2:N", "r4 2:N", "r2 2:N"}, 'C'));
  EXPECT_EQ(testing::read_file("data/s_1.unpaired.fq"), fq({"lone1 1:N"}, 'A'));
  EXPECT_EQ(testing::read_file("data/s_2.unpaired.fq"), fq({"lone2 2:N"}, 'C'));
}

// Two read-1 records of one identifier that both wait: the later replaces the earlier, which is
// written nowhere, and the later one pairs with the mate that comes last.
TEST_F(Pair, ALaterWaitingRecordReplacesTheEarlier) {
  write("data/s_1.fq", fq({"d first", "d second", "b"}, 'A'));
  write("data/s_2.fq", fq({"c", "e", "d mate"}, 'C'));
  PairOpts o;
  o.read1 = "data/s_1.fq";
  o.read2 = "data/s_2.fq";
  o.save_unpaired = true;
  std::pair<std::uint64_t, std::uint64_t> counts;
  ASSERT_EQ(run(o, &counts), "");
  EXPECT_EQ(counts.first, 1u);
  // Only b, c and e count as unpaired; the replaced "d first" is in neither count.
  EXPECT_EQ(counts.second, 3u);
  EXPECT_EQ(testing::read_file("data/s_1.paired.fq"), fq({"d second"}, 'A'));
  EXPECT_EQ(testing::read_file("data/s_2.paired.fq"), fq({"d mate"}, 'C'));
  EXPECT_EQ(testing::read_file("data/s_1.unpaired.fq"), fq({"b"}, 'A'));
  EXPECT_EQ(testing::read_file("data/s_2.unpaired.fq"), fq({"c", "e"}, 'C'));
}

TEST_F(Pair, FoldersNamesAndFormats) {
  write("data/a.fa.gz", "");
  write("data/r1.fa", ">a\nAC\n>b\nGG\n");
  // Read 2 starts with an empty CR LF line and is FASTQ while read 1 is FASTA: each output keeps
  // the format of its own input. Record b completes first, in the second round, followed by a.
  write("data/r2.fq", "\r\n@b\nTT\n+\nII\n@a\nCC\n+\nII\n");
  PairOpts o;
  o.read1 = "data/r1.fa";
  o.read2 = "data/r2.fq";
  // Recognised as the inputs' own folder despite its spelling, so the outputs get ".paired" in
  // their names instead of the inputs' names.
  o.out_dir = "./data/";
  ASSERT_EQ(run(o), "");  // the read-1 folder written another way
  EXPECT_EQ(testing::read_file("data/r1.paired.fa"), ">b\nGG\n>a\nAC\n");
  EXPECT_EQ(testing::read_file("data/r2.paired.fq"), "@b\nTT\n+\nII\n@a\nCC\n+\nII\n");
  // Unpaired files are made only when save_unpaired is set.
  EXPECT_FALSE(fs::exists("data/r1.unpaired.fa"));
  // Another folder: the inputs' own names, created with its parents.
  o.out_dir = "out/deep";
  ASSERT_EQ(run(o), "");
  EXPECT_EQ(testing::read_file("out/deep/r1.fa"), ">b\nGG\n>a\nAC\n");
  // A non-empty folder is kept (warning) or emptied with --force.
  write("out/deep/other.txt", "x");
  ASSERT_EQ(run(o), "");
  EXPECT_TRUE(fs::exists("out/deep/other.txt"));
  o.force = true;
  ASSERT_EQ(run(o), "");
  EXPECT_FALSE(fs::exists("out/deep/other.txt"));
  EXPECT_TRUE(fs::exists("out/deep/r2.fq"));
}

TEST_F(Pair, Refusals) {
  write("data/r1.fq", fq({"a"}, 'A'));
  write("data/r2.fq", fq({"a"}, 'C'));
  write("data/empty.fq", "");
  fs::create_directories("keep");
  write("keep/r2.fq", fq({"a"}, 'C'));
  struct Case {
    const char* what;
    std::function<void(PairOpts&)> set;
    std::string error;
  };
  // Each case changes one valid set of options. In the last two, read 2 lies in the output folder:
  // without force the clash of names is refused, with force the emptying of the folder is.
  const Case cases[] = {
      {"positional words",
       [](PairOpts& o) {
         o.positionals = {"x", "y"};
       },
       "no positional arguments are allowed: x y"},
      {"no read 2", [](PairOpts& o) { o.read2.clear(); }, "flag -1/--read1 and -2/--read2 needed"},
      {"the same file", [](PairOpts& o) { o.read2 = o.read1; },
       "values of flag -1/--read1 and -2/--read2 can not be the same"},
      {"missing input", [](PairOpts& o) { o.read2 = "data/none.fq"; }, "data/none.fq: fastx: "},
      {"input without records", [](PairOpts& o) { o.read2 = "data/empty.fq"; }, "data/empty.fq: EOF"},
      {"output over an input", [](PairOpts& o) { o.read2 = "keep/r2.fq", o.out_dir = "keep"; },
       "output file keep/r2.fq would overwrite the input keep/r2.fq"},
      {"emptying the folder of an input",
       [](PairOpts& o) { o.read2 = "keep/r2.fq", o.out_dir = "keep", o.force = true; },
       "refusing to empty the output folder keep: it holds the input keep/r2.fq"},
  };
  for (const auto& c : cases) {
    PairOpts o;
    o.read1 = "data/r1.fq";
    o.read2 = "data/r2.fq";
    c.set(o);
    const std::string err = run(o);
    // Only the start is compared, since the expected text for a missing input stops before the
    // reason.
    EXPECT_EQ(err.substr(0, c.error.size()), c.error) << c.what << ": " << err;
    // An empty expectation would match any result, even a successful run.
    EXPECT_FALSE(c.error.empty());
  }
  EXPECT_EQ(testing::read_file("keep/r2.fq"), fq({"a"}, 'C'));  // the input survived
}

}  // namespace
}  // namespace orvan::molbench
