// Number texts shared by the command line, the run log and the analyzer's files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::asmqual {

// A decimal floating-point text: [sign] (digits [. digits] | . digits) [e [sign] digits], or
// inf, infinity, nan in any letter case. Overflow reads as infinity, underflow as zero.
std::optional<double> parse_decimal_float(std::string_view text);
// The shortest decimal that reads back to the value, never with an exponent; "inf", "-inf",
// "NaN" for the values that have no digits.
std::string shortest_fixed(double v);

// The fields of a line of the program's text tables: the runs between ASCII white space
// (space, tab, line feed, carriage return, vertical tab, form feed), empty runs dropped.
std::vector<std::string_view> split_fields(std::string_view line);

}  // namespace orvan::asmqual
