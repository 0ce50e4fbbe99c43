// The sort command's comparisons: natural order, base counts and lower case of keys.
#include <gtest/gtest.h>

#include "../molbench-core/src/commands/sort_cmd.hpp"

namespace orvan::molbench {
namespace {

TEST(SortRules, NaturalOrder) {
  struct Case {
    const char *a, *b;
    int want;
  };
  // Digit runs compare by value, whatever their length: the 30-digit pair is past 64 bits, and 9
  // comes before a zero-padded 10. Leading zeros do not count, so x01 equals x1.
  const Case cases[] = {
      {"seq2", "seq10", -1},
      {"seq10", "seq100", -1},
      {"x01", "x1", 0},
      {"r007", "r7", 0},
      {"A", "a", -1},
      {"a", "a1", -1},
      {"a10b2", "a10b10", -1},
      {"a0", "a", 1},
      {"", "", 0},
      {"", "0", -1},
      {"123456789012345678901234567890", "123456789012345678901234567891", -1},
      {"9", "00000000000000000000000000000010", -1},
      {"x9", "x10", -1},
      {"é1", "é01", 0},
      {"z", "é", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(natural_cmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, which a sort needs for a consistent order.
    EXPECT_EQ(natural_cmp(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(SortRules, BaseCount) {
  const std::string gaps = "- \t.";
  EXPECT_EQ(base_count("AC-GT.", gaps), 4u);
  EXPECT_EQ(base_count("ac gt", gaps), 4u);
  EXPECT_EQ(base_count("AC-GT.", ""), 6u);
  // Gap letters match by exact case: only the small n is left out, which leaves N, N and A.
  EXPECT_EQ(base_count("NNnA", "n"), 3u);
  EXPECT_EQ(base_count("", gaps), 0u);
}

TEST(SortRules, UnicodeLowerCase) {
  EXPECT_EQ(unicode_lower("ABC_xyz-09"), "abc_xyz-09");
  EXPECT_EQ(unicode_lower("ÉCOLE Ω"), "école ω");
  // A lone 0xff is not valid UTF-8 and passes through unchanged. The literal is split because B
  // would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(unicode_lower("a\xff"
                          "B"),
            "a\xff"
            "b");
}

}  // namespace
}  // namespace orvan::molbench
