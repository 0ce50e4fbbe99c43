#include "orvan/search/align/semi_gapped.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "semi_gapped_core.hpp"

namespace orvan::search {

namespace {

// One run of the kernel this machine has: the vector one where the costs allow it.
ExtensionResult run_semi_gapped(const detail::SliceLetters& rows, const detail::SliceLetters& cols,
                                const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend,
                                GapAlignContext& ctx, std::int32_t x, detail::SemiGappedRun* seen = nullptr) {
  auto row_letter = [&](std::int32_t i) { return rows.at(i); };
  auto col_letter = [&](std::int32_t j) { return cols.at(j); };
#if defined(__SSE4_1__)
  // Bounded costs keep the lanes' decayed sentinels far from overflow.
  if (gap_open >= 0 && gap_extend >= 0 && gap_open + gap_extend <= (1 << 24))
    return detail::semi_gapped_core_sse(row_letter, col_letter, rows.len, cols.len, matrix, gap_open, gap_extend,
                                        ctx.cells, x, true, seen);
#endif
  return detail::semi_gapped_core(row_letter, col_letter, rows.len, cols.len, matrix, gap_open, gap_extend, ctx.cells,
                                  x, true, seen);
}

}  // namespace

ExtensionResult lsearch_semi_gapped_align(std::span<const std::uint8_t> a, std::int32_t m,
                                          std::span<const std::uint8_t> b, std::int32_t n, const ScoreMatrix& matrix,
                                          std::int32_t gap_open, std::int32_t gap_extend, GapAlignContext& ctx,
                                          bool reverse) {
  if (m < 1 || n < 1) return {};
  const detail::SliceLetters rows{a, m, reverse}, cols{b, n, reverse};
  return run_semi_gapped(rows, cols, matrix, gap_open, gap_extend, ctx, std::max(ctx.x_dropoff, gap_open + gap_extend));
}

namespace {

// The letters 1..count of one side of a run, kept in memory order (the reverse of the
// reading order for a backward extension): read straight from the slice when they all lie
// in it, else letter by letter (outside the slice a letter reads 0).
struct RunSide {
  const detail::SliceLetters& seq;
  const std::uint8_t* block(std::int32_t count) const {
    const auto size = static_cast<std::int64_t>(seq.seq.size());
    const std::int64_t from = seq.reverse ? std::int64_t{seq.len} - count : 1;
    if (count < 1 || from < 0 || from + count > size) return nullptr;
    return seq.seq.data() + from;
  }
  std::uint8_t letter_at(std::int32_t count, std::int32_t k) const {  // k-th in memory order
    return seq.at(seq.reverse ? count - k : k + 1);
  }
  void copy(std::int32_t count, std::vector<std::uint8_t>& out) const {
    out.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (count < 1) return;
    if (const std::uint8_t* p = block(count)) {
      std::memcpy(out.data(), p, out.size());
      return;
    }
    for (std::int32_t k = 0; k < count; ++k) out[static_cast<std::size_t>(k)] = letter_at(count, k);
  }
  bool equals(const std::vector<std::uint8_t>& kept) const {
    const auto count = static_cast<std::int32_t>(kept.size());
    if (count < 1) return true;
    if (const std::uint8_t* p = block(count)) return std::memcmp(p, kept.data(), kept.size()) == 0;
    for (std::int32_t k = 0; k < count; ++k)
      if (letter_at(count, k) != kept[static_cast<std::size_t>(k)]) return false;
    return true;
  }
  // The first `count` letters in reading order, folded into `h`.
  std::uint64_t hash(std::uint64_t h, std::int32_t count) const {
    constexpr std::uint64_t kMul = 0x100000001B3ull;
    if (const std::uint8_t* p = block(count)) {
      if (seq.reverse) {
        for (std::int32_t k = count - 1; k >= 0; --k) h = (h ^ p[k]) * kMul;
      } else {
        for (std::int32_t k = 0; k < count; ++k) h = (h ^ p[k]) * kMul;
      }
      return h;
    }
    for (std::int32_t i = 1; i <= count; ++i) h = (h ^ seq.at(i)) * kMul;
    return h;
  }
};

// Earlier runs of this thread, by a hash of their settings and the letters next to their
// corner. A screened genome meets the same chance seed in every allele of a gene family (the
// same stretch of the genome against the same stretch of nearly the same gene): many runs
// of a screening read the letters an earlier run read, and give its result.
class RunMemo {
 public:
  // The matrix the entries were made with: other scores forget them.
  void use_matrix(const ScoreMatrix& matrix) {
    if (matrix.rows == rows_ && matrix.cols == cols_ && matrix.data == matrix_) return;
    for (Entry& e : entries_) e.used = false;
    matrix_ = matrix.data;
    rows_ = matrix.rows;
    cols_ = matrix.cols;
  }

  template <class Compute>
  ExtensionResult run(const RunSide& rows, const RunSide& cols, std::int32_t open, std::int32_t extend, std::int32_t x,
                      Compute&& compute) {
    const std::int32_t m = rows.seq.len, n = cols.seq.len;
    std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) ^
                        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(open)) << 16) ^
                        static_cast<std::uint32_t>(extend) ^ (rows.seq.reverse ? 1ull << 63 : 0);
    key = cols.hash(rows.hash(key, std::min(m, kKeyLetters)) * 31, std::min(n, kKeyLetters));
    // A set of kWays entries per hash: the alleles of a family that differ a little past the
    // letters hashed keep one entry each.
    Entry* set = &entries_[((key ^ (key >> 29)) & (kEntries / kWays - 1)) * kWays];
    ++clock_;
    Entry* oldest = set;
    for (Entry* e = set; e != set + kWays; ++e) {
      if (e->used && e->key == key && e->open == open && e->extend == extend && e->x == x &&
          reads_same(*e, rows, cols)) {
        e->last_use = clock_;
        return e->result;
      }
      if (!e->used || (oldest->used && e->last_use < oldest->last_use)) oldest = e;
    }
    detail::SemiGappedRun seen;
    const ExtensionResult r = compute(&seen);
    // Long runs (a gene found in the genome) meet the same letters again seldom: keeping
    // them would cost copies and memory for nothing.
    if (seen.rows > kLongest || seen.cols > kLongest) return r;
    Entry& e = *oldest;
    e.used = true;
    e.last_use = clock_;
    e.key = key;
    e.open = open;
    e.extend = extend;
    e.x = x;
    e.m = m;
    e.n = n;
    e.rows_exhausted = seen.rows_exhausted;
    e.b_peak = seen.b_peak;
    rows.copy(seen.rows, e.rows);
    cols.copy(seen.cols, e.cols);
    e.result = r;
    return r;
  }

 private:
  static constexpr std::int32_t kKeyLetters = 24;
  static constexpr std::int32_t kLongest = 256;
  static constexpr std::size_t kEntries = 2048, kWays = 4;
  struct Entry {
    bool used = false;
    bool rows_exhausted = false;
    std::uint64_t key = 0, last_use = 0;
    std::int32_t open = 0, extend = 0, x = 0, m = 0, n = 0, b_peak = 0;
    std::vector<std::uint8_t> rows, cols;
    ExtensionResult result;
  };

  // Whether a run on this pair would go exactly as the entry's: the same letters where it
  // read, rows left where it had some (none where it ran out), and the column bound beyond
  // its widest window, or the same bound when it met it.
  static bool reads_same(const Entry& e, const RunSide& rows, const RunSide& cols) {
    const std::int32_t m = rows.seq.len, n = cols.seq.len;
    if (e.rows_exhausted ? m != e.m : m < static_cast<std::int32_t>(e.rows.size())) return false;
    if (e.b_peak > e.n ? n != e.n : n < e.b_peak) return false;
    return rows.equals(e.rows) && cols.equals(e.cols);
  }

  std::vector<std::int32_t> matrix_;
  std::size_t rows_ = 0, cols_ = 0;
  std::uint64_t clock_ = 0;
  std::array<Entry, kEntries> entries_;
};

}  // namespace

ExtensionResult lsearch_semi_gapped_align_reusing(std::span<const std::uint8_t> a, std::int32_t m,
                                                  std::span<const std::uint8_t> b, std::int32_t n,
                                                  const ScoreMatrix& matrix, std::int32_t gap_open,
                                                  std::int32_t gap_extend, GapAlignContext& ctx, bool reverse) {
  if (m < 1 || n < 1) return {};
  const detail::SliceLetters rows{a, m, reverse}, cols{b, n, reverse};
  const std::int32_t x = std::max(ctx.x_dropoff, gap_open + gap_extend);
  // On the heap, made on first use: a memo in the thread's own storage (230 KB) would be
  // cleared at the start of every thread of the process, most of which never align.
  thread_local std::unique_ptr<RunMemo> kept;
  if (!kept) kept = std::make_unique<RunMemo>();
  RunMemo& memo = *kept;
  memo.use_matrix(matrix);
  return memo.run(RunSide{rows}, RunSide{cols}, gap_open, gap_extend, x, [&](detail::SemiGappedRun* seen) {
    return run_semi_gapped(rows, cols, matrix, gap_open, gap_extend, ctx, x, seen);
  });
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

namespace {

// The band of the next row, once a row is done: it ends after the row's last surviving cell,
// or, when that cell closed the band, grows while the value carried past the window (the
// horizontal gap on gap rows, the diagonal otherwise) stays within the drop-off.
inline void next_band(GapAlignContext& ctx, std::int32_t last, std::int32_t& b_size, std::int32_t n,
                      std::int32_t extra, std::int32_t carried, std::int32_t best, std::int32_t x, std::int32_t goe,
                      std::int32_t gap_extend) {
  if (static_cast<std::size_t>(last) + extra + 3 >= ctx.cells.size())
    ctx.ensure_dp_capacity(static_cast<std::size_t>(last) + extra + 100);
  if (last < b_size - 1) {
    b_size = last + 1;
  } else {
    std::int32_t v = carried;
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

// One cell of the restricted recurrence, at column bi of row ai; `phase` counts the columns since
// the last gap column, `score` carries the cell's diagonal in and the next cell's out.
template <bool GapRow>
[[gnu::always_inline]] inline void restricted_cell(LsearchGapDP* cells, const std::uint8_t* col_letters,
                                                   const std::int32_t* mrow, std::int32_t ai, std::int32_t bi,
                                                   std::int32_t x, std::int32_t goe, std::int32_t gap_extend,
                                                   std::int32_t& phase, std::int32_t& first, std::int32_t& last,
                                                   std::int32_t& best, std::int32_t& best_a, std::int32_t& best_b,
                                                   std::int32_t& score, std::int32_t& row_gap) {
  const bool gap_col = phase == 0;
  phase = phase == 9 ? 0 : phase + 1;
  const std::uint8_t cl = col_letters[bi + 1];
  const std::int32_t col_gap = cells[bi].gap_score;
  const std::int32_t next = cells[bi].score + mrow[cl];
  if (GapRow) score = std::max(score, row_gap);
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
    if (GapRow) row_gap = std::max(score - goe, row_gap - gap_extend);
    cells[bi].score = score;
  }
  score = next;
}

// One row of the restricted recurrence; GapRow: the row is one of every tenth, where the
// horizontal gap runs. Whether a column is a gap column is counted along the row rather than
// taken modulo 10 at every cell.
template <bool GapRow>
[[gnu::always_inline]] inline void restricted_row(LsearchGapDP* cells, const std::uint8_t* col_letters,
                                                  const std::int32_t* mrow, std::int32_t ai, std::int32_t b_size,
                                                  std::int32_t x, std::int32_t goe, std::int32_t gap_extend,
                                                  std::int32_t& first, std::int32_t& last, std::int32_t& best,
                                                  std::int32_t& best_a, std::int32_t& best_b, std::int32_t& score,
                                                  std::int32_t& row_gap) {
  std::int32_t phase = first % 10;
  for (std::int32_t bi = first; bi < b_size; ++bi)
    restricted_cell<GapRow>(cells, col_letters, mrow, ai, bi, x, goe, gap_extend, phase, first, last, best, best_a,
                            best_b, score, row_gap);
}

#if defined(__SSE4_1__)
// Lane k of mask p is set when a group whose first column is p columns past a gap column (p
// modulo 10) has a gap column in lane k.
alignas(16) constexpr std::int32_t kGapColumnLanes[10][4] = {{-1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                                             {0, 0, 0, 0},  {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, -1},
                                                             {0, 0, -1, 0}, {0, -1, 0, 0}};

// A row of the restricted recurrence without its horizontal gap (nine rows of ten), four cells
// a group: a cell's score is its diagonal, or the larger of that and its vertical gap in a gap
// column, so the cells of a group read the row before alone but for the best score before
// each, a running maximum found in two shifted steps. A failing cell (below best - X) never
// raises the best, so the lanes' running maximum over all cells is the one-cell kernel's; each
// cell stores what the one-cell kernel stores (a failing one -inf and its gap kept), and the
// cells failing from the window's first column move it. The cells short of a group, one by one.
[[gnu::always_inline]] inline void restricted_row_lanes(LsearchGapDP* cells, const std::uint8_t* col_letters,
                                                        const std::int32_t* mrow, std::int32_t ai, std::int32_t b_size,
                                                        std::int32_t x, std::int32_t goe, std::int32_t gap_extend,
                                                        std::int32_t& first, std::int32_t& last, std::int32_t& best,
                                                        std::int32_t& best_a, std::int32_t& best_b,
                                                        std::int32_t& score) {
  const __m128i vx = _mm_set1_epi32(x), vgoe = _mm_set1_epi32(goe), vext = _mm_set1_epi32(gap_extend),
                neg = _mm_set1_epi32(kMinusInf);
  std::int32_t bi = first;
  std::int32_t phase = first % 10;
  std::int32_t no_row_gap = kMinusInf;  // not read in these rows
  // The groups on a grid of four cells, so that each reads what one group of the row before
  // stored: a load across two earlier stores, or across one-cell stores, waits for them to
  // reach the cache (the band moves a cell or so a row, and its rows are short).
  for (; (bi & 3) != 0 && bi < b_size; ++bi)
    restricted_cell<false>(cells, col_letters, mrow, ai, bi, x, goe, gap_extend, phase, first, last, best, best_a,
                           best_b, score, no_row_gap);
  __m128i carry_best = _mm_set1_epi32(best), carry_next = _mm_set1_epi32(score);
  for (; bi + 4 <= b_size; bi += 4) {
    const std::uint8_t l1 = col_letters[bi + 1], l2 = col_letters[bi + 2], l3 = col_letters[bi + 3],
                       l4 = col_letters[bi + 4];
    auto* at = reinterpret_cast<__m128i*>(cells + bi);
    const __m128i lo = _mm_shuffle_epi32(_mm_loadu_si128(at), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i hi = _mm_shuffle_epi32(_mm_loadu_si128(at + 1), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i old_s = _mm_unpacklo_epi64(lo, hi);
    const __m128i col_gap = _mm_unpackhi_epi64(lo, hi);
    const __m128i next = _mm_add_epi32(old_s, _mm_setr_epi32(mrow[l1], mrow[l2], mrow[l3], mrow[l4]));
    const __m128i diag = _mm_alignr_epi8(next, carry_next, 12);
    const __m128i gap_col = _mm_load_si128(reinterpret_cast<const __m128i*>(kGapColumnLanes[phase]));
    const __m128i sc = _mm_blendv_epi8(diag, _mm_max_epi32(diag, col_gap), gap_col);
    // Best score before each cell.
    __m128i p = _mm_max_epi32(sc, _mm_alignr_epi8(sc, neg, 12));
    p = _mm_max_epi32(p, _mm_alignr_epi8(p, neg, 8));
    const __m128i before = _mm_max_epi32(carry_best, _mm_alignr_epi8(p, neg, 12));
    const __m128i fails = _mm_cmplt_epi32(sc, _mm_sub_epi32(before, vx));
    const auto failed = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(fails)));
    const __m128i s_out = _mm_blendv_epi8(sc, neg, fails);
    const __m128i g_new = _mm_max_epi32(_mm_sub_epi32(sc, vgoe), _mm_sub_epi32(col_gap, vext));
    const __m128i g_out = _mm_blendv_epi8(col_gap, g_new, _mm_andnot_si128(fails, gap_col));
    if (failed != 0 && bi == first) first += __builtin_ctz(~failed);
    _mm_storeu_si128(at, _mm_unpacklo_epi32(s_out, g_out));
    _mm_storeu_si128(at + 1, _mm_unpackhi_epi32(s_out, g_out));
    // A failing cell's score is below the best, so never the group's new best.
    const __m128i top = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 3));
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(top, carry_best)) != 0) {
      const int eq = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(sc, top)));
      best = _mm_cvtsi128_si32(top);
      best_a = ai;
      best_b = bi + __builtin_ctz(static_cast<unsigned>(eq));
      carry_best = top;
    }
    carry_next = next;
    if (failed != 0xF) last = bi + 31 - __builtin_clz(~failed & 0xFu);
    phase = phase >= 6 ? phase - 6 : phase + 4;
  }
  score = _mm_extract_epi32(carry_next, 3);
  for (; bi < b_size; ++bi)
    restricted_cell<false>(cells, col_letters, mrow, ai, bi, x, goe, gap_extend, phase, first, last, best, best_a,
                           best_b, score, no_row_gap);
}
#endif

}  // namespace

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
  // The column letters read so far, in order, filled as the band moves right: the cells read
  // them without the slice's bounds and direction arithmetic.
  thread_local std::vector<std::uint8_t> col_buf;
  std::size_t cols_read = 1;
  if (col_buf.size() < 64) col_buf.resize(64);

  std::int32_t b_size = detail::first_row(ctx.cells, n, goe, gap_extend, x);
  std::int32_t first = 0, best = 0, best_a = 0, best_b = 0;
#if defined(__SSE4_1__)
  // The rows without a horizontal gap in lanes, under the costs the other lane kernels take.
  const bool lanes = gap_open >= 0 && gap_extend >= 0 && gap_open + gap_extend <= (1 << 24);
#endif
  for (std::int32_t ai = 1; ai <= m; ++ai) {
    const std::int32_t* mrow = mdata + static_cast<std::size_t>(rows.at(ai)) * ncols;
    LsearchGapDP* cells = ctx.cells.data();
    const bool gap_row = ai % 10 == 0;
    std::int32_t score = kMinusInf, row_gap = kMinusInf, last = first;
    const auto need = static_cast<std::size_t>(b_size) + 1;
    if (cols_read < need) {
      if (col_buf.size() < need) col_buf.resize(std::max(need, 2 * col_buf.size()));
      for (; cols_read < need; ++cols_read) col_buf[cols_read] = cols.at(static_cast<std::int64_t>(cols_read));
    }
    if (gap_row) {
      restricted_row<true>(cells, col_buf.data(), mrow, ai, b_size, x, goe, gap_extend, first, last, best, best_a,
                           best_b, score, row_gap);
#if defined(__SSE4_1__)
    } else if (lanes) {
      restricted_row_lanes(cells, col_buf.data(), mrow, ai, b_size, x, goe, gap_extend, first, last, best, best_a,
                           best_b, score);
#endif
    } else {
      restricted_row<false>(cells, col_buf.data(), mrow, ai, b_size, x, goe, gap_extend, first, last, best, best_a,
                            best_b, score, row_gap);
    }
    if (first == b_size) break;
    next_band(ctx, last, b_size, n, extra, gap_row ? row_gap : score, best, x, goe, gap_extend);
  }
  return {best, best_a, best_b, false};
}

ExtensionResult lsearch_restricted_gapped_align_plain(std::span<const std::uint8_t> a, std::int32_t m,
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
    next_band(ctx, last, b_size, n, extra, gap_row ? row_gap : score, best, x, goe, gap_extend);
  }
  return {best, best_a, best_b, false};
}

}  // namespace orvan::search
