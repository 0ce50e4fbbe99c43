/*
 * Both public functions walk the bytes through valid_sequence, so they agree on what is valid; the
 * strict one stops at the first 0, the lossy one skips `bad` bytes and goes on.
 */
#include "text/utf8.hpp"

namespace orvan::engine {
namespace {

// Length of the valid sequence at `i`, or 0 when invalid; `bad` gets the length of the
// maximal invalid subpart to skip.
size_t valid_sequence(std::string_view s, size_t i, size_t& bad) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  // Never below 1, so utf8_lossy moves forward even on a byte that cannot start a sequence.
  bad = 1;
  if (c < 0x80) return 1;
  size_t need;
  // Bounds of the second byte only, narrowed below to refuse overlong forms (E0, F0), surrogates
  // (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    unsigned char b = byte(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      // The offending byte is left out and decoded afresh: E2 82 41 gives 2, hence one U+FFFD,
      // then "A".
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  size_t bad;
  for (size_t i = 0; i < s.size();) {
    size_t n = valid_sequence(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t bad;
  for (size_t i = 0; i < s.size();) {
    size_t n = valid_sequence(s, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace orvan::engine
