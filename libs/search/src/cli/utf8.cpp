/*
 * Walks UTF-8 text by the sequence length found at each position, where 0 marks an invalid
 * sequence, to repair, count or shorten it.
 */
#include "cli/utf8.hpp"

#include <cstdint>

#include "orvan/base/utf8.hpp"

namespace orvan::search::cli::utf8 {

std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = base::utf8::sequence_length(text, i);
    if (n == 0) {
      out += base::utf8::kReplacement;
      // A truncated sequence (lead byte plus some continuation bytes) is one replacement.
      std::size_t j = i + 1;
      const auto lead = static_cast<std::uint8_t>(text[i]);
      // For the bytes E2 82 followed by 'A', the lead announces 3, one continuation byte is taken,
      // and reading resumes at 'A' after a single replacement.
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
    const std::size_t n = base::utf8::sequence_length(text, i);
    // An invalid byte still advances by one, so the loop ends.
    i += n == 0 ? 1 : n;
  }
  return count;
}

std::string_view prefix_at_boundary(std::string_view text, std::size_t max_bytes) {
  // Also guarantees that text[max_bytes] exists for the test below. Cutting "é" (C3 A9) at one
  // byte steps back to 0 and returns an empty view.
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace orvan::search::cli::utf8
