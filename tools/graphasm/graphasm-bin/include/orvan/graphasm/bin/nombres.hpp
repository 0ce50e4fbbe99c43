// Number forms of the assembler's statistics files and console lines.
#pragma once

#include <string>

namespace orvan::graphasm::bin {

// Six significant digits, fixed between 1e-4 and 1e6, else mantissa and a two-digit exponent,
// trailing zeros dropped ("1", "2.5", "1.23457e+06", "1e-05").
std::string fmt_ostream_double(double x);
// The shortest text that reads back to the same double, never in exponent form ("150",
// "0.0000001", "inf", "NaN", "-0").
std::string decimal_court(double x);
// Drops trailing zeros after a decimal point, then the point itself.
std::string rogner(std::string t);

}  // namespace orvan::graphasm::bin
