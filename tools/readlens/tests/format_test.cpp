/*
 * Checks number texts, string hashes and length texts against fixed expected values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "orvan/readlens/java_fmt.hpp"
#include "orvan/readlens/modules.hpp"

namespace orvan::readlens {

// Plain notation runs from 0.001 up to but not including 10000000; outside that range the E form
// is used, and a whole number keeps its ".0".
TEST(JavaFormat, DoublesAndFloats) {
  const std::pair<double, const char*> doubles[] = {
      {100, "100.0"},
      {0.5, "0.5"},
      {0.001, "0.001"},
      {0.00099, "9.9E-4"},
      {0.000025, "2.5E-5"},
      {9999999, "9999999.0"},
      {10000000, "1.0E7"},
      {12345678, "1.2345678E7"},
      {0, "0.0"},
      {1.0 / 3, "0.3333333333333333"},
      {9999999.5, "9999999.5"},
      {-2.5, "-2.5"},
      {1.5e-5, "1.5E-5"},
  };
  for (const auto& [v, text] : doubles) EXPECT_EQ(java_f64(v), text) << v;
  EXPECT_EQ(java_f64(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(java_f64(-std::numeric_limits<double>::infinity()), "-Infinity");
  EXPECT_EQ(java_f32(1.0f / 3), "0.33333334");
  EXPECT_EQ(java_f32(0.00001f), "1.0E-5");
  // The float must be printed from its own precision: widened to double first, it would show the
  // extra digits of 0.10000000149.
  EXPECT_EQ(java_f32(static_cast<float>(0.1)), "0.1");
}

TEST(JavaFormat, StringHash) {
  EXPECT_EQ(string_hash(""), 0);
  EXPECT_EQ(string_hash("A"), 65);
  // 65 * 31 + 67 = 2082.
  EXPECT_EQ(string_hash("AC"), 2082);
}

// Decimals are cut, not rounded: 999999 stays at 999.9 kbp, and 1050000 becomes 1.0, shown as 1
// Mbp.
TEST(FormatLength, UnitBorders) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {999, "999 bp"},    {1000, "1 kbp"},       {999999, "999.9 kbp"},
      {1000000, "1 Mbp"}, {1000000000, "1 Gbp"}, {1500000, "1.5 Mbp"},
      {1050000, "1 Mbp"}, {1999999, "1.9 Mbp"},  {12345678901ULL, "12.3 Gbp"},
      {0, "0 bp"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(format_length(n), text) << n;
}

}  // namespace orvan::readlens
