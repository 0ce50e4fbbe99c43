#include "orvan/search/align/align_ex.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "semi_gapped_core.hpp"

namespace orvan::search {
namespace {

constexpr std::uint8_t kMoveDiag = 3, kMoveVert = 6, kMoveHorz = 0;
constexpr std::uint8_t kRowGapExtends = 0x10, kColGapExtends = 0x40;

// The traceback bytes of all rows, one row after the other in one buffer; the last row may
// grow. Kept per thread so that a worker allocates only while its alignments get longer.
struct ScriptRows {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> offset, length, start;

  void clear() {
    bytes.clear();
    offset.clear();
    length.clear();
    start.clear();
  }
  void open_row(std::size_t first_col, std::size_t len) {
    offset.push_back(bytes.size());
    length.push_back(len);
    start.push_back(first_col);
    bytes.resize(bytes.size() + len, 0);
  }
  // Byte of column `col` in the last row, growing the row when needed.
  std::uint8_t& last_row_at(std::size_t col) {
    const std::size_t rel = col - start.back();
    if (rel >= length.back()) {
      const std::size_t grown = std::max(rel + 1, 2 * length.back());
      bytes.resize(offset.back() + grown, 0);
      length.back() = grown;
    }
    return bytes[offset.back() + rel];
  }
  // Byte of (row, col) when stored.
  const std::uint8_t* find(std::size_t row, std::size_t col) const {
    if (row >= offset.size() || col < start[row] || col - start[row] >= length[row]) return nullptr;
    return &bytes[offset[row] + col - start[row]];
  }
};

thread_local ScriptRows t_rows;
// The column letters of the current call, read once each (see Letters::at) as the band first
// reaches them.
thread_local std::vector<std::uint8_t> t_cols;

// Letter i (1-based count of letters consumed) of a slice read forwards, or backwards from
// its end; outside the slice reads 0. The direction is fixed per call, so it is a template
// argument rather than a test in every cell.
template <bool Reverse>
struct Letters {
  const std::uint8_t* seq;
  std::int64_t size, len;
  std::uint8_t at(std::int64_t i) const {
    const std::int64_t idx = Reverse ? len - i : i;
    return idx < 0 || idx >= size ? std::uint8_t{0} : seq[idx];
  }
};

// Buffered: the column letters come from a buffer filled once per call instead of the bounds-
// and direction-checked read at every cell; the plain form (false) is kept as the reference the
// buffered one is tested against. Lanes (buffered only): a row's cells four at a time, as the
// score-only kernel takes them (semi_gapped_core_sse), with the traceback bytes made in the
// lanes too.
//
// The lanes compute a group as if none of its cells failed the X-drop test, which changes only
// values below best - X (see semi_gapped_core_sse): the cells' stored scores and vertical gaps
// are the one-cell kernel's, and the horizontal gap entering a cell is the one-cell kernel's
// whenever either of the two is at least best - X. So the bytes of the passing cells agree in
// their move and in the column gap's bit; their row gap's bit may differ only where the entering
// horizontal gap is below best - X, and the bytes of failing cells may differ in their move.
// The walk back reads neither: it starts at a passing cell and a move into a cell comes from a
// value at least best - X that the cell passed on (its score, its vertical gap, or the
// horizontal gap it extended), which a failing cell never passes on and a horizontal gap below
// best - X never becomes.
template <bool Reverse, bool Buffered, bool Lanes = false>
ExtensionResult align_ex_in(std::span<const std::uint8_t> a, std::int32_t m, std::span<const std::uint8_t> b,
                            std::int32_t n, const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend,
                            GapAlignContext& ctx, GapPrelimEditBlock& block) {
  const std::int32_t goe = gap_open + gap_extend;
  const std::int32_t x = std::max(ctx.x_dropoff, goe);
  const std::int32_t extra = gap_extend >= 1 ? x / gap_extend + 3 : (4 * x <= 100 ? 103 : 4 * x + 3);
  ctx.ensure_dp_capacity(static_cast<std::size_t>(extra));
  const Letters<Reverse> rows{a.data(), static_cast<std::int64_t>(a.size()), m},
      cols{b.data(), static_cast<std::int64_t>(b.size()), n};
  const std::int32_t* mdata = matrix.data.data();
  const std::size_t ncols = matrix.cols;
  ScriptRows& sr = t_rows;
  sr.clear();
  std::vector<std::uint8_t>& col_letters = t_cols;
  std::size_t filled = 0;
  // The first column (from 1) whose letter is the fence, once the buffer reaches it. The band
  // moves right only past columns it has read, so no row starts beyond it: a row's cells up to
  // the fence are computed without a test of each letter, and the fence ends the call there.
  constexpr auto kNoFence = static_cast<std::size_t>(-1);
  std::size_t fence = kNoFence;
  // Makes letters 0..upto of the columns readable in col_letters.
  auto fill_to = [&](std::int32_t upto) {
    const auto want = static_cast<std::size_t>(upto) + 1;
    if (want <= filled) return;
    if (col_letters.size() < want) col_letters.resize(std::max(want, 2 * col_letters.size()));
    for (; filled < want; ++filled) {
      const std::uint8_t letter = cols.at(static_cast<std::int64_t>(filled));
      col_letters[filled] = letter;
      if (letter == kFenceLetter && filled >= 1 && fence == kNoFence) fence = filled;
    }
  };

  // Row 0: a gap along B from the corner.
  const std::int32_t r0 = (gap_extend >= 1 || n < extra) ? n : extra;
  sr.open_row(0, static_cast<std::size_t>(std::max(r0 + 2, extra + 2)));
  detail::put_cell(ctx.cells, 0, 0, -goe);
  std::int32_t b_size = 1;
  for (; b_size <= r0; ++b_size) {
    const std::int64_t v = -static_cast<std::int64_t>(goe) - static_cast<std::int64_t>(b_size - 1) * gap_extend;
    if (v < -x) break;
    detail::put_cell(ctx.cells, static_cast<std::size_t>(b_size), static_cast<std::int32_t>(v),
                     static_cast<std::int32_t>(v - goe));
    sr.last_row_at(static_cast<std::size_t>(b_size)) = kMoveHorz;
  }
  std::int32_t first = 0, best = 0, best_a = 0, best_b = 0;
#if defined(__SSE4_1__)
  const detail::LaneCosts costs(goe, gap_extend, x);
  // The moves as masks: diagonal, doubled when vertical, cleared when horizontal.
  static_assert(kMoveVert == 2 * kMoveDiag && kMoveHorz == 0);
  const __m128i v_diag_move = _mm_set1_epi32(kMoveDiag);
  const __m128i v_col_bit = _mm_set1_epi32(kColGapExtends), v_row_bit = _mm_set1_epi32(kRowGapExtends);
  // The low byte of each lane, gathered into the first four.
  const __m128i v_low_bytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
#endif
  // The cells are counted here and added to the shared counter once per call: an atomic add per
  // row, with every worker adding to the same counter, cost more than the row itself.
  std::uint64_t counted = 0;
  struct CountOnExit {
    const std::uint64_t& cells;
    ~CountOnExit() { PROFILE_ALIGNEX_CELLS.fetch_add(cells, std::memory_order_relaxed); }
  } count_on_exit{counted};

  for (std::int32_t ai = 1; ai <= m; ++ai) {
    sr.open_row(static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(extra + (b_size - first) + 4, 8)));
    counted += static_cast<std::uint64_t>(b_size - first);
    const std::size_t row_start = static_cast<std::size_t>(first);
    const std::int32_t* mrow = mdata + static_cast<std::size_t>(rows.at(ai)) * ncols;
    LsearchGapDP* cells = ctx.cells.data();
    std::int32_t score = kMinusInf, row_gap = kMinusInf, last = first;
    // The row was opened with room for every cell up to b_size: its bytes are written through a
    // plain pointer (the row may grow only past b_size, below).
    std::uint8_t* const row_bytes = sr.bytes.data() + sr.offset.back();
    // The row's cells end at b_size, or before the fence when the row reaches it.
    std::int32_t row_end = b_size;
    bool fenced = false;
    if constexpr (Buffered) {
      fill_to(b_size);
      if (fence != kNoFence && fence <= static_cast<std::size_t>(b_size)) {
        row_end = static_cast<std::int32_t>(fence) - 1;
        fenced = true;
      }
    }
    const std::uint8_t* const col_at = col_letters.data();
    std::int32_t bi = first;
#if defined(__SSE4_1__)
    if constexpr (Lanes) {
      detail::LaneCarry carry{_mm_set1_epi32(row_gap), _mm_set1_epi32(best), _mm_set1_epi32(score)};
      for (; bi + 4 <= row_end; bi += 4) {
        const detail::LaneGroup g = detail::lane_group(cells, bi, mrow, col_at, costs, carry);
        // The move (the horizontal gap first, then the vertical, on strict wins) and, for the
        // passing cells, the two gaps' extension bits.
        const __m128i horz = _mm_cmpgt_epi32(g.rg_in, g.h0);
        const __m128i vert = _mm_cmpgt_epi32(g.col_gap, g.diag);
        __m128i byte = _mm_andnot_si128(horz, _mm_add_epi32(v_diag_move, _mm_and_si128(vert, v_diag_move)));
        const __m128i open_from = _mm_sub_epi32(g.sc, costs.goe);
        const __m128i col_ext =
            _mm_andnot_si128(_mm_cmpgt_epi32(open_from, _mm_sub_epi32(g.col_gap, costs.ext1)), v_col_bit);
        const __m128i row_ext =
            _mm_andnot_si128(_mm_cmpgt_epi32(open_from, _mm_sub_epi32(g.rg_in, costs.ext1)), v_row_bit);
        byte = _mm_or_si128(byte, _mm_andnot_si128(g.fails, _mm_or_si128(col_ext, row_ext)));
        const std::int32_t packed = _mm_cvtsi128_si32(_mm_shuffle_epi8(byte, v_low_bytes));
        std::memcpy(row_bytes + (static_cast<std::size_t>(bi) - row_start), &packed, 4);
        detail::lane_store(g, cells, bi, ai, costs, carry, first, last, best, best_a, best_b);
      }
      row_gap = _mm_cvtsi128_si32(carry.rg);
      score = _mm_extract_epi32(carry.next, 3);
    }
#endif
    for (; bi < row_end; ++bi) {
      const std::uint8_t cl = Buffered ? col_at[bi + 1] : cols.at(bi + 1);
      if (!Buffered && cl == kFenceLetter) {
        sr.clear();
        return {best, best_a, best_b, true};
      }
      const std::int32_t col_gap = cells[bi].gap_score;
      const std::int32_t d = score;
      const std::int32_t next = cells[bi].score + mrow[cl];
      score = std::max({d, col_gap, row_gap});
      std::uint8_t byte = row_gap > std::max(d, col_gap) ? kMoveHorz : (col_gap > d ? kMoveVert : kMoveDiag);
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
        if (static_cast<std::int64_t>(col_gap) - gap_extend >= static_cast<std::int64_t>(score) - goe)
          byte |= kColGapExtends;
        if (static_cast<std::int64_t>(row_gap) - gap_extend >= static_cast<std::int64_t>(score) - goe)
          byte |= kRowGapExtends;
        cells[bi].gap_score = std::max(score - goe, col_gap - gap_extend);
        row_gap = std::max(score - goe, row_gap - gap_extend);
        cells[bi].score = score;
      }
      row_bytes[static_cast<std::size_t>(bi) - row_start] = byte;
      score = next;
    }
    if (fenced) {
      sr.clear();
      return {best, best_a, best_b, true};
    }
    if (first == b_size) break;
    if (static_cast<std::size_t>(last) + extra + 3 >= ctx.cells.size())
      ctx.ensure_dp_capacity(static_cast<std::size_t>(last) + extra + 100);
    if (last < b_size - 1) {
      b_size = last + 1;
    } else {
      while (row_gap >= best - x && b_size <= n &&
             (gap_extend >= 1 || static_cast<std::size_t>(b_size) < row_start + static_cast<std::size_t>(extra))) {
        detail::put_cell(ctx.cells, static_cast<std::size_t>(b_size), row_gap, row_gap - goe);
        sr.last_row_at(static_cast<std::size_t>(b_size)) = kMoveHorz;
        row_gap -= gap_extend;
        ++b_size;
      }
    }
    if (b_size <= n) {
      detail::put_cell(ctx.cells, static_cast<std::size_t>(b_size), kMinusInf, kMinusInf);
      ++b_size;
    }
  }

  // Walk back from the best cell to the corner.
  std::int32_t ta = best_a, tb = best_b;
  std::uint8_t move = kMoveDiag;
  while (ta > 0 || tb > 0) {
    const std::uint8_t* s = sr.find(static_cast<std::size_t>(ta), static_cast<std::size_t>(tb));
    if (s == nullptr) {
      move = kMoveDiag;
    } else if (move == kMoveVert && (*s & kColGapExtends)) {
      move = kMoveVert;
    } else if (move == kMoveHorz && (*s & kRowGapExtends)) {
      move = kMoveHorz;
    } else {
      const std::uint8_t bits = *s & 7;
      move = bits == kMoveVert ? kMoveVert : (bits == kMoveHorz ? kMoveHorz : kMoveDiag);
    }
    if (move == kMoveDiag) {
      if (ta > 0) --ta;
      if (tb > 0) --tb;
    } else if (move == kMoveVert) {
      if (ta > 0) --ta;
    } else {
      if (tb > 0) --tb;
    }
    block.add(static_cast<GapEditOp>(move), 1);
  }
  sr.clear();
  return {best, best_a, best_b, false};
}

}  // namespace

ExtensionResult align_ex(std::span<const std::uint8_t> a, std::int32_t m, std::span<const std::uint8_t> b,
                         std::int32_t n, const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend,
                         GapAlignContext& ctx, bool reverse, GapPrelimEditBlock& block) {
  PROFILE_ALIGNEX_CALLS.fetch_add(1, std::memory_order_relaxed);
  if (m < 1 || n < 1) return {};
#if defined(__SSE4_1__)
  // Bounded costs keep the lanes' decayed sentinels far from overflow.
  if (gap_open >= 0 && gap_extend >= 0 && gap_open + gap_extend <= (1 << 24))
    return reverse ? align_ex_in<true, true, true>(a, m, b, n, matrix, gap_open, gap_extend, ctx, block)
                   : align_ex_in<false, true, true>(a, m, b, n, matrix, gap_open, gap_extend, ctx, block);
#endif
  return reverse ? align_ex_in<true, true>(a, m, b, n, matrix, gap_open, gap_extend, ctx, block)
                 : align_ex_in<false, true>(a, m, b, n, matrix, gap_open, gap_extend, ctx, block);
}

ExtensionResult align_ex_plain(std::span<const std::uint8_t> a, std::int32_t m, std::span<const std::uint8_t> b,
                               std::int32_t n, const ScoreMatrix& matrix, std::int32_t gap_open,
                               std::int32_t gap_extend, GapAlignContext& ctx, bool reverse, GapPrelimEditBlock& block) {
  if (m < 1 || n < 1) return {};
  return reverse ? align_ex_in<true, false>(a, m, b, n, matrix, gap_open, gap_extend, ctx, block)
                 : align_ex_in<false, false>(a, m, b, n, matrix, gap_open, gap_extend, ctx, block);
}

}  // namespace orvan::search
