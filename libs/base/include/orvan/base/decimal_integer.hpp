// An integer written in decimal, whole, as the command lines that take one in that notation read
// it: an optional sign ("-" only for a signed type), then one digit at least, leading zeros
// decimal too; nothing for a blank, a hexadecimal or octal prefix, an empty word, or a value
// outside the type's range (the parser's own conversion takes 0x.. and a leading 0 as octal,
// skips blanks, reads an empty word as 0 and stops at the largest 64-bit value).
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

namespace orvan::base {

template <typename T>
std::optional<T> parse_decimal_integer(std::string_view text) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // A sign may stand once, before a digit.
  if (digits.empty() || (digits.front() == '-' && (!std::is_signed_v<T> || text.front() == '+'))) return std::nullopt;
  const std::string_view number = digits.front() == '-' ? digits.substr(1) : digits;
  if (number.empty() || number.front() < '0' || number.front() > '9') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace orvan::base
