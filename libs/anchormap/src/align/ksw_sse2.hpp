// SSE2 lanes for the kernel's vector pieces; the SSE4.1 copy overrides maximum and minimum.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace orvan::anchormap::detail {
namespace {

struct Sse2Ops {
  using V = __m128i;
  // Unaligned access is required, since score blocks start at st0, which need not be a multiple of
  // 16.
  static V load(const int8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(int8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V set1(int8_t c) { return _mm_set1_epi8(static_cast<char>(c)); }
  // The cast to uint8_t stops a negative value from spreading its sign into lanes 1 to 3.
  static V lane0(int8_t c) { return _mm_cvtsi32_si128(static_cast<uint8_t>(c)); }
  static V add(V a, V b) { return _mm_add_epi8(a, b); }
  static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
  static V cmpgt(V a, V b) { return _mm_cmpgt_epi8(a, b); }
  static V cmpeq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
  // Works bit by bit, so each mask lane must be all ones or all zeros, as the comparisons produce.
  static V blend(V a, V b, V mask) { return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a)); }
  // SSE2 has no signed-byte maximum, hence compare and select.
  static V max(V a, V b) { return blend(b, a, _mm_cmpgt_epi8(a, b)); }
  static V min(V a, V b) { return blend(a, b, _mm_cmpgt_epi8(a, b)); }
  static V top(V a) { return _mm_srli_si128(a, 15); }
  // Lanes 1 to 15 of carry must be zero, as lane0 and top leave them.
  static V shift_in(V a, V carry) { return _mm_or_si128(_mm_slli_si128(a, 1), carry); }
};

}  // namespace
}  // namespace orvan::anchormap::detail
