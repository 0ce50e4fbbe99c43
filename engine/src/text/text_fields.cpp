/*
 * Stateless helpers that cut a line into fields and read them; parse_decimal refuses blanks, so
 * padded counts need trim_ascii first.
 */
#include "text/text_fields.hpp"

#include <limits>

namespace orvan::engine {

std::string trim_ascii(std::string_view text) {
  const char* blanks = " \t\r\n\v\f";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

std::vector<std::string_view> split_tabs(std::string_view line, std::size_t limit) {
  std::vector<std::string_view> fields;
  while (true) {
    std::size_t tab = line.find('\t');
    // Tested before each cut: with limit 2, "a\tb\tc" gives "a" and "b\tc". An empty line still
    // gives one empty field.
    if (tab == std::string_view::npos || (limit && fields.size() + 1 == limit)) {
      fields.push_back(line);
      return fields;
    }
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
}

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, since unsigned overflow wraps silently: after
    // 1844674407370955161, digit 5 fits and 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace orvan::engine
