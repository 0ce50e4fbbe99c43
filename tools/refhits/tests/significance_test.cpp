/*
 * Checks the chi-square and binomial significance functions around their steps, cut-offs and
 * extreme depths, against fixed values or the textbook formulas.
 */
#include "orvan/refhits/significance.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan::refhits {
namespace {

TEST(Significance, ChiSquareStepsAndTail) {
  struct Case {
    double x, p_value;
  };
  // The step function jumps: 3.841443 still gives 0.1 and 3.8415 gives 0.05, while the continuous
  // tail below is already near 0.05 at 3.841443.
  const Case steps[] = {{0, 1},          {200, 1e-26},   {-5, 1 - 0.05}, {114.5242, 1e-25},
                        {3.841443, 0.1}, {3.8415, 0.05}, {0.004, 0.95},  {0.001, 1}};
  for (const auto& c : steps) EXPECT_DOUBLE_EQ(chi_square_p_value(c.x), c.p_value) << c.x;

  EXPECT_EQ(chi_square_tail(-0.5), 1e-26);
  EXPECT_EQ(chi_square_tail(49.0001), 1e-11);
  EXPECT_DOUBLE_EQ(chi_square_tail(0), 1);
  // 49 still takes the erf form, whose two slightly different constants leave a floor near 5e-10.
  EXPECT_GT(chi_square_tail(49), 1e-10);
  EXPECT_LT(chi_square_tail(49), 1e-9);
  EXPECT_NEAR(chi_square_tail(3.841443), 0.05, 1e-6);
  EXPECT_NEAR(chi_square_tail(6.634897), 0.01, 1e-6);
}

TEST(Significance, BinomialCounts) {
  EXPECT_DOUBLE_EQ(binomial_significance(4, 0), std::pow(0.75, 4));
  EXPECT_DOUBLE_EQ(binomial_significance(4, 4), std::pow(0.25, 4));
  // Large depths stay finite and exact to rounding (the factors never underflow on the way).
  const double log_want = std::lgamma(2001.0) - 2 * std::lgamma(1001.0) + 1000 * std::log(0.25 * 0.75);
  // Compared as logarithms: the coefficient near 1e600 and the power near 1e-727 both lie outside
  // a double, although their product does not.
  EXPECT_NEAR(std::log(binomial_significance(2000, 1000)), log_want, 1e-9);
  // 0.75 to the power 6000 is far below the smallest double, so the result is the floor of 1e-308.
  EXPECT_EQ(binomial_significance(6000, 0), 1e-308);
  struct Case {
    unsigned n, k;
  };
  for (const Case c : {Case{5, 2}, Case{10, 3}, Case{10, 7}, Case{30, 15}, Case{7, 1}}) {
    const double want = std::tgamma(c.n + 1.0) / (std::tgamma(c.k + 1.0) * std::tgamma(c.n - c.k + 1.0)) *
                        std::pow(0.25, c.k) * std::pow(0.75, c.n - c.k);
    EXPECT_NEAR(binomial_significance(c.n, c.k) / want, 1, 1e-12) << c.n << " " << c.k;
  }
  EXPECT_DOUBLE_EQ(power_by_squaring(3, 0), 1);
  EXPECT_DOUBLE_EQ(power_by_squaring(3, 5), 243);
}

}  // namespace
}  // namespace orvan::refhits
