// The text of a floating-point literal as Python's float() reads it, which the tables and
// command lines of several programs take their decimal values in.
#pragma once

#include <string_view>

namespace orvan::base {

// Whether `text` is such a literal, whole (no blank around it, no digit separator): an optional
// sign, then "inf", "infinity" or "nan" in any case, or digits with at most one point among them
// (a digit at least) and an optional exponent ("e" or "E", an optional sign, a digit at least).
bool is_float_literal(std::string_view text);

}  // namespace orvan::base
