#include "text.hpp"

namespace orvan::contigscreen::text {

std::optional<char32_t> next_code_point(std::string_view s, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return std::nullopt;
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    unsigned char lo_k = k == 0 ? lo : 0x80, hi_k = k == 0 ? hi : 0xBF;
    if (i >= s.size() || byte(i) < lo_k || byte(i) > hi_k) {
      pos = i;  // the valid prefix read so far is one invalid sequence
      return std::nullopt;
    }
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  return cp;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (!next_code_point(s, pos)) return false;
  }
  return true;
}

std::string decode_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t start = pos;
    if (next_code_point(s, pos)) {
      out.append(s.substr(start, pos - start));
    } else {
      out.append("\xEF\xBF\xBD");
    }
  }
  return out;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {
// Walks the code points of `s`, calling f(start, end, cp) for each valid one.
template <class F>
void for_each_cp(std::string_view s, F&& f) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t start = pos;
    auto cp = next_code_point(s, pos);
    if (!f(start, pos, cp ? *cp : char32_t{0xFFFD})) return;
  }
}
}  // namespace

std::string_view trim_end(std::string_view s) {
  std::size_t keep = 0;
  for_each_cp(s, [&](std::size_t, std::size_t end, char32_t cp) {
    if (!is_space(cp)) keep = end;
    return true;
  });
  return s.substr(0, keep);
}

std::string_view trim_start(std::string_view s) {
  std::size_t from = s.size();
  for_each_cp(s, [&](std::size_t start, std::size_t, char32_t cp) {
    if (is_space(cp)) return true;
    from = start;
    return false;
  });
  return s.substr(from);
}

std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for_each_cp(s, [&](std::size_t start, std::size_t, char32_t cp) {
    if (is_space(cp)) {
      if (word_start != std::string_view::npos) words.push_back(s.substr(word_start, start - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = start;
    }
    return true;
  });
  if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
  return words;
}

std::size_t find_space(std::string_view s, std::size_t* width) {
  std::size_t found = std::string_view::npos;
  for_each_cp(s, [&](std::size_t start, std::size_t end, char32_t cp) {
    if (!is_space(cp)) return true;
    found = start;
    if (width) *width = end - start;
    return false;
  });
  return found;
}

}  // namespace orvan::contigscreen::text
