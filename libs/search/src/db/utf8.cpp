/*
 * Splits text at Unicode white space by walking it one code point at a time, so that cuts fall
 * only on character boundaries. The results are views into the caller's text, nothing is copied.
 */
#include "db/utf8.hpp"

#include "orvan/base/utf8.hpp"

namespace orvan::search::db::utf8 {
namespace {

// Decodes the code point at `i` of valid UTF-8 and advances `i`.
char32_t next(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  // A sequence cut off by the end of the text is shortened, so the reads below stay inside it.
  if (i + n > s.size()) n = s.size() - i;
  // Keeps the lead byte's payload bits: masks 0x1F, 0x0F and 0x07 for 2, 3 and 4 bytes.
  char32_t cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

}  // namespace

std::string_view trim(std::string_view text) {
  // A start equal to text.size() means no visible character was found yet. For two spaces, "ab"
  // and a space, start ends at 2 and end at 4.
  std::size_t i = 0, start = text.size(), end = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    if (!base::utf8::is_space(next(text, i))) {
      if (start == text.size()) start = at;
      end = i;
    }
  }
  if (start == text.size()) return {};
  return text.substr(start, end - start);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    const std::size_t at = i;
    const bool space = base::utf8::is_space(next(text, i));
    if (space && in_word) {
      pieces.push_back(text.substr(start, at - start));
      in_word = false;
    } else if (!space && !in_word) {
      start = at;
      in_word = true;
    }
  }
  // A last word with no white space after it is still open here.
  if (in_word) pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view first_word(std::string_view text) {
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    const std::size_t at = i;
    const bool space = base::utf8::is_space(next(text, i));
    if (!space && !in_word) {
      start = at;
      in_word = true;
    } else if (space && in_word) {
      // Returning here leaves the rest of the text undecoded.
      return text.substr(start, at - start);
    }
  }
  return in_word ? text.substr(start) : std::string_view{};
}

}  // namespace orvan::search::db::utf8
