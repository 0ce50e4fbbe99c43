// Numbers written the way C's "%g" writes them: six significant digits, no trailing zeros, the
// exponent form for very small and very large magnitudes.
#pragma once

#include <string>
#include <string_view>

namespace orvan::graphasm::core_types {

std::string format_g6(double x);
// With a '.', trailing '0's then trailing '.'s removed; otherwise the text unchanged.
std::string trim_zeros(std::string_view texte);
// The same trimming as a prefix of the argument, without copying.
std::string_view rogner(std::string_view texte);
// The shortest text that reads back to the same double, never in exponent form ("150",
// "2.5", "0.0000001", "inf", "NaN", "-0").
std::string decimal_court(double x);

}  // namespace orvan::graphasm::core_types
