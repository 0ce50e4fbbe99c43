#include "orvan/search/align/semi_gapped.hpp"

#include <algorithm>

#include "semi_gapped_core.hpp"

namespace orvan::search {

ExtensionResult lsearch_semi_gapped_align(std::span<const std::uint8_t> a, std::int32_t m,
                                          std::span<const std::uint8_t> b, std::int32_t n, const ScoreMatrix& matrix,
                                          std::int32_t gap_open, std::int32_t gap_extend, GapAlignContext& ctx,
                                          bool reverse) {
  if (m < 1 || n < 1) return {};
  const detail::SliceLetters rows{a, m, reverse}, cols{b, n, reverse};
  const std::int32_t x = std::max(ctx.x_dropoff, gap_open + gap_extend);
#if defined(__SSE4_1__)
  // Bounded costs keep the lanes' decayed sentinels far from overflow.
  if (gap_open >= 0 && gap_extend >= 0 && gap_open + gap_extend <= (1 << 24)) {
    return detail::semi_gapped_core_sse([&](std::int32_t i) { return rows.at(i); },
                                        [&](std::int32_t j) { return cols.at(j); }, m, n, matrix, gap_open, gap_extend,
                                        ctx.cells, x, true);
  }
#endif
  return detail::semi_gapped_core([&](std::int32_t i) { return rows.at(i); },
                                  [&](std::int32_t j) { return cols.at(j); }, m, n, matrix, gap_open, gap_extend,
                                  ctx.cells, x, true);
}

ExtensionResult lsearch_semi_gapped_align_scalar(std::span<const std::uint8_t> a, std::int32_t m,
                                                 std::span<const std::uint8_t> b, std::int32_t n,
                                                 const ScoreMatrix& matrix, std::int32_t gap_open,
                                                 std::int32_t gap_extend, GapAlignContext& ctx, bool reverse) {
  if (m < 1 || n < 1) return {};
  const detail::SliceLetters rows{a, m, reverse}, cols{b, n, reverse};
  const std::int32_t x = std::max(ctx.x_dropoff, gap_open + gap_extend);
  return detail::semi_gapped_core([&](std::int32_t i) { return rows.at(i); },
                                  [&](std::int32_t j) { return cols.at(j); }, m, n, matrix, gap_open, gap_extend,
                                  ctx.cells, x, true);
}

ExtensionResult lsearch_restricted_gapped_align(std::span<const std::uint8_t> a, std::int32_t m,
                                                std::span<const std::uint8_t> b, std::int32_t n,
                                                const ScoreMatrix& matrix, std::int32_t gap_open,
                                                std::int32_t gap_extend, GapAlignContext& ctx, bool reverse) {
  if (m < 1 || n < 1) return {};
  const std::int32_t goe = gap_open + gap_extend;
  const std::int32_t x = std::max(ctx.x_dropoff, goe);
  const std::int32_t extra = gap_extend > 0 ? x / gap_extend + 3 : n + 3;
  ctx.ensure_dp_capacity(gap_extend > 0 ? static_cast<std::size_t>(n) + x / gap_extend + 7
                                        : 2 * static_cast<std::size_t>(n) + 7);
  const detail::SliceLetters rows{a, m, reverse}, cols{b, n, reverse};
  const std::int32_t* mdata = matrix.data.data();
  const std::size_t ncols = matrix.cols;

  std::int32_t b_size = detail::first_row(ctx.cells, n, goe, gap_extend, x);
  std::int32_t first = 0, best = 0, best_a = 0, best_b = 0;
  for (std::int32_t ai = 1; ai <= m; ++ai) {
    const std::int32_t* mrow = mdata + static_cast<std::size_t>(rows.at(ai)) * ncols;
    LsearchGapDP* cells = ctx.cells.data();
    const bool gap_row = ai % 10 == 0;
    std::int32_t score = kMinusInf, row_gap = kMinusInf, last = first;
    for (std::int32_t bi = first; bi < b_size; ++bi) {
      const bool gap_col = bi % 10 == 0;
      const std::uint8_t cl = cols.at(bi + 1);
      const std::int32_t col_gap = cells[bi].gap_score;
      const std::int32_t next = cells[bi].score + mrow[cl];
      if (gap_row) score = std::max(score, row_gap);
      if (gap_col) score = std::max(score, col_gap);
      if (static_cast<std::int64_t>(best) - score > x) {
        if (bi == first) ++first;
        cells[bi].score = kMinusInf;
      } else {
        last = bi;
        if (score > best) {
          best = score;
          best_a = ai;
          best_b = bi;
        }
        if (gap_col) cells[bi].gap_score = std::max(score - goe, col_gap - gap_extend);
        if (gap_row) row_gap = std::max(score - goe, row_gap - gap_extend);
        cells[bi].score = score;
      }
      score = next;
    }
    if (first == b_size) break;
    if (static_cast<std::size_t>(last) + extra + 3 >= ctx.cells.size())
      ctx.ensure_dp_capacity(static_cast<std::size_t>(last) + extra + 100);
    if (last < b_size - 1) {
      b_size = last + 1;
    } else {
      // Gap rows extend with the horizontal gap, other rows with the diagonal value of the
      // cell just past the window.
      std::int32_t v = gap_row ? row_gap : score;
      while (v >= best - x && b_size <= n) {
        detail::put_cell(ctx.cells, static_cast<std::size_t>(b_size), v, v - goe);
        v -= gap_extend;
        ++b_size;
      }
    }
    if (b_size <= n) {
      detail::put_cell(ctx.cells, static_cast<std::size_t>(b_size), kMinusInf, kMinusInf);
      ++b_size;
    }
  }
  return {best, best_a, best_b, false};
}

}  // namespace orvan::search
