/*
 * Recognises Unicode white space directly in UTF-8 bytes and builds trimming, word splitting and
 * line splitting without copying. The returned views point into the caller's text, which must
 * outlive them. The trimming and word functions rest on unicode_space_at, whose result of 0 means
 * both "not a space" and "end of text" and so ends their loops.
 */
#include "reports/unicode_text.hpp"

#include <cstdint>

namespace orvan::engine {

std::size_t unicode_space_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  auto b = static_cast<unsigned char>(text[pos]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  if (b == 0xC2 && pos + 1 < text.size()) {
    // U+0085 and U+00A0
    return (at(1) == 0x85 || at(1) == 0xA0) ? 2 : 0;
  }
  if (pos + 2 >= text.size()) return 0;
  std::uint32_t cp = 0;
  // The three-byte spaces tested below start with E1, E2 or E3, so other lead bytes can be
  // dismissed without decoding.
  if (b == 0xE1 || b == 0xE2 || b == 0xE3) {
    if ((at(1) & 0xC0) != 0x80 || (at(2) & 0xC0) != 0x80) return 0;
    // Joins 4, 6 and 6 payload bits: E3 80 80 gives 0x3000, the ideographic space.
    cp = ((b & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
  } else {
    return 0;
  }
  bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
               cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? 3 : 0;
}

std::size_t leading_unicode_space(std::string_view text) {
  std::size_t pos = 0;
  while (std::size_t n = unicode_space_at(text, pos)) pos += n;
  return pos;
}

std::string_view trim_unicode(std::string_view text) {
  text.remove_prefix(leading_unicode_space(text));
  // Walk forward so multi-byte spaces are recognised; remember the end of the last non-space.
  std::size_t pos = 0, end = 0;
  while (pos < text.size()) {
    std::size_t n = unicode_space_at(text, pos);
    if (n) {
      pos += n;
    } else {
      // Steps over a whole character, continuation bytes included. For "a b " end becomes 1 after
      // "a" and 3 after "b", so the inner space stays and the last one goes.
      ++pos;
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
      end = pos;
    }
  }
  return text.substr(0, end);
}

// The scan for a word's end may advance byte by byte, because a continuation byte can never begin
// a white-space character. Blank text gives no words.
std::vector<std::string_view> split_unicode_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos += leading_unicode_space(text.substr(pos));
    if (pos >= text.size()) break;
    std::size_t start = pos;
    while (pos < text.size() && unicode_space_at(text, pos) == 0) ++pos;
    words.push_back(text.substr(start, pos - start));
  }
  return words;
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? text.substr(pos) : text.substr(pos, nl - pos);
    // Only a "\r" directly before "\n" is dropped: "a\r\nb\r" gives "a" and "b\r".
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

}  // namespace orvan::engine
