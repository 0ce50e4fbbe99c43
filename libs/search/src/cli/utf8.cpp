#include "cli/utf8.hpp"

#include <cstdint>

namespace orvan::search::cli::utf8 {

std::size_t valid_sequence_length(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t c = b(i);
  const std::size_t left = text.size() - i;
  if (c < 0x80) return 1;
  auto cont = [&](std::size_t k) { return k < text.size() && (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(i + 1) > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;
    if (c == 0xF4 && b(i + 1) > 0x8F) return 0;
    return 4;
  }
  return 0;
}

bool is_valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = valid_sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = valid_sequence_length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // A truncated sequence (lead byte plus some continuation bytes) is one replacement.
      std::size_t j = i + 1;
      const auto lead = static_cast<std::uint8_t>(text[i]);
      std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
      while (j < text.size() && j < i + want && (static_cast<std::uint8_t>(text[j]) & 0xC0) == 0x80) ++j;
      i = want > 1 ? j : i + 1;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const std::size_t n = valid_sequence_length(text, i);
    i += n == 0 ? 1 : n;
  }
  return count;
}

std::string_view prefix_at_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::size_t space_length_at(std::string_view text, std::size_t i) {
  const auto c = static_cast<std::uint8_t>(text[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  const std::size_t n = valid_sequence_length(text, i);
  std::uint32_t cp = 0;
  if (n == 2) {
    cp = ((c & 0x1Fu) << 6) | (static_cast<std::uint8_t>(text[i + 1]) & 0x3Fu);
  } else if (n == 3) {
    cp = ((c & 0x0Fu) << 12) | ((static_cast<std::uint8_t>(text[i + 1]) & 0x3Fu) << 6) |
         (static_cast<std::uint8_t>(text[i + 2]) & 0x3Fu);
  } else {
    return 0;
  }
  const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                     cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? n : 0;
}

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = space_length_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  // The end of the last character that is not white space.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    std::size_t n = space_length_at(text, i);
    if (n == 0) {
      n = valid_sequence_length(text, i);
      if (n == 0) n = 1;
      end = i + n;
    }
    i += n;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    const std::size_t n = space_length_at(text, i);
    if (n == 0) {
      const std::size_t m = valid_sequence_length(text, i);
      i += m == 0 ? 1 : m;
      continue;
    }
    if (i > start) out.push_back(text.substr(start, i - start));
    i += n;
    start = i;
  }
  if (i > start) out.push_back(text.substr(start, i - start));
  return out;
}

}  // namespace orvan::search::cli::utf8
