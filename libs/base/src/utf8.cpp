#include "orvan/base/utf8.hpp"

namespace orvan::base::utf8 {
namespace {

// Length of the well-formed sequence at `i`, or 0; `bad` then gets the length of the maximal
// ill-formed subpart there: the lead byte and the continuation bytes that still fitted.
std::size_t scan(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;  // overlong forms
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;  // overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (i + k >= s.size() || byte(i + k) < l || byte(i + k) > h) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

// Calls f(start, end, cp) for each character of `s` (U+FFFD for an ill-formed subpart) until f
// returns false.
template <class F>
void for_each_char(std::string_view s, F&& f) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const auto cp = next_code_point(s, pos);
    if (!f(start, pos, cp ? *cp : char32_t{0xFFFD})) return;
  }
}

}  // namespace

std::size_t sequence_length(std::string_view s, std::size_t i) {
  std::size_t bad = 0;
  return scan(s, i, bad);
}

std::optional<char32_t> next_code_point(std::string_view s, std::size_t& pos) {
  std::size_t bad = 0;
  const std::size_t n = scan(s, pos, bad);
  if (n == 0) {
    pos += bad;
    return std::nullopt;
  }
  const auto b0 = static_cast<unsigned char>(s[pos]);
  char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  pos += n;
  return cp;
}

bool is_valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // ASCII runs are the common case.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_code_point(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out.append(kReplacement);
  } else if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string decode_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t bad = 0;
    const std::size_t n = scan(s, i, bad);
    if (n != 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

bool is_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  std::size_t from = s.size();
  for_each_char(s, [&](std::size_t start, std::size_t, char32_t cp) {
    if (is_space(cp)) return true;
    from = start;
    return false;
  });
  return s.substr(from);
}

// From the back: an ASCII byte is always a character of its own (no sequence runs over it), so
// only a trailing run of non-ASCII bytes is decoded, forwards from the ASCII byte before it. Every
// line trim then costs its trailing white space, not its length.
std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const auto b = static_cast<unsigned char>(s[end - 1]);
    if (b < 0x80) {
      if (!is_space(b)) break;
      --end;
      continue;
    }
    std::size_t from = end - 1;
    while (from > 0 && static_cast<unsigned char>(s[from - 1]) >= 0x80) --from;
    std::size_t keep = 0;
    for_each_char(s.substr(from, end - from), [&](std::size_t, std::size_t stop, char32_t cp) {
      if (!is_space(cp)) keep = stop;
      return true;
    });
    if (keep != 0) return s.substr(0, from + keep);
    end = from;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for_each_char(s, [&](std::size_t start, std::size_t, char32_t cp) {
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

}  // namespace orvan::base::utf8
