/*
 * Tells whether a whole string is a decimal floating-point literal, in one left-to-right scan that
 * converts nothing.
 */
#include "orvan/base/float_literal.hpp"

#include <cctype>
#include <cstddef>

namespace orvan::base {

bool is_float_literal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string_view rest = s.substr(i);
  // The sign is already skipped, so "-INF" matches; the lengths must agree, so "nano" does not.
  for (std::string_view word : {"inf", "infinity", "nan"}) {
    bool same = rest.size() == word.size();
    for (std::size_t k = 0; same && k < word.size(); ++k)
      same = std::tolower(static_cast<unsigned char>(rest[k])) == word[k];
    if (same) return true;
  }
  const auto digit = [&] { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); };
  std::size_t digits = 0;
  for (; digit(); ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; digit(); ++i) ++digits;
  // "5." and ".5" pass with their one digit; "." and "" stop here.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    for (; digit(); ++i) ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over, such as the "x10" of "0x10", refuses the string.
  return i == s.size();
}

}  // namespace orvan::base
