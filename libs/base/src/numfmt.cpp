/*
 * Turns numbers into text: printf forms, shortest forms that read back as the same value, Python's
 * spellings, and durations. The Python functions share one path: python_special settles nan,
 * infinities and zeros, then shortest_digits splits the value into digits and a decimal exponent,
 * which are laid out with or without an exponent. append_python_json_scalar builds on the repr
 * form but has its own words for nan and infinity.
 */
#include "orvan/base/numfmt.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

namespace orvan::base {

std::string format_g(double value, int precision) { return fmt::sprintf("%.*g", precision, value); }
std::string format_fixed(double value, int precision) { return fmt::sprintf("%.*f", precision, value); }
std::string format_e(double value, int precision) { return fmt::sprintf("%.*e", precision, value); }
// The format gets one double and nothing else, so it can hold only one conversion.
std::string format_c(const char* format, double value) { return fmt::sprintf(format, value); }

std::string format_shortest(double value) {
  // Caught first so that a nan with its sign bit set prints without a minus.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return fmt::format("{}", value);
}

namespace {

// The shortest round-trip digits of |x| (not 0, finite) and the decimal exponent of the first.
std::pair<std::string, int> shortest_digits(double x) {
  char buf[64];
  // At most 17 digits, a point and a short exponent come out, so 64 characters cannot run short.
  // 1500.0 gives "1.5e+03", hence digits "15" and exponent 3.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  (void)ec;
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e_at = text.find('e');
  std::string digits;  // the mantissa without its point
  for (char c : text.substr(0, e_at))
    if (c >= '0' && c <= '9') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::string_view exponent_text = text.substr(e_at + 1);
  // from_chars takes a minus but refuses a plus.
  if (exponent_text.starts_with('+')) exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  return {std::move(digits), exponent};
}

// Digits d1d2... x 10^exponent without an exponent: "0.00d1d2", "d1d2.d3", "d1d200.0".
std::string positional(const std::string& digits, int exponent) {
  const auto length = static_cast<int>(digits.size());
  // "15" with exponent -3 gives "0.0015".
  if (exponent < 0) return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  // "12345" with exponent 2 gives "123.45".
  if (exponent + 1 < length)
    return digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
           digits.substr(static_cast<std::size_t>(exponent + 1));
  // "15" with exponent 3 gives "1500.0"; with exponent 1 no zeros are added and it gives "15.0".
  return digits + std::string(static_cast<std::size_t>(exponent + 1 - length), '0') + ".0";
}

// nan, inf and zeros as Python writes them; nothing for other values.
std::optional<std::string> python_special(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // -0.0 compares equal to 0, so only the sign bit tells them apart.
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  return std::nullopt;
}

}  // namespace

std::string format_python_repr(double x) {
  if (auto special = python_special(x)) return *special;
  const std::string sign = std::signbit(x) ? "-" : "";
  const auto [digits, exponent] = shortest_digits(x);
  // The range in which Python's repr uses no exponent: 0.0001 stays as it is while 0.00001 becomes
  // "1e-05", and 1e15 is written out while 1e16 becomes "1e+16".
  if (exponent >= -4 && exponent <= 15) return sign + positional(digits, exponent);
  std::string mantissa = digits.size() == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return sign + mantissa + exp_text;
}

// Never uses an exponent, so the text can be long: 1e300 has 301 digits before the point.
std::string format_python_positional(double x) {
  if (auto special = python_special(x)) return *special;
  const auto [digits, exponent] = shortest_digits(x);
  return (std::signbit(x) ? "-" : "") + positional(digits, exponent);
}

// Strings, arrays and objects return false with `out` untouched, leaving them to the caller.
bool append_python_json_scalar(std::string& out, const nlohmann::ordered_json& v) {
  switch (v.type()) {
    case nlohmann::ordered_json::value_t::null:
      out += "null";
      return true;
    case nlohmann::ordered_json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return true;
    case nlohmann::ordered_json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      return true;
    case nlohmann::ordered_json::value_t::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      return true;
    case nlohmann::ordered_json::value_t::number_float: {
      const double x = v.get<double>();
      // Python's json module writes these words, where its repr has "nan" and "inf".
      if (std::isnan(x))
        out += "NaN";
      else if (std::isinf(x))
        out += x > 0 ? "Infinity" : "-Infinity";
      else
        out += format_python_repr(x);
      return true;
    }
    default:
      return false;
  }
}

std::string format_duration_ns(std::uint64_t ns) {
  struct Unit {
    std::uint64_t scale;
    std::size_t digits;
    const char* name;
  };
  // Largest unit first, as the first one that fits is taken; `digits` is the number of zeros in
  // `scale`.
  static constexpr Unit units[] = {{1000000000, 9, "s"}, {1000000, 6, "ms"}, {1000, 3, "µs"}};
  for (const Unit& u : units) {
    if (ns < u.scale) continue;
    std::string frac = std::to_string(ns % u.scale);
    // The leading zeros of the remainder count: 1050000 ns leaves 50000, padded to "050000" and
    // trimmed to "05", giving "1.05ms". Nothing is rounded.
    frac.insert(0, u.digits - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return std::to_string(ns / u.scale) + (frac.empty() ? "" : "." + frac) + u.name;
  }
  return std::to_string(ns) + "ns";
}

}  // namespace orvan::base
