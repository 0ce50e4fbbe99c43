// Set-up, per-diagonal bookkeeping, maxima, Z-drop and traceback of the alignment kernel; the
// cell loops themselves are the vector pieces of ksw_kernels.hpp.
#include "orvan/anchormap/ksw.hpp"

#include <algorithm>
#include <utility>

#include "../util.hpp"
#include "align/ksw_kernels.hpp"

namespace orvan::anchormap {

using detail::fail;

// The ends go to -1 and the end scores to SCORE_NEG_INF, meaning "not reached"; best_score starts
// at 0, so only a positive score can set the best cell.
void ExtensionResult::reset() {
  cigar.clear();
  best_score = 0;
  best_query_end = best_target_end = -1;
  query_end_score = target_end_score = end_to_end_score = SCORE_NEG_INF;
  query_end_target_end = target_end_query_end = -1;
  dropped = reached_query_end = false;
}

// Uses magnitudes, so the signs of the arguments do not matter. For m = 5, a = 2, b = 4, sc_ambi =
// 1, mat[0] is 2, mat[1] is -4, and the last row and column, corner included, hold -1. Magnitudes
// must fit int8_t.
std::vector<int8_t> ksw_gen_simple_mat(int32_t m, int32_t a, int32_t b, int32_t sc_ambi) {
  if (m <= 0) return {};
  const int A = std::abs(a), B = std::abs(b), N = std::abs(sc_ambi);
  std::vector<int8_t> mat(static_cast<size_t>(m) * static_cast<size_t>(m));
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      int v = i == j ? A : -B;
      if (i == m - 1 || j == m - 1) v = -N;
      mat[static_cast<size_t>(i * m + j)] = static_cast<int8_t>(v);
    }
  return mat;
}

// Walks from cell (i0, j0) towards the start, reading one trace byte per cell from row i + j.
// State 0 is a diagonal step, 1 and 3 are deletions under the first and second gap cost, 2 and 4
// are insertions under the same two costs.
std::vector<uint32_t> backtrack(bool reverse_cigar, const uint8_t* traceback, std::span<const int32_t> offsets,
                                std::span<const int32_t> offset_ends, size_t row_width, int32_t i0, int32_t j0) {
  std::vector<uint32_t> cigar;
  int32_t i = i0, j = j0;
  int state = 0;
  while (i >= 0 && j >= 0) {
    const auto r = static_cast<size_t>(i + j);
    // Outside the stored range there is no byte to read, so the step is forced back towards it:
    // past the end lowers i, before the start lowers j.
    if (i > offset_ends[r]) {
      state = 1;
    } else if (i < offsets[r]) {
      state = 2;
    } else {
      const uint8_t d = traceback[r * row_width + static_cast<size_t>(i - offsets[r])];
      // The low three bits name the source state; bits 3 to 6 tell whether a gap in state 1 to 4
      // continues. With d = 0x09, state 1 finds bit 3 set and stays, while state 2 finds bit 4
      // clear and takes d & 7 = 1.
      if (state == 0 || !(d >> (state + 2) & 1)) state = d & 7;
    }
    if (state == 0) {
      push_cigar(cigar, CIGAR_M, 1), --i, --j;
    } else if (state == 1 || state == 3) {
      push_cigar(cigar, CIGAR_D, 1), --i;
    } else {
      push_cigar(cigar, CIGAR_I, 1), --j;
    }
  }
  // When one index runs out, the rest of the other is a single leading gap: i = 2 with j = -1 adds
  // a deletion of 3.
  if (i >= 0) push_cigar(cigar, CIGAR_D, static_cast<uint32_t>(i + 1));
  if (j >= 0) push_cigar(cigar, CIGAR_I, static_cast<uint32_t>(j + 1));
  if (!reverse_cigar) std::reverse(cigar.begin(), cigar.end());
  return cigar;
}

namespace detail {

namespace {

// Working arrays, kept per thread between calls so that aligning the gaps of many regions
// does not allocate each time.
struct Workspace {
  std::vector<int8_t> u, v, x, y, x2, y2, s;
  std::vector<int32_t> H, off, off_end;
  std::vector<uint8_t> trace, qr, target;  // qr and target padded for whole-vector reads
};

// The contents survive between calls on a thread, so a call must initialise whatever it reads.
Workspace& workspace() {
  thread_local Workspace ws;
  return ws;
}

// A very long gap fill may need hundreds of megabytes of traceback: not kept past its call.
constexpr size_t kKeepTraceBytes = size_t{64} << 20;

// Z-drop rule; true when the extension should stop here.
bool apply_zdrop(ExtensionResult& ez, int32_t H, int32_t r, int32_t t, int32_t zdrop, int32_t e2) {
  if (H > ez.best_score) {
    ez.best_score = H, ez.best_target_end = t, ez.best_query_end = r - t;
  } else if (t >= ez.best_target_end && r - t >= ez.best_query_end) {
    // The allowed fall grows by e2 for each place the cell has drifted off the best cell's
    // diagonal. With the best score 200 at (100, 100), zdrop 100 and e2 = 1, a cell at t = 130,
    // query 110 has l = 20 and stops the extension only below 80. A negative zdrop never stops it,
    // but the best cell is still tracked.
    const int32_t tl = t - ez.best_target_end, ql = (r - t) - ez.best_query_end;
    const int32_t l = tl > ql ? tl - ql : ql - tl;
    if (zdrop >= 0 && ez.best_score - H > zdrop + l * e2) {
      ez.dropped = true;
      return true;
    }
  }
  return false;
}

}  // namespace

// Fills the matrix one anti-diagonal r at a time, where cell t pairs target[t] with query[r - t].
// The arrays u and v hold score differences between neighbouring cells, which is why bytes
// suffice; absolute scores are rebuilt in H or H0. Each diagonal overwrites the previous one in
// place, so values from cell st - 1 must be fetched before the cell loop runs.
void ksw_extd2_with(const Kernels& K, int32_t qlen, const uint8_t* query, int32_t tlen, const uint8_t* target,
                    int32_t m, const int8_t* mat, int32_t gap_open, int32_t gap_ext, int32_t gap_open2,
                    int32_t gap_ext2, int32_t w, int32_t zdrop, int32_t end_bonus, uint32_t flag, ExtensionResult& ez) {
  ez.reset();
  if (m <= 1 || qlen <= 0 || tlen <= 0) return;
  if ((query == nullptr || target == nullptr || mat == nullptr)) fail("query, target and matrix present");
  int32_t q = gap_open, e = gap_ext, q2 = gap_open2, e2 = gap_ext2;
  // From here on the first cost pair is the cheaper one for a gap of length 1.
  if (q2 + e2 < q + e) std::swap(q, q2), std::swap(e, e2);
  if (w < 0) w = std::max(qlen, tlen);
  int32_t min_sc = mat[1];
  for (int t = 1; t < m * m; ++t) min_sc = std::min<int32_t>(min_sc, mat[t]);
  // Penalties beyond 2 * (q + e) end the call with the result still reset: for q = 4, e = 2, a
  // score of -12 is accepted and -13 is not.
  if (-min_sc > 2 * (q + e)) return;
  // Finds the edge position where the second cost takes over. For costs 4 + 2k and 24 + k,
  // long_thres is 20 / 1 - 1 = 19 and long_diff is 19 - 20 - 1 = -2; the edge gap at r = 19 has
  // length 20 and costs 44 either way, and later steps cost 1.
  int32_t long_thres = e != e2 ? (q2 - q) / (e - e2) - 1 : 0;
  if (q2 + e2 + long_thres * e2 > q + e + long_thres * e) ++long_thres;
  const int32_t long_diff = long_thres * (e - e2) - (q2 - q) - e2;
  const auto i8 = [](int32_t v) { return static_cast<int8_t>(v); };
  const int8_t qe = i8(q + e), qe2 = i8(q2 + e2);
  const int8_t sc_mch = mat[0], sc_mis = mat[1];
  const int8_t sc_n = mat[m * m - 1] == 0 ? i8(-e2) : mat[m * m - 1];
  const auto boundary = [&](int32_t r) -> int8_t {
    return r == 0 ? i8(-qe) : r < long_thres ? i8(-e) : r == long_thres ? i8(long_diff) : i8(-e2);
  };
  const bool approx = flag & KSW_APPROX_MAX, with_cigar = !(flag & KSW_SCORE_ONLY);
  const bool general = flag & KSW_GENERAL_MATRIX, right = flag & KSW_RIGHT_ALIGN_GAPS;
  if (general) {
    for (int32_t i = 0; i < qlen; ++i)
      if (query[i] >= m) fail("query symbol < m");
    for (int32_t i = 0; i < tlen; ++i)
      if (target[i] >= m) fail("target symbol < m");
  }

  Workspace& ws = workspace();
  const auto tlen_ = static_cast<size_t>((tlen + 15) / 16 * 16);
  for (auto* a : {&ws.u, &ws.v, &ws.x, &ws.y}) a->assign(tlen_, i8(-qe));
  ws.x2.assign(tlen_, i8(-qe2));
  ws.y2.assign(tlen_, i8(-qe2));
  ws.s.assign(tlen_ + 16, 0);  // score blocks start at st0 and may reach 15 past the end
  if (!approx) ws.H.assign(tlen_, SCORE_NEG_INF);
  const auto n_diag = static_cast<size_t>(qlen) + static_cast<size_t>(tlen) - 1;
  // The extra block covers a row that does not start on a multiple of 16: 21 cells from t = 15 to
  // 35 touch three blocks, and (21 + 15) / 16 + 1 = 3.
  int32_t n_col = std::min({qlen, tlen, w + 1});
  n_col = (n_col + 15) / 16 + 1;
  const size_t row_width = static_cast<size_t>(n_col) * 16;
  if (with_cigar) {
    // Only grown: every byte the traceback reads is written by this call first, so the rest
    // need not be cleared (clearing tens of megabytes per call would dominate short calls).
    if (ws.trace.size() < n_diag * row_width) ws.trace.resize(n_diag * row_width);
    if (ws.off.size() < n_diag) ws.off.resize(n_diag), ws.off_end.resize(n_diag);
  }
  if (ws.qr.size() < static_cast<size_t>(qlen) + 16) ws.qr.resize(static_cast<size_t>(qlen) + 16);
  // Reversing the query makes both sequences run forwards along a diagonal, as vector loads need.
  // With qlen = 5, r = 3, t = 1, qrr[1] is qr[2], which is query[2] = query[r - t].
  for (int32_t i = 0; i < qlen; ++i) ws.qr[static_cast<size_t>(i)] = query[qlen - 1 - i];
  if (ws.target.size() < tlen_ + 16) ws.target.resize(tlen_ + 16);
  std::copy(target, target + tlen, ws.target.begin());
  int8_t *u = ws.u.data(), *v = ws.v.data(), *x = ws.x.data(), *y = ws.y.data();
  int8_t *x2 = ws.x2.data(), *y2 = ws.y2.data(), *s = ws.s.data();
  int32_t* H = ws.H.data();
  void (*cells)(const DiagArgs&) = !with_cigar ? K.cells : right ? K.cells_trace_right : K.cells_trace;

  int32_t last_st = -1, last_en = -1, H0 = 0, last_H0_t = 0;
  for (int32_t r = 0; r < qlen + tlen - 1; ++r) {
    // The band keeps the target and query indices within w of each other: for r = 10, w = 3, the
    // last terms give t = 4 to 6, so the indices differ by at most 2.
    const int32_t st0 = std::max({0, r - qlen + 1, (r - w + 1) >> 1});
    const int32_t en0 = std::min({tlen - 1, r, (r + w) >> 1});
    if (st0 > en0) {
      ez.dropped = true;
      break;
    }
    // Whole blocks are computed, so cells outside st0..en0 get values too; the score bookkeeping
    // below reads only st0..en0.
    const int32_t st = st0 / 16 * 16, en = en0 / 16 * 16 + 15;
    int8_t bx, bx2, bv;
    if (st > 0) {
      // The stored neighbour counts only if the previous diagonal computed it; otherwise the
      // fresh-gap values stand in.
      if (st - 1 >= last_st && st - 1 <= last_en)
        bx = x[st - 1], bx2 = x2[st - 1], bv = v[st - 1];
      else
        bx = i8(-qe), bx2 = i8(-qe2), bv = i8(-qe);
    } else {
      bx = i8(-qe), bx2 = i8(-qe2), bv = boundary(r);
    }
    // Cell t = r lies on the first query symbol and has no computed neighbour before it, so its
    // inputs are the edge values.
    if (en >= r) y[r] = i8(-qe), y2[r] = i8(-qe2), u[r] = boundary(r);
    const uint8_t* qrr = ws.qr.data() + (qlen - 1 - r);
    if (general) {
      for (int32_t t = st0; t <= en0; ++t) s[t] = mat[target[t] * m + qrr[t]];
    } else {
      K.scores({s, ws.target.data(), qrr, st0, en0, sc_mch, sc_mis, sc_n, static_cast<uint8_t>(m - 1)});
    }
    uint8_t* row = with_cigar ? ws.trace.data() + static_cast<size_t>(r) * row_width : nullptr;
    cells({u, v, x, y, x2, y2, s, row, st, en, bx, bx2, bv, i8(q), i8(q2), qe, qe2, sc_mch});
    if (with_cigar) ws.off[static_cast<size_t>(r)] = st, ws.off_end[static_cast<size_t>(r)] = en;

    if (!approx) {
      int32_t max_h, max_t;
      if (r > 0) {
        // Must precede the loop, which overwrites H[en0 - 1]: the last cell is reached by a target
        // step (u) from that older score, the others by a query step (v).
        H[en0] = en0 > 0 ? H[en0 - 1] + u[en0] : H[en0] + v[en0];
        max_h = H[en0], max_t = en0;
        for (int32_t t = st0; t < en0; ++t) {
          H[t] += v[t];
          if (H[t] > max_h) max_h = H[t], max_t = t;
        }
      } else {
        // The cell loop stored v as the score minus the old u[0], which was -qe, so adding -qe
        // gives back the score.
        H[0] = v[0] - qe, max_h = H[0], max_t = 0;
      }
      if (en0 == tlen - 1 && H[en0] > ez.target_end_score)
        ez.target_end_score = H[en0], ez.target_end_query_end = r - en0;
      if (r - st0 == qlen - 1 && H[st0] > ez.query_end_score)
        ez.query_end_score = H[st0], ez.query_end_target_end = st0;
      // A drop on the last diagonal leaves before end_to_end_score is set.
      if (apply_zdrop(ez, max_h, r, max_t, zdrop, e2)) break;
      if (r == qlen + tlen - 2 && en0 == tlen - 1) ez.end_to_end_score = H[tlen - 1];
    } else {
      if (r > 0) {
        // Without H, a single path is followed: it stays at t by adding v or moves to t + 1 by
        // adding u, whichever is larger, with ties moving on. The result depends on that path and
        // need not be the diagonal's maximum.
        if (last_H0_t >= st0 && last_H0_t <= en0 && last_H0_t + 1 >= st0 && last_H0_t + 1 <= en0) {
          const int32_t d0 = v[last_H0_t], d1 = u[last_H0_t + 1];
          if (d0 > d1)
            H0 += d0;
          else
            H0 += d1, ++last_H0_t;
        } else if (last_H0_t >= st0 && last_H0_t <= en0) {
          H0 += v[last_H0_t];
        } else {
          ++last_H0_t;
          if (static_cast<size_t>(last_H0_t) >= tlen_) fail("approximate path inside the target");
          H0 += u[last_H0_t];
        }
      } else {
        H0 = v[0] - qe, last_H0_t = 0;
      }
      // Without KSW_APPROX_DROP the best cell is not tracked at all in this mode.
      if ((flag & KSW_APPROX_DROP) && apply_zdrop(ez, H0, r, last_H0_t, zdrop, e2)) break;
      if (r == qlen + tlen - 2 && en0 == tlen - 1) ez.end_to_end_score = H0;
    }
    last_st = st, last_en = en;
  }

  if (with_cigar) {
    const std::span<const int32_t> off(ws.off), off_end(ws.off_end);
    const bool rev = flag & KSW_REVERSE_CIGAR;
    // The traceback starts at the far corner for a full alignment, at the query end if the bonus
    // lifts it above the best score (95 + 10 beats 100), or else at the best cell. If no score was
    // ever positive, that last case leaves the CIGAR empty.
    if (!ez.dropped && !(flag & KSW_EXTENSION_ONLY)) {
      ez.cigar = backtrack(rev, ws.trace.data(), off, off_end, row_width, tlen - 1, qlen - 1);
    } else if (!ez.dropped && (flag & KSW_EXTENSION_ONLY) && ez.query_end_score + end_bonus > ez.best_score) {
      ez.reached_query_end = true;
      ez.cigar = backtrack(rev, ws.trace.data(), off, off_end, row_width, ez.query_end_target_end, qlen - 1);
    } else if (ez.best_target_end >= 0 && ez.best_query_end >= 0) {
      ez.cigar = backtrack(rev, ws.trace.data(), off, off_end, row_width, ez.best_target_end, ez.best_query_end);
    }
    // Swapping with an empty vector releases the memory, which clear() would not do.
    if (ws.trace.size() > kKeepTraceBytes) std::vector<uint8_t>().swap(ws.trace);
  }
}

// The function-local static makes the detection run once, even with several threads calling.
KernelKind best_kernel() {
  static const KernelKind kind = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") ? KernelKind::Sse41 : KernelKind::Sse2;
  }();
  return kind;
}

const Kernels& kernels(KernelKind kind) {
  switch (kind) {
    case KernelKind::Plain:
      return kernels_plain();
    case KernelKind::Sse2:
      return kernels_sse2();
    case KernelKind::Sse41:
      return kernels_sse41();
  }
  return kernels_plain();
}

}  // namespace detail

void ksw_extd2(int32_t qlen, const uint8_t* query, int32_t tlen, const uint8_t* target, int32_t m, const int8_t* mat,
               int32_t gap_open, int32_t gap_ext, int32_t gap_open2, int32_t gap_ext2, int32_t band_width,
               int32_t zdrop, int32_t end_bonus, uint32_t flags, ExtensionResult& result) {
  detail::ksw_extd2_with(detail::kernels(detail::best_kernel()), qlen, query, tlen, target, m, mat, gap_open, gap_ext,
                         gap_open2, gap_ext2, band_width, zdrop, end_bonus, flags, result);
}

// Two equal cost pairs reduce the two-piece kernel to a single affine cost: long_thres becomes 0,
// so each edge step after the first costs gap_ext.
void ksw_extz2(int32_t qlen, const uint8_t* query, int32_t tlen, const uint8_t* target, int32_t m, const int8_t* mat,
               int32_t gap_open, int32_t gap_ext, int32_t band_width, int32_t zdrop, int32_t end_bonus, uint32_t flags,
               ExtensionResult& result) {
  ksw_extd2(qlen, query, tlen, target, m, mat, gap_open, gap_ext, gap_open, gap_ext, band_width, zdrop, end_bonus,
            flags, result);
}

}  // namespace orvan::anchormap
