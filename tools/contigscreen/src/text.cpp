/*
 * Decodes a string one code point at a time, so multi-byte white space is matched whole.
 */
#include "text.hpp"

#include "orvan/base/utf8.hpp"

namespace orvan::contigscreen::text {

std::size_t find_space(std::string_view s, std::size_t* width) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const auto cp = base::utf8::next_code_point(s, pos);
    if (cp && base::utf8::is_space(*cp)) {
      // pos is already past the character here; without a match, width stays unwritten.
      if (width) *width = pos - start;
      return start;
    }
  }
  return std::string_view::npos;
}

}  // namespace orvan::contigscreen::text
