// The semi-gapped X-drop recurrence, shared by the kernel over letter codes and the kernel
// whose row sequence is packed two bits a base, and the pieces the other X-drop kernels
// share with it: the letter reader, the cell writer and the first row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "orvan/search/align/context.hpp"
#include "orvan/search/align/semi_gapped.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search::detail {

inline void grow_cells(std::vector<LsearchGapDP>& cells, std::size_t count) {
  if (cells.size() >= count) return;
  cells.resize(std::max(2 * count, count + 100), LsearchGapDP{});
}

// Writes cell `index`, growing the cell vector first when needed.
inline void put_cell(std::vector<LsearchGapDP>& cells, std::size_t index, std::int32_t score, std::int32_t gap) {
  if (index >= cells.size()) grow_cells(cells, index + 1);
  cells[index] = {score, gap};
}

// The letters of a slice read forwards, or backwards from its end.
struct SliceLetters {
  std::span<const std::uint8_t> seq;
  std::int32_t len;
  bool reverse;
  // Letter i (1-based count of letters consumed); outside the slice reads 0.
  std::uint8_t at(std::int64_t i) const {
    const std::int64_t idx = reverse ? len - i : i;
    if (idx < 0 || idx >= static_cast<std::int64_t>(seq.size())) return 0;
    return seq[static_cast<std::size_t>(idx)];
  }
};

// Row 0: the gap along B from the corner, while it stays within the X-drop; returns the
// number of cells written.
inline std::int32_t first_row(std::vector<LsearchGapDP>& cells, std::int32_t n, std::int32_t goe,
                              std::int32_t gap_extend, std::int32_t x) {
  put_cell(cells, 0, 0, -goe);
  std::int32_t b_size = 1;
  for (; b_size <= n; ++b_size) {
    const std::int64_t v = -static_cast<std::int64_t>(goe) - static_cast<std::int64_t>(b_size - 1) * gap_extend;
    if (v < -x) break;
    put_cell(cells, static_cast<std::size_t>(b_size), static_cast<std::int32_t>(v), static_cast<std::int32_t>(v - goe));
  }
  return b_size;
}

// One cell of a row of the recurrence, taken alone (the scalar kernel, and the vector kernel
// around the cells it cannot take four at a time). `pair_score` scores the cell's letter pair,
// added to its old score to give the next cell's diagonal.
[[gnu::always_inline]] inline void semi_gapped_cell(LsearchGapDP* cells, std::int32_t bi, std::int32_t pair_score,
                                                    std::int32_t ai, std::int32_t x, std::int32_t goe,
                                                    std::int32_t gap_extend, std::int32_t& score, std::int32_t& row_gap,
                                                    std::int32_t& first, std::int32_t& last, std::int32_t& best,
                                                    std::int32_t& best_a, std::int32_t& best_b) {
  const std::int32_t col_gap = cells[bi].gap_score;
  const std::int32_t next = cells[bi].score + pair_score;
  score = std::max({score, col_gap, row_gap});
  if (static_cast<std::int64_t>(best) - score > x) {
    if (bi == first) {
      ++first;
    } else {
      cells[bi].score = kMinusInf;
    }
  } else {
    last = bi;
    if (score > best) {
      best = score;
      best_a = ai;
      best_b = bi;
    }
    cells[bi].gap_score = std::max(score - goe, col_gap - gap_extend);
    row_gap = std::max(score - goe, row_gap - gap_extend);
    cells[bi].score = score;
  }
  score = next;
}

// What one run of the semi-gapped recurrence read and how its bounds stopped it: its result
// is a function of these alone (with the matrix, the costs and X), which lets a caller reuse
// it for another pair that reads the same letters (see semi_gapped.cpp).
struct SemiGappedRun {
  std::int32_t rows = 0;        // rows started (row letters 1..rows read)
  bool rows_exhausted = false;  // the run ended because no row was left
  std::int32_t cols = 0;        // column letters 1..cols read
  std::int32_t b_peak = 0;      // widest window; it met the column bound when above n
};

// RowLetter(a) gives the letter of row a (1-based), ColLetter(b) that of column b.
template <class RowLetter, class ColLetter>
ExtensionResult semi_gapped_core(RowLetter row_letter, ColLetter col_letter, std::int32_t m, std::int32_t n,
                                 const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend,
                                 std::vector<LsearchGapDP>& cell_vec, std::int32_t x, bool check_fence,
                                 SemiGappedRun* run = nullptr) {
  const std::int32_t goe = gap_open + gap_extend;
  const std::int32_t extra = gap_extend > 0 ? x / gap_extend + 3 : n + 3;
  grow_cells(cell_vec, static_cast<std::size_t>(extra));
  const std::int32_t* mdata = matrix.data.data();
  const std::size_t ncols = matrix.cols;

  std::int32_t b_size = first_row(cell_vec, n, goe, gap_extend, x);
  std::int32_t first = 0, best = 0, best_a = 0, best_b = 0;
  // The column letters read so far, in order: the inner loop reads them without the
  // reader's bounds and direction arithmetic. Filled as the band moves right.
  thread_local std::vector<std::uint8_t> col_buf;
  std::size_t cols_read = 1;
  std::int32_t b_peak = b_size;
  const auto report = [&](std::int32_t rows, bool exhausted) {
    if (run != nullptr) *run = {rows, exhausted, static_cast<std::int32_t>(cols_read) - 1, b_peak};
  };
  if (col_buf.size() < 64) col_buf.resize(64);
  for (std::int32_t ai = 1; ai <= m; ++ai) {
    const std::int32_t* mrow = mdata + static_cast<std::size_t>(row_letter(ai)) * ncols;
    LsearchGapDP* cells = cell_vec.data();
    std::int32_t score = kMinusInf, row_gap = kMinusInf, last = first;
    const auto need = static_cast<std::size_t>(b_size) + 1;
    if (cols_read < need) {
      if (col_buf.size() < need) col_buf.resize(std::max(need, 2 * col_buf.size()));
      for (; cols_read < need; ++cols_read) col_buf[cols_read] = col_letter(static_cast<std::int32_t>(cols_read));
    }
    const std::uint8_t* col_letters = col_buf.data();
    for (std::int32_t bi = first; bi < b_size; ++bi) {
      const std::uint8_t cl = col_letters[bi + 1];
      if (check_fence && cl == kFenceLetter) {
        report(ai, false);
        return {best, best_a, best_b, true};
      }
      semi_gapped_cell(cells, bi, mrow[cl], ai, x, goe, gap_extend, score, row_gap, first, last, best, best_a, best_b);
    }
    if (first == b_size) {
      report(ai, false);
      return {best, best_a, best_b, false};
    }
    if (static_cast<std::size_t>(last) + extra + 3 >= cell_vec.size())
      grow_cells(cell_vec, static_cast<std::size_t>(last) + extra + 100);
    if (last < b_size - 1) {
      b_size = last + 1;
    } else {
      while (row_gap >= best - x && b_size <= n) {
        put_cell(cell_vec, static_cast<std::size_t>(b_size), row_gap, row_gap - goe);
        row_gap -= gap_extend;
        ++b_size;
      }
    }
    if (b_size <= n) {
      put_cell(cell_vec, static_cast<std::size_t>(b_size), kMinusInf, kMinusInf);
      ++b_size;
    }
    b_peak = std::max(b_peak, b_size);
  }
  report(m, true);
  return {best, best_a, best_b, false};
}

#if defined(__SSE4_1__)
// One group of four cells in 32-bit lanes, shared by the score-only kernel and the traceback
// kernel: the constants of a call, the group's values as if none of its cells failed, and the
// step that stores the group and carries its values on.
struct LaneCosts {
  __m128i goe, ext1, ext2, ramp, neg, x;
  LaneCosts(std::int32_t goe_, std::int32_t gap_extend, std::int32_t x_)
      : goe(_mm_set1_epi32(goe_)),
        ext1(_mm_set1_epi32(gap_extend)),
        ext2(_mm_set1_epi32(2 * gap_extend)),
        ramp(_mm_setr_epi32(gap_extend, 2 * gap_extend, 3 * gap_extend, 4 * gap_extend)),
        neg(_mm_set1_epi32(kMinusInf)),
        x(_mm_set1_epi32(x_)) {}
};

// The values carried from group to group: the horizontal gap and the best score in every lane,
// the diagonal value of the next cell in lane 3.
struct LaneCarry {
  __m128i rg, best, next;
};

struct LaneGroup {
  __m128i old_s, col_gap, next, diag, h0, r, rg_in, sc, p, fails;
  unsigned failed;
};

[[gnu::always_inline]] inline LaneGroup lane_group(const LsearchGapDP* cells, std::int32_t bi, const std::int32_t* mrow,
                                                   const std::uint8_t* col_letters, const LaneCosts& c,
                                                   const LaneCarry& carry) {
  LaneGroup g;
  const std::uint8_t l1 = col_letters[bi + 1], l2 = col_letters[bi + 2], l3 = col_letters[bi + 3],
                     l4 = col_letters[bi + 4];
  const auto* at = reinterpret_cast<const __m128i*>(cells + bi);
  const __m128i lo = _mm_shuffle_epi32(_mm_loadu_si128(at), _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i hi = _mm_shuffle_epi32(_mm_loadu_si128(at + 1), _MM_SHUFFLE(3, 1, 2, 0));
  g.old_s = _mm_unpacklo_epi64(lo, hi);
  g.col_gap = _mm_unpackhi_epi64(lo, hi);
  // The diagonal values the next cells receive; the group's own diagonals are these moved up
  // one lane behind the carried one.
  g.next = _mm_add_epi32(g.old_s, _mm_setr_epi32(mrow[l1], mrow[l2], mrow[l3], mrow[l4]));
  g.diag = _mm_alignr_epi8(g.next, carry.next, 12);
  g.h0 = _mm_max_epi32(g.diag, g.col_gap);
  // Horizontal gap after each cell: max over earlier cells c of h0[c] - goe decayed.
  __m128i r = _mm_sub_epi32(g.h0, c.goe);
  r = _mm_max_epi32(r, _mm_sub_epi32(_mm_alignr_epi8(r, c.neg, 12), c.ext1));
  r = _mm_max_epi32(r, _mm_sub_epi32(_mm_alignr_epi8(r, c.neg, 8), c.ext2));
  g.r = _mm_max_epi32(r, _mm_sub_epi32(carry.rg, c.ramp));
  // The horizontal gap entering each cell, and the cell's score.
  g.rg_in = _mm_alignr_epi8(g.r, carry.rg, 12);
  g.sc = _mm_max_epi32(g.h0, g.rg_in);
  // Best score before each cell.
  __m128i p = _mm_max_epi32(g.sc, _mm_alignr_epi8(g.sc, c.neg, 12));
  g.p = _mm_max_epi32(p, _mm_alignr_epi8(p, c.neg, 8));
  const __m128i before = _mm_max_epi32(carry.best, _mm_alignr_epi8(g.p, c.neg, 12));
  g.fails = _mm_cmplt_epi32(g.sc, _mm_sub_epi32(before, c.x));
  g.failed = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(g.fails)));
  return g;
}

// Stores the group's cells (a failing cell: -inf and its vertical gap unchanged, or nothing at
// all for the cells that move the window's first column), takes its best and carries it on.
[[gnu::always_inline]] inline void lane_store(const LaneGroup& g, LsearchGapDP* cells, std::int32_t bi, std::int32_t ai,
                                              const LaneCosts& c, LaneCarry& carry, std::int32_t& first,
                                              std::int32_t& last, std::int32_t& best, std::int32_t& best_a,
                                              std::int32_t& best_b) {
  auto* at = reinterpret_cast<__m128i*>(cells + bi);
  __m128i s_out = g.sc;
  __m128i g_out = _mm_max_epi32(_mm_sub_epi32(g.sc, c.goe), _mm_sub_epi32(g.col_gap, c.ext1));
  if (g.failed != 0) {
    s_out = _mm_blendv_epi8(s_out, c.neg, g.fails);
    g_out = _mm_blendv_epi8(g_out, g.col_gap, g.fails);
    if (bi == first) {
      // Failing cells from the window's first column on move it and stay as they were.
      const int lead = __builtin_ctz(~g.failed);
      const __m128i keep = _mm_cmpgt_epi32(_mm_set1_epi32(lead), _mm_setr_epi32(0, 1, 2, 3));
      s_out = _mm_blendv_epi8(s_out, g.old_s, keep);
      first += lead;
    }
  }
  _mm_storeu_si128(at, _mm_unpacklo_epi32(s_out, g_out));
  _mm_storeu_si128(at + 1, _mm_unpackhi_epi32(s_out, g_out));
  // A failing cell's score is below the best, so never the group's new best.
  const __m128i top = _mm_shuffle_epi32(g.p, _MM_SHUFFLE(3, 3, 3, 3));
  if (_mm_movemask_epi8(_mm_cmpgt_epi32(top, carry.best)) != 0) {
    const int eq = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(g.sc, top)));
    best = _mm_cvtsi128_si32(top);
    best_a = ai;
    best_b = bi + __builtin_ctz(static_cast<unsigned>(eq));
    carry.best = top;
  }
  carry.rg = _mm_shuffle_epi32(g.r, _MM_SHUFFLE(3, 3, 3, 3));
  carry.next = g.next;
  if (g.failed != 0xF) last = bi + 31 - __builtin_clz(~g.failed & 0xFu);
}

// The same recurrence with the row's cells taken four at a time in 32-bit lanes. A group of
// four is computed as if none of its cells failed the X-drop test: the horizontal gap is then
// a running maximum with a linear decay and the best score a running maximum, both found in
// two shifted steps. A failing cell changes nothing the lanes compute for the cells after it:
// its score is below best - X, so is the horizontal gap it passes on (kept or decayed), and a
// value below best - X can neither make a later cell pass nor be its score (best only grows).
// So a group with failing cells keeps the lanes' results and stores for each failing cell
// what the one-cell kernel stores: -inf and its vertical gap unchanged, or nothing at all for
// the cells that move the window's first column. A row's cells run up to the first fence letter
// (found as the column letters are buffered) and the fence ends the call there; a row's last
// cells short of a group are taken one by one. Needs non-negative gap costs (then score - goe
// never beats the decayed horizontal gap the way it could with a negative open cost).
template <class RowLetter, class ColLetter>
ExtensionResult semi_gapped_core_sse(RowLetter row_letter, ColLetter col_letter, std::int32_t m, std::int32_t n,
                                     const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend,
                                     std::vector<LsearchGapDP>& cell_vec, std::int32_t x, bool check_fence,
                                     SemiGappedRun* run = nullptr) {
  const std::int32_t goe = gap_open + gap_extend;
  const std::int32_t extra = gap_extend > 0 ? x / gap_extend + 3 : n + 3;
  grow_cells(cell_vec, static_cast<std::size_t>(extra));
  const std::int32_t* mdata = matrix.data.data();
  const std::size_t ncols = matrix.cols;

  std::int32_t b_size = first_row(cell_vec, n, goe, gap_extend, x);
  std::int32_t first = 0, best = 0, best_a = 0, best_b = 0;
  thread_local std::vector<std::uint8_t> col_buf;
  std::size_t cols_read = 1;
  std::int32_t b_peak = b_size;
  const auto report = [&](std::int32_t rows, bool exhausted) {
    if (run != nullptr) *run = {rows, exhausted, static_cast<std::int32_t>(cols_read) - 1, b_peak};
  };
  if (col_buf.size() < 64) col_buf.resize(64);
  // The first column whose letter is the fence, once the buffer reaches it: a row's cells before
  // it are taken without a test of each letter, and the fence ends the call there.
  constexpr auto kNoFence = static_cast<std::size_t>(-1);
  std::size_t fence = kNoFence;
  const LaneCosts costs(goe, gap_extend, x);
  for (std::int32_t ai = 1; ai <= m; ++ai) {
    const std::int32_t* mrow = mdata + static_cast<std::size_t>(row_letter(ai)) * ncols;
    LsearchGapDP* cells = cell_vec.data();
    std::int32_t score = kMinusInf, row_gap = kMinusInf, last = first;
    const auto need = static_cast<std::size_t>(b_size) + 1;
    if (cols_read < need) {
      if (col_buf.size() < need) col_buf.resize(std::max(need, 2 * col_buf.size()));
      for (; cols_read < need; ++cols_read) {
        const std::uint8_t letter = col_letter(static_cast<std::int32_t>(cols_read));
        col_buf[cols_read] = letter;
        if (check_fence && letter == kFenceLetter && fence == kNoFence) fence = cols_read;
      }
    }
    const std::uint8_t* col_letters = col_buf.data();
    // The row's cells end at b_size, or before the fence when the row reaches it.
    const bool fenced = fence != kNoFence && fence <= static_cast<std::size_t>(b_size);
    const std::int32_t row_end = fenced ? static_cast<std::int32_t>(fence) - 1 : b_size;
    std::int32_t bi = first;
    LaneCarry carry{_mm_set1_epi32(row_gap), _mm_set1_epi32(best), _mm_set1_epi32(score)};
    for (; bi + 4 <= row_end; bi += 4) {
      const LaneGroup g = lane_group(cells, bi, mrow, col_letters, costs, carry);
      lane_store(g, cells, bi, ai, costs, carry, first, last, best, best_a, best_b);
    }
    // The row's last cells one by one, as the scalar kernel.
    row_gap = _mm_cvtsi128_si32(carry.rg);
    score = _mm_extract_epi32(carry.next, 3);
    for (; bi < row_end; ++bi)
      semi_gapped_cell(cells, bi, mrow[col_letters[bi + 1]], ai, x, goe, gap_extend, score, row_gap, first, last, best,
                       best_a, best_b);
    if (fenced) {
      report(ai, false);
      return {best, best_a, best_b, true};
    }
    if (first == b_size) {
      report(ai, false);
      return {best, best_a, best_b, false};
    }
    if (static_cast<std::size_t>(last) + extra + 3 >= cell_vec.size())
      grow_cells(cell_vec, static_cast<std::size_t>(last) + extra + 100);
    if (last < b_size - 1) {
      b_size = last + 1;
    } else {
      while (row_gap >= best - x && b_size <= n) {
        put_cell(cell_vec, static_cast<std::size_t>(b_size), row_gap, row_gap - goe);
        row_gap -= gap_extend;
        ++b_size;
      }
    }
    if (b_size <= n) {
      put_cell(cell_vec, static_cast<std::size_t>(b_size), kMinusInf, kMinusInf);
      ++b_size;
    }
    b_peak = std::max(b_peak, b_size);
  }
  report(m, true);
  return {best, best_a, best_b, false};
}
#endif

}  // namespace orvan::search::detail
