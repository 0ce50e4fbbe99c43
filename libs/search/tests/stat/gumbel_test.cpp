/*
 * Pins the Gumbel parameter tables and the two finite-size conversions built on them, score to
 * expect value and back. A block is loaded by matrix name and gap costs, then passed with λ, K and
 * the sequence lengths to spouge_s_to_e or spouge_e_to_s. The loader leaves database_length at 0,
 * and the tests set it afterwards when they want the expect value scaled to a database.
 */
#include "orvan/search/stat/gumbel.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan::search {
namespace {

TEST(Gumbel, LoadsBlosum62With11And1) {
  auto g = gumbel_blk_calc(11, 1, "BLOSUM62");
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->loaded);
  EXPECT_DOUBLE_EQ(g->lambda, 0.267);
  EXPECT_DOUBLE_EQ(g->c, 0.66972);
  EXPECT_DOUBLE_EQ(g->gap_sum, 12);
  EXPECT_DOUBLE_EQ(g->a, 1.9);
  EXPECT_DOUBLE_EQ(g->alpha, 42.6028);
  EXPECT_DOUBLE_EQ(g->sigma, 43.6362);
  EXPECT_DOUBLE_EQ(g->a_ungapped, 0.7916);
  EXPECT_DOUBLE_EQ(g->alpha_ungapped, 4.96466);
  // b = 2·12·(0.7916 − 1.9), beta = 2·12·(4.96466 − 42.6028), tau = 2·12·(4.96466 − 43.6362).
  EXPECT_NEAR(g->b, -26.6016, 1e-9);
  EXPECT_NEAR(g->beta, -903.31536, 1e-9);
  EXPECT_NEAR(g->tau, -928.11696, 1e-9);
  EXPECT_EQ(g->database_length, 0);
}

TEST(Gumbel, NamesAndGapCosts) {
  auto lower = gumbel_blk_calc(11, 1, "blosum62");
  ASSERT_TRUE(lower);
  EXPECT_DOUBLE_EQ(lower->alpha, 42.6028);
  // Lookup ignores case, but a trailing space already makes the name unknown, and the error
  // repeats the name exactly as passed.
  for (const char* bad : {"BLOSUM62 ", "", "BLOSUM100"}) {
    auto r = gumbel_blk_calc(11, 1, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), std::string(bad) + " is not a supported matrix");
  }
  EXPECT_TRUE(gumbel_blk_calc(15, 3, "PAM250"));
  EXPECT_TRUE(gumbel_blk_calc(9, 2, "BLOSUM90"));
  // The matrix is known here and only the gap pair is missing, which has its own message.
  auto gaps = gumbel_blk_calc(12, 3, "BLOSUM62");
  ASSERT_FALSE(gaps);
  EXPECT_EQ(gaps.error().message(), "Gap 12/3 not supported");
  // The ungapped row compared with itself: b, beta and tau are 0.
  auto ug = gumbel_blk_calc(32767, 32767, "BLOSUM62");
  ASSERT_TRUE(ug);
  EXPECT_EQ(ug->gap_sum, 65534);
  EXPECT_EQ(ug->b, 0);
  EXPECT_EQ(ug->beta, 0);
  EXPECT_EQ(ug->tau, 0);
  // A failed load leaves the block unchanged.
  GumbelBlk blk;
  blk.c = 7;
  EXPECT_FALSE(gumbel_blk_load_from_tables(blk, 1, 1, "BLOSUM62"));
  EXPECT_EQ(blk.c, 7);
  EXPECT_FALSE(blk.loaded);
}

TEST(Gumbel, EveryTableStartsWithItsUngappedRow) {
  for (const char* n : {"PAM30", "PAM70", "PAM250", "BLOSUM45", "BLOSUM50", "BLOSUM62", "BLOSUM80", "BLOSUM90"}) {
    const auto t = protein_param_table(n);
    ASSERT_FALSE(t.empty()) << n;
    EXPECT_EQ(t.front().gap_open, 32767);
    // tau is 2·G·(ungapped alpha − sigma), so this equality is what makes it 0 for the ungapped
    // row.
    EXPECT_EQ(t.front().alpha_v, t.front().sigma);
    for (const auto& row : t) {
      // Gapped λ, K and H never exceed the ungapped ones.
      EXPECT_LE(row.lambda, t.front().lambda) << n;
      EXPECT_LE(row.k, t.front().k) << n;
      EXPECT_GT(row.c, 0);
    }
  }
  EXPECT_EQ(protein_param_table("BLOSUM45").size(), 14u);
  EXPECT_EQ(protein_param_table("BLOSUM50").size(), 16u);
  EXPECT_EQ(protein_param_table("BLOSUM62").size(), 12u);
  EXPECT_EQ(protein_param_table("BLOSUM80").size(), 10u);
  EXPECT_EQ(protein_param_table("BLOSUM90").size(), 8u);
  EXPECT_EQ(protein_param_table("PAM30").size(), 11u);
  EXPECT_EQ(protein_param_table("PAM70").size(), 9u);
  EXPECT_EQ(protein_param_table("PAM250").size(), 16u);
}

TEST(Gumbel, ExpectValueTendsToTheEffectiveLengthForm) {
  const GumbelBlk g = *gumbel_blk_calc(11, 1, "BLOSUM62");
  const double lambda = 0.267, k = 0.041;
  // For long sequences the finite-size expect value is K·(m − μ)(n − μ)·e^(−λy) plus the
  // covariance term; independent evaluation of that limit.
  const int y = 100;
  const std::int32_t m = 2000000;
  const std::int64_t n = 3000000;
  // With y = 100, mu is 1.9·100 − 26.6016 = 163.3984, and the covariance term takes its second
  // branch: 43.6362·100 − 928.11696 = 3435.5 against a floor of about 326.9.
  const double mu = g.a * y + g.b;
  const double cy = std::max(2 * g.sigma / lambda, g.sigma * y + g.tau);
  const double expect = k * ((m - mu) * (n - mu) + cy) * std::exp(-lambda * y);
  EXPECT_NEAR(spouge_s_to_e(y, lambda, k, g, m, n) / expect, 1.0, 1e-9);
  // An expect value that is not a number is 0.
  EXPECT_EQ(spouge_s_to_e(y, std::nan(""), k, g, m, n), 0.0);
  // Database scaling.
  GumbelBlk db = g;
  // The result scales by database_length / n, here 10; at 0, as in g, no scaling is applied.
  db.database_length = 10 * n;
  EXPECT_NEAR(spouge_s_to_e(y, lambda, k, db, m, n), 10 * spouge_s_to_e(y, lambda, k, g, m, n), 1e-12);
  // Never negative, decreasing in the score.
  double prev = 1e300;
  // At the last score, 196, a·y + b is 345.8 and exceeds m = 300, so the loop also covers scores
  // where m − μ is negative.
  for (int s = 0; s < 200; s += 7) {
    const double e = spouge_s_to_e(s, lambda, k, g, 300, 400);
    EXPECT_GE(e, 0.0);
    EXPECT_LE(e, prev);
    prev = e;
  }
}

TEST(Gumbel, ScoreForExpectValueIsTheLastScoreAboveIt) {
  GumbelBlk g = *gumbel_blk_calc(11, 1, "BLOSUM62");
  g.database_length = 50000000;
  const double lambda = 0.267, k = 0.041;
  for (double e0 : {10.0, 1e-3, 1e-30, 1e6}) {
    const std::int32_t s = spouge_e_to_s(e0, lambda, k, g, 350, 400);
    // The returned score still lies above e0; the first one that meets the threshold is s + 1.
    EXPECT_GT(spouge_s_to_e(s, lambda, k, g, 350, 400), e0) << e0;
    EXPECT_LE(spouge_s_to_e(s + 1, lambda, k, g, 350, 400), e0) << e0;
  }
  // A huge threshold: ln(L/e0) < 0 starts at 2; the result lies between 0 and 1.
  g.database_length = 0;
  // No score has an expect value above 1e300 here, so the bracketing checked in the loop cannot
  // hold and only the range is tested.
  const std::int32_t s = spouge_e_to_s(1e300, lambda, k, g, 350, 400);
  EXPECT_GE(s, 0);
  EXPECT_LE(s, 1);
}

}  // namespace
}  // namespace orvan::search
