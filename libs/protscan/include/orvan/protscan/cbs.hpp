// Composition-based statistics: mode settings, a byte-wide target matrix, the identity estimate
// from a bit score, log-gamma, the published BLOSUM62 target frequencies, and the constrained
// Newton solver that adjusts target frequencies to two sequence compositions.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvan/protscan/score_matrix.hpp"

namespace orvan::protscan {

enum class CbsCode : std::uint8_t { C0 = 0, C1 = 1, C2 = 2, C3 = 3, C4 = 4, C5 = 5, C6 = 6 };
// base::Error "Invalid CBS code: <v>" above 6.
CbsCode cbs_code_from_u32(std::uint32_t v);

struct CbsConfig {
  double cbs_setting_1 = 0, cbs_setting_2 = 0, cbs_setting_3 = 0;
  CbsCode code = CbsCode::C1;
  // 1.0 in the first setting is stored as -1.0, -1.0 in the third as 50.0.
  static CbsConfig create(std::uint32_t code, double s1, double s2, double s3);
};

struct TargetMatrix {
  std::array<std::int8_t, 26 * 32> scores{};
  std::int32_t min_score = 2147483647, max_score = -2147483647 - 1;
  // Standard letters and X keep their scores; the others are scaled by `scale`.
  static TargetMatrix from_standard(const StandardMatrix& m, std::int32_t scale);
};

struct HauserCorrection {
  std::vector<std::int32_t> values;
  std::vector<std::uint8_t> bytes;
  static HauserCorrection compute_placeholder(std::span<const std::int8_t> seq);
  static std::vector<std::uint8_t> reverse(std::span<const std::uint8_t> bytes);
};

std::size_t count_true_aa(std::span<const std::int8_t> seq);
// 100 x bits / shorter length, clamped to [0, 100]; 0 when a length is 0.
double approx_id(std::int32_t raw_score, std::int32_t len1, std::int32_t len2, const ScoreMatrix& m);
double ln_gamma(double x);
double ln_factorial(std::uint32_t n);

// The published BLOSUM62 target frequencies q(i, j) over the twenty standard letters in code
// order, entry (i, j) at 20 i + j (symmetric; the four-decimal published values).
const std::array<double, 400>& blosum62_target_frequencies();

// y = alpha y + beta A x, and y = y + A-transpose x, A being the 39 x 400 matrix of the column
// sums and of the row sums of letters 1 to 19.
void multiply_by_a20(double alpha, std::span<double, 39> y, double beta, std::span<const double, 400> x);
void multiply_by_a_transpose20(std::span<double, 400> y, std::span<const double, 39> x);

// Target frequencies closest to ref_freqs with the given marginals and relative entropy.
// Returns (failed, iterations).
std::pair<bool, std::int32_t> optimize_target_frequencies(std::span<double, 400> target_freqs,
                                                          std::span<const double, 400> ref_freqs,
                                                          std::span<const double, 20> row_sums,
                                                          std::span<const double, 20> col_sums, double relative_entropy,
                                                          double tolerance, std::int32_t max_iterations);

}  // namespace orvan::protscan
