// The characters of a UTF-8 text, one view each (an ill-formed byte run counts as one).
#pragma once

#include <string_view>
#include <vector>

#include "orvan/base/utf8.hpp"

namespace orvan::profile {

inline std::vector<std::string_view> utf8_characters(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t from = at;
    base::utf8::next_code_point(s, at);
    out.push_back(s.substr(from, at - from));
  }
  return out;
}

}  // namespace orvan::profile
