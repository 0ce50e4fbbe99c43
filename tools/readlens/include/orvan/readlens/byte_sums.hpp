// The lowest byte and the byte sum of a read's text, the per-read quality loops of several modules.
#pragma once

#include <algorithm>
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

}  // namespace orvan::readlens
