/*
 * Compares formatted numbers with exact strings, for format_g at a given count of significant
 * digits and for format_g2, which pads on the left to nine columns.
 */
#include "orvan/profile/numfmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan::profile {
namespace {

TEST(FormatG, Table) {
  struct Case {
    double x;
    unsigned p;
    const char* want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The exponent after rounding picks the notation: at p = 2, 9.99 becomes 10 and stays fixed,
  // while 100 has exponent 2, not below p, and turns scientific. Negative zero and NaN print
  // without their sign.
  Case cases[] = {
      {0.000123, 2, "0.00012"},
      {0.0001, 2, "0.0001"},
      {0.00001, 2, "1e-05"},
      {100, 2, "1e+02"},
      {9.99, 2, "10"},
      {12, 2, "12"},
      {-3.5e-20, 2, "-3.5e-20"},
      {1e100, 2, "1e+100"},
      {123456, 6, "123456"},
      {1234567, 6, "1.23457e+06"},
      {0.5, 6, "0.5"},
      {10, 6, "10"},
      {1200, 6, "1200"},
      {1, 3, "1"},
      {0.02, 3, "0.02"},
      {2.5e-300, 3, "2.5e-300"},
      {-0.0, 3, "0"},
      {-std::nan(""), 2, "nan"},
      {inf, 2, "inf"},
      {-inf, 2, "-inf"},
  };
  for (auto& c : cases) EXPECT_EQ(format_g(c.x, c.p), c.want) << c.x << " P=" << c.p;
}

TEST(FormatG, NineColumns) {
  EXPECT_EQ(format_g2(3.2e-05), "  3.2e-05");
  EXPECT_EQ(format_g2(1), "        1");
  EXPECT_EQ(format_g2(1.5e-300), " 1.5e-300");
  // The minus sign takes the ninth column, leaving no padding.
  EXPECT_EQ(format_g2(-1.5e-300), "-1.5e-300");
}

}  // namespace
}  // namespace orvan::profile
