// Score-only alignment of targets confined to a range of diagonals of a query window, and the
// score profiles (per-letter rows of query scores) that banded kernels read without bounds checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "orvan/protscan/dp.hpp"
#include "orvan/protscan/score_matrix.hpp"

namespace orvan::protscan {

// One target of the anchored score-only kernel. Diagonal d pairs target position i with window
// position i + d; window position p is query index query_offset + p, valid below query_span.
template <class Score>
struct Target {
  std::vector<std::int8_t> seq;
  std::int32_t d_begin = 0, d_end = 0;  // half-open range of diagonals
  std::int32_t query_offset = 0, query_span = 0;
  // Written by the kernel.
  Score best_score = 0;
  std::int32_t query_end = 0, target_end = 0;  // one past the best cell's window / target position
};
using AnchoredTarget = Target<std::int32_t>;

// Cells computed, given twice (the second count is kept for callers that tally two kinds).
using CellCounts = std::pair<std::uint64_t, std::uint64_t>;

// Best alignment starting at target position 0 and window position 0 (when the band holds
// diagonal 0); gaps of k residues cost open + k x extend, masked residues score 0, no floor at 0.
CellCounts smith_waterman_anchored_scalar(AnchoredTarget& target, Residues query, const ScoreMatrix& matrix);
// The kernel over a list in order, skipping empty targets and empty bands.
CellCounts smith_waterman_anchored_batch(std::span<AnchoredTarget> targets, Residues query, const ScoreMatrix& matrix);
// The widest band and the longest target of a list (0 for an empty list).
std::int32_t widest_band(std::span<const AnchoredTarget> targets);
std::size_t longest_target(std::span<const AnchoredTarget> targets);

// Row a holds `padding` entries of -1, score(a, q_j) for every query position, then `padding`
// entries of -1: any index up to `padding` beyond either end of the query is valid.
template <class T>
struct LongScoreProfile {
  std::vector<std::vector<T>> rows;  // one per letter code 0 to 25
  std::size_t padding = 0;
  std::size_t query_len = 0;
};
// Padding is at least 128; scores are the low byte of the matrix entry.
LongScoreProfile<std::int8_t> make_profile8(Residues query, std::size_t padding, const ScoreMatrix& matrix);
LongScoreProfile<std::int16_t> make_profile16(Residues query, std::size_t padding, const ScoreMatrix& matrix);
// 26 x query length bytes, row-major by letter: 0 for a masked query residue, else the score
// clamped to -127..127.
std::vector<std::int8_t> precompute_profile_dense(Residues query, const ScoreMatrix& matrix);

}  // namespace orvan::protscan
