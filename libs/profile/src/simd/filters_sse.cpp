// The narrow filters on 128-bit vectors (SSE2, part of every x86-64 processor).
#include <emmintrin.h>

#include <cstdint>

#include "filter_args.hpp"

namespace orvan::profile::kernels {
namespace {

struct SseBytes {
  using V = __m128i;
  static constexpr int W = 16;
  static V zero() { return _mm_setzero_si128(); }
  // The cast keeps the bit pattern: 200 is passed as -56 and read as 200 again by the unsigned
  // operations.
  static V set1(std::uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
  static V adds(V a, V b) { return _mm_adds_epu8(a, b); }
  static V subs(V a, V b) { return _mm_subs_epu8(a, b); }
  static V max(V a, V b) { return _mm_max_epu8(a, b); }
  // Lane 0 is the lowest byte, so a left shift moves lane z to z+1. The top lane drops out and 0
  // enters lane 0.
  static V shift(V a) { return _mm_slli_si128(a, 1); }
  // Each step folds the upper half of the remaining lanes onto the lower, 16 to 8, 4, 2 and 1,
  // until the maximum is in the lowest byte.
  static std::uint8_t hmax(V a) {
    a = _mm_max_epu8(a, _mm_srli_si128(a, 8));
    a = _mm_max_epu8(a, _mm_srli_si128(a, 4));
    a = _mm_max_epu8(a, _mm_srli_si128(a, 2));
    a = _mm_max_epu8(a, _mm_srli_si128(a, 1));
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(a) & 0xff);
  }
  static bool any_eq255(V a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_set1_epi8(-1))) != 0; }
  // Needs p on a 16-byte boundary, as does `store`.
  static V load(const std::uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(std::uint8_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
};

struct SseWords {
  using V = __m128i;
  static constexpr int W = 8;
  static V set1(std::int16_t v) { return _mm_set1_epi16(v); }
  static V adds(V a, V b) { return _mm_adds_epi16(a, b); }
  static V max(V a, V b) { return _mm_max_epi16(a, b); }
  // Lane 0 must receive the lowest score, not the 0 of the shift, so the OR turns it into -32768.
  static V shift(V a) { return _mm_or_si128(_mm_slli_si128(a, 2), _mm_setr_epi16(-32768, 0, 0, 0, 0, 0, 0, 0)); }
  // Three folds bring eight words down to lane 0. Zeros shifted in stay in the upper lanes and
  // cannot replace a negative maximum.
  static std::int16_t hmax(V a) {
    a = _mm_max_epi16(a, _mm_srli_si128(a, 8));
    a = _mm_max_epi16(a, _mm_srli_si128(a, 4));
    a = _mm_max_epi16(a, _mm_srli_si128(a, 2));
    return static_cast<std::int16_t>(_mm_extract_epi16(a, 0));
  }
  // A signed and strict comparison: equal lanes do not count. The mask has two bits for a word, so
  // it is only tested against zero.
  static bool any_gt(V a, V b) { return _mm_movemask_epi8(_mm_cmpgt_epi16(a, b)) != 0; }
  static V load(const std::int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(std::int16_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
};

#include "filter_kernels.inc"

}  // namespace

float msv_sse(const MsvArgs& a) { return msv_kernel<SseBytes>(a); }
float viterbi_sse(const ViterbiArgs& a) { return viterbi_kernel<SseWords, false>(a); }
void ssv_scan_sse(const SsvScanArgs& a) { ssv_scan_kernel<SseBytes>(a); }
void viterbi_scan_sse(const ViterbiScanArgs& a) { viterbi_scan_kernel<SseWords>(a); }

}  // namespace orvan::profile::kernels
