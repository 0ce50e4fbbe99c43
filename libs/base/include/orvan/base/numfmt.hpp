// Number formatting as C's printf does it, and shortest round-trip float printing.
#pragma once

#include <string>

namespace orvan::base {

// printf("%.<precision>g").
std::string format_g(double value, int precision = 6);
// printf("%.<precision>f").
std::string format_fixed(double value, int precision);
// printf("%.<precision>e").
std::string format_e(double value, int precision = 6);
// The shortest decimal text that reads back as the same double ("0.1", "1e+100", "nan",
// "inf", "-inf").
std::string format_shortest(double value);
// printf with one double argument and an arbitrary C format such as "%5.2f" or "%-8.3g".
std::string format_c(const char* format, double value);

}  // namespace orvan::base
