#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/common_cmd.hpp"
#include "program_run.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

std::string common(const std::vector<std::string>& texts, CommonArgs a, std::string* error = nullptr) {
  if (a.inputs.empty())
    for (std::size_t i = 0; i < texts.size(); ++i) a.inputs.push_back("in" + std::to_string(i) + ".fa");
  return testing::capture_all(
      "molbench_common_", texts,
      [&](std::vector<std::unique_ptr<LineReader>>& readers, OutputWriter& out) {
        common_cmd::run_common(readers, out, a);
      },
      error);
}

CommonArgs by(bool name, bool seq, bool icase = false, bool positive = false, bool embedded = false) {
  CommonArgs a;
  a.by_name = name;
  a.by_seq = seq;
  a.ignore_case = icase;
  a.only_positive_strand = positive;
  a.check_embedded_seqs = embedded;
  return a;
}

TEST(Common, SharedKeys) {
  testing::install_config(0);
  const std::string f1 = ">a1 x\nACGT\n>b\nAAAC\n>a1 x\nTTTT\n>c\nGGGA\n";
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    CommonArgs args;
    std::string expect;
  };
  const Case cases[] = {
      {"identifiers in all three",
       {f1, ">a1\nC\n>c\nC\n", ">c\nG\n>a1 y\nG\n"},
       by(false, false),
       ">a1 x\nACGT\n>a1 x\nTTTT\n>c\nGGGA\n"},
      {"a key missing from one input is not shared", {f1, ">a1\nC\n", ">c\nG\n"}, by(false, false), ""},
      {"identifiers by letter case", {f1, ">A1\nC\n"}, by(false, false), ""},
      {"identifiers without letter case", {f1, ">A1\nC\n"}, by(false, false, true), ">a1 x\nACGT\n>a1 x\nTTTT\n"},
      {"whole headers", {f1, ">a1 y\nC\n>b\nC\n"}, by(true, false), ">b\nAAAC\n"},
      {"sequences on both strands", {f1, ">z\nGTTT\n"}, by(false, true), ">b\nAAAC\n"},
      {"sequences on the given strand only", {f1, ">z\nGTTT\n"}, by(false, true, false, true), ""},
      {"sequences without letter case", {f1, ">z\nacgt\n"}, by(false, true, true), ">a1 x\nACGT\n>a1 x\nTTTT\n"},
      {"the same file twice", {f1, f1}, by(false, true), f1},
      {"an empty input", {f1, "\n\n"}, by(false, false), ""},
      {"a later input starting with a blank CRLF line", {f1, "\r\n>c\r\nG\r\n"}, by(false, false), ">c\nGGGA\n"},
      {"a later FASTQ input", {f1, "\n@c\nG\n+\nI\n"}, by(false, false), ">c\nGGGA\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(common(c.inputs, c.args), c.expect) << c.what;
}

TEST(Common, LongSequencesThroughDigests) {
  testing::install_config(0);
  // Sequences far longer than a digest, differing in one base only: still told apart.
  std::string s1(5000, 'A'), s2(5000, 'A');
  s1[2500] = 'C';
  s2[2500] = 'G';
  const std::string f1 = ">x\n" + s1 + "\n>y\n" + s2 + "\n";
  EXPECT_EQ(common({f1, ">p\n" + s2 + "\n"}, by(false, true, false, true)), ">y\n" + s2 + "\n");
  // The reverse strand of x is found as well.
  std::string rc(s1.rbegin(), s1.rend());
  for (char& c : rc) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c;
  EXPECT_EQ(common({f1, ">p\n" + rc + "\n"}, by(false, true)), ">x\n" + s1 + "\n");
}

TEST(Common, StandardInputFirst) {
  testing::install_config(0);
  CommonArgs a;
  a.inputs = {"-", "b.fa"};
  // Headers come from standard input, the records written from the first named file.
  EXPECT_EQ(common({">a\nAC\n", ">a\nGG\n>b\nTT\n"}, a), ">a\nGG\n");
}

TEST(Common, EmbeddedSequences) {
  testing::install_config(0);
  const std::string ref = ">r1 one\nAAAACCCCGGGGTTTT\n>r2\nACACACAC\n>r3\nGGGGGGGG\n>r4\nACGGTCAT\n";
  const CommonArgs e = by(false, true, false, false, true);
  // A later sequence inside r1, two overlapping regions of it, and r2 inside a longer sequence.
  EXPECT_EQ(common({ref, ">x\nCCCCGG\n>y\nCCGGGGTT\n>w\nACACACACAC\n"}, e),
            ">r1:7-14 one\nCCGGGGTT\n>r1:5-10 one\nCCCCGG\n>r2\nACACACAC\n");
  // A region nested in a longer one of the same record is not written; CCCC also lies in r3 as
  // its reverse complement GGGG.
  const std::string xy = ">x\nCCCCGGGG\n>y\nCCCC\n";
  EXPECT_EQ(common({ref, xy, xy}, e), ">r1:5-12 one\nCCCCGGGG\n>r3:1-4\nGGGG\n");
  // Nothing left after one input: the later inputs do not matter.
  EXPECT_EQ(common({ref, ">x\nCCCCGG\n", ">z\nTTTT\n", ">x\nCCCCGG\n"}, e), "");
  // Only as a reverse complement: found on both strands, not with -P.
  EXPECT_EQ(common({ref, ">x\nTGACC\n"}, e), ">r4:3-7\nGGTCA\n");
  EXPECT_EQ(common({ref, ">x\nTGACC\n"}, by(false, true, false, true, true)), "");
  EXPECT_EQ(common({ref, ">x\nCCCCGG\n"}, by(false, true, false, true, true)), ">r1:5-10 one\nCCCCGG\n");
  // FASTQ keeps the qualities of the region.
  EXPECT_EQ(common({"@q\nAACCGGTT\n+\nABCDEFGH\n", ">x\nCCGG\n"}, by(false, true, false, true, true)),
            "@q:3-6\nCCGG\n+\nCDEF\n");
  std::string err;
  common({">d\nAC\n>d\nGG\n", ">x\nAC\n"}, e, &err);
  EXPECT_EQ(err, "duplicated ID not allowed: d");
}

TEST(Common, RefusedOptions) {
  testing::install_config(0);
  struct Case {
    CommonArgs args;
    std::size_t inputs;
    std::string error;
  };
  const Case cases[] = {
      {by(true, true), 2, "only one/none of the flags -s (--by-seq) and -n (--by-name) is allowed"},
      {by(false, false, false, true), 2, "flag -s (--by-seq) needed when using -P (--only-positive-strand)"},
      {by(false, false, false, false, true), 2, "flag -s (--by-seq) needed when using -e (--check-embedded-seqs)"},
      {by(false, false), 1, "at least 2 files needed"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(common(std::vector<std::string>(c.inputs, ">a\nAC\n"), c.args, &err), "");
    EXPECT_EQ(err, c.error);
  }
}

// Through the program: an input whose lines end in CR LF may begin with empty lines, as one
// whose lines end in LF may, and a lone carriage return is passed over too; any other first byte
// is still no FASTA or FASTQ.
TEST(Common, ProgramReadsLeadingEmptyLinesOfEitherLineEnd) {
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_common_prog_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; };
  put("lf.fa", ">a x\nACGT\n>b\nGG\n");
  put("lf_lead.fa", "\n\n>a\nTT\n");
  put("crlf_lead.fa", "\r\n\r\n>a y\r\nACGT\r\n");
  put("crlf_lead.fq", "\r\n@a z\r\nACGT\r\n+\r\nIIII\r\n");
  put("crlf_only.fa", "\r\n\r\n");
  put("blank_lead.fa", " >a\nACGT\n");
  put("lone_cr.fa", "\r>a\nACGT\n");
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {"common lf.fa crlf_lead.fa", 0, ">a x\nACGT\n", "1 common/shared sequences saved to: -"},
      {"common crlf_lead.fa lf.fa", 0, ">a y\nACGT\n", ""},
      {"common lf_lead.fa crlf_lead.fa", 0, ">a\nTT\n", ""},
      {"common crlf_lead.fq lf.fa", 0, "@a z\nACGT\n+\nIIII\n", ""},
      {"common -s lf.fa crlf_lead.fq", 0, ">a x\nACGT\n", ""},
      {"common lf.fa crlf_only.fa", 0, "", "no common sequence IDs found"},
      {"common lf.fa blank_lead.fa", 255, "", "blank_lead.fa: fastx: invalid FASTA/Q format (its first byte, 0x20"},
      // Carriage returns before the first record are passed over one by one, as line feeds are.
      {"common lf.fa lone_cr.fa", 0, ">a x\nACGT\n", ""},
  };
  testing::expect_runs(dir, cases);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::molbench
