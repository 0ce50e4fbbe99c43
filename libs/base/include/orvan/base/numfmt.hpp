// Number formatting as C's printf does it, and shortest round-trip float printing.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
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
// The text Python's repr() gives a float: the shortest round-trip digits, positional from 1e-4 up
// to below 1e16 with at least one digit after the point ("0.0001", "100.0", "-0.0"), else in
// exponent form with at least two exponent digits ("1e-05", "1.5e+16"); "nan", "inf", "-inf".
std::string format_python_repr(double value);
// The same digits always in positional form ("0.00001", "1e16" as "10000000000000000.0").
std::string format_python_positional(double value);
// Appends a null, a boolean or a number as Python's json module writes it (a float by its repr;
// NaN, Infinity, -Infinity) and returns true; returns false, appending nothing, for a text, an
// array or an object.
bool append_python_json_scalar(std::string& out, const nlohmann::ordered_json& value);
// An elapsed time in nanoseconds in the largest of s, ms, µs in which it is at least 1, with every
// decimal down to the nanosecond and no trailing zero (1.5s, 12.345678ms, 800ns, 0ns).
std::string format_duration_ns(std::uint64_t ns);
// printf with one double argument and an arbitrary C format such as "%5.2f" or "%-8.3g".
std::string format_c(const char* format, double value);

}  // namespace orvan::base
