/*
 * Checks the text written for a finished assembly: alignment blocks, consensus records, the count
 * matrix and the line for one fragment. assembled makes the three rows by hand, so the layout
 * tests need no alignment, and the matrix test links its column chain itself. The cases sit on the
 * edges of the layout: 60 and 61 columns, empty rows, a gap column and a zero byte inside a
 * header.
 */
#include "orvan/refhits/assembly_texts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "orvan/refhits/compdna.hpp"

namespace orvan::refhits {
namespace {

// Each row ends with a zero that row_len does not count. The three strings must be equally long,
// since row_len is taken from t alone.
assembly::TemplateAssembly assembled(const std::string& t, const std::string& m, const std::string& q) {
  assembly::TemplateAssembly a;
  a.template_row.assign(t.begin(), t.end());
  a.match_row.assign(m.begin(), m.end());
  a.consensus_row.assign(q.begin(), q.end());
  for (auto* row : {&a.template_row, &a.match_row, &a.consensus_row}) row->push_back('\0');
  a.row_len = t.size();
  return a;
}

TEST(AssemblyTexts, AlignmentBlocksOfSixty) {
  const std::string t(61, 'A'), m(61, '|'), q = std::string(60, 'A') + "C";
  std::string out;
  append_alignment_block(out, "gene", assembled(t, m, q));
  EXPECT_EQ(out, "# gene\ntemplate: \t" + t.substr(0, 60) + "\n          \t" + m.substr(0, 60) + "\nquery:    \t" +
                     q.substr(0, 60) + "\n\ntemplate: \tA\n          \t|\nquery:    \tC\n\n");
  out.clear();
  append_alignment_block(out, "empty", assembled("", "", ""));
  EXPECT_EQ(out, "# empty\n");
}

TEST(AssemblyTexts, ConsensusRecords) {
  struct Case {
    std::int32_t ref_fsa;
    std::string want;
  };
  // The settings differ in what happens to the gap in the third column: 0 drops it, 1 writes n and
  // 2 keeps the '-'.
  for (const Case& c : {Case{0, ">g\nACGT\n"}, Case{1, ">g\nACnGT\n"}, Case{2, ">g\nAC-GT\n"}}) {
    auto a = assembled("ACAGT", "||_||", "AC-GT");
    std::string out;
    append_consensus_record(out, "g", a, c.ref_fsa);
    EXPECT_EQ(out, c.want) << c.ref_fsa;
  }
  for (std::size_t len : {60u, 61u}) {
    const std::string s(len, 'G');
    auto a = assembled(s, std::string(len, '|'), s);
    std::string out;
    append_consensus_record(out, "g", a, 0);
    EXPECT_EQ(out, len == 60 ? ">g\n" + s + "\n" : ">g\n" + s.substr(0, 60) + "\nG\n");
  }
}

TEST(AssemblyTexts, MatrixBlockFollowsTheColumnChain) {
  // Template ACGT; one inserted column between C and G.
  const std::uint8_t codes[] = {0, 1, 2, 3};
  auto packed = CompDna::with_capacity(4);
  packed.compress(codes, 4);
  auto cols = assembly::AssemblyColumns::with_columns(10);
  cols.reset(4);
  // The new column lies beyond the template's four and gets into the text through the links set
  // next, from 1 to it and from it to 2.
  const std::uint32_t ins = cols.take();
  cols.columns[1].next = ins;
  cols.columns[ins].next = 2;
  cols.columns[0].counts[0] = 5;
  cols.columns[1].counts[1] = 4;
  cols.columns[1].counts[5] = 1;
  cols.columns[ins].counts[3] = 2;
  cols.columns[2].counts[2] = 3;
  cols.columns[3].counts[4] = 1;
  std::string out;
  append_assembly_matrix(out, "gene", packed.words.data(), 4, cols);
  EXPECT_EQ(out,
            "#gene\n"
            "A\t5\t0\t0\t0\t0\t0\n"
            "C\t0\t4\t0\t0\t0\t1\n"
            "-\t0\t0\t0\t2\t0\t0\n"
            "G\t0\t0\t3\t0\t0\t0\n"
            "T\t0\t0\t0\t0\t1\t0\n"
            "\n");
  // A run that skips alignment has no columns: the name line and the empty line.
  out.clear();
  append_assembly_matrix(out, "gene", packed.words.data(), 4, assembly::AssemblyColumns{});
  EXPECT_EQ(out, "#gene\n\n");
}

TEST(AssemblyTexts, FragmentLine) {
  const std::uint8_t codes[] = {0, 1, 2, 3, 4, 5};
  std::string out;
  // The explicit length, 6 + 1 + 4 = 11, keeps the zero byte and the text after it in the string;
  // built from the bare literal it would already end at "read 1".
  append_fragment_line(out, codes, 6, 2, 40, 10, 16, "gene", std::string("read 1\0junk", 11));
  append_fragment_line(out, codes, 2, 1, 5, 0, 2, "gene", "whole header");
  EXPECT_EQ(out, "ACGTN-\t2\t40\t10\t16\tgene\tread 1\nAC\t1\t5\t0\t2\tgene\twhole header\n");
}

}  // namespace
}  // namespace orvan::refhits
