// The run's fixed float notation: shortest round-trip digits in plain or exponent form.
#include <charconv>
#include <cmath>

#include "orvan/mutscan/hitcore.hpp"

namespace orvan::mutscan {

// Formats a double by taking its shortest round-trip digits from to_chars in scientific form, then
// placing the point itself: exponent form from 1e16 up and below 1e-4, plain form between. NaN and
// the infinities return first, since their text has no exponent to parse.
std::string float_repr(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci: [-]d[.ddd]e(+|-)xx
  bool negative = sci.front() == '-';
  std::size_t e_at = sci.find('e');
  std::string mantissa = sci.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0));
  int exponent = std::stoi(sci.substr(e_at + 1));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string sign = negative ? "-" : "";
  double mag = std::fabs(value);
  if (value != 0.0 && (mag >= 1e16 || mag < 1e-4)) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    std::string ex = std::to_string(exponent < 0 ? -exponent : exponent);
    if (ex.size() < 2) ex = "0" + ex;
    return out + "e" + (exponent < 0 ? "-" : "+") + ex;
  }
  // The sign was read from the text, not by comparison, so negative zero gives "-0.0".
  if (value == 0.0) return sign + "0.0";
  std::string out;
  auto n = static_cast<int>(digits.size());
  if (exponent < 0) {
    // For 0.00012 the digits are "12" and the exponent -4, so three zeros follow "0.".
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= n) {
    // For 1500, "15" with exponent 3 gains two zeros: "1500.0".
    out = digits + std::string(static_cast<std::size_t>(exponent + 1 - n), '0') + ".0";
  } else {
    out = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
          digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  return sign + out;
}

}  // namespace orvan::mutscan
