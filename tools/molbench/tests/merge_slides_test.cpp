/*
 * Feeds window lines from in-memory inputs through merge_windows and compares the merged rows, or
 * the refusal, as one string. The helper compiles the pattern, fixes "#" and "//" as comment
 * prefixes and appends any error to the output, so a single comparison covers both outcomes.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/merge_slides_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

std::string merge(const std::vector<std::string>& inputs, std::int64_t gap = 0, std::int64_t overlap = 1,
                  std::int64_t limit = 1 << 20, const std::string& expr = MergeSlidesOpts{}.regexp) {
  const Pattern re(expr);
  const std::vector<std::string> comments = {"#", "//"};
  std::string err;
  std::string out = testing::capture(
      inputs, [&](LineReader& in, OutputWriter& w) { merge_windows(in, w, re, comments, gap, overlap, limit); }, &err);
  return err.empty() ? out : out + "error: " + err;
}

TEST(MergeSlides, JoinsOverlappingWindowsOfOneReference) {
  const std::string four =
      "chr1_sliding:1-100\r\nchr1_sliding:51-150\n# note\n\nchr1_sliding:201-300\n//x\nchr2_sliding:1-100";
  struct Case {
    std::vector<std::string> inputs;
    std::int64_t gap, overlap;
    std::string want;
  };
  // Starts become 0-based: 1-100 and 51-150 are 0-100 and 50-150 and share 50 bases, enough for a
  // minimum of 1 but not of 51. A gap of 1 also splits them, as their starts lie 50 apart, while
  // the c windows, each starting 1 after the one before, join into 0-12.
  const Case cases[] = {
      {{four}, 0, 1, "chr1\t0\t150\nchr1\t200\t300\nchr2\t0\t100\n"},
      {{four}, 1, 1, "chr1\t0\t100\nchr1\t50\t150\nchr1\t200\t300\nchr2\t0\t100\n"},
      {{four}, 0, 51, "chr1\t0\t100\nchr1\t50\t150\nchr1\t200\t300\nchr2\t0\t100\n"},
      {{"chr1_sliding:1-100\nchr1_sliding:101-200\n"}, 0, 1, "chr1\t0\t100\nchr1\t100\t200\n"},
      {{"c_sliding:1-10\nc_sliding:2-11\nc_sliding:3-12\n"}, 1, 1, "c\t0\t12\n"},
      {{"x_sliding:0-10\nx_sliding:5-15\n"}, 0, 1, "x\t4\t15\n"},
      {{"", "#only\n\n", "a_sliding:1-5\n"}, 0, 1, "a\t0\t5\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(merge(c.inputs, c.gap, c.overlap), c.want) << c.gap << " " << c.overlap;
  // A pattern that captures only the name yields no rows and no error.
  EXPECT_EQ(merge({"a_sliding:1-5\n"}, 0, 1, 1 << 20, "^(.+)_sliding"), "");
}

TEST(MergeSlides, RefusesLongAndUnmatchedLines) {
  // The line is 13 bytes without its line feed, so a limit of 13 is the smallest that passes.
  EXPECT_EQ(merge({"a_sliding:1-5\n"}, 0, 1, 13), "a\t0\t5\n");
  EXPECT_EQ(merge({"a_sliding:1-5\n"}, 0, 1, 12), "error: bufio.Scanner: token too long");
  // The length limit applies to comment lines too.
  EXPECT_EQ(merge({"#long comment\n"}, 0, 1, 12), "error: bufio.Scanner: token too long");
  // A line of blanks is not an empty line, and the window read before it does not appear in the
  // result.
  EXPECT_EQ(merge({"a_sliding:1-5\n   \n"}), "error: no reference and location found in the input  line");
  EXPECT_EQ(merge({" #x\n"}), "error: no reference and location found in the input  line");
}

}  // namespace
}  // namespace orvan::molbench
