/*
 * Checks how rename numbers repeated names, in one output or one per input, and which settings it
 * refuses. The fixture gives a test its own folder and installs settings with a line width of 3;
 * run() performs one command line's work and returns either the output text or "error: " with the
 * message, so both outcomes are compared as strings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/rename_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

class Rename : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::install_config(3);
    dir_ = fs::temp_directory_path() / ("molbench_rename_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same number may have left, so that old files cannot
    // affect a result.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // The single output of a run, or the error it ended with.
  std::string run(const std::vector<std::string>& inputs, const RenameOpts& o) {
    reset_declared_files();  // one command line per run
    try {
      {
        OutputWriter out(std::optional<std::string>((dir_ / "out.txt").string()));
        run_rename_files(inputs, out, o);
        // The output is finished and its scope closed before the file is read back; otherwise
        // buffered text could be missing.
        out.finish();
      }
      return testing::read_file(dir_ / "out.txt");
    } catch (const base::Error& e) {
      return "error: " + e.top();
    }
  }
  fs::path dir_;
};

TEST_F(Rename, NumbersRepeatedKeys) {
  const std::string three = file("three.fa", ">r1 first\nA\n>r1 second\nC\n>r1  third\nG\n");
  struct Case {
    bool rename_1st;
    std::int64_t start;
    std::string want;
  };
  // start_num is the number of the second occurrence. With rename_1st the first one gets the
  // number before it, so a start of 10 gives r1_9, r1_10 and r1_11.
  const Case cases[] = {
      {false, 2, ">r1 first\nA\n>r1_2 second\nC\n>r1_3 third\nG\n"},
      {true, 2, ">r1_1 first\nA\n>r1_2 second\nC\n>r1_3 third\nG\n"},
      {true, 10, ">r1_9 first\nA\n>r1_10 second\nC\n>r1_11 third\nG\n"},
  };
  for (const auto& c : cases) {
    RenameOpts o;
    o.rename_1st = c.rename_1st;
    o.start_num = c.start;
    EXPECT_EQ(run({three}, o), c.want) << c.start;
  }
  RenameOpts by_name;
  by_name.by_name = true;
  by_name.separator = ".";
  // By name, the whole header is the key: "x one", "x two" and "x" are counted apart, and the
  // number still goes after the ID.
  EXPECT_EQ(run({file("n.fa", ">x one\nAAAA\n>x two\nA\n>x one\nA\n>x\nA\n>x\nA\n")}, by_name),
            ">x one\nAAA\nA\n>x two\nA\n>x.2 one\nA\n>x\nA\n>x.2\nA\n");
  // Counts run on from one input to the next, so x in the second file becomes x_2.
  EXPECT_EQ(run({file("a.fq", "@x d\nAC\n+\nII\n"), file("b.fq", "\n@x e\nGT\n+\nJJ\n")}, RenameOpts{}),
            "@x d\nAC\n+\nII\n@x_2 e\nGT\n+\nJJ\n");
  testing::install_config(3, "^(\\S+)");
  // With an ID pattern of the caller's own, the renamed record loses its description, while the
  // first keeps its header.
  EXPECT_EQ(run({file("c.fa", ">x d\nA\n>x d\nC\n")}, RenameOpts{}), ">x d\nA\n>x_2\nC\n");
}

TEST_F(Rename, OneOutputPerInputSharesTheCounts) {
  fs::create_directories(dir_ / "in");
  const std::string a = file("in/a.fa", ">x\nA\n"), b = file("in/b.fa.gz", "");
  {
    auto gz = base::open_output(b, {base::Compression::gzip});
    gz->write(">x\nC\n");
    gz->finish();
  }
  RenameOpts o;
  o.multiple_outfiles = true;
  o.out_dir = (dir_ / "out").string();
  // The records go to files in the output folder, so the single output stays empty.
  EXPECT_EQ(run({a, b}, o), "");
  EXPECT_EQ(testing::read_file(dir_ / "out" / "a.fa"), ">x\nA\n");
  reset_declared_files();  // the output is read back as a later command line would
  auto in = open_reader((dir_ / "out" / "b.fa.gz").string());
  std::string line, all;
  while (in->getline(line)) all += line + "\n";
  EXPECT_EQ(all, ">x_2\nC\n");
  // Writing into the input's own folder would empty the input being read.
  o.out_dir = (dir_ / "in").string();
  // Only the start of the message is compared; rfind with position 0 matches nowhere else.
  EXPECT_EQ(run({a}, o).rfind("error: output file would overwrite its input", 0), 0u);
  EXPECT_EQ(testing::read_file(a), ">x\nA\n");
}

TEST_F(Rename, RefusesBadSettingsBeforeWriting) {
  const std::string a = file("a.fa", ">x\nA\n");
  RenameOpts zero;
  zero.start_num = 0;
  // start_num must be at least 1; zero is the nearest refused value.
  EXPECT_EQ(run({a}, zero), "error: value of flag --start-num should be greater than 0");
  RenameOpts no_dir;
  no_dir.multiple_outfiles = true;
  no_dir.out_dir = "";
  EXPECT_EQ(run({a}, no_dir), "error: out dir (flag -O/--out-dir) should not be empty");
  RenameOpts stdin_many;
  stdin_many.multiple_outfiles = true;
  EXPECT_EQ(run({a, "-"}, stdin_many), "error: stdin detected, should not use -m/--mutliple-outfiles");
  // The first byte, x, is 0x78. A line of text before the header is refused here, unlike in the
  // commands that pass over it.
  EXPECT_EQ(run({file("bad.fa", "x\n>y\nA\n")}, RenameOpts{}),
            "error: " + (dir_ / "bad.fa").string() +
                ": fastx: invalid FASTA/Q format (its first byte, 0x78, is neither '>' (FASTA) nor '@' (FASTQ))");
}

}  // namespace
}  // namespace orvan::molbench
