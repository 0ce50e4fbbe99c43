/*
 * Adds up, for a whole sequence, the best matrix weight each of its letters could earn, which
 * gives a score ceiling without aligning anything. Query letters use the maximum of their matrix
 * row and subject letters that of their column. For a batch of subjects the column maxima are
 * computed once and kept beside the bounds.
 */
#include "orvan/search/driver/score_bound.hpp"

#include <algorithm>
#include <limits>

#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

// The positive part of each weight; a letter past the table is unbounded.
std::int64_t sum_of_weights(const std::vector<std::int32_t>& weights, std::span<const std::uint8_t> letters) {
  std::int64_t sum = 0;
  for (std::uint8_t c : letters) {
    if (c >= weights.size()) return kUnbounded;
    // Negative maxima count as 0, so a poor letter never lowers the bound: weights {4, -1} with
    // letters 0, 1, 0 give 4 + 0 + 4 = 8.
    sum += std::max(weights[c], 0);
  }
  return sum;
}

std::vector<std::int32_t> row_maxima(const ScoreMatrix& matrix) {
  std::vector<std::int32_t> rows(matrix.rows, std::numeric_limits<std::int32_t>::min());
  for (std::size_t a = 0; a < matrix.rows; ++a)
    for (std::size_t b = 0; b < matrix.cols; ++b) rows[a] = std::max(rows[a], matrix.data[a * matrix.cols + b]);
  return rows;
}

}  // namespace

std::vector<std::int32_t> column_maxima(const ScoreMatrix& matrix) {
  std::vector<std::int32_t> columns(matrix.cols, std::numeric_limits<std::int32_t>::min());
  for (std::size_t a = 0; a < matrix.rows; ++a)
    for (std::size_t b = 0; b < matrix.cols; ++b) columns[b] = std::max(columns[b], matrix.data[a * matrix.cols + b]);
  return columns;
}

std::int64_t query_score_bound(const ScoreMatrix& matrix, std::span<const std::uint8_t> query) {
  return sum_of_weights(row_maxima(matrix), query);
}

SubjectScoreBounds SubjectScoreBounds::build(const ScoreMatrix& matrix, const SubjectTable& subjects) {
  SubjectScoreBounds out;
  out.columns = column_maxima(matrix);
  out.bounds.reserve(subjects.size());
  // A null subject gets 0 instead of being skipped, so bounds[i] still belongs to subjects[i].
  for (const SharedSeq& s : subjects) out.bounds.push_back(s ? sum_of_weights(out.columns, *s) : 0);
  return out;
}

}  // namespace orvan::search
