// The text conventions the driver shares with the assembler's public driver script: how numbers,
// texts and lists are written into the run files and messages, how option values are read, and
// how paths are quoted, made absolute or relative.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::graphasm::driver::python {

// Shortest round-trip decimal, always with a point or an exponent ("0.0", "1e-05", "1e+16").
std::string repr_float(double x);
// A text quoted as a string literal ('abc', "it's").
std::string repr_str(std::string_view s);
// "[21, 33, 55]".
std::string repr_liste_int(const std::vector<std::uint32_t>& valeurs);
// "['a', 'b']".
std::string repr_liste_str(const std::vector<std::string>& valeurs);
// The text between double quotes when it holds a space (U+0020), otherwise unchanged.
std::string process_spaces(std::string_view s);
// Underscores only between two ASCII digits, never first.
bool soulignes_valides(std::string_view s);
// Integer syntax: white space around, one sign, digits with single underscores between them.
std::optional<std::int64_t> int_(std::string_view s);
// Floating-point syntax, with "inf", "infinity" and "nan" in any letter case.
std::optional<double> float_(std::string_view s);
// The path made absolute against `base`: "~" expanded from HOME, "." and ".." resolved.
std::string abspath(std::string_view path, std::string_view base);
// `path` relative to `start` ("." when they are the same).
std::string relpath(std::string_view path, std::string_view start);

}  // namespace orvan::graphasm::driver::python
