// Value checks for number options whose notation is plainer than the parser's own conversion,
// which reads a leading 0 as octal and 0x as hexadecimal, lets "-1" wrap to the largest unsigned
// value, stops past 64 bits at that value, skips blanks and takes hexadecimal fractions.
#pragma once

#include <string>

#include "orvan/base/cli.hpp"
#include "orvan/base/decimal_integer.hpp"
#include "orvan/base/float_literal.hpp"

namespace orvan::base::cli {

// An integer of T in decimal digits ("+" may stand before them, "-" for a signed T), rewritten
// in plain digits for the parser: anything else, or a value outside T's range, is refused with
// `refusal` of the value (by default, the notation expected and the value given).
template <typename T>
Validator decimal_integer(std::string (*refusal)(const std::string&) = nullptr) {
  return Validator(
      [refusal](std::string& v) -> std::string {
        const auto n = parse_decimal_integer<T>(v);
        if (!n) {
          if (refusal != nullptr) return refusal(v);
          std::string reason = std::is_signed_v<T> ? "a" : "an unsigned";
          reason.append(" decimal integer of ").append(std::to_string(sizeof(T) * 8));
          reason.append(" bits is expected, got '").append(v).append("'");
          return reason;
        }
        v = std::to_string(*n);
        return {};
      },
      "", "");
}

// A decimal floating-point number (see float_literal.hpp): a sign, digits, a point, an exponent,
// or the words for infinity and not-a-number.
inline Validator float_literal() {
  return Validator(
      [](std::string& v) -> std::string {
        if (is_float_literal(v)) return {};
        std::string reason = "a decimal number is expected, got '";
        return reason.append(v).append("'");
      },
      "", "");
}

}  // namespace orvan::base::cli
