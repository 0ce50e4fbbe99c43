// The SSE4.1 copy of the kernel's vector pieces: signed-byte maxima and minima in one
// instruction. This file alone is compiled for SSE4.1; it is only called after the processor
// reported the instructions.
#include <smmintrin.h>

#include "align/ksw_cells.hpp"
#include "align/ksw_sse2.hpp"

namespace orvan::anchormap::detail {
namespace {

__m128i max_epi8_sse41(__m128i a, __m128i b) { return _mm_max_epi8(a, b); }
__m128i min_epi8_sse41(__m128i a, __m128i b) { return _mm_min_epi8(a, b); }

struct Sse41Ops : Sse2Ops {
  static V max(V a, V b) { return max_epi8_sse41(a, b); }
  static V min(V a, V b) { return min_epi8_sse41(a, b); }
  static V blend(V a, V b, V mask) { return _mm_blendv_epi8(a, b, mask); }
};

constexpr Kernels kSse41 = kernels_of<Sse41Ops>();

}  // namespace

const Kernels& kernels_sse41() { return kSse41; }

}  // namespace orvan::anchormap::detail
