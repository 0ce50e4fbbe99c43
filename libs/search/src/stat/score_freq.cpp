/*
 * Turns a score matrix and two letter compositions into the probability of each score, and
 * supplies those compositions. The range of real scores in the matrix fixes the size of the table;
 * each cell then adds the product of its two letter frequencies, and the totals are scaled to sum
 * to 1. Compositions come either from fixed backgrounds or from counting a query's letters. Their
 * arrays are indexed by letter code, so they must follow the same code order as the matrix.
 */
#include "orvan/search/stat/score_freq.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orvan/search/driver/spread.hpp"

namespace orvan::search {

// The range must have scores on both sides of zero and fit 16 bits. Score s lives at index s -
// low: for -4 to 11 there are 16 slots, and score 0 is at index 4.
KarlinResult<ScoreFreq> ScoreFreq::create(std::int32_t low, std::int32_t high) {
  if (low >= 0 || high <= 0 || low < -32768 || high > 32767)
    return unexpected(KarlinError::invalid_score_range(low, high));
  ScoreFreq sf;
  sf.probabilities.assign(static_cast<std::size_t>(high - low + 1), 0.0);
  sf.min_score = low;
  sf.max_score = high;
  return sf;
}

KarlinResult<ScoreFreq> ScoreFreq::from_two_freqs(const ScoreMatrix& matrix, std::span<const double> freqs1,
                                                  std::span<const double> freqs2) {
  std::int32_t lo = std::numeric_limits<std::int32_t>::max();
  std::int32_t hi = std::numeric_limits<std::int32_t>::min();
  for (const std::int32_t s : matrix.data) {
    if (s < -32767) continue;  // gap and separator sentinels
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  // A matrix with no real scores also ends here, since lo and hi then still hold their starting
  // extremes.
  if (!(lo < 0 && hi > 0) || hi >= 32768) return unexpected(KarlinError::invalid_score_range(lo, hi));
  auto sf = create(lo, hi);
  if (!sf) return sf;
  auto filled = sf->fill_from_matrix(matrix.data, matrix.cols, freqs1, freqs2, lo, hi);
  if (!filled) return unexpected(filled.error());
  return sf;
}

KarlinResult<ScoreFreq> ScoreFreq::from_prot_matrix(const ScoreMatrix& matrix, std::span<const double> freqs) {
  const auto f = freqs.first(std::min<std::size_t>(28, freqs.size()));
  return from_two_freqs(matrix, f, f);
}

// Needs a row of scores for each entry of freqs1 and at least row_length entries in freqs2;
// neither is checked. Earlier contents are cleared, so the object can be filled again.
Expected<void, KarlinError> ScoreFreq::fill_from_matrix(std::span<const std::int32_t> scores, std::size_t row_length,
                                                        std::span<const double> freqs1, std::span<const double> freqs2,
                                                        std::int32_t low, std::int32_t high) {
  if (max_score < high || low < min_score) return unexpected(KarlinError::invalid_score_range(low, high));
  std::fill(probabilities.begin(), probabilities.end(), 0.0);
  for (std::size_t i = 0; i < freqs1.size(); ++i) {
    for (std::size_t j = 0; j < row_length; ++j) {
      const std::int32_t s = scores[i * row_length + j];
      // Sentinel cells drop out here, and the weight they carried is made up by the division by
      // sum below.
      if (s < low || s > high) continue;
      probabilities[static_cast<std::size_t>(s - min_score)] += freqs1[i] * freqs2[j];
    }
  }
  double sum = 0.0;
  bool any = false;
  for (std::int32_t s = min_score; s <= max_score; ++s) {
    const double p = probabilities[static_cast<std::size_t>(s - min_score)];
    if (p > 0.0) {
      sum += p;
      if (!any) lowest_observed = s;
      highest_observed = s;
      any = true;
    }
  }
  // All-zero frequencies, as from an empty query, are reported as success with a zero mean, not as
  // an error.
  if (!any) {
    lowest_observed = highest_observed = 0;
    mean_score = 0.0;
    return {};
  }
  // Scores -1 and 1 with weights 0.5 and 0.3 have sum 0.8, become 0.625 and 0.375, and give a mean
  // of -0.25.
  if (std::fabs(sum) > 0.0001) {
    double mean = 0.0;
    for (std::int32_t s = lowest_observed; s <= highest_observed; ++s) {
      double& p = probabilities[static_cast<std::size_t>(s - min_score)];
      p /= sum;
      mean += s * p;
    }
    mean_score = mean;
  } else {
    mean_score = 0.0;
  }
  return {};
}

// The twenty plain amino acids add up to 1; the other eight codes are zero and so add nothing to a
// score distribution.
const std::array<double, 28>& standard_aa_background() {
  // NCBIstdaa order: - A B C D E F G H I K L M N P Q R S T V W X Y Z U * O J.
  static const std::array<double, 28> bg = {0.0,     0.07805, 0.0,     0.01925, 0.05364, 0.06295, 0.03856,
                                            0.07377, 0.02199, 0.05142, 0.05744, 0.09019, 0.02243, 0.04487,
                                            0.05203, 0.04264, 0.05129, 0.0712,  0.05841, 0.06441, 0.0133,
                                            0.0,     0.03216, 0.0,     0.0,     0.0,     0.0,     0.0};
  return bg;
}

// Codes 0 to 3 get a quarter each, and the twelve left out of the list are zero.
const std::array<double, 16>& uniform_base_background() {
  static const std::array<double, 16> bg = {0.25, 0.25, 0.25, 0.25};
  return bg;
}

std::array<double, 16> nucl_freqs_from_query(std::span<const std::uint8_t> query) {
  // Whole-number tallies (the sums of ones are exact in a double as well, in any order), four
  // side by side so that runs of one letter do not wait on each other; a genome's pieces are
  // counted over the workers.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const std::uint8_t* q = query.data();
  const std::size_t n = query.size();
  // Rounds up, so 2,500,000 letters make three pieces; an empty query still gets one, with zero
  // counts.
  const std::size_t pieces = std::max<std::size_t>(1, (n + kPiece - 1) / kPiece);
  std::vector<std::array<std::uint64_t, 16>> per_piece(pieces);
  for_each_block(pieces, pieces > 1 && spread_over_workers(), [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      // Each piece writes only its own per_piece slot, so the workers need no lock.
      std::array<std::array<std::uint64_t, 16>, 4> tally{};
      const std::size_t end = std::min(n, (p + 1) * kPiece);
      std::size_t i = p * kPiece;
      for (; i + 4 <= end; i += 4) {
        // Keeping the low four bits holds the index within the 16 counters for any byte value.
        ++tally[0][q[i] & 15u];
        ++tally[1][q[i + 1] & 15u];
        ++tally[2][q[i + 2] & 15u];
        ++tally[3][q[i + 3] & 15u];
      }
      for (; i < end; ++i) ++tally[0][q[i] & 15u];
      for (std::size_t c = 0; c < 16; ++c) per_piece[p][c] = tally[0][c] + tally[1][c] + tally[2][c] + tally[3][c];
    }
  });
  std::array<std::uint64_t, 16> total_tally{};
  for (const auto& t : per_piece)
    for (std::size_t c = 0; c < 16; ++c) total_tally[c] += t[c];
  std::array<double, 16> counts{};
  for (std::size_t c = 0; c < 16; ++c) counts[c] = static_cast<double>(total_tally[c]);
  double total = 0.0;
  // Codes 14 and 15 stay out of both the total and the result: six of code 0, two of code 1 and
  // two of code 14 give 0.75 and 0.25.
  for (int i = 0; i < 14; ++i) total += counts[i];
  std::array<double, 16> out{};
  if (total != 0.0)
    for (int i = 0; i < 14; ++i) out[i] = counts[i] / total;
  return out;
}

// Codes from 28 up are ignored. A query that is empty or all X yields zeros instead of dividing by
// zero.
std::array<double, 28> prot_freqs_from_query(std::span<const std::uint8_t> query) {
  std::array<double, 28> counts{};
  for (const std::uint8_t b : query)
    if (b < 28) counts[b] += 1.0;
  counts[21] = 0.0;  // X carries no composition
  double total = 0.0;
  for (double c : counts) total += c;
  std::array<double, 28> out{};
  if (total > 0.0)
    for (int i = 0; i < 28; ++i) out[i] = counts[i] / total;
  return out;
}

}  // namespace orvan::search
