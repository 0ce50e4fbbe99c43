// Per-read byte loops of several modules: the lowest byte and byte sum of a quality text, the GC count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvan::readlens {

struct ByteSums {
  std::uint64_t sum = 0;
  unsigned char lowest = 255;
};

// The plain walk: the vector form's twin, and its answer where there is no vector form.
inline ByteSums byte_sums_scalar(std::string_view text) {
  ByteSums out;
  for (const char ch : text) {
    const auto v = static_cast<unsigned char>(ch);
    out.lowest = std::min(out.lowest, v);
    out.sum += v;
  }
  return out;
}

// Blocks of 16 bytes at a time: one unsigned minimum, and one sum of absolute differences against
// zero that adds the block's bytes into two 64-bit lanes (no widening, no lane overflow); the bytes
// after the last block are taken one by one.
inline ByteSums byte_sums(std::string_view text) {
#if defined(__SSE2__)
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  __m128i low = _mm_set1_epi8(-1);
  __m128i sums = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    low = _mm_min_epu8(low, v);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
  }
  low = _mm_min_epu8(low, _mm_srli_si128(low, 8));
  low = _mm_min_epu8(low, _mm_srli_si128(low, 4));
  low = _mm_min_epu8(low, _mm_srli_si128(low, 2));
  low = _mm_min_epu8(low, _mm_srli_si128(low, 1));
  ByteSums out;
  out.lowest = static_cast<unsigned char>(_mm_cvtsi128_si32(low) & 0xff);
  out.sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  for (; i < n; ++i) {
    out.lowest = std::min(out.lowest, p[i]);
    out.sum += p[i];
  }
  return out;
#else
  return byte_sums_scalar(text);
#endif
}

// How many bytes of `text` are `a` or `b` (the GC count of a read): the plain walk, and 16 bytes a
// step as two equality masks whose bits are counted.
inline std::size_t count_either_scalar(std::string_view text, char a, char b) {
  std::size_t n = 0;
  for (const char c : text) n += (c == a || c == b);
  return n;
}

inline std::size_t count_either(std::string_view text, char a, char b) {
#if defined(__SSE2__)
  const char* p = text.data();
  const std::size_t len = text.size();
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  std::size_t n = 0, i = 0;
  for (; len - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
    n += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(bits)));
  }
  return n + count_either_scalar(text.substr(i), a, b);
#else
  return count_either_scalar(text, a, b);
#endif
}

}  // namespace orvan::readlens
