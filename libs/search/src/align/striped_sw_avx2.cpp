// The AVX2 build of the 16-bit local-alignment kernel. Everything in this file after the
// target pragma is compiled for AVX2 and reached only after a run-time CPU check; it uses no
// standard-library templates, so no AVX2 copy of them can leak into the rest of the program.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#pragma GCC push_options
#pragma GCC target("avx2")

#include "sw16_kernel.hpp"

namespace orvan::search::detail {
namespace {

struct Avx2Vec {
  __m256i v;
  static Avx2Vec zero() { return {_mm256_setzero_si256()}; }
  static Avx2Vec set1(std::int16_t x) { return {_mm256_set1_epi16(x)}; }
  static Avx2Vec load(const std::int16_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
  static void store(std::int16_t* p, Avx2Vec a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
  static Avx2Vec adds(Avx2Vec a, Avx2Vec b) { return {_mm256_adds_epi16(a.v, b.v)}; }
  static Avx2Vec subs(Avx2Vec a, Avx2Vec b) { return {_mm256_subs_epi16(a.v, b.v)}; }
  static Avx2Vec max(Avx2Vec a, Avx2Vec b) { return {_mm256_max_epi16(a.v, b.v)}; }
  // Lanes moved up by one; lane 0 takes the top lane of `prev`.
  static Avx2Vec shift_in(Avx2Vec a, Avx2Vec prev) {
    const __m256i t = _mm256_permute2x128_si256(a.v, prev.v, 0x03);
    return {_mm256_alignr_epi8(a.v, t, 14)};
  }
  // Lanes moved up by K, zeros in.
  template <int K>
  static Avx2Vec shl(Avx2Vec a) {
    const __m256i t = _mm256_permute2x128_si256(a.v, a.v, 0x08);
    if constexpr (K == 8) {
      return {t};
    } else {
      return {_mm256_alignr_epi8(a.v, t, 16 - 2 * K)};
    }
  }
  static std::int16_t top(Avx2Vec a) { return static_cast<std::int16_t>(_mm256_extract_epi16(a.v, 15)); }
  static std::int16_t hmax(Avx2Vec a) {
    __m128i m = _mm_max_epi16(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    return static_cast<std::int16_t>(_mm_extract_epi16(m, 0));
  }
};

}  // namespace

std::uint16_t sw16_columns_avx2(const std::int16_t* profile, std::size_t padded, std::size_t cols,
                                const std::uint8_t* subject, std::size_t subject_len, std::int16_t goe,
                                std::int16_t extend, std::int16_t* h, std::int16_t* e, const std::int16_t* ramp) {
  return sw16_columns<Avx2Vec>(profile, padded, cols, subject, subject_len, goe, extend, h, e, ramp);
}

}  // namespace orvan::search::detail

#pragma GCC pop_options
