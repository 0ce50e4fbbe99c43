// The sample command: its selections against the generator's draws, its modes and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/go_rand.hpp"
#include "../molbench-core/src/commands/sample_cmd.hpp"
#include "program_run.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

class Sample : public testing::FolderTest {
 protected:
  Sample() : FolderTest("molbench_sample_") {}
  void SetUp() override {
    FolderTest::SetUp();
    testing::install_config();
  }

  // Runs a sample into a file; the error message, if any, goes to `error`.
  std::string run(const SampleOpts& o, std::string* error = nullptr, std::int64_t* count = nullptr) {
    const auto path = dir_ / "out.txt";
    {
      OutputWriter out(std::optional<std::string>(path.string()));
      try {
        const auto n = run_sample(out, o);
        if (count) *count = n;
      } catch (const base::Error& e) {
        if (!error) throw;
        *error = e.top();
      }
      out.finish();
    }
    return testing::read_file(path);
  }
};

// FASTA records r0..r(n-1) with sequences of their own.
std::string fasta(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ">r" + std::to_string(i) + " d\n" + std::string(1 + i % 7, "ACGT"[i % 4]) + "\n";
  return s;
}

std::string fasta_record(int i) {
  return ">r" + std::to_string(i) + " d\n" + std::string(1 + i % 7, "ACGT"[i % 4]) + "\n";
}

// The records the draws select: one draw per examined record, until `limit` are selected.
std::string expected(std::int64_t seed, int n, double threshold, std::int64_t limit) {
  GoRand g = GoRand::with_seed(seed);
  std::string s;
  std::int64_t k = 0;
  for (int i = 0; i < n && k < limit; ++i)
    if (g.float64() <= threshold) {
      s += fasta_record(i);
      ++k;
    }
  return s;
}

SampleOpts opts(std::string input, std::int64_t number, double proportion, std::int64_t seed = 11, bool two = false) {
  SampleOpts o;
  o.inputs = {std::move(input)};
  o.number = number;
  o.proportion = proportion;
  o.rand_seed = seed;
  o.two_pass = two;
  return o;
}

TEST_F(Sample, SelectionsFollowTheSeededDraws) {
  const std::string in = write("in.fa", fasta(200));
  struct Case {
    const char* what;
    SampleOpts o;
    std::string want;
  };
  const Case cases[] = {
      {"proportion, default seed", opts(in, 0, 0.3), expected(11, 200, 0.3, 1 << 30)},
      {"proportion, seed -5", opts(in, 0, 0.1, -5), expected(-5, 200, 0.1, 1 << 30)},
      {"proportion 1 keeps all", opts(in, 0, 1, 3), fasta(200)},
      {"number, one pass", opts(in, 20, 0, 7), expected(7, 200, 20.0 / 200, 20)},
      {"number, two passes", opts(in, 20, 0, 7, true), expected(7, 200, 20.0 / 200 * 1.1, 20)},
      {"number beats proportion", opts(in, 5, 0.9, 2), expected(2, 200, 5.0 / 200, 5)},
      {"number above the count", opts(in, 500, 0, 1), fasta(200)},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.o), c.want) << c.what;
  // The same seed gives the same records; another seed, others.
  EXPECT_EQ(run(opts(in, 0, 0.5, 42)), run(opts(in, 0, 0.5, 42)));
  EXPECT_NE(run(opts(in, 0, 0.5, 42)), run(opts(in, 0, 0.5, 43)));
}

TEST_F(Sample, TwoPassesStopAtTheNumberAndCountFirst) {
  const std::string in = write("in.fa", fasta(1000));
  std::int64_t n = 0;
  const std::string out = run(opts(in, 50, 0, 11, true), nullptr, &n);
  EXPECT_EQ(n, 50);
  EXPECT_EQ(out, expected(11, 1000, 50.0 / 1000 * 1.1, 50));
  EXPECT_EQ(count_records(in), 1000u);
  EXPECT_EQ(count_records(write("empty.fa", "")), 0u);
}

TEST_F(Sample, FormatsOfTheWrittenRecords) {
  const std::string fq = write("in.fq", "\n\n@a x\nACGT\n+\nIIII\n@e\n\n+\n@b\nAC\nGT\n+\nII\nJJ\n");
  const std::string all = "@a x\nACGT\n+\nIIII\n@e\n\n+\n\n@b\nACGT\n+\nIIJJ\n";
  EXPECT_EQ(run(opts(fq, 0, 1)), all);
  EXPECT_EQ(run(opts(fq, 0, 1, 11, true)), all);  // by proportion the flag changes nothing
  EXPECT_EQ(run(opts(fq, 10, 0, 11, true)), all);
  // One pass: records with an empty quality are written as FASTA, unwrapped when the first
  // record is FASTQ.
  EXPECT_EQ(run(opts(fq, 10, 0)), "@a x\nACGT\n+\nIIII\n>e\n\n@b\nACGT\n+\nIIJJ\n");
  testing::install_config(3);
  const std::string fa = write("in.fa", ">x\nACGTACG\n>y\n\n");
  EXPECT_EQ(run(opts(fa, 10, 0)), ">x\nACG\nTAC\nG\n>y\n\n");
  EXPECT_EQ(run(opts(fa, 0, 1)), ">x\nACG\nTAC\nG\n>y\n\n");
}

TEST_F(Sample, EmptyInputAndEdgeProportions) {
  const std::string empty = write("e.fa", "");
  for (const auto& o : {opts(empty, 3, 0), opts(empty, 3, 0, 11, true), opts(empty, 0, 0.5)}) {
    std::int64_t n = -1;
    EXPECT_EQ(run(o, nullptr, &n), "");
    EXPECT_EQ(n, 0);
  }
  const std::string in = write("in.fa", fasta(30));
  EXPECT_EQ(run(opts(in, 0, std::nan(""))), "");
}

TEST_F(Sample, Refusals) {
  const std::string in = write("in.fa", fasta(3));
  SampleOpts two_files = opts(in, 1, 0);
  two_files.inputs.push_back(in);
  struct Case {
    SampleOpts o;
    std::string error;
  };
  const Case cases[] = {
      {two_files, "no more than one file needed (2)"},
      {opts("-", 1, 0, 11, true), "two-pass mode (-2) will failed when reading from stdin. please disable flag: -2"},
      {opts("-", 0, 0.5, 11, true), "two-pass mode (-2) will failed when reading from stdin. please disable flag: -2"},
      {opts(in, 0, 0), "one of flags -n (--number) and -p (--proportion) needed"},
      {opts(in, -2, 0), "value of -n (--number) and should be greater than 0"},
      {opts(in, 0, 2), "value of -p (--proportion) (2.000000) should be in range of (0, 1]"},
      {opts(in, 4, -0.5), "value of -p (--proportion) (-0.500000) should be in range of (0, 1]"},
      {opts(in, 0, INFINITY), "value of -p (--proportion) (+Inf) should be in range of (0, 1]"},
      {opts((dir_ / "missing.fa").string(), 1, 0), "stat " + (dir_ / "missing.fa").string() + ": "},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(run(c.o, &error), "") << c.error;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
  std::string error;
  run(opts(write("bad.fq", "@a\nACGT\n+\nIIIII\n"), 0, 1), &error);
  EXPECT_EQ(error, "fastx: bad fastq format");
  run(opts(write("cut.fq", "@a\nACGT\n+\n"), 5, 0), &error);
  EXPECT_EQ(error, "fastx: unequal sequence and quality");
}

// Through the program: the file sampled is the first of the shared resolution of the inputs and
// the global input list. A path given is read before the listed files; with no path, or the one
// path "-", the listed files stand in its place and standard input is not read (two passes
// included); an empty list leaves standard input.
TEST_F(Sample, InputListStandsInForStandardInput) {
  write("listed.fa", ">listed\nAC\n");
  write("given.fa", ">given\nGG\n");
  write("piped.fa", ">piped\nTT\n");
  write("list.txt", "listed.fa\n");
  write("empty_list.txt", "\n");
  const struct {
    std::string args, out;
  } cases[] = {
      {"-X list.txt sample -p 1 -", ">listed\nAC\n"},
      {"-X list.txt sample -2 -n 1 -", ">listed\nAC\n"},
      {"-X list.txt sample -n 1 -", ">listed\nAC\n"},
      {"-X list.txt sample -p 1 given.fa", ">given\nGG\n"},
      {"-X list.txt sample -2 -n 1 given.fa", ">given\nGG\n"},
      {"-X list.txt sample -p 1", ">listed\nAC\n"},
      {"-X list.txt sample -n 1", ">listed\nAC\n"},
      {"-X empty_list.txt sample -p 1 -", ">piped\nTT\n"},
      {"-X empty_list.txt sample -p 1", ">piped\nTT\n"},
      {"sample -p 1 -", ">piped\nTT\n"},
  };
  for (const auto& c : cases) {
    const auto r = testing::run_program(dir_, c.args, (dir_ / "piped.fa").string());
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  // Two passes on standard input itself are refused.
  for (const std::string args : {"sample -2 -n 1 -", "-X empty_list.txt sample -2 -n 1 -"}) {
    const auto r = testing::run_program(dir_, args, (dir_ / "piped.fa").string());
    EXPECT_EQ(r.code, 255) << args;
    EXPECT_NE(r.err.find("two-pass mode (-2) will failed when reading from stdin"), std::string::npos) << r.err;
  }
}

// Through the program: the proportion is a decimal float (digits, an optional fraction and
// exponent, or the words for infinity and not-a-number); hexadecimal, a payload after nan or a
// blank is refused by the parser, and a value beyond the float range is the infinity it rounds to.
TEST_F(Sample, ProportionIsADecimalFloat) {
  write("in.fa", ">a\nAC\n");
  const struct {
    std::string value;  // as typed on the command line
    int code;
    std::string out, err;
  } cases[] = {
      {"1e-0", 0, ">a\nAC\n", ""},
      {".5e1", 255, "", "value of -p (--proportion) (5.000000) should be in range of (0, 1]"},
      {"1.", 0, ">a\nAC\n", ""},
      {"+1", 0, ">a\nAC\n", ""},
      {"NaN", 0, "", "0 sequences outputted"},
      {"1e400", 255, "", "value of -p (--proportion) (+Inf) should be in range of (0, 1]"},
      {"0x1", 255, "", "invalid argument \"0x1\" for \"-p, --proportion\" flag: strconv.ParseFloat: parsing \"0x1\""},
      {"0x0.8p1", 255, "", "for \"-p, --proportion\" flag: strconv.ParseFloat: parsing \"0x0.8p1\": invalid syntax"},
      {"'nan(1)'", 255, "", "for \"-p, --proportion\" flag: strconv.ParseFloat: parsing \"nan(1)\": invalid syntax"},
      {"' 1'", 255, "", "invalid argument \" 1\" for \"-p, --proportion\" flag: strconv.ParseFloat: parsing \" 1\""},
  };
  for (const auto& c : cases) {
    const auto r = testing::run_program(dir_, "sample -p " + c.value + " in.fa");
    EXPECT_EQ(r.code, c.code) << c.value << ": " << r.err;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.value;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.value << ": " << r.err;
  }
}

TEST(SampleNumbers, GoFloat) {
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.500000"}, {0.25, "0.250000"}, {-0.1, "-0.100000"}, {1e-7, "0.000000"},
      {2, "2.000000"},   {INFINITY, "+Inf"}, {-INFINITY, "-Inf"}, {std::nan(""), "NaN"},
  };
  for (const auto& [x, s] : cases) EXPECT_EQ(go_float(x), s);
}

}  // namespace
}  // namespace orvan::molbench
