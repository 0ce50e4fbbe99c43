/*
 * Builds score tables stored row after row, where the score of codes a and b sits at a * cols + b.
 * Protein tables have 28 rows and columns, nucleotide tables 16.
 */
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {
constexpr std::size_t kCodes = 28;
constexpr std::size_t kCodeC = 3, kCodeX = 21, kCodeU = 24, kCodeO = 26;

// U reads as C and O as X; the gap code has no packed row.
int packed_index(std::size_t code) {
  if (code == kCodeU) code = kCodeC;
  if (code == kCodeO) code = kCodeX;
  return kNcbistdaaToPacked[code];
}
}  // namespace

ScoreMatrix ScoreMatrix::from_packed(const PackedTable& packed) {
  ScoreMatrix m;
  m.rows = m.cols = kCodes;
  // Pairs in which either code has no packed row are skipped below and keep this score.
  m.data.assign(kCodes * kCodes, kImpossibleScore);
  for (std::size_t a = 0; a < kCodes; ++a) {
    const int pa = packed_index(a);
    if (pa < 0) continue;
    for (std::size_t b = 0; b < kCodes; ++b) {
      const int pb = packed_index(b);
      if (pb < 0) continue;
      m.data[a * kCodes + b] = packed[static_cast<std::size_t>(pa) * kPackedLetters + static_cast<std::size_t>(pb)];
    }
  }
  return m;
}

ScoreMatrix ScoreMatrix::from_raw(const std::array<std::array<std::int32_t, 28>, 28>& table) {
  ScoreMatrix m;
  m.rows = m.cols = kCodes;
  m.data.reserve(kCodes * kCodes);
  for (const auto& row : table) m.data.insert(m.data.end(), row.begin(), row.end());
  return m;
}

ScoreMatrix ScoreMatrix::from_vecs(const std::vector<std::vector<std::int32_t>>& rows) {
  ScoreMatrix m;
  m.rows = rows.size();
  // The width is taken from the first row, so all rows must be equally long or the indexing goes
  // wrong.
  m.cols = rows.empty() ? 0 : rows.front().size();
  m.data.reserve(m.rows * m.cols);
  for (const auto& row : rows) m.data.insert(m.data.end(), row.begin(), row.end());
  return m;
}

ScoreMatrix nucleotide_matrix(std::int32_t reward, std::int32_t penalty) {
  std::vector<std::vector<std::int32_t>> rows(16, std::vector<std::int32_t>(16, penalty));
  // Only codes 0 to 3 can match. With reward 1 and penalty -3, cell (2, 2) is 1 but cell (5, 5) is
  // -3.
  for (std::size_t i = 0; i < 4; ++i) rows[i][i] = reward;
  return ScoreMatrix::from_vecs(rows);
}

}  // namespace orvan::search
