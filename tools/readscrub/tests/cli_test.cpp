/*
 * Checks how readscrub's command line becomes options. parse runs parse_command_line, whose result
 * is empty when the run may go on and a status otherwise; to_options then turns the filled Cli
 * into Options or throws base::Error. refusal joins the two steps and returns the error text,
 * empty when the options are accepted, so tables of cases can name exact messages. CliTest gives
 * each test its own folder with a small FASTQ file, because to_options refuses an input that does
 * not exist. The readers of barcode and adapter files are tested on files written there.
 */
#include "orvan/readscrub/cli.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "orvan/base/error.hpp"
#include "orvan/base/scoped_env.hpp"
#include "orvan/base/thread_pool.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

std::optional<int> parse(std::vector<std::string> args, Cli& cli) {
  // The program name takes the place of argv[0]. It has to go in before the pointers are taken,
  // since an insertion moves the strings.
  args.insert(args.begin(), "readscrub");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // What the parser prints is captured and dropped to keep usage text out of the test log. Both
  // captures must end here, because gtest allows one at a time for each stream.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto r = parse_command_line(static_cast<int>(argv.size()), argv.data(), cli);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return r;
}

std::string refusal(std::vector<std::string> args) {
  Cli cli;
  // The words themselves must parse: the refusals tested here come from to_options, not from the
  // parser.
  EXPECT_FALSE(parse(args, cli)) << args.front();
  try {
    to_options(cli);
  } catch (const base::Error& e) {
    return e.chain(": ");
  }
  // Empty means accepted, which the tables write as an empty message.
  return "";
}

// The engine's pool variable set (or, for nullptr, cleared) for one scope.
struct PoolVariable : base::ScopedEnv {
  explicit PoolVariable(const char* value) : base::ScopedEnv(base::kPoolThreadsVariable, value) {}
};

// dir must stay declared before in, whose initializer uses it. gtest builds a new fixture for each
// test, so files do not carry over from one to the next.
class CliTest : public testing::Test {
 protected:
  test::TempDir dir;
  std::string in = dir.file("in.fq");
  // One read of one base is enough, as these tests look at options and not at reads.
  void SetUp() override { test::write_file(in, "@a\nA\n+\nI\n"); }
};

TEST_F(CliTest, NamesAliasesAndShortLetters) {
  // The hyphen, underscore and one-letter spellings must all reach the same field.
  for (auto args :
       std::vector<std::vector<std::string>>{{"--length-required", "50"}, {"--length_required", "50"}, {"-l", "50"}}) {
    Cli cli;
    args.insert(args.end(), {"--in1", in});
    ASSERT_FALSE(parse(args, cli));
    EXPECT_EQ(to_options(cli).length_filter.length_required, 50);
  }
  Cli cli;
  // Status 2 is for words the parser refuses: an unknown spelling, a value that is no number, a
  // missing value. The underscore form is not accepted for every option: --trim_poly_g fails here,
  // while --trim-poly-g passes below. --version is no error and gives 0.
  EXPECT_EQ(parse({"--trim_poly_g"}, cli), 2);
  EXPECT_EQ(parse({"--thread", "abc"}, cli), 2);
  EXPECT_EQ(parse({"--in1"}, cli), 2);
  EXPECT_EQ(parse({"--version"}, cli), 0);
  Cli ok;
  // A flag may be given twice: -g and --trim-poly-g are the same option, as are -5 and
  // --cut_front.
  EXPECT_FALSE(parse({"-g", "--trim-poly-g", "-5", "-3", "--cut_front", "--dup_calc_accuracy", "9", "--in1", in}, ok));
  Options o = to_options(ok);
  EXPECT_TRUE(o.poly_g.enabled);
  EXPECT_TRUE(o.quality_cut.cut_front);
  EXPECT_TRUE(o.quality_cut.cut_tail);
  // The 9 asked for is brought down to 6, not refused.
  EXPECT_EQ(o.duplication.accuracy, 6);
}

// Each row is one command line and the whole message it must give. Where a line has several
// faults, the row also fixes which is reported first: "-g -G -z 0" has no input and a bad
// compression level too, yet the poly-G conflict is named. Limits are tested from both sides, such
// as quality 93 accepted and 94 refused, or length 1 accepted and 0 refused.
TEST_F(CliTest, RefusalsInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The option that makes the run paired goes between this and kPairedOutputs, so the message
  // names --in2 or --interleaved-in as it was given.
  const std::string kPairedToStdout = "--stdout writes single-end reads only, and ";
  const std::string kPairedOutputs =
      " makes this run paired: give the read1 and read2 outputs with --out1 (-o) and --out2 (-O) instead";
  const std::string kStdoutAndFile =
      "--stdout writes the reads to the standard output, and --out1 (-o) names a file for them too: give one of the "
      "two";
  const std::string kOnlyOut1 =
      " makes this run paired, and only --out1 (-o) is given: give the read1 and read2 outputs with --out1 (-o) and "
      "--out2 (-O), or neither";
  // Takes the option as the message shows it, with its short letter if it has one, such as "--out2
  // (-O)", and names it twice.
  const auto kSingleEnd = [](const std::string& option) {
    return option + " names an output of paired reads, and this run is single-end: give the read2 input with --in2 "
                    "(-I) or --interleaved-in, or leave " + option + " out";
  };
  const std::string kNoMerge =
      "--merged-out names the file of the merged reads, and --merge (-m) is not given: give --merge (-m), or leave "
      "--merged-out out";
  std::vector<Case> cases = {
      {{}, "read1 input should be specified by --in1, or enable --stdin if you want to read STDIN"},
      {{"--in2", in}, "read2 input is specified by <in2>, but read1 input is not specified by <in1>"},
      {{"--in1", dir.file("none.fq")}, "file '" + dir.file("none.fq") + "' doesn't exist"},
      {{"--in1", dir.path().string()}, "'" + dir.path().string() + "' is a folder, not a file"},
      {{"--in1", in, "-q", "94"}, "qualified phred (--qualified_quality_phred) should be 0 ~ 93"},
      {{"--in1", in, "--qualified-quality-phred=-5"}, "qualified phred (--qualified_quality_phred) should be 0 ~ 93"},
      {{"--in1", in, "-q", "93"}, ""},
      {{"--in1", in, "-q", "0"}, ""},
      {{"--in1", in, "-l", "0"}, "length requirement (--length_required) should be > 0"},
      {{"--in1", in, "-l", "1"}, ""},
      {{"--in1", in, "-a", "ACG"}, "the sequence of <adapter_sequence> should be longer than 3"},
      {{"--in1", in, "-a", "acgtacgt"},
       "the adapter <adapter_sequence> can only have bases in {A, T, C, G}, but the given sequence is: acgtacgt"},
      {{"--in1", in, "-a", ""}, ""},
      {{"--in1", in, "--split", "4", "--split-by-lines", "400"}, "You cannot set both --split and --split_by_lines"},
      {{"--in1", in, "--split-by-lines", "10"}, "Line number (--split_by_lines) should be a multiple of 4"},
      {{"--in1", in, "--umi"}, "You've enabled UMI (--umi), you should specify the UMI location (--umi_loc)"},
      {{"--in1", in, "--umi", "--umi-loc", "READ1"}, ""},
      {{"--in1", in, "--umi", "--umi-loc", "middle"},
       "UMI location can only be index1/index2/read1/read2/per_index/per_read"},
      {{"--in1", in, "-z", "0"},
       "compression level (--compression) should be between 1 ~ 9, 1 for fastest, 9 for smallest"},
      {{"--in1", in, "--reads-to-process=-1"},
       "the number of reads to process (--reads_to_process) cannot be negative"},
      {{"--in1", in, "--trim-front1=-1"}, "trim_front1 (--trim_front1) should be >= 0"},
      // A negative count is brought into 1..64 like 0 is.
      {{"--in1", in, "-w", "-3"}, ""},
      {{"--in1", in, "--thread=-2147483648"}, ""},
      {{"--in1", in, "-w", "0"}, ""},
      {{"--in1", in, "-w", "100000"}, ""},
      {{"-g", "-G", "-z", "0"}, "You cannot enable both trim_poly_g and disable_trim_poly_g"},
      {{"--in1", in, "--in2", in, "--stdout"}, kPairedToStdout + "--in2" + kPairedOutputs},
      {{"--in1", in, "--interleaved-in", "--stdout"}, kPairedToStdout + "--interleaved-in" + kPairedOutputs},
      {{"--stdin", "--interleaved-in", "--stdout"}, kPairedToStdout + "--interleaved-in" + kPairedOutputs},
      {{"--in1", in, "--stdout"}, ""},
      {{"--stdin", "--stdout"}, ""},
      {{"--in1", in, "--stdout", "-o", dir.file("z.fq")}, kStdoutAndFile},
      {{"--stdin", "--out1", dir.file("z.fq"), "--stdout"}, kStdoutAndFile},
      {{"--in1", in, "-o", dir.file("z.fq")}, ""},
      // The ranges in the help of the shared window size and mean quality are no refusal.
      {{"--in1", in, "-3", "-M", "50"}, ""},
      {{"--in1", in, "--cut_mean_quality", "0"}, ""},
      {{"--in1", in, "-M", "1"}, ""},
      {{"--in1", in, "-M", "36"}, ""},
      {{"--in1", in, "-3", "-W", "2000"}, ""},
      {{"--in1", in, "--cut_window_size", "0"}, ""},
      {{"--in1", in, "-W", "1"}, ""},
      {{"--in1", in, "-W", "1000"}, ""},
      {{"--in1", in, "--in2", in}, ""},
      // Paired reads take read 1's output only with read 2's: with --out1 alone, read 2 of each pair
      // is lost. --out2 alone writes read 2 alone, split or not.
      {{"--in1", in, "--in2", in, "-o", dir.file("a.fq")}, "--in2" + kOnlyOut1},
      {{"--in1", in, "--in2", in, "--out2", dir.file("b.fq")}, ""},
      {{"--in1", in, "--interleaved-in", "-o", dir.file("a.fq")}, "--interleaved-in" + kOnlyOut1},
      {{"--stdin", "--interleaved-in", "-O", dir.file("b.fq")}, ""},
      {{"--in1", in, "--in2", in, "-m", "--merged-out", dir.file("m.fq"), "-o", dir.file("a.fq")}, "--in2" + kOnlyOut1},
      {{"--in1", in, "--in2", in, "-m", "--include-unmerged", "--merged-out", dir.file("m.fq"), "-O", dir.file("b.fq")},
       ""},
      {{"--in1", in, "--in2", in, "--split", "2", "-o", dir.file("a.fq")}, "--in2" + kOnlyOut1},
      {{"--in1", in, "--in2", in, "--split", "3", "-w", "1", "-O", dir.file("b.fq")}, ""},
      {{"--in1", in, "--in2", in, "-o", dir.file("a.fq"), "-O", dir.file("b.fq")}, ""},
      {{"--in1", in, "--interleaved-in", "-o", dir.file("a.fq"), "-O", dir.file("b.fq")}, ""},
      {{"--in1", in, "--in2", in, "-m", "--merged-out", dir.file("m.fq")}, ""},
      {{"--in1", in, "--in2", in, "-m", "--merged-out", dir.file("m.fq"), "-o", dir.file("a.fq"), "-O",
        dir.file("b.fq")},
       ""},
      // An output that no read of the run reaches is refused; the same option on a run that writes it is not.
      {{"--in1", in, "-O", dir.file("b.fq")}, kSingleEnd("--out2 (-O)")},
      {{"--in1", in, "-o", dir.file("a.fq"), "--out2", dir.file("b.fq")}, kSingleEnd("--out2 (-O)")},
      {{"--in1", in, "--unpaired1", dir.file("u.fq")}, kSingleEnd("--unpaired1")},
      {{"--in1", in, "--unpaired2", dir.file("u.fq")}, kSingleEnd("--unpaired2")},
      {{"--in1", in, "--overlapped-out", dir.file("v.fq")}, kSingleEnd("--overlapped-out")},
      {{"--in1", in, "-m", "--merged-out", dir.file("m.fq")}, kSingleEnd("--merged-out")},
      {{"--stdin", "--stdout", "--unpaired1", dir.file("u.fq")}, kSingleEnd("--unpaired1")},
      {{"--in1", in, "--in2", in, "--merged-out", dir.file("m.fq")}, kNoMerge},
      {{"--in1", in, "--interleaved-in", "--include-unmerged", "--merged-out", dir.file("m.fq")}, kNoMerge},
      {{"--in1", in, "--failed-out", dir.file("f.fq")}, ""},
      {{"--in1", in, "--in2", in, "--unpaired1", dir.file("u.fq")}, ""},
      {{"--in1", in, "--interleaved-in", "--unpaired2", dir.file("u.fq")}, ""},
      {{"--in1", in, "--in2", in, "--overlapped-out", dir.file("v.fq")}, ""},
      {{"--in1", in, "--interleaved-in", "-m", "--merged-out", dir.file("m.fq")}, ""},
      // A fault the run had refused first still is.
      {{"--in2", in, "-o", dir.file("a.fq")},
       "read2 input is specified by <in2>, but read1 input is not specified by <in1>"},
      {{"--in1", in, "--in2", in, "--stdout", "-o", dir.file("a.fq")}, kPairedToStdout + "--in2" + kPairedOutputs},
  };
  for (const auto& c : cases) {
    // The words of the row, so that a failure shows which command line it was.
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    EXPECT_EQ(refusal(c.args), c.message) << label;
  }
}

// The order of precedence is -w, then the environment variable, then 3. The result is then held
// between 1 and the smaller of 64 and the usable cores.
TEST_F(CliTest, ThreadCountFromOptionThenPoolVariableThenDefault) {
  // Expected values use the real core count, so the test holds on any machine: with 2 cores "-w
  // 500" gives min(64, 2) = 2, and with one core each row gives 1.
  const int cores = base::allowed_cores();
  struct Case {
    std::vector<std::string> thread;  // the -w words, none when not given
    const char* variable;             // nullptr: not set
    int expected;
  };
  const std::vector<Case> cases = {
      {{"--thread", "1"}, "4", 1},                 // the option wins over the engine's count
      {{"-w", "0"}, "4", 1},                       // 0 given still runs one thread
      {{"-w", "-3"}, "4", 1},                      // so does a negative count
      {{"-w", "2"}, nullptr, std::min(2, cores)},  //
      {{}, "1", 1},                                // no option: the engine's count
      {{}, "2", std::min(2, cores)},               //
      {{}, nullptr, std::min(3, cores)},           // neither: the default of 3
      {{}, "0", std::min(3, cores)},               // a count that is no count is ignored
      {{}, "1000", std::min(64, cores)},           // never above 64 nor the usable cores
      {{"-w", "500"}, nullptr, std::min(64, cores)},
  };
  for (const Case& c : cases) {
    // Lives to the end of the row, so the variable is in place for both the parsing and the
    // conversion.
    PoolVariable v(c.variable);
    std::vector<std::string> args = {"--in1", in};
    // An empty list adds no words, which is not the same as giving 0: without the variable, no
    // option gives the default of 3, while "-w 0" gives 1 thread.
    args.insert(args.end(), c.thread.begin(), c.thread.end());
    Cli cli;
    ASSERT_FALSE(parse(args, cli));
    EXPECT_EQ(to_options(cli).thread, c.expected)
        << (c.thread.empty() ? "(no option)" : c.thread.back()) << " " << (c.variable ? c.variable : "(unset)");
  }
}

// Three command lines: a paired run that sets many values, one with values out of range, and one
// with only an input, which shows the defaults.
TEST_F(CliTest, Conversions) {
  Cli cli;
  // Paired: the unpaired outputs are a paired run's.
  ASSERT_FALSE(parse({"--in1", in, "--in2", in, "--thread", "0", "-Y", "250", "--trim-front1", "5", "--max-len1", "100",
                      "--unpaired1", "u.fq", "-a", "AGATCGGAAGAGC", "--dedup", "--dont-eval-duplication", "-q", "15"},
                     cli));
  Options o = to_options(cli);
  EXPECT_EQ(o.thread, 1);
  // The percentage becomes a fraction held within 0 to 1: 250 gives 1.0 here, and -5 gives 0.0
  // below.
  EXPECT_DOUBLE_EQ(o.low_complexity.threshold, 1.0);
  // Only read 1's trimming, length, unpaired output and adapter were given; read 2 takes each of
  // them over.
  EXPECT_EQ(o.trim.trim_front2, 5);
  EXPECT_EQ(o.trim.max_len2, 100);
  EXPECT_EQ(o.unpaired2, "u.fq");
  EXPECT_EQ(o.adapter.adapter_sequence_r2, "AGATCGGAAGAGC");
  EXPECT_TRUE(o.adapter.has_adapter1);
  EXPECT_TRUE(o.adapter.has_adapter2);
  // --dedup keeps duplication on even though --dont-eval-duplication is given as well.
  EXPECT_TRUE(o.duplication.enabled);
  // No accuracy was given: --dedup makes it 3, while the plain run at the end of this test gets 1.
  EXPECT_EQ(o.duplication.accuracy, 3);
  // The quality is kept as its FASTQ character code, with the offset of 33 added: 15 + 33 = 48.
  EXPECT_EQ(o.quality_filter.qualified_quality, 48);
  // The length filter is on although no length option was given.
  EXPECT_TRUE(o.length_filter.enabled);

  Cli pe;
  ASSERT_FALSE(
      parse({"--in1", in, "--thread", "200", "--complexity-threshold=-5", "-a", "AGATCGGAAGAGC", "-2", "--stdin"}, pe));
  Options p = to_options(pe);
  EXPECT_EQ(p.thread, std::min(64, base::allowed_cores()));
  EXPECT_DOUBLE_EQ(p.low_complexity.threshold, 0.0);
  // Unlike above, read 2 does not take over the adapter from -a: with -2 it stays "auto" and does
  // not count as given.
  EXPECT_EQ(p.adapter.adapter_sequence_r2, "auto");
  EXPECT_FALSE(p.adapter.has_adapter2);
  // Giving --stdin as well leaves the named input in place.
  EXPECT_EQ(p.in1, in);

  Cli none;
  ASSERT_FALSE(parse({"--in1", in}, none));
  Options d = to_options(none);
  EXPECT_EQ(d.duplication.accuracy, 1);
  EXPECT_FALSE(d.adapter.has_adapter1);
  EXPECT_EQ(d.json, "readscrub.json");
}

// Each of read2's cuts not given (or given as 0) is read1's own cut of the same kind; one given
// is its own. Read1's three cuts differ, so that read2 taking any other of them shows.
TEST_F(CliTest, ReadTwoCutsTakeReadOnesOfTheSameKind) {
  struct Case {
    std::vector<std::string> read2;
    std::int32_t front2, tail2, max_len2;
  };
  const std::vector<Case> cases = {
      {{}, 3, 5, 70},
      {{"-T", "1"}, 3, 1, 70},
      {{"-F", "2"}, 2, 5, 70},
      {{"-B", "60"}, 3, 5, 60},
      {{"-F", "2", "-T", "1", "-B", "60"}, 2, 1, 60},
      {{"-F", "0", "-T", "0", "-B", "0"}, 3, 5, 70},
  };
  // A second input makes the run paired, so that read 2's cuts have a read to act on.
  const std::string in2 = dir.file("in2.fq");
  test::write_file(in2, "@a\nA\n+\nI\n");
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--in1", in, "--in2", in2, "-f", "3", "-t", "5", "-b", "70"};
    args.insert(args.end(), c.read2.begin(), c.read2.end());
    Cli cli;
    ASSERT_FALSE(parse(args, cli));
    const Options o = to_options(cli);
    std::string label;
    for (const auto& a : c.read2) label += a + " ";
    // Read 1 is checked in every row too, so an option for read 2 that leaked into read 1 would
    // show.
    EXPECT_EQ(std::vector<std::int32_t>({o.trim.trim_front1, o.trim.trim_tail1, o.trim.max_len1}),
              std::vector<std::int32_t>({3, 5, 70}))
        << label;
    EXPECT_EQ(std::vector<std::int32_t>({o.trim.trim_front2, o.trim.trim_tail2, o.trim.max_len2}),
              std::vector<std::int32_t>({c.front2, c.tail2, c.max_len2}))
        << label;
  }
}

// A shared window size or mean quality given is the value of each end whose own option is not
// given; the engine's line (the shared defaults given) leaves every end at the defaults.
TEST_F(CliTest, SharedCuttingValuesActOnEndsWithoutTheirOwn) {
  // The expected window and quality of the front, tail and right ends, in the order in which the
  // check below lists them.
  struct Case {
    std::vector<std::string> args;
    std::int32_t front_window, front_quality, tail_window, tail_quality, right_window, right_quality;
  };
  // In the fourth row -M 30 and -W 8 are shared, but the tail has its own quality 10 and the right
  // end its own window 2, which gives 8/30, 8/10 and 2/30. The fifth row puts the tail's own value
  // before the shared one: order on the command line does not matter. In the second row only -3 is
  // given, yet the front and right values change as well, so they do not depend on their cut being
  // on.
  const std::vector<Case> cases = {
      {{}, 4, 20, 4, 20, 4, 20},
      {{"-3", "-M", "36"}, 4, 36, 4, 36, 4, 36},
      {{"-3", "-W", "50"}, 50, 20, 50, 20, 50, 20},
      {{"-M", "30", "--cut-tail-mean-quality", "10", "-W", "8", "--cut-right-window-size", "2"}, 8, 30, 8, 10, 2, 30},
      {{"--cut-tail-mean-quality", "10", "--cut_mean_quality", "30"}, 4, 30, 4, 10, 4, 30},
      {{"--cut_front", "--cut_tail", "--cut_window_size", "4", "--cut_mean_quality", "20"}, 4, 20, 4, 20, 4, 20},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Put in front, so the words of the row keep their own order.
    args.insert(args.begin(), {"--in1", in});
    Cli cli;
    ASSERT_FALSE(parse(args, cli));
    const QualityCutOptions q = to_options(cli).quality_cut;
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    EXPECT_EQ(std::vector<std::int32_t>({q.cut_front_window_size, q.cut_front_mean_quality, q.cut_tail_window_size,
                                         q.cut_tail_mean_quality, q.cut_right_window_size, q.cut_right_mean_quality}),
              std::vector<std::int32_t>(
                  {c.front_window, c.front_quality, c.tail_window, c.tail_quality, c.right_window, c.right_quality}))
        << label;
  }
}

// The help opens with the program's own description, then where it comes from.
TEST_F(CliTest, HelpOpensWithItsOwnDescription) {
  // argv needs writable characters, hence strings and not literals. The parse helper is no use
  // here, as it drops the output this test reads.
  std::string arg0 = "readscrub", help = "--help";
  char* argv[] = {arg0.data(), help.data()};
  Cli cli;
  testing::internal::CaptureStdout();
  const auto status = parse_command_line(2, argv, cli);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  // rfind from position 0 can only match at the very start, so this is a prefix test; what follows
  // the comma is left open.
  EXPECT_EQ(out.rfind("Read trimming, filtering and quality control of FASTQ files (readscrub, ", 0), 0u) << out;
}

TEST_F(CliTest, BarcodeLists) {
  std::string path = dir.file("codes.txt");
  // The list must come out without the blank line, the blanks around GGTT and the carriage
  // returns.
  test::write_file(path, "ACGT\r\n\r\n  GGTT \r\nTTAA\r\n");
  EXPECT_EQ(make_list_from_file_by_line(path), (std::vector<std::string>{"ACGT", "GGTT", "TTAA"}));
  // Old Mac line ends (a lone CR ending each line) give the same list.
  test::write_file(path, "ACGT\r\r  GGTT \rTTAA\r");
  EXPECT_EQ(make_list_from_file_by_line(path), (std::vector<std::string>{"ACGT", "GGTT", "TTAA"}));
  // Lower case is refused here and not turned into upper case, unlike in the adapter file tested
  // below.
  test::write_file(path, "ACGT\nacgt\n");
  try {
    make_list_from_file_by_line(path);
    // Reached only when nothing was thrown; without it a list that was wrongly accepted would
    // pass.
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "processing " + path + ", each line should be one barcode containing only A/T/C/G");
  }
  // The same kind of file given through the option: naming it is enough to turn the index filter
  // on.
  test::write_file(path, "ACGT\n");
  Cli cli;
  ASSERT_FALSE(parse({"--in1", in, "--filter-by-index1", path}, cli));
  Options o = to_options(cli);
  EXPECT_TRUE(o.index_filter.enabled);
  EXPECT_EQ(o.index_filter.index1_barcodes, std::vector<std::string>{"ACGT"});
}

TEST_F(CliTest, AdapterFasta) {
  // Blank lines, blanks inside a sequence, lower case, "\r\n" and lone "\r" endings and text
  // before the first header (a comment) are read; a record without a sequence adds nothing.
  const std::string path = dir.file("adapters.fa");
  // The three texts hold the same two adapters with mixed, "\n" and lone "\r" line ends, and the
  // last two stop without a final line end. The lines of a record are joined and put in upper
  // case: "agatcgg AAGAGC" and "ACACG" make AGATCGGAAGAGCACACG.
  for (const std::string text : {
           "\n>a1 first\r\nagatcgg AAGAGC\r\nACACG\r\n>empty\n\n>a2\nCTGTCTCTTATA\n",
           "# my adapters\n>a1 first\nagatcgg AAGAGC\nACACG\n>empty\n>a2\nCTGTCTCTTATA",
           "# my adapters\r>a1 first\ragatcgg AAGAGC\rACACG\r>empty\r\r>a2\rCTGTCTCTTATA\r",
       }) {
    test::write_file(path, text);
    Cli cli;
    ASSERT_FALSE(parse({"--in1", in, "--adapter-fasta", path}, cli)) << text;
    EXPECT_EQ(to_options(cli).adapter.adapter_list, (std::vector<std::string>{"AGATCGGAAGAGCACACG", "CTGTCTCTTATA"}))
        << text;
  }
  // A file that is no FASTA text, or holds no adapter, is refused naming it: the run would
  // otherwise trim none of the adapters asked for, and say nothing.
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", "", "it holds no adapter sequence"},
      {"headers only", ">a1\n>a2\n\n", "it holds no adapter sequence"},
      {"comments only", "# my adapters\n# none yet\n", "it holds no adapter sequence"},
      {"zeros", std::string(300, '\0'), "record 1 (line 1): binary byte 0x00 (not FASTA or FASTQ text)"},
      {"binary bytes", "\x13\x8d\x02\xf1\n\x7f", "record 1 (line 1): binary byte 0x13 (not FASTA or FASTQ text)"},
      {"a binary byte in a comment before the header", std::string("# my adapters\n#\x01\n>a1\nAGATCGG\n"),
       "record 1 (line 2): binary byte 0x01 (not FASTA or FASTQ text)"},
      {"a NUL in a sequence", std::string(">a1\nAGATCGG") + '\0' + "AAGAGC\n",
       "record 1 (line 2): binary byte 0x00 (not FASTA or FASTQ text)"},
      {"FASTQ", "@r1\nACGT\n+\nIIII\n", "FASTQ, not FASTA"},
      {"FASTQ with CR ends", "\r@r1\rACGT\r+\rIIII\r", "FASTQ, not FASTA"},
  };
  for (const Case& c : cases) {
    // Each row overwrites the same file, so the path in the expected message stays the same.
    test::write_file(path, c.text);
    // A prefix test again. The second call to refusal runs only on a failure, to print the message
    // that was really given.
    EXPECT_EQ(
        refusal({"--in1", in, "--adapter-fasta", path}).rfind("cannot read adapter FASTA " + path + ": " + c.reason, 0),
        0u)
        << c.name << ": " << refusal({"--in1", in, "--adapter-fasta", path});
  }
}

}  // namespace
}  // namespace orvan::readscrub
