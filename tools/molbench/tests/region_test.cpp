/*
 * Checks how a "start:end" text is parsed into a Region or an error message, and how a Region is
 * then resolved against a sequence length into a range, or into nothing when no base is selected.
 */
#include "../molbench-core/src/region.hpp"

#include <gtest/gtest.h>

namespace orvan::molbench {
namespace {

using Range = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

TEST(Region, ResolvesAgainstLengthTen) {
  struct Case {
    std::string text;
    Range want;
  };
  const Range none;
  // Text positions are 1-based with both ends included, results 0-based with the end left out: 3:5
  // becomes (2, 5). Values outside the sequence are moved to its nearest base, so 20:30 gives (9,
  // 10).
  for (const Case& c : {Case{"1:10", Range({0, 10})}, Case{"3:5", Range({2, 5})}, Case{"5:5", Range({4, 5})},
                        Case{"-3:-1", Range({7, 10})}, Case{"0:5", Range({0, 5})}, Case{"-20:5", Range({0, 5})},
                        Case{"5:100", Range({4, 10})}, Case{"20:30", Range({9, 10})}, Case{"5:3", none},
                        Case{"1:0", none}, Case{"1:-11", none}, Case{"+2:+3", Range({1, 3})}}) {
    const auto parsed = parse_region(c.text);
    ASSERT_TRUE(std::holds_alternative<Region>(parsed)) << c.text;
    EXPECT_EQ(resolve_region(std::get<Region>(parsed), 10), c.want) << c.text;
  }
  EXPECT_EQ(resolve_region(Region{1, -1}, 0), none);
  // The extreme values must be clamped without overflowing when the length is added.
  EXPECT_EQ(resolve_region(Region{INT64_MIN, INT64_MAX}, 10), Range({0, 10}));
}

TEST(Region, ParseErrors) {
  struct Case {
    std::string text, error;
  };
  // Spaces are not skipped, and values beyond 64 bits get different messages above and below the
  // range.
  for (const Case& c : {Case{"5", "invalid region: 5"}, Case{"1:2:3", "invalid region: 1:2:3"},
                        Case{":", "cannot parse integer from empty string"},
                        Case{"a:3", "invalid digit found in string"}, Case{"1: 3", "invalid digit found in string"},
                        Case{"99999999999999999999:1", "number too large to fit in target type"},
                        Case{"1:-99999999999999999999", "number too small to fit in target type"}}) {
    const auto parsed = parse_region(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
}

}  // namespace
}  // namespace orvan::molbench
