/*
 * Runs run_concat on small files in a temporary directory and compares the whole output, or the
 * refusal as "error: " and its message. The fixture writes the inputs, opens and finishes the
 * writer, then reads the result back. The tests cover the joining of records by identifier, the
 * filling of missing ones, repeated identifiers, qualities and refused inputs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/concat_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

class Concat : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::install_config(60);
    dir_ = fs::temp_directory_path() / ("molbench_concat_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& text) {
    // The counter gives each call a new path, so two inputs made within one expression never
    // overwrite each other.
    const auto p = dir_ / ("in" + std::to_string(++files_) + ".txt");
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string run(const std::vector<std::string>& inputs, const ConcatOpts& o) {
    const auto path = dir_ / "out.txt";
    try {
      OutputWriter out(std::optional<std::string>(path.string()));
      run_concat(inputs, out, o);
      // Finishing comes before the file is read back, so the comparison sees the complete output.
      out.finish();
    } catch (const base::Error& e) {
      return "error: " + e.top();
    }
    return testing::read_file(path);
  }
  fs::path dir_;
  int files_ = 0;
};

ConcatOpts opts(bool full, std::string fill = {}, std::string sep = "|") {
  ConcatOpts o;
  o.full = full;
  o.fill = std::move(fill);
  o.separator = std::move(sep);
  return o;
}

TEST_F(Concat, JoinsSharedIdentifiersAndFillsTheMissing) {
  const std::string a = file(">r1 x\nAC\n>r2\nGG\n"), b = file(">r1 y\nTT\n>r3\nCC\n");
  struct Case {
    ConcatOpts o;
    std::string want;
  };
  // The filler is repeated to the length of the input that lacks the record: the second file's
  // sequences are 2 long, so r2 becomes GGNN, and r3 begins with NN. With an empty filler the
  // record is kept as it is.
  const Case cases[] = {
      {opts(false), ">r1 x|y\nACTT\n"},
      {opts(false, "", ";"), ">r1 x;y\nACTT\n"},
      {opts(false, "", ""), ">r1 xy\nACTT\n"},
      {opts(true), ">r1 x|y\nACTT\n>r2\nGG\n>r3\nCC\n"},
      {opts(true, "N"), ">r1 x|y\nACTT\n>r2\nGGNN\n>r3\nNNCC\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run({a, b}, c.o), c.want) << c.o.full << c.o.fill << c.o.separator;
  // The separator is written when at least one record has a description, even if the other has
  // none; with none on either side the header stays bare.
  EXPECT_EQ(run({file(">r1 x\nA\n"), file(">r1\nC\n")}, opts(false)), ">r1 x|\nAC\n");
  EXPECT_EQ(run({file(">r1\nA\n"), file(">r1\nC\n")}, opts(false)), ">r1\nAC\n");
}

TEST_F(Concat, EveryCombinationOfRepeatedIdentifiers) {
  const std::string a = file(">A 1\nA\n>A 2\nC\n"), b = file(">A 1\nG\n>A 2\nT\n");
  EXPECT_EQ(run({a, b}, opts(false)), ">A 1|1\nAG\n>A 1|2\nAT\n>A 2|1\nCG\n>A 2|2\nCT\n");
  // Joining a file with itself gives 2 x 2 records of equal length, so the size alone shows that
  // four were written.
  EXPECT_EQ(run({a, a}, opts(false)).size(), std::string(">A 1|1\nAA\n").size() * 4);
  // The last list varies fastest, and -1 passes through as an ordinary element.
  EXPECT_EQ(product({{0, 1}, {-1}, {0, 1}}),
            (std::vector<std::vector<std::int64_t>>{{0, -1, 0}, {0, -1, 1}, {1, -1, 0}, {1, -1, 1}}));
}

TEST_F(Concat, QualitiesJoinAndFillersGetTheirOwnLetter) {
  const std::string a = file("@r\nAC\n+\nII\n@s\nGG\n+\nJJ\n"), b = file("@r\nT\n+\n#\n");
  // A filled base gets quality B, while joined bases keep their own.
  EXPECT_EQ(run({a, b}, opts(true, "N")), "@r\nACT\n+\nII#\n@s\nGGN\n+\nJJB\n");
  const std::string c = file("@r\nA\n+\nI\n");
  EXPECT_EQ(run({c, b}, opts(true, "N")), "@r\nAT\n+\nI#\n");
}

TEST_F(Concat, UnequalLengthsTurnFillingOff) {
  // The first file has lengths 2 and 3, so no single filler length fits, and s and t come out
  // unfilled despite the N.
  const std::string a = file(">r\nAC\n>s\nGGG\n"), b = file(">r\nT\n>t\nC\n");
  EXPECT_EQ(run({a, b}, opts(true, "N")), ">r\nACT\n>s\nGGG\n>t\nC\n");
}

TEST_F(Concat, Refusals) {
  const std::string fa = file(">r\nA\n"), fq = file("@r\nA\n+\nI\n"), empty = file("");
  EXPECT_EQ(run({fa}, opts(false)), "error: at least 2 files needed");
  EXPECT_EQ(run({fa, fq}, opts(false)), "error: concatenating FASTA and FASTQ is not allowed");
  // An empty file has no format, so it does not clash with FASTQ; it also shares no identifier,
  // which leaves the output empty.
  EXPECT_EQ(run({empty, fq, fq}, opts(false)), "");
  const std::string bad = file("x\n");
  EXPECT_EQ(run({fa, bad}, opts(false)),
            "error: " + bad +
                ": fastx: invalid FASTA/Q format (its first byte, 0x78, is neither '>' (FASTA) nor '@' (FASTQ))");
}

}  // namespace
}  // namespace orvan::molbench
