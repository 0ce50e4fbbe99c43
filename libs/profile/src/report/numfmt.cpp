/*
 * Turns doubles into short report text, settling zero, NaN and infinities before the base
 * formatter is called.
 */
#include "orvan/profile/numfmt.hpp"

#include <cmath>

#include "orvan/base/numfmt.hpp"

namespace orvan::profile {

std::string format_g(double x, unsigned precision) {
  if (x == 0) return "0";
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  return base::format_g(x, precision == 0 ? 1 : static_cast<int>(precision));
}

std::string format_g2(double x) {
  std::string s = format_g(x, 2);
  // Pads to the nine-character E-value column; longer text stays whole.
  if (s.size() < 9) s.insert(0, 9 - s.size(), ' ');
  return s;
}

}  // namespace orvan::profile
