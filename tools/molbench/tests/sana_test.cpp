/*
 * Checks how FASTQ and FASTA text with broken parts is split into good records and reports on
 * discarded lines. The recovery cases go through one helper, which writes the text to a temporary
 * file, streams it back through a callback and collects records and reports in one list of
 * strings. Comparing whole lists fixes the order of the results and the reported line numbers as
 * well as the texts. The last two tests fix when a carriage return ends a line and when it stays a
 * byte of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../molbench-core/src/commands/sana_cmd.hpp"

namespace orvan::molbench {
namespace {

// Recovers records from `text`; good records as FASTQ/FASTA text, discarded lines as reports.
std::vector<std::string> recover(const std::string& text, const std::string& format, std::int32_t base = 33,
                                 bool gaps = false) {
  // The name depends on the process id alone, so calls within one process share the path and must
  // run one after another.
  const auto path = std::filesystem::temp_directory_path() / ("molbench_sana_" + std::to_string(::getpid()));
  // The stream is a temporary that ends with this statement, so the text is flushed and closed
  // before the reader opens the path.
  std::ofstream(path, std::ios::binary) << text;
  LineReader in(base::open_input(path));
  std::vector<std::string> out;
  stream_file(in, format, base, gaps, [&](SimpleSeq s) { out.push_back(s.err ? s.error_line() : s.format(format)); });
  std::filesystem::remove(path);
  return out;
}

using V = std::vector<std::string>;

TEST(Sana, FastqRecovery) {
  struct Case {
    std::string text;
    V want;
  };
  const std::vector<Case> cases = {
      {"@a x\nACGT\n+\nIIII\n  @b\r\nAC\n+b\nII\n", {"@a x\nACGT\n+\nIIII", "@b\nAC\n+b\nII"}},
      {"@a\nACGTA\n+\nIIII\n@b\nAC\n+\nII\n",
       {"Discarded line: Sequence (5) and quality (4) length mismatch\t1:\t @a",
        "Discarded line: Sequence (5) and quality (4) length mismatch\t2:\t ACGTA",
        "Discarded line: Sequence (5) and quality (4) length mismatch\t3:\t +",
        "Discarded line: Sequence (5) and quality (4) length mismatch\t4:\t IIII", "@b\nAC\n+\nII"}},
      {"@a\nACGT\n@b\nAC\n+\nII\n",
       {"Discarded line: Invalid line states!\t1:\t @a", "Discarded line: Invalid line states!\t2:\t ACGT",
        "@b\nAC\n+\nII"}},
      {"@a\nAXGT\n+\nIIII\n",
       {"Discarded line: Illegal base 'X' at position 1\t1:\t @a",
        "Discarded line: Illegal base 'X' at position 1\t2:\t AXGT",
        "Discarded line: Illegal base 'X' at position 1\t3:\t +",
        "Discarded line: Illegal base 'X' at position 1\t4:\t IIII"}},
      {"@a\nAC\n+\n@I\n", {"@a\nAC\n+\n@I"}},
      {"@a\nACG\n+\n",
       {"Discarded final line\t1:\t @a", "Discarded final line\t2:\t ACG", "Discarded final line\t3:\t +"}},
      {"@a\nAC\n+\nII", {"@a\nAC\n+\nII"}},
  };
  for (const auto& c : cases) EXPECT_EQ(recover(c.text, "fastq"), c.want) << c.text;
  // '!' is byte 33, so base 64 gives 33 - 64 = -31; only the first report is compared.
  EXPECT_EQ(recover("@a\nA\n+\n!\n", "fastq", 64)[0],
            "Discarded line: Illegal quality value '-31' at position 0\t1:\t @a");
  EXPECT_EQ(recover("@a\nA-\n+\nII\n", "fastq", 33, true), V{"@a\nA-\n+\nII"});
}

TEST(Sana, FastaRecovery) {
  struct Case {
    std::string text;
    V want;
  };
  // Sequence lines are joined (ACG and TT give ACGTT), and a header with no sequence costs only
  // its own line: after >a the record >b is still read.
  const std::vector<Case> cases = {
      {">a\nACG\nTT\n>b\nA\n", {">a\nACGTT", ">b\nA"}},
      {">a\n>b\nAC\n>c\n",
       {"Discarded line: Line buffer must have at least 2 lines!\t1:\t >a", ">b\nAC",
        "Discarded line: %!s(<nil>)\t4:\t >c"}},
      {">a\nAC*\n>b\nGG\n",
       {"Discarded line: Invalid line structure!\t1:\t >a", "Discarded line: Invalid line structure!\t2:\t AC*",
        ">b\nGG"}},
      {">a\r\nAC\r\n",
       {"Discarded line: Invalid line structure!\t1:\t >a\r", "Discarded line: Invalid line structure!\t2:\t AC\r"}},
      {"junk\n>a\nAC", {"Discarded line: Missing header line! -> junk\t1:\t junk", ">a\nAC"}},
  };
  for (const auto& c : cases) EXPECT_EQ(recover(c.text, "fasta"), c.want) << c.text;
  SimpleSeq fq;
  fq.name = "q";
  fq.seq = "ACG";
  fq.plus = "+";
  fq.quals = {0, 40, 200};
  // 0 + 33 is '!', 40 + 33 = 73 is 'I', and 200 + 33 = 233 leaves ASCII, so it is written as the
  // two UTF-8 bytes of U+00E9.
  EXPECT_EQ(fq.format("fastq"), "@q\nACG\n+\n!I\xc3\xa9");
  EXPECT_EQ(fq.format("fasta"), ">q\nACG");
  SimpleSeq fa;
  fa.name = "f";
  fa.seq = "AC";
  // A record without qualities still formats as FASTQ, with a bare plus line and one 'I' per base.
  EXPECT_EQ(fa.format("fastq"), "@f\nAC\n+\nII");
}

// Old Mac line ends (a lone CR ending each line) give the LF file's records and reports, line
// numbers included; CRs before an LF are still the LF reading's (kept in FASTA, trimmed in FASTQ).
TEST(Sana, OldMacLineEndsReadAsLf) {
  // None of these texts holds a CR, so the replacement below leaves files with no LF at all.
  const std::pair<std::string, std::string> cases[] = {
      {"@a x\nACGT\n+\nIIII\n\n@b\nACGTA\n+\nIIII\n@c\nAC\n+\nII", "fastq"},
      {"@a\nACG\n+\n", "fastq"},
      {">a\nACG\nTT\n>b\n>c\nAC*\n>d\nGG\n", "fasta"},
      {"junk\n>a\nAC\n\n>b", "fasta"},
  };
  for (const auto& [lf, format] : cases) {
    std::string cr = lf;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    EXPECT_EQ(recover(cr, format), recover(lf, format)) << lf;
  }
  // The empty line between sequence and plus line does not break the record.
  EXPECT_EQ(recover("@a\rAC\r\r+\rII\r", "fastq"), V{"@a\nAC\n+\nII"});
}

// In a file with LFs a CR that no LF follows is a byte of its line: a header's, or a line of the
// wrong structure.
TEST(Sana, CrInsideALineOfAnLfFileIsItsByte) {
  EXPECT_EQ(recover("@a\rx\nAC\n+\nII\n", "fastq"), V{"@a\rx\nAC\n+\nII"});
  EXPECT_EQ(recover(">a\rx\nAC\n", "fasta"), V{">a\rx\nAC"});
}

}  // namespace
}  // namespace orvan::molbench
