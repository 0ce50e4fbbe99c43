#include "orvan/asmqual/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace orvan::asmqual {

// A decimal too large or too small for a double reads as infinity or zero by the power of ten it
// stands for, whether that comes from its digits or from its exponent.
TEST(Numbers, OutOfRangeDecimalsReadByTheirMagnitude) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string many(400, '9');
  const std::string zeros(400, '0');
  const struct {
    std::string text;
    double want;
  } cases[] = {
      {many, inf},  // 400 digits, no exponent
      {"-" + many, -inf},
      {many + ".5", inf},
      {"1" + zeros + "e-50", inf},  // digits overflow, a small negative exponent
      {"0." + zeros + "1", 0.0},    // the first significant digit 401 places down
      {"0." + zeros + "1e50", 0.0},
      {"1e400", inf},
      {"1e+400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"0.001e-400", 0.0},
      {"1e99999999999999999999", inf},  // an exponent beyond 64 bits
      {"1e-99999999999999999999", 0.0},
      {"1.5", 1.5},
      {"1e308", 1e308},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size() > 40 ? c.text.substr(0, 12) + "...(" + std::to_string(c.text.size()) + ")" : c.text);
    const auto v = parse_decimal_float(c.text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.want);
    EXPECT_EQ(std::signbit(*v), std::signbit(c.want));
  }
}

}  // namespace orvan::asmqual
