// The option adapter: the translation table, then end to end with a copy of the built program
// beside a stand-in successor (a script) that records its arguments, may write the discrepancy
// report beside its input, and ends with the code asked for.
#include "bridge.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "../../adapters/tests/child_run.hpp"

namespace orvan::optbridge {
namespace {

namespace fs = std::filesystem;
using adapters::ArgList;
using adapters::testing::Ran;
using adapters::testing::run_program;
using adapters::testing::slurp;

// The list the annotation program sends.
ArgList sent(const std::string& base, const std::string& m = "n") {
  return {"-V", "b",           "-a", "r10k",
          "-l", "paired-ends", "-M", m,
          "-N", "3",           "-y", "Annotated using annotwell 1.0",
          "-Z", base + ".err", "-i", base + ".fsa"};
}

std::string error_of(const ArgList& args) {
  const auto t = translate_tbl2asn_args(args);
  return std::holds_alternative<adapters::RoadError>(t) ? std::get<adapters::RoadError>(t).text() : "";
}

TEST(Translation, TheAnnotationProgramsList) {
  const auto t = translate_tbl2asn_args(sent("out/S"));
  ASSERT_TRUE(std::holds_alternative<TranslatedOptions>(t)) << error_of(sent("out/S"));
  const auto& o = std::get<TranslatedOptions>(t);
  EXPECT_EQ(o.table2asn_args,
            (ArgList{"-V", "b", "-a", "s", "-gaps-min", "10", "-gaps-unknown", "100", "-l", "paired-ends", "-M", "n",
                     "-N", "3", "-y", "Annotated using annotwell 1.0", "-Z", "-i", "out/S.fsa"}));
  EXPECT_EQ(o.report_path, fs::path("out/S.err"));
  EXPECT_EQ(o.input_path, fs::path("out/S.fsa"));
}

// More than 10000 contigs make the annotation program ask for the old tool's big-sequence mode,
// which the adapter does not take: "-M" accepts "n" only.
TEST(Translation, BigSequenceModeIsRefused) {
  EXPECT_EQ(error_of(sent("out/S", "b")), "unsupported tbl2asn adapter option: -M b");
}

TEST(Translation, OrderRepeatsAndDashValues) {
  const auto t = translate_tbl2asn_args(
      {"-i", "a.fsa", "-Z", "a.err", "-y", "-starts with a dash", "-i", "b.fsa", "-Z", "b.err", "-a", "r10k"});
  ASSERT_TRUE(std::holds_alternative<TranslatedOptions>(t));
  const auto& o = std::get<TranslatedOptions>(t);
  EXPECT_EQ(o.table2asn_args, (ArgList{"-i", "a.fsa", "-Z", "-y", "-starts with a dash", "-i", "b.fsa", "-Z", "-a", "s",
                                       "-gaps-min", "10", "-gaps-unknown", "100"}));
  EXPECT_EQ(o.report_path, fs::path("b.err"));
  EXPECT_EQ(o.input_path, fs::path("b.fsa"));
}

TEST(Translation, Refusals) {
  struct Case {
    ArgList args;
    std::string error;
  };
  const Case cases[] = {
      {sent("S", "B"), "unsupported tbl2asn adapter option: -M B"},
      {sent("S", "x"), "unsupported tbl2asn adapter option: -M x"},
      {{"-a", "R10K", "-Z", "e", "-i", "i"}, "unsupported tbl2asn adapter option: -a R10K"},
      {{"-a", "r20k", "-Z", "e", "-i", "i"}, "unsupported tbl2asn adapter option: -a r20k"},
      {{"--V", "b", "-Z", "e", "-i", "i"}, "unsupported tbl2asn adapter option: --V b"},
      {{"-x", "va\xffl"}, "unsupported tbl2asn adapter option: -x va\xef\xbf\xbdl"},
      // A last argument has no value, whether or not the table knows it.
      {{"--V"}, "missing option value"},
      {{"-Z", "e", "-i", "i", "--bogus"}, "missing option value"},
      {{"-Z", "e", "-i", "i", "-V"}, "missing option value"},
      {{"-Z", "e", "-i", "i", "\xff"}, "non-UTF8 option"},
      {{"-i", "i"}, "-Z missing"},
      {{}, "-Z missing"},
      {{"-Z", "e"}, "-i missing"},
      // The first error met ends the translation.
      {{"-q", "1", "-V"}, "unsupported tbl2asn adapter option: -q 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.args), c.error);
}

TEST(ReportName, ExtensionReplaced) {
  EXPECT_EQ(report_name("out/genome.fsa"), fs::path("out/genome.dr"));
  EXPECT_EQ(report_name("contigs"), fs::path("contigs.dr"));
  EXPECT_EQ(report_name("dir.v2/.hidden"), fs::path("dir.v2/.hidden.dr"));
  EXPECT_EQ(report_name("a.b.fsa"), fs::path("a.b.dr"));
}

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch_.path / "bridge dir";
    bridge_ = adapters::testing::install_copy(fs::path(std::string(ORVAN_BINARY_DIR)) / "bin" / "optbridge", folder_);
    work_ = scratch_.path / "out dir";
    fs::create_directories(work_);
  }
  // The stand-in: records its arguments; writes "<input without extension>.dr" when asked;
  // ends with `code`, or kills itself with SIGSEGV when `code` is negative.
  void successor(int code, bool writes_report) {
    std::string extra = "prev=''; for a in \"$@\"; do if [ \"$prev\" = -i ]; then inp=\"$a\"; fi; prev=\"$a\"; done\n";
    if (writes_report) extra += "printf 'discrepancies of %s\\n' \"$inp\" > \"${inp%.*}.dr\"\n";
    extra += code < 0 ? "kill -SEGV $$\n" : "";
    adapters::testing::write_recorder(folder_ / kSuccessor, record(), code < 0 ? 0 : code, extra);
  }
  fs::path record() const { return scratch_.path / "successor-args.txt"; }
  Ran bridge(const ArgList& args) { return run_program(bridge_, args, scratch_.path, work_); }

  adapters::testing::ScratchDir scratch_;
  fs::path folder_, bridge_, work_;
};

TEST_F(Bridge, ReportCopiedWhateverTheCode) {
  for (int code : {0, 2}) {
    successor(code, true);
    fs::remove(work_ / "S.err");
    std::ofstream(work_ / "S.err") << "old report\n";  // replaced
    const Ran r = bridge(sent("S"));
    EXPECT_EQ(r.exit_code, code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const auto translated = translate_tbl2asn_args(sent("S"));
    std::string want;
    for (const auto& a : std::get<TranslatedOptions>(translated).table2asn_args) want += "<" + a + ">\n";
    EXPECT_EQ(slurp(record()), want);
    EXPECT_EQ(slurp(work_ / "S.err"), "discrepancies of S.fsa\n");
    EXPECT_TRUE(fs::exists(work_ / "S.dr"));
  }
}

TEST_F(Bridge, NoReportNothingCopied) {
  successor(5, false);
  const Ran r = bridge(sent("S"));
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(work_ / "S.err"));
}

TEST_F(Bridge, RefusedOptionsStartNothing) {
  successor(0, true);
  const Ran r = bridge(sent("S", "x"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ORVAN native dependency: unsupported tbl2asn adapter option: -M x\n");
  EXPECT_FALSE(fs::exists(record()));
}

// A -Z naming a file the successor reads (the -i file, or the feature table beside it; by name
// or through a link) would have the report copied over it: refused before the successor starts.
TEST_F(Bridge, ReportOverAnInputRefused) {
  successor(0, true);
  std::ofstream(work_ / "S.fsa") << ">c\nACGT\n";
  std::ofstream(work_ / "S.tbl") << ">Feature c\n";
  fs::create_symlink("S.fsa", work_ / "link.err");
  fs::create_symlink("S.tbl", work_ / "tbl-link.err");
  const struct {
    std::string report, input, content;
  } cases[] = {{"S.fsa", "S.fsa", ">c\nACGT\n"},
               {"link.err", "S.fsa", ">c\nACGT\n"},
               {"S.tbl", "S.tbl", ">Feature c\n"},
               {"./S.tbl", "S.tbl", ">Feature c\n"},
               {"tbl-link.err", "S.tbl", ">Feature c\n"}};
  for (const auto& c : cases) {
    ArgList args = sent("S");
    args[13] = c.report;
    const Ran r = bridge(args);
    EXPECT_EQ(r.exit_code, 1) << c.report;
    EXPECT_EQ(r.err.rfind("ORVAN native dependency: the output " + c.report + " is the input " + c.input, 0), 0u)
        << r.err;
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_EQ(slurp(work_ / c.input), c.content);
  }
}

// The adapter takes only the option pairs of its table: "--help" alone is an option without its
// value, followed by one it is outside the table; nothing is started and nothing goes to
// standard output.
TEST_F(Bridge, HelpIsAnOptionItDoesNotTake) {
  successor(0, false);
  const std::pair<ArgList, std::string> cases[] = {
      {{"--help"}, "missing option value"},
      {{"--help", "x"}, "unsupported tbl2asn adapter option: --help x"},
  };
  for (const auto& [args, message] : cases) {
    const Ran r = bridge(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ORVAN native dependency: " + message + "\n");
    EXPECT_FALSE(fs::exists(record()));
  }
}

TEST_F(Bridge, MissingSuccessorAndACrashedOne) {
  const Ran missing = bridge(sent("S"));
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "ORVAN native dependency: No such file or directory (os error 2)\n");
  successor(-1, false);
  const Ran crashed = bridge(sent("S"));
  EXPECT_EQ(crashed.signal, SIGSEGV);
}

// The annotation program with more than 10000 contigs asks for the big-sequence mode: the adapter
// refuses it before its successor starts, and the annotation goes on without the GenBank and
// Sequin files, saying why.
TEST_F(Bridge, AnnotationOfManyContigsIsRefusedTheBigSequenceMode) {
  const fs::path annotwell = fs::path(std::string(ORVAN_BINARY_DIR)) / "bin" / "annotwell";
  if (!fs::exists(annotwell)) GTEST_SKIP() << "annotwell is not built";
  std::string extra = "prev=''; for a in \"$@\"; do if [ \"$prev\" = -i ]; then inp=\"$a\"; fi; prev=\"$a\"; done\n";
  extra += "echo 'LOCUS x' > \"${inp%.*}.gbf\"; echo sqn > \"${inp%.*}.sqn\"\n";
  adapters::testing::write_recorder(folder_ / kSuccessor, record(), 0, extra);
  std::string fasta;
  std::uint32_t state = 7;
  for (int i = 0; i < 10001; ++i) {
    fasta += ">c" + std::to_string(i) + "\n";
    for (int j = 0; j < 60; ++j) {
      state = state * 1103515245u + 12345u;
      fasta += "ACGT"[(state >> 16) & 3];
    }
    fasta += "\n";
  }
  std::ofstream(work_ / "many.fa") << fasta;
  const Ran r = run_program(annotwell,
                            {"--outdir", (work_ / "out").string(), "--prefix", "M", "--notrna", "--norrna",
                             "--nocrispr", "--noanno", "--tbl2asn-bin", bridge_.string(), (work_ / "many.fa").string()},
                            scratch_.path, work_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_FALSE(fs::exists(work_ / "out/M.gbk"));
  EXPECT_FALSE(fs::exists(work_ / "out/M.sqn"));
  EXPECT_NE(r.err.find("tbl2asn exited with"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ORVAN native dependency: unsupported tbl2asn adapter option: -M b"), std::string::npos)
      << r.err;
}

// A copy that fails ends the adapter with 1, whatever the successor's code: a folder in the way is
// refused by name, a failure of the system told by the system's own text.
TEST_F(Bridge, FailedCopyEndsWithOneAndTheSystemsText) {
  successor(0, true);
  fs::create_directories(work_ / "S.err" / "a folder in the way");
  const Ran in_the_way = bridge(sent("S"));
  EXPECT_EQ(in_the_way.exit_code, 1);
  EXPECT_EQ(in_the_way.err.rfind("ORVAN native dependency: ", 0), 0u) << in_the_way.err;
  successor(3, true);
  ArgList args = sent("S");
  args[13] = "no such folder/S.err";
  const Ran missing = bridge(args);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "ORVAN native dependency: No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace orvan::optbridge
