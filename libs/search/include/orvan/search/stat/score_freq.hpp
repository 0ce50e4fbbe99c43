// The probability of each score of a scoring system under random pairing of residues.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/scoring/matrix.hpp"
#include "orvan/search/stat/error.hpp"

namespace orvan::search {

struct ScoreFreq {
  std::vector<double> probabilities;  // index s - min_score
  double mean_score = 0.0;
  std::int32_t min_score = 0;
  std::int32_t max_score = 0;
  std::int32_t lowest_observed = 0;
  std::int32_t highest_observed = 0;

  // An empty distribution over [low, high]; low must be in [-32768, 0) and high in (0, 32767].
  static KarlinResult<ScoreFreq> create(std::int32_t low, std::int32_t high);
  // The distribution of the matrix's scores with `freqs1` for the row residue and `freqs2`
  // for the column residue; scores below -32767 are ignored.
  static KarlinResult<ScoreFreq> from_two_freqs(const ScoreMatrix& matrix, std::span<const double> freqs1,
                                                std::span<const double> freqs2);
  // from_two_freqs with the first 28 entries of `freqs` on both sides.
  static KarlinResult<ScoreFreq> from_prot_matrix(const ScoreMatrix& matrix, std::span<const double> freqs);

  // Refills the distribution from a row-major score table.
  Expected<void, KarlinError> fill_from_matrix(std::span<const std::int32_t> scores, std::size_t row_length,
                                               std::span<const double> freqs1, std::span<const double> freqs2,
                                               std::int32_t low, std::int32_t high);

  // Probability of score s; 0 outside [min_score, max_score].
  double prob(std::int64_t s) const {
    if (s < min_score || s > max_score) return 0.0;
    return probabilities[static_cast<std::size_t>(s - min_score)];
  }
};

// The standard amino-acid background over the 28 NCBIstdaa codes (the 20 standard letters
// sum to 1; every other code is 0).
const std::array<double, 28>& standard_aa_background();
// The uniform base background over the 16 lsearchna codes (0.25 for A, C, G, T).
const std::array<double, 16>& uniform_base_background();

// Base composition of a lsearchna query (low four bits of each byte); N and the gap are not
// counted.
std::array<double, 16> nucl_freqs_from_query(std::span<const std::uint8_t> query);
// Residue composition of a NCBIstdaa query; X is left out, bytes of 28 and above ignored.
std::array<double, 28> prot_freqs_from_query(std::span<const std::uint8_t> query);

}  // namespace orvan::search
