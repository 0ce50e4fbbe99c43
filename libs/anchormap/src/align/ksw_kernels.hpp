// The vector pieces of the alignment kernel, in interchangeable copies (plain, SSE2, SSE4.1)
// that give bit-identical results; ksw_extd2 picks one at run time.
#pragma once

#include <cstdint>

#include "orvan/anchormap/ksw.hpp"

namespace orvan::anchormap::detail {

struct ScoreArgs {
  int8_t* s;
  const uint8_t* target;
  const uint8_t* qrr;  // qrr[t]: the query symbol on the current diagonal at target index t
  int32_t st0, en0;
  int8_t sc_mch, sc_mis, sc_n;
  uint8_t wildcard;
};

struct DiagArgs {
  int8_t *u, *v, *x, *y, *x2, *y2;
  const int8_t* s;
  uint8_t* trace;  // traceback row of the diagonal (cell t at t - st), or null
  int32_t st, en;
  int8_t bx, bx2, bv;  // cell st - 1 of the previous diagonal
  int8_t q, q2, qe, qe2, sc_mch;
};

struct Kernels {
  void (*scores)(const ScoreArgs&);
  void (*cells)(const DiagArgs&);              // no traceback
  void (*cells_trace)(const DiagArgs&);        // traceback, gaps leftmost
  void (*cells_trace_right)(const DiagArgs&);  // traceback, gaps rightmost
};

enum class KernelKind { Plain, Sse2, Sse41 };

const Kernels& kernels_plain();
const Kernels& kernels_sse2();
const Kernels& kernels_sse41();
// The widest copy this processor runs (detected once).
KernelKind best_kernel();
const Kernels& kernels(KernelKind kind);

// ksw_extd2 with a chosen copy of the vector pieces.
void ksw_extd2_with(const Kernels& k, int32_t qlen, const uint8_t* query, int32_t tlen, const uint8_t* target,
                    int32_t m, const int8_t* mat, int32_t gap_open, int32_t gap_ext, int32_t gap_open2,
                    int32_t gap_ext2, int32_t band_width, int32_t zdrop, int32_t end_bonus, uint32_t flags,
                    ExtensionResult& result);

}  // namespace orvan::anchormap::detail
