// The wide filters on 256-bit vectors. Built for AVX2 and run only when the processor has it.
#include <immintrin.h>

#include <cstdint>

#include "filter_args.hpp"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace orvan::profile::kernels {
namespace {

// Lane z to z+1 across the two 128-bit halves: the low half's top lane enters the high half.
template <int kBytes>
inline __m256i shift_lanes(__m256i a) {
  // The permute gives zeros in the low half and a's low half in the high half. The align step then
  // moves each half of a up by kBytes and fills the gap from that helper. With kBytes = 1, byte 15
  // enters byte 16 and byte 0 becomes 0. A plain 256-bit byte shift works inside each half alone
  // and would lose byte 15.
  return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 16 - kBytes);
}

struct AvxBytes {
  using V = __m256i;
  static constexpr int W = 32;
  static V zero() { return _mm256_setzero_si256(); }
  static V set1(std::uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static V adds(V a, V b) { return _mm256_adds_epu8(a, b); }
  static V subs(V a, V b) { return _mm256_subs_epu8(a, b); }
  static V max(V a, V b) { return _mm256_max_epu8(a, b); }
  static V shift(V a) { return shift_lanes<1>(a); }
  // Folds the upper half onto the lower, then narrows the 16 remaining candidates to 8, 4, 2 and
  // 1. The answer ends in the lowest byte, and the mask drops its neighbours.
  static std::uint8_t hmax(V a) {
    __m128i h = _mm_max_epu8(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    h = _mm_max_epu8(h, _mm_srli_si128(h, 8));
    h = _mm_max_epu8(h, _mm_srli_si128(h, 4));
    h = _mm_max_epu8(h, _mm_srli_si128(h, 2));
    h = _mm_max_epu8(h, _mm_srli_si128(h, 1));
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(h) & 0xff);
  }
  // 255 is the value at which `adds` saturates, so a hit may stand for a larger sum.
  static bool any_eq255(V a) { return _mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(-1))) != 0; }
  // The aligned load and store need p on a 32-byte boundary and may fault otherwise.
  static V load(const std::uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(std::uint8_t* p, V v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
};

struct AvxWords {
  using V = __m256i;
  static constexpr int W = 16;
  static V set1(std::int16_t v) { return _mm256_set1_epi16(v); }
  static V adds(V a, V b) { return _mm256_adds_epi16(a, b); }
  static V max(V a, V b) { return _mm256_max_epi16(a, b); }
  static V shift(V a) {
    // The shift leaves 0 in lane 0, which would beat negative scores. The OR sets only the top bit
    // there, which makes it -32768, and leaves the other lanes as they are.
    return _mm256_or_si256(shift_lanes<2>(a), _mm256_setr_epi16(-32768, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  }
  // The zeros that the shifts bring in reach upper lanes only, so lane 0 is right even when all
  // words are negative.
  static std::int16_t hmax(V a) {
    __m128i h = _mm_max_epi16(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    h = _mm_max_epi16(h, _mm_srli_si128(h, 8));
    h = _mm_max_epi16(h, _mm_srli_si128(h, 4));
    h = _mm_max_epi16(h, _mm_srli_si128(h, 2));
    return static_cast<std::int16_t>(_mm_extract_epi16(h, 0));
  }
  static bool any_gt(V a, V b) { return _mm256_movemask_epi8(_mm256_cmpgt_epi16(a, b)) != 0; }
  static V load(const std::int16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(std::int16_t* p, V v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
};

#include "filter_kernels.inc"

}  // namespace

float msv_avx2(const MsvArgs& a) { return msv_kernel<AvxBytes>(a); }
float viterbi_avx2(const ViterbiArgs& a) { return viterbi_kernel<AvxWords, true>(a); }
void ssv_scan_avx2(const SsvScanArgs& a) { ssv_scan_kernel<AvxBytes>(a); }

}  // namespace orvan::profile::kernels

#pragma GCC pop_options
