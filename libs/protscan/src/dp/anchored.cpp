// The anchored score-only kernel in diagonal coordinates and the score-profile builders.
#include "orvan/protscan/anchored.hpp"

#include <algorithm>
#include <limits>

#include "kernel_common.hpp"

namespace orvan::protscan {

namespace {

using kernel::kMinusInf;
using kernel::sat_add;

// Scores targets against a query inside a band of diagonals, keeping only the best score and where
// it ends, and builds tables of query scores per letter. The batch call runs the scalar kernel on
// one target after another and adds up the cell counts. The 8-bit and 16-bit profiles share one
// template and differ only in cell width. widest_band() and longest_target() give the largest
// dimensions over a group of targets.
template <class T>
LongScoreProfile<T> make_profile(Residues query, std::size_t padding, const ScoreMatrix& matrix) {
  LongScoreProfile<T> p;
  p.padding = std::max<std::size_t>(padding, 128);
  p.query_len = query.size();
  // Both sides of the query are padded with -1: 100 letters with the minimum padding of 128 make
  // rows of 356 cells.
  p.rows.assign(26, std::vector<T>(query.size() + 2 * p.padding, static_cast<T>(-1)));
  for (std::uint8_t a = 0; a < 26; ++a) {
    const auto& row = matrix.row(a);
    for (std::size_t j = 0; j < query.size(); ++j)
      p.rows[a][p.padding + j] =
          static_cast<T>(static_cast<std::int8_t>(row[static_cast<std::uint8_t>(query[j]) & 31]));
  }
  return p;
}

}  // namespace

// A column stands for one diagonal, so the diagonal predecessor of a cell is the same column of
// the previous row, and a gap along the target comes from column c + 1 there.
CellCounts smith_waterman_anchored_scalar(AnchoredTarget& target, Residues query, const ScoreMatrix& matrix) {
  const std::int32_t w = target.d_end - target.d_begin;
  if (w <= 0 || target.seq.empty()) {
    target.best_score = 0;
    return {0, 0};
  }
  const std::int32_t open_ext = matrix.gap_open() + matrix.gap_extend(), ext = matrix.gap_extend();
  const auto cols = static_cast<std::size_t>(w);
  // h and v hold the previous row, columns 0..w-1 plus a sentinel column w at minus infinity.
  std::vector<std::int32_t> h(cols + 1, kMinusInf), v(cols + 1, kMinusInf);
  // The path may start only on diagonal 0, just before the first letters. With d_begin = -2 that
  // is column 2; if the band misses diagonal 0, no start exists.
  if (target.d_begin <= 0 && 0 < target.d_end) h[static_cast<std::size_t>(-target.d_begin)] = 0;
  const auto qlen = static_cast<std::int64_t>(query.size());

  std::int32_t best = -1;
  std::int64_t best_row = -1, best_p = -1;
  for (std::size_t i = 0; i < target.seq.size(); ++i) {
    const auto t = static_cast<std::uint8_t>(target.seq[i]);
    std::int32_t u = kMinusInf, h_left = kMinusInf;
    for (std::size_t c = 0; c < cols; ++c) {
      // With d_begin = -2, row 3 and column 1 give p = 2, counted from query_offset.
      const std::int64_t p = target.d_begin + static_cast<std::int64_t>(i + c);
      const std::int64_t qi = target.query_offset + p;
      // Cells outside the query or its span keep minus infinity, which rules out a diagonal step
      // into them.
      std::int32_t s = kMinusInf;
      if (p >= 0 && p < target.query_span && qi >= 0 && qi < qlen) {
        const auto q = static_cast<std::uint8_t>(query[static_cast<std::size_t>(qi)]);
        s = ((q | t) & 0x80) ? 0 : matrix.row(q)[t & 31];
      }
      // v[c] becomes V(i, c) from V(i-1, c+1) and H(i-1, c+1); both are still the old row there.
      const std::int32_t vv = std::max(v[c + 1] - ext, h[c + 1] - open_ext);
      u = std::max(u - ext, h_left - open_ext);
      // There is no floor at zero, so a path is never restarted and a poor stretch lowers its
      // score.
      const std::int32_t hv = std::max({sat_add(h[c], s), vv, u});
      v[c] = vv;
      h[c] = hv;
      h_left = hv;
      // The strict comparison keeps the first best cell in row order. As `best` starts at -1, a
      // score of 0 is recorded too.
      if (hv > best) best = hv, best_row = static_cast<std::int64_t>(i), best_p = p;
    }
  }
  if (best_row < 0) {
    target.best_score = 0, target.query_end = 0, target.target_end = 0;
  } else {
    target.best_score = std::max(best, 0);
    // Both ends are exclusive, and query_end counts from query_offset.
    target.target_end = static_cast<std::int32_t>(best_row + 1);
    target.query_end = static_cast<std::int32_t>(best_p + 1);
  }
  // The count is the full rectangle of rows times band width, including cells outside the query.
  const std::uint64_t cells = target.seq.size() * cols;
  return {cells, cells};
}

CellCounts smith_waterman_anchored_batch(std::span<AnchoredTarget> targets, Residues query, const ScoreMatrix& matrix) {
  CellCounts sum{0, 0};
  for (AnchoredTarget& t : targets) {
    // Skipped targets keep their result fields as they were, whereas the scalar kernel would set
    // best_score to 0.
    if (t.seq.empty() || t.d_end - t.d_begin <= 0) continue;
    const CellCounts c = smith_waterman_anchored_scalar(t, query, matrix);
    sum.first += c.first, sum.second += c.second;
  }
  return sum;
}

std::int32_t widest_band(std::span<const AnchoredTarget> targets) {
  // Starting from 0 makes an empty group, or bands of negative width, give 0.
  std::int32_t w = 0;
  for (const AnchoredTarget& t : targets) w = std::max(w, t.d_end - t.d_begin);
  return w;
}

std::size_t longest_target(std::span<const AnchoredTarget> targets) {
  std::size_t n = 0;
  for (const AnchoredTarget& t : targets) n = std::max(n, t.seq.size());
  return n;
}

LongScoreProfile<std::int8_t> make_profile8(Residues query, std::size_t padding, const ScoreMatrix& matrix) {
  return make_profile<std::int8_t>(query, padding, matrix);
}

LongScoreProfile<std::int16_t> make_profile16(Residues query, std::size_t padding, const ScoreMatrix& matrix) {
  return make_profile<std::int16_t>(query, padding, matrix);
}

std::vector<std::int8_t> precompute_profile_dense(Residues query, const ScoreMatrix& matrix) {
  const std::size_t n = query.size();
  std::vector<std::int8_t> out(26 * n, 0);
  for (std::uint8_t a = 0; a < 26; ++a) {
    const auto& row = matrix.row(a);
    for (std::size_t j = 0; j < n; ++j) {
      const auto q = static_cast<std::uint8_t>(query[j]);
      if (q & 0x80) continue;
      // One row of n scores per letter: with n = 100, letter 3 at query position 7 is entry 307.
      // Masked query letters keep the initial 0.
      out[a * n + j] = static_cast<std::int8_t>(std::clamp<std::int32_t>(row[q & 31], -127, 127));
    }
  }
  return out;
}

}  // namespace orvan::protscan
