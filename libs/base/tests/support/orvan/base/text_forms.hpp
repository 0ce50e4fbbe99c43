#pragma once
// Forms of one FASTA text for tests that read a file as its clean twin: bytes put inside a line,
// CR LF line ends, no final line end.

#include <cstddef>
#include <string>

namespace orvan::base::text_forms {

// Line n (0 for the first line) with `bytes` put in at column `at`.
inline std::string inserted(std::string text, std::size_t n, std::size_t at, const std::string& bytes) {
  std::size_t begin = 0;
  for (std::size_t k = 0; k < n; ++k) begin = text.find('\n', begin) + 1;
  return text.insert(begin + at, bytes);
}

// Every LF made CR LF.
inline std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The last byte (a line end) taken off.
inline std::string unterminated(std::string text) {
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace orvan::base::text_forms
