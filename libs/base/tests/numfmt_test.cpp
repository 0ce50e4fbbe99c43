#include "orvan/base/numfmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "orvan/base/float_literal.hpp"

namespace base = orvan::base;

TEST(NumFmt, MatchesCPrintf) {
  const double values[] = {0.0, -0.0, 1.0, 0.1, 123456789.0, 1e-5, 1.5e-300, 2.5, 3.5, -7.25, 1e21, 0.000123456};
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
  for (const auto& c : cases) EXPECT_EQ(base::format_shortest(c.v), c.text);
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
  for (const char* text : {"", "+", "-", ".", "e5", ".e5", "1e", "1e+", "1.2.3", " 1", "1 ", "1_000", "infinit", "nanx",
                           "0x10", "--1", "1,5", "+-1", "in f"}) {
    EXPECT_FALSE(base::is_float_literal(text)) << text;
  }
}
