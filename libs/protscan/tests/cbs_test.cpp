// Composition-based statistics: settings, target matrix, log-gamma, the published target
// frequencies and the target-frequency solver.
#include "orvan/protscan/cbs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace orvan::protscan {
namespace {

TEST(Cbs, SettingsAndSmallHelpers) {
  EXPECT_EQ(cbs_code_from_u32(6), CbsCode::C6);
  try {
    cbs_code_from_u32(7);
    // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "Invalid CBS code: 7");
  }
  const CbsConfig c = CbsConfig::create(1, 1.0, 0.5, -1.0);
  // The last argument comes back as the first setting. The 50.0 below is not among the arguments,
  // so create supplies it.
  EXPECT_EQ(c.cbs_setting_1, -1.0);
  EXPECT_EQ(c.cbs_setting_2, 0.5);
  EXPECT_EQ(c.cbs_setting_3, 50.0);

  const auto m = ScoreMatrix::default_blosum62();
  EXPECT_EQ(approx_id(100, 0, 100, m), 0);
  EXPECT_EQ(approx_id(1000, 10, 100, m), 100);
  EXPECT_EQ(count_true_aa(std::vector<std::int8_t>{}), 0u);
  // Only codes 0 to 19 count as true amino acids, here 0 and 19.
  EXPECT_EQ(count_true_aa(std::vector<std::int8_t>{0, 19, 20, 21, 22, 23, 24, 25}), 2u);
  EXPECT_EQ(HauserCorrection::compute_placeholder(std::vector<std::int8_t>(5, 3)).values.size(), 5u);
  EXPECT_EQ(HauserCorrection::reverse(std::vector<std::uint8_t>{1, 2, 3}), (std::vector<std::uint8_t>{3, 2, 1}));

  EXPECT_EQ(ln_factorial(0), 0);
  EXPECT_EQ(ln_factorial(1), 0);
  EXPECT_NEAR(ln_gamma(1), 0, 1e-12);
  EXPECT_NEAR(ln_gamma(2), 0, 1e-12);
  EXPECT_NEAR(ln_factorial(10), std::log(3628800.0), 1e-9);
  EXPECT_NEAR(ln_gamma(0.25), std::lgamma(0.25), 1e-10);
}

TEST(Cbs, TargetMatrixFromTheStandardMatrix) {
  const StandardMatrix& b62 = get_matrix("BLOSUM62");
  const TargetMatrix one = TargetMatrix::from_standard(b62, 1);
  // Target rows are 32 cells apart and standard rows 26, so the two indexes differ. Scale 1 must
  // leave the scores unchanged.
  for (int r = 0; r < 26; ++r)
    for (int c = 0; c < 26; ++c) EXPECT_EQ(one.scores[r * 32 + c], b62.scores[r * 26 + c]);
  const TargetMatrix scaled = TargetMatrix::from_standard(b62, 40);
  // Stays at its plain 11 despite the scale of 40.
  EXPECT_EQ(scaled.scores[17 * 32 + 17], 11);   // W-W
  EXPECT_EQ(scaled.scores[20 * 32 + 20], 127);  // B-B, 160 clamped
  // The maximum is kept as it was before clamping, so it exceeds the stored 127, whereas the
  // minimum below is the raised -128.
  EXPECT_EQ(scaled.max_score, 160);
  // X keeps its plain scores beside the standard letters; the stop's are scaled, -4 x 40 raised to -128.
  EXPECT_EQ(scaled.scores[23 * 32 + 23], -1);
  EXPECT_EQ(scaled.scores[23 * 32 + 17], -1);
  EXPECT_EQ(scaled.scores[24 * 32 + 24], 40);
  EXPECT_EQ(scaled.scores[23 * 32 + 24], -128);
  EXPECT_EQ(scaled.min_score, -128);
}

TEST(Cbs, PublishedFrequenciesAreAProbabilityTableMatchingTheMatrix) {
  const auto& q = blosum62_target_frequencies();
  // The entries are rounded, so the sum is only close to 1; the solver test divides by the real
  // total first.
  EXPECT_NEAR(std::accumulate(q.begin(), q.end(), 0.0), 1.0, 0.002);
  EXPECT_EQ(q[0], 0.0215);
  EXPECT_EQ(q[1 * 20 + 0], 0.0023);
  EXPECT_EQ(q[0 * 20 + 1], 0.0023);
  // Half-bit log-odds of the table give back the matrix's scores: within one unit (rounding),
  // the published C-W entry within 1.5.
  std::array<double, 20> p{};
  // Row sums serve as the background frequencies of both letters, which relies on the table being
  // symmetric.
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) p[i] += q[i * 20 + j];
  const auto& b62 = get_matrix("BLOSUM62");
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      // A pair four times as frequent as chance gives 2 * log2(4) = 4.
      const double s = 2 * std::log2(q[i * 20 + j] / (p[i] * p[j]));
      EXPECT_NEAR(s, b62.scores[i * 26 + j], (i == 4 && j == 17) || (i == 17 && j == 4) ? 1.5 : 1.0) << i << "," << j;
    }
}

TEST(Cbs, SolverMeetsTheMarginalsAndTheEntropy) {
  auto q = blosum62_target_frequencies();
  const double total = std::accumulate(q.begin(), q.end(), 0.0);
  for (double& v : q) v /= total;
  std::array<double, 20> rows{}, cols{};
  // Five values from 0.02 to 0.044 repeat four times and sum to 0.64, so after division they run
  // from 0.03125 to 0.06875. Uneven rows against even columns force the solver to move away from
  // q.
  for (int i = 0; i < 20; ++i) rows[i] = 0.02 + 0.006 * (i % 5);
  const double rs = std::accumulate(rows.begin(), rows.end(), 0.0);
  for (double& v : rows) v /= rs;
  for (int j = 0; j < 20; ++j) cols[j] = 0.05;
  std::array<double, 400> x{};
  const auto [failed, iterations] = optimize_target_frequencies(x, q, rows, cols, 0.44, 1e-9, 2000);
  // The first value returned is a failure flag, so false means it converged.
  EXPECT_FALSE(failed);
  EXPECT_GT(iterations, 0);
  double entropy = 0;
  for (int i = 0; i < 20; ++i) {
    double row = 0, col = 0;
    for (int j = 0; j < 20; ++j) {
      row += x[i * 20 + j];
      col += x[j * 20 + i];
      EXPECT_GT(x[i * 20 + j], 0);
      // Relative entropy against the product of the marginals, in natural-log units. The logarithm
      // needs the positive entries checked just above.
      entropy += x[i * 20 + j] * std::log(x[i * 20 + j] / (rows[i] * cols[j]));
    }
    EXPECT_NEAR(row, rows[i], 1e-7);
    EXPECT_NEAR(col, cols[i], 1e-7);
  }
  EXPECT_NEAR(entropy, 0.44, 1e-7);

  // With a limit of -1 no step is taken: the call reports failure, and x, which still held the
  // earlier solution, is overwritten with the starting table q.
  const auto r = optimize_target_frequencies(x, q, rows, cols, 0.44, 1e-9, -1);
  EXPECT_TRUE(r.first);
  EXPECT_EQ(r.second, 0);
  EXPECT_EQ(x, q);
}

}  // namespace
}  // namespace orvan::protscan
