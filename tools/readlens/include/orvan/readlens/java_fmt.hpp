// The number printing rule of the data text, and the string hash that fixes result orders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::readlens {

// Shortest round-trip digits; positional for exponents -3..6 (always with a fraction),
// otherwise mantissa "E" exponent ("1.0E7", "9.9E-4"); "NaN", "Infinity", "-Infinity".
std::string java_f64(double value);
std::string java_f32(float value);
std::string render_java(std::string_view plain, std::string_view scientific);

std::int32_t string_hash(std::string_view text);

}  // namespace orvan::readlens
