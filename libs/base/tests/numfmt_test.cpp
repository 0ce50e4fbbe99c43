/*
 * Checks the conversions between numbers and text. The formatters are compared with snprintf, with
 * fixed texts in the forms Python writes, or by reading the text back to the same double. The two
 * parsers are given words they must take whole and words they must refuse. Each test stands alone
 * and shares no state with the others.
 */
#include "orvan/base/numfmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "orvan/base/decimal_integer.hpp"
#include "orvan/base/float_literal.hpp"

namespace base = orvan::base;

TEST(NumFmt, MatchesCPrintf) {
  // The values include ties: at precision 0 in fixed form, 2.5 gives 2 and 3.5 gives 4, as exact
  // halves go to the even digit.
  const double values[] = {0.0, -0.0, 1.0, 0.1, 123456789.0, 1e-5, 1.5e-300, 2.5, 3.5, -7.25, 1e21, 0.000123456};
  // The longest text here is 1e21 with ten decimals, 33 characters, so no expected text is cut
  // short.
  char buf[128];
  for (double v : values) {
    SCOPED_TRACE(v);
    for (int p : {0, 1, 3, 6, 10}) {
      std::snprintf(buf, sizeof buf, "%.*g", p, v);
      EXPECT_EQ(base::format_g(v, p), buf);
      std::snprintf(buf, sizeof buf, "%.*f", p, v);
      EXPECT_EQ(base::format_fixed(v, p), buf);
      std::snprintf(buf, sizeof buf, "%.*e", p, v);
      EXPECT_EQ(base::format_e(v, p), buf);
    }
    // The bar makes the padding visible: 2.5 must be followed by seven spaces to fill the width of
    // ten.
    std::snprintf(buf, sizeof buf, "%-10.3g|", v);
    EXPECT_EQ(base::format_c("%-10.3g|", v), buf);
  }
}

TEST(NumFmt, ShortestRoundTrips) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0.1, "0.1"},
               {1.0, "1"},
               {-2.5, "-2.5"},
               {1e100, "1e+100"},
               {0.3, "0.3"},
               {std::nan(""), "nan"},
               {std::numeric_limits<double>::infinity(), "inf"},
               {-std::numeric_limits<double>::infinity(), "-inf"}};
  // Comparing texts lets the nan case be checked here; as a number, nan is not equal even to
  // itself.
  for (const auto& c : cases) EXPECT_EQ(base::format_shortest(c.v), c.text);
  // These are compared as numbers, so a digit too few shows: 0.1 + 0.2 is not the double nearest
  // 0.3, and 5e-324 is the smallest positive double.
  for (double v : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, 5e-324}) {
    EXPECT_EQ(std::strtod(base::format_shortest(v).c_str(), nullptr), v);
  }
}

// Python's float() text, whole: the engine's marker tables and refhits' options take theirs so.
TEST(FloatLiteral, TakesPythonsFloatTextWhole) {
  for (const char* text :
       {"1", "+1", "-1.", ".5", "007", "1e5", "1E-5", "2.5e+3", "inf", "-Infinity", "NaN", "+nan", "INF"}) {
    EXPECT_TRUE(base::is_float_literal(text)) << text;
  }
  // Narrower than float() itself, which strips outer spaces and accepts 1_000: both are refused
  // here.
  for (const char* text : {"", "+", "-", ".", "e5", ".e5", "1e", "1e+", "1.2.3", " 1", "1 ", "1_000", "infinit", "nanx",
                           "0x10", "--1", "1,5", "+-1", "in f"}) {
    EXPECT_FALSE(base::is_float_literal(text)) << text;
  }
}

// Python's repr() of a float, and the same digits always positional; each as Python 3 writes it.
TEST(NumFmt, PythonFloatText) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    const char* repr;
    std::string positional;  // empty: not checked
  } cases[] = {
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {1.0, "1.0", "1.0"},
      {100.0, "100.0", "100.0"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {-2.5, "-2.5", "-2.5"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-05", "0.00001"},
      {-1.5e-7, "-1.5e-07", "-0.00000015"},
      {123456789012345.6, "123456789012345.6", "123456789012345.6"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998.0"},
      {1e16, "1e+16", "10000000000000000.0"},
      {1.5e300, "1.5e+300", "15" + std::string(299, '0') + ".0"},
      {5e-324, "5e-324", ""},
      {std::nan(""), "nan", "nan"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
  };
  // The table brackets the points where repr changes form: 0.0001 stays positional but 0.00001
  // becomes 1e-05, and 9999999999999998.0 stays positional but 1e16 becomes 1e+16. The positional
  // form never takes an exponent, so 1.5e300 is 15 followed by 299 zeros and then .0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repr);
    EXPECT_EQ(base::format_python_repr(c.v), c.repr);
    if (!c.positional.empty()) {
      EXPECT_EQ(base::format_python_positional(c.v), c.positional);
    }
  }
}

// JSON scalars as Python's json module writes them; texts, arrays and objects are left to the caller.
TEST(NumFmt, PythonJsonScalars) {
  using J = nlohmann::ordered_json;
  const struct {
    J value;
    const char* text;  // nothing written: nullptr
  } cases[] = {
      {J(), "null"},
      {J(true), "true"},
      {J(false), "false"},
      {J(-3), "-3"},
      {J(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {J(1e16), "1e+16"},
      {J(0.5), "0.5"},
      {J(std::nan("")), "NaN"},
      {J(-std::numeric_limits<double>::infinity()), "-Infinity"},
      {J("1.0"), nullptr},
      {J::array({1}), nullptr},
      {J::object(), nullptr},
  };
  for (const auto& c : cases) {
    // The leading x shows that text is appended, not assigned, and that a value the function
    // declines leaves the string as it was.
    std::string out = "x";
    EXPECT_EQ(base::append_python_json_scalar(out, c.value), c.text != nullptr) << c.value.dump();
    EXPECT_EQ(out, std::string("x") + (c.text ? c.text : "")) << c.value.dump();
  }
}

TEST(DecimalInteger, WholeDecimalWordsWithinTheType) {
  EXPECT_EQ(base::parse_decimal_integer<std::int32_t>("15"), 15);
  EXPECT_EQ(base::parse_decimal_integer<std::int32_t>("+15"), 15);
  EXPECT_EQ(base::parse_decimal_integer<std::int32_t>("-15"), -15);
  EXPECT_EQ(base::parse_decimal_integer<std::int32_t>("010"), 10);  // not octal
  EXPECT_EQ(base::parse_decimal_integer<std::int32_t>("-0"), 0);
  EXPECT_EQ(base::parse_decimal_integer<std::int32_t>("2147483647"), 2147483647);
  EXPECT_EQ(base::parse_decimal_integer<std::int32_t>("-2147483648"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(base::parse_decimal_integer<std::int64_t>("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(base::parse_decimal_integer<std::uint64_t>("18446744073709551615"),
            std::numeric_limits<std::uint64_t>::max());
  for (const char* bad : {"", " 5", "5 ", "0x10", "0X1F", "1e3", "+", "-", "+-5", "--5", "1_000", "5.0"}) {
    EXPECT_FALSE(base::parse_decimal_integer<std::int32_t>(bad)) << "[" << bad << "]";
  }
  // One past each limit gives no value instead of wrapping round or stopping at the limit.
  EXPECT_FALSE(base::parse_decimal_integer<std::int32_t>("2147483648"));
  EXPECT_FALSE(base::parse_decimal_integer<std::int32_t>("-2147483649"));
  EXPECT_FALSE(base::parse_decimal_integer<std::int64_t>("9223372036854775808"));
  EXPECT_FALSE(base::parse_decimal_integer<std::uint64_t>("18446744073709551616"));
  EXPECT_FALSE(base::parse_decimal_integer<std::uint64_t>("-1"));
  // For an unsigned type the minus sign itself is refused, so -0 fails although zero would fit;
  // the signed type above reads it as 0.
  EXPECT_FALSE(base::parse_decimal_integer<std::uint64_t>("-0"));
}
