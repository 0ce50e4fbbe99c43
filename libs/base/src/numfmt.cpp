#include "orvan/base/numfmt.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cmath>

namespace orvan::base {

std::string format_g(double value, int precision) { return fmt::sprintf("%.*g", precision, value); }
std::string format_fixed(double value, int precision) { return fmt::sprintf("%.*f", precision, value); }
std::string format_e(double value, int precision) { return fmt::sprintf("%.*e", precision, value); }
std::string format_c(const char* format, double value) { return fmt::sprintf(format, value); }

std::string format_shortest(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return fmt::format("{}", value);
}

}  // namespace orvan::base
