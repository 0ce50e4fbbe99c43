#include "orvan/search/align/semi_gapped.hpp"

#include <algorithm>

#include "semi_gapped_core.hpp"

namespace orvan::search {
namespace {

struct Letters {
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

// Writes cell `index`, growing the cell vector first when needed.
inline void put(GapAlignContext& ctx, std::size_t index, std::int32_t score, std::int32_t gap) {
  if (index >= ctx.cells.size()) ctx.ensure_dp_capacity(index + 1);
  ctx.cells[index] = {score, gap};
}

// Row 0: the gap along B from the corner, while it stays within the X-drop.
std::int32_t first_row(GapAlignContext& ctx, std::int32_t n, std::int32_t goe, std::int32_t extend, std::int32_t x) {
  put(ctx, 0, 0, -goe);
  std::int32_t i = 1;
  for (; i <= n; ++i) {
    const std::int64_t v = -static_cast<std::int64_t>(goe) - static_cast<std::int64_t>(i - 1) * extend;
    if (v < -x) break;
    put(ctx, static_cast<std::size_t>(i), static_cast<std::int32_t>(v), static_cast<std::int32_t>(v - goe));
  }
  return i;
}

}  // namespace

ExtensionResult lsearch_semi_gapped_align(std::span<const std::uint8_t> a, std::int32_t m,
                                          std::span<const std::uint8_t> b, std::int32_t n, const ScoreMatrix& matrix,
                                          std::int32_t gap_open, std::int32_t gap_extend, GapAlignContext& ctx,
                                          bool reverse) {
  if (m < 1 || n < 1) return {};
  const Letters rows{a, m, reverse}, cols{b, n, reverse};
  const std::int32_t x = std::max(ctx.x_dropoff, gap_open + gap_extend);
  return detail::semi_gapped_core([&](std::int32_t i) { return rows.at(i); }, [&](std::int32_t j) { return cols.at(j); },
                                  m, n, matrix, gap_open, gap_extend, ctx.cells, x, true);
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
  const Letters rows{a, m, reverse}, cols{b, n, reverse};
  const std::int32_t* mdata = matrix.data.data();
  const std::size_t ncols = matrix.cols;

  std::int32_t b_size = first_row(ctx, n, goe, gap_extend, x);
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
        put(ctx, static_cast<std::size_t>(b_size), v, v - goe);
        v -= gap_extend;
        ++b_size;
      }
    }
    if (b_size <= n) {
      put(ctx, static_cast<std::size_t>(b_size), kMinusInf, kMinusInf);
      ++b_size;
    }
  }
  return {best, best_a, best_b, false};
}

}  // namespace orvan::search
