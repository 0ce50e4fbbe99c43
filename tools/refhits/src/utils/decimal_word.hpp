// An option's unsigned decimal value as the subcommands read it: leading blanks and a sign
// allowed, the digits to the end of the word, stored in 32 signed bits; nothing when the word is
// not consumed whole or holds a zero byte, 0 for an empty word. Past 32 bits the value either
// keeps its low bits (`wraps`) or stays at the largest (`saturates`, a minus sign then ignored).
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

namespace orvan::refhits {

enum class DecimalOverflow { wraps, saturates };

inline std::optional<std::int32_t> decimal_word(const std::string& v, DecimalOverflow overflow) {
  if (v.find('\0') != std::string::npos) return std::nullopt;
  std::size_t i = 0;
  while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  const std::size_t digits = i;
  std::uint64_t n = 0;
  bool saturated = false;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + static_cast<std::uint64_t>(v[i] - '0');
    if (overflow == DecimalOverflow::saturates && n > 0xFFFFFFFFull) saturated = true, n = 0xFFFFFFFFull;
  }
  if (i == digits) return v.empty() ? std::optional<std::int32_t>(0) : std::nullopt;
  if (i != v.size()) return std::nullopt;
  auto r = static_cast<std::uint32_t>(n);
  if (negative && !saturated) r = ~r + 1;
  return static_cast<std::int32_t>(r);
}

}  // namespace orvan::refhits
