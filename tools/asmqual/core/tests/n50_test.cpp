/*
 * Checks the length statistics on small lists, longest first, whose results can be worked out by
 * hand. n_and_l measures against the list's own sum and ng_and_lg against a given reference
 * length, while au_metric accepts either. A result that cannot be reached comes back empty, but a
 * percentage outside 0 to 100 throws.
 */
#include "orvan/asmqual/n50.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvan/base/error.hpp"

namespace orvan::asmqual {

TEST(LengthMetrics, NxAndLxWalkTheRemainingSum) {
  const std::vector<std::uint64_t> lens{100, 50, 30, 20};
  struct Case {
    double x;
    std::uint64_t nx, lx;
  };
  // The lengths sum to 200. For x = 90 the walk may leave 10%, or 20: the remainder goes 100, 50,
  // 20 and stops at the third length, 30. For x = 0 the first length is still taken.
  for (const Case& c : {Case{50, 100, 1}, Case{90, 30, 3}, Case{0, 100, 1}, Case{100, 20, 4}, Case{75, 50, 2}}) {
    auto r = n_and_l(lens, c.x);
    ASSERT_TRUE(r.nx && r.lx) << c.x;
    EXPECT_EQ(*r.nx, c.nx) << c.x;
    EXPECT_EQ(*r.lx, c.lx) << c.x;
  }
  // With x = 100 the walk stops where the remaining sum first reaches 0: before trailing zeros.
  auto z = n_and_l({10, 5, 0, 0}, 100);
  EXPECT_EQ(*z.nx, 5u);
  EXPECT_EQ(*z.lx, 2u);
  auto e = n_and_l({}, 50);
  EXPECT_FALSE(e.nx || e.lx);
}

TEST(LengthMetrics, NgxAgainstTheReferenceLength) {
  // Half of 1000 is 500, but the contigs sum to only 150, so no length qualifies.
  auto none = ng_and_lg({100, 50}, 1000, 50);
  EXPECT_FALSE(none.nx || none.lx);
  auto r = ng_and_lg({100, 50}, 200, 50);
  EXPECT_EQ(*r.nx, 100u);
  EXPECT_EQ(*r.lx, 1u);
  // 75% of 200 is 150, met exactly by 100 + 50; reaching the target is enough.
  auto r2 = ng_and_lg({100, 50}, 200, 75);
  EXPECT_EQ(*r2.nx, 50u);
  EXPECT_EQ(*r2.lx, 2u);
}

TEST(LengthMetrics, AreaUnderTheNxCurve) {
  const std::vector<std::uint64_t> lens{100, 50, 30, 20};
  // Sum of squares over the total: (10000 + 2500 + 900 + 400) / 200 = 69. With a reference length
  // of 1000 as divisor it is 13.8, and a zero divisor gives no value.
  EXPECT_DOUBLE_EQ(*au_metric(lens, std::nullopt), 69.0);
  EXPECT_DOUBLE_EQ(*au_metric(lens, 1000), 13.8);
  EXPECT_FALSE(au_metric(lens, 0));
  EXPECT_FALSE(au_metric({}, std::nullopt));
  EXPECT_FALSE(au_metric({}, 100));
  EXPECT_FALSE(au_metric({0, 0}, std::nullopt));
}

TEST(LengthMetrics, PercentageOutOfRangeIsRefusedWithItsShortestForm) {
  struct Case {
    double x;
    const char* text;
  };
  // NaN has its own case because it compares false with both bounds, so a plain "below 0 or above
  // 100" test would let it pass.
  for (const Case& c :
       {Case{100.5, "percentage out of range [0, 100]: 100.5"}, Case{150, "percentage out of range [0, 100]: 150"},
        Case{-1, "percentage out of range [0, 100]: -1"},
        Case{std::numeric_limits<double>::quiet_NaN(), "percentage out of range [0, 100]: NaN"}}) {
    for (int which = 0; which < 2; ++which) {
      try {
        if (which == 0) {
          (void)n_and_l({1, 2}, c.x);
        } else {
          (void)ng_and_lg({}, 10, c.x);  // checked before anything else, even with nothing to walk
        }
        ADD_FAILURE() << c.text;
      } catch (const base::Error& e) {
        EXPECT_EQ(e.root(), c.text);
      }
    }
  }
}

}  // namespace orvan::asmqual
