/*
 * Exercises the adjustment of protein scores to the letter composition of a query and a subject,
 * from counting letters to the finished matrix. Codes of a 28-letter alphabet are turned into
 * probabilities, reduced to the 20 standard letters, and used to choose a rule. The rule leads
 * either to scaling the old matrix by a ratio of lambdas or to solving for new target frequencies.
 * Those solvers read the joint probabilities and backgrounds in a workspace and leave their result
 * in its target_freqs, so these tables must be filled before a call and the result read before the
 * next one. The helpers skewed and blosum62_info supply the compositions and the start matrix.
 */
#include "orvan/search/core/composition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "orvan/search/core/target_freq.hpp"

namespace orvan::search {
namespace {

// None of the codes in junk counts as a true amino acid, so the total is 0 and the probabilities
// stay 0 instead of being divided by it. Code 24 is counted as C: two of each give C a probability
// of 1 and U none.
TEST(Composition, ReadComposition) {
  AminoAcidComposition comp;
  const std::vector<std::uint8_t> junk{21, 2, 23, 0, 25, 26, 27};
  read_aa_composition(comp, junk, 28);
  EXPECT_EQ(comp.num_true_amino_acids, 0);
  for (double p : comp.prob) EXPECT_EQ(p, 0.0);
  const std::vector<std::uint8_t> uucc{24, 24, 3, 3};
  read_aa_composition(comp, uucc, 28);
  EXPECT_EQ(comp.num_true_amino_acids, 4);
  EXPECT_EQ(comp.prob[aa::kC], 1.0);
  EXPECT_EQ(comp.prob[aa::kU], 0.0);
  const std::vector<std::uint8_t> mixed{1, 1, 1, 22};
  read_aa_composition(comp, mixed, 28);
  EXPECT_EQ(comp.prob[1], 0.75);
  EXPECT_EQ(comp.prob[22], 0.25);
  // Codes at or beyond the alphabet size are skipped.
  read_aa_composition(comp, mixed, 22);
  // With the alphabet size at 22, code 22 is out of range, and the three A make up the whole
  // composition.
  EXPECT_EQ(comp.prob[1], 1.0);
}

// The reduced order puts A at 0 and Y at 18. The share of X is dropped without rescaling the rest,
// and unpacking leaves 0 in its place, so the round trip keeps only standard letters.
TEST(Composition, GatherAndUnpack) {
  std::vector<double> p28(28, 0.0);
  p28[1] = 0.5;   // A
  p28[22] = 0.5;  // Y
  p28[21] = 0.3;  // X: not a standard letter
  const auto g = gather_letter_probs(p28);
  EXPECT_EQ(g[0], 0.5);
  EXPECT_EQ(g[18], 0.5);
  const auto u = unpack_letter_probs(g, 28);
  EXPECT_EQ(u[1], 0.5);
  EXPECT_EQ(u[22], 0.5);
  EXPECT_EQ(u[21], 0.0);
}

// Each background value is multiplied by a factor between e^-amount and e^amount, and the result
// is scaled to sum to 1. An amount of 0 gives the background back, apart from rounding. A larger
// amount moves further away from it, and the phase decides which letters gain.
std::array<double, 20> skewed(double amount, double phase) {
  std::array<double, 20> p{};
  double s = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    p[i] = BLOSUM62_BG()[i] * std::exp(amount * std::sin(phase + static_cast<double>(i)));
    s += p[i];
  }
  for (double& v : p) v /= s;
  return p;
}

TEST(Composition, ConditionalTest) {
  const auto& bg = BLOSUM62_BG();
  using R = EMatrixAdjustRule;
  // Two letters above 40 %: only counted beyond 50 residues.
  std::array<double, 20> dominated{};
  // The top two letters make 0.25 + 0.2 = 0.45, and the other 18 share the remaining 0.55 evenly,
  // so the sum is 1.
  dominated[0] = 0.25;
  dominated[1] = 0.2;
  for (std::size_t i = 2; i < 20; ++i) dominated[i] = 0.55 / 18;
  const auto far_a = skewed(2.5, 0.0), far_b = skewed(2.5, 2.0);
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(60, 1000, dominated, far_b, bg), R::UserSpecifiedRelEntropy);
  // A query whose two most frequent letters make up just over 40 %: at 51 residues that alone
  // selects the universal adjustment; at 50 the rule does not apply and the later tests (far
  // apart, lengths above 1:3, a wide angle) scale the old matrix. The same for the subject.
  const auto two_letters = skewed(1.5, 4.0), apart = skewed(2.5, 0.0);
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(51, 1000, two_letters, apart, bg), R::UserSpecifiedRelEntropy);
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(50, 1000, two_letters, apart, bg), R::CompoScaleOldMatrix);
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(1000, 51, apart, two_letters, bg), R::UserSpecifiedRelEntropy);
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(1000, 50, apart, two_letters, bg), R::CompoScaleOldMatrix);
  // A pair that is far apart, at an angle above 70°, with lengths 1:4.
  const double dqs = get_relative_entropy(far_b, far_a);
  // A precondition of the next check: if the pair were closer than this, the expected scaling
  // would not follow from angle and length. It stops the test when a change to skewed breaks that.
  ASSERT_GT(dqs, 0.16);
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(100, 400, far_a, far_b, bg), R::CompoScaleOldMatrix);
  // Length ratio exactly 3 never scales the old matrix.
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(100, 300, far_a, far_b, bg), R::UserSpecifiedRelEntropy);
  // Close compositions.
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(100, 400, far_a, far_a, bg), R::UserSpecifiedRelEntropy);
  // A query equal to the background: undefined angle.
  std::array<double, 20> same{};
  std::copy(bg.begin(), bg.end(), same.begin());
  EXPECT_EQ(test_to_apply_re_adjustment_conditional(100, 400, same, far_b, bg), R::UserSpecifiedRelEntropy);
  // Distance of identical distributions is 0; of disjoint ones sqrt(ln 2).
  std::array<double, 20> a{}, b{};
  a[0] = 1;
  b[1] = 1;
  EXPECT_EQ(get_relative_entropy(a, a), 0.0);
  // Against the average of the two, each distribution contributes ln 2, halved and summed to ln 2;
  // the function returns the square root.
  EXPECT_NEAR(get_relative_entropy(a, b), std::sqrt(std::log(2.0)), 1e-15);

  // The first argument is the adjustment mode. On the same pair, 0 leaves the matrix alone, 1
  // scales it, 2 gives what the conditional test gave above, and 3 or the larger 7 picks the
  // user-specified entropy.
  EXPECT_EQ(choose_matrix_adjust_rule(0, 100, 400, far_a, far_b, bg), R::DontAdjustMatrix);
  EXPECT_EQ(choose_matrix_adjust_rule(1, 100, 400, far_a, far_b, bg), R::CompoScaleOldMatrix);
  EXPECT_EQ(choose_matrix_adjust_rule(2, 100, 400, far_a, far_b, bg), R::CompoScaleOldMatrix);
  EXPECT_EQ(choose_matrix_adjust_rule(3, 100, 400, far_a, far_b, bg), R::UserSpecifiedRelEntropy);
  EXPECT_EQ(choose_matrix_adjust_rule(7, 100, 400, far_a, far_b, bg), R::UserSpecifiedRelEntropy);
  EXPECT_EQ(rule_name(R::RelEntropyOldMatrixNewContext), "RelEntropyOldMatrixNewContext");
}

TEST(Composition, Pseudocounts) {
  std::vector<double> p{2, 0, 0, 0};
  const std::vector<double> bg{0.25, 0.25, 0.25};
  // The weight of the background is 20 / (20 + 20) = 0.5. The first entry is normalised by the
  // sum, 2 / 2 = 1, and becomes 0.5 * 1 + 0.5 * 0.25 = 0.625. The empty ones get 0.5 * 0.25 =
  // 0.125.
  apply_pseudocounts(p, 20, bg, 20);  // w = 0.5, sum 2
  EXPECT_DOUBLE_EQ(p[0], 0.5 * 0.25 + 0.5);
  EXPECT_DOUBLE_EQ(p[1], 0.125);
  EXPECT_EQ(p[3], 0.0);  // only entries both vectors have
}

// The BLOSUM62 set-up of the search driver: ratios over 28 codes and 1/32-bit scores.
MatrixInfo blosum62_info(double lambda) {
  MatrixInfo info = MatrixInfo::create(28, 28, false);
  info.matrix_name = "BLOSUM62";
  info.ungapped_lambda = lambda;
  const RealMatrix& q = BLOSUM62_JOINT_PROBS();
  const auto& bg = BLOSUM62_BG();
  for (std::size_t a = 0; a < 28; ++a)
    for (std::size_t b = 0; b < 28; ++b) {
      // A negative index marks a code outside the 20 standard letters, so it must be tested before
      // it is used on q or bg.
      const int ia = ALPHA_CONVERT[a], ib = ALPHA_CONVERT[b];
      double r = 0;
      // The ratio of the observed pair frequency to the one expected by chance. Pairs with another
      // letter get the fixed ratios below, and pairs with code 0 keep 0.
      if (ia >= 0 && ib >= 0) r = q[ia][ib] / (bg[ia] * bg[ib]);
      else if (a == aa::kStop && b == aa::kStop) r = 1.0;
      else if (a != 0 && b != 0) r = a == aa::kStop || b == aa::kStop ? 0.25 : 0.75;
      info.start_freq_ratios[a][b] = r;
      // A ratio of 0 has no logarithm and gets the floor score -32768. Otherwise the score is
      // ln(r) / lambda, rounded: with a half-bit lambda of 0.3466, a ratio of 0.25 gives -1.386 /
      // 0.3466 = -4.
      info.start_matrix[a][b] = r > 0 ? static_cast<std::int32_t>(std::lround(std::log(r) / lambda)) : -32768;
    }
  return info;
}

TEST(Composition, ScalingTheOldMatrix) {
  const double lambda = 0.3176 / 32;
  const MatrixInfo info = blosum62_info(lambda);
  const std::vector<double> p = unpack_letter_probs(BLOSUM62_BG(), 28);
  struct Case {
    double factor;
    bool pvalue;
    double ratio;
  };
  // Without the p-value flag the ratio is held between 0.5 and 1: 1.2 becomes 1, 0.3 becomes 0.5,
  // and 0.8 passes unchanged. With the flag the upper limit is lifted and 1.2 stays.
  for (const Case c : {Case{1.2, false, 1.0}, Case{0.3, false, 0.5}, Case{1.2, true, 1.2}, Case{0.8, false, 0.8}}) {
    IntMatrix out(28, std::vector<std::int32_t>(28, 0));
    // Stands in for the lambda solver. It ignores the score probabilities and returns a fixed
    // multiple of the lambda it is given, so the ratio before limiting is exactly the factor.
    auto cb = [&](std::span<const double>, std::int32_t, std::int32_t, double l) { return c.factor * l; };
    const CompoScaleResult r = composition_based_stats(out, info, p, p, cb, c.pvalue);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.lambda_ratio, c.ratio, 1e-12);
    // Scores are ln(ratio) / (λ / ratio).
    const double scaled = lambda / c.ratio;
    EXPECT_EQ(out[1][1], std::lround(std::log(info.start_freq_ratios[1][1]) / scaled));
    EXPECT_EQ(out[1][aa::kStop], info.start_matrix[1][aa::kStop]);
    EXPECT_EQ(out[aa::kStop][1], info.start_matrix[aa::kStop][1]);
  }
  // A failed λ (−1) gives the floor ratio.
  IntMatrix out(28, std::vector<std::int32_t>(28, 0));
  auto fail = [](std::span<const double>, std::int32_t, std::int32_t, double) { return -1.0; };
  EXPECT_NEAR(composition_based_stats(out, info, p, p, fail, false).lambda_ratio, 0.5, 1e-15);
  // With the real callback in the background composition, λ is that of the 1/32-bit matrix.
  auto real = [](std::span<const double> pr, std::int32_t lo, std::int32_t hi, double l) { return calc_lambda_nr(pr, lo, hi, l); };
  const CompoScaleResult r = composition_based_stats(out, info, p, p, real, true);
  ASSERT_EQ(r.status, 0);
  // Query and subject both have the background composition, so hardly any correction is expected
  // and the ratio must be near 1.
  EXPECT_NEAR(r.lambda_ratio, 1.0, 0.05);
}

TEST(Composition, TargetFrequencyAdjustment) {
  const double half_bit = std::log(2.0) / 2.0;
  const MatrixInfo info = blosum62_info(half_bit);
  CompositionWorkspace ws = CompositionWorkspace::create();
  // The solver takes the joint probabilities and both backgrounds from the workspace, so they are
  // set before the first call. The same workspace then serves every call in this test.
  ws.joint_probs = BLOSUM62_JOINT_PROBS();
  ws.row_background.assign(BLOSUM62_BG().begin(), BLOSUM62_BG().end());
  ws.col_background = ws.row_background;
  const std::vector<double> p = unpack_letter_probs(BLOSUM62_BG(), 28);
  // In the background composition the optimum is the table itself: BLOSUM62 comes back.
  const auto same = lsearch_composition_matrix_adj(28, EMatrixAdjustRule::UnconstrainedRelEntropy, 300, 300, p, p, 20,
                                                   0.44, ws, info);
  ASSERT_TRUE(same);
  const ScoreMatrix b62 = blosum62();
  // Only the 20 standard letters are compared; the other rows and columns are filled by separate
  // rules.
  for (std::size_t a : TRUE_CHAR_POSITIONS)
    for (std::size_t b : TRUE_CHAR_POSITIONS) EXPECT_EQ((*same)[a][b], b62.score(a, b));
  EXPECT_NEAR(ws.target_freqs[3][3], BLOSUM62_JOINT_PROBS()[3][3], 1e-10);

  // A skewed pair under every target-frequency rule: the margins of the new target
  // frequencies are the pseudocounted compositions.
  const auto qa = skewed(1.5, 0.5), sa = skewed(1.0, 2.5);
  const std::vector<double> q28 = unpack_letter_probs(qa, 28), s28 = unpack_letter_probs(sa, 28);
  for (auto rule : {EMatrixAdjustRule::UnconstrainedRelEntropy, EMatrixAdjustRule::RelEntropyOldMatrixNewContext,
                    EMatrixAdjustRule::RelEntropyOldMatrixOldContext, EMatrixAdjustRule::UserSpecifiedRelEntropy}) {
    SCOPED_TRACE(rule_name(rule));
    const auto m = lsearch_composition_matrix_adj(28, rule, 200, 350, q28, s28, 20, 0.44, ws, info);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), 28u);
    std::array<double, 20> row{};
    std::copy(qa.begin(), qa.end(), row.begin());
    // Rebuilds the row margin the solver should have aimed at. With length 200 and 20 pseudocounts
    // the background weighs 20 / 220, about 0.09.
    apply_pseudocounts(row, 200, ws.row_background, 20);
    for (std::size_t i = 0; i < 20; ++i) {
      double r = 0;
      for (std::size_t j = 0; j < 20; ++j) r += ws.target_freqs[i][j];
      EXPECT_NEAR(r, row[i], 1e-8);
    }
    // The pair U with U gets the floor score, and the stop column is copied from the start matrix,
    // whatever the rule.
    EXPECT_EQ((*m)[aa::kU][aa::kU], -32768);
    EXPECT_EQ((*m)[1][aa::kStop], info.start_matrix[1][aa::kStop]);
  }
  // The user-specified rule meets its relative entropy against the product of the margins.
  ASSERT_TRUE(lsearch_composition_matrix_adj(28, EMatrixAdjustRule::UserSpecifiedRelEntropy, 200, 350, q28, s28, 20,
                                             0.44, ws, info));
  // The margins are summed in a first pass because each term of the entropy divides by the
  // finished row and column sums. The total must come to the 0.44 that was passed to the solver.
  double re = 0, r[20] = {}, c[20] = {};
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) {
      r[i] += ws.target_freqs[i][j];
      c[j] += ws.target_freqs[i][j];
    }
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) re += ws.target_freqs[i][j] * std::log(ws.target_freqs[i][j] / (r[i] * c[j]));
  EXPECT_NEAR(re, 0.44, 1e-7);
}

// The 28-letter form gives the rows' matrix cell for cell, and the same target frequencies, under
// every target-frequency rule over pairs from near the background to far from it.
TEST(Composition, TargetFrequencyAdjustment28MatchesRows) {
  // Scores in 1/32 of a half bit are much finer than the usual ones, so a small difference between
  // the two forms is less likely to vanish in rounding.
  const MatrixInfo info = blosum62_info(std::log(2.0) / 2.0 / 32.0);
  CompositionWorkspace ws = CompositionWorkspace::create();
  ws.joint_probs = BLOSUM62_JOINT_PROBS();
  ws.row_background.assign(BLOSUM62_BG().begin(), BLOSUM62_BG().end());
  ws.col_background = ws.row_background;
  // The first pair is the background itself. The last has such short sequences, 40 and 45, that
  // the 20 pseudocounts weigh about a third, 20 / 60 and 20 / 65.
  const struct {
    double q_amount, q_phase, s_amount, s_phase;
    std::int32_t q_len, s_len;
  } pairs[] = {{0.0, 0.0, 0.0, 0.0, 300, 300},
               {0.3, 0.5, 0.2, 1.0, 120, 800},
               {1.5, 0.5, 1.0, 2.5, 200, 350},
               {2.5, 0.0, 2.5, 2.0, 60, 1000},
               {1.0, 4.0, 3.0, 1.5, 40, 45}};
  for (auto rule : {EMatrixAdjustRule::UnconstrainedRelEntropy, EMatrixAdjustRule::RelEntropyOldMatrixNewContext,
                    EMatrixAdjustRule::RelEntropyOldMatrixOldContext, EMatrixAdjustRule::UserSpecifiedRelEntropy}) {
    for (const auto& pr : pairs) {
      SCOPED_TRACE(std::string(rule_name(rule)) + " q" + std::to_string(pr.q_amount) + " s" +
                   std::to_string(pr.s_amount));
      const std::vector<double> q28 = unpack_letter_probs(skewed(pr.q_amount, pr.q_phase), 28);
      const std::vector<double> s28 = unpack_letter_probs(skewed(pr.s_amount, pr.s_phase), 28);
      const auto rows = lsearch_composition_matrix_adj(28, rule, pr.q_len, pr.s_len, q28, s28, 20, 0.44, ws, info);
      // A copy, because the second form writes its target frequencies into the same workspace.
      const auto freqs = ws.target_freqs;
      ScoreMatrix flat;
      const bool ok = lsearch_composition_matrix_adj_28(rule, pr.q_len, pr.s_len, q28, s28, 20, 0.44, ws, info, flat);
      // Both forms must agree on failure too: an empty optional on one side goes with false on the
      // other, and then there is no matrix to compare.
      ASSERT_EQ(ok, rows.has_value());
      if (!ok) continue;
      // Compared exactly, without a tolerance: both forms must arrive at the same doubles.
      EXPECT_EQ(ws.target_freqs, freqs);
      ASSERT_EQ(flat.data.size(), 28u * 28u);
      // The flat matrix is stored row after row, so cell (i, j) is at i * 28 + j.
      for (std::size_t i = 0; i < 28; ++i)
        for (std::size_t j = 0; j < 28; ++j) ASSERT_EQ(flat.data[i * 28 + j], (*rows)[i][j]) << i << "," << j;
    }
  }
}

TEST(Composition, StateAndSetUp) {
  const MatrixInfo info = MatrixInfo::create(28, 28, false);
  // There is one row more than was asked for. The extra row 28 holds the floor value in both
  // tables, while the rows before it start at 0.
  EXPECT_EQ(info.start_matrix.size(), 29u);
  EXPECT_EQ(info.start_matrix[28][5], -32768);
  EXPECT_EQ(info.start_freq_ratios[28][5], -32768.0);
  EXPECT_EQ(info.start_matrix[27][5], 0);
  EXPECT_EQ(info.ungapped_lambda, 0.0);

  // The reserved room is the requested size up to 100: 500 reserves 100 and 7 reserves 7.
  EXPECT_EQ(CompoHeap::create(500, 10.0).records.capacity(), 100u);
  EXPECT_EQ(CompoHeap::create(7, 10.0).records.capacity(), 7u);
  EXPECT_FALSE(RedoAlignState::create(0, 2, 10, 1.0));
  EXPECT_FALSE(RedoAlignState::create(2, 0, 10, 1.0));

  // An unknown matrix name is not reported as an error: the status is 0 and only the absent state
  // shows that nothing was set up. Callers therefore have to check both.
  RedoAlignParams p{"BLOSUM62_20", 10.0, 0, 10, 2, 4, false};
  EXPECT_EQ(redo_alignment_core(p).status, 0);
  EXPECT_FALSE(redo_alignment_core(p).state);
  p.matrix_name = "BLOSUM62";
  p.position_based = true;
  EXPECT_EQ(redo_alignment_core(p).status, 7);
  // Reset first, so that status 1 below can come only from the missing queries and not from the
  // position-based setting.
  p.position_based = false;
  p.num_queries = 0;
  EXPECT_EQ(redo_alignment_core(p).status, 1);
  p.num_queries = 3;
  // No workers is accepted, unlike no queries, and still yields one workspace. The heaps follow
  // the queries, one for each of the three.
  p.num_workers = 0;
  const RedoAlignResult ok = redo_alignment_core(p);
  ASSERT_EQ(ok.status, 0);
  ASSERT_TRUE(ok.state);
  EXPECT_EQ(ok.state->heaps.size(), 3u);
  EXPECT_EQ(ok.state->workspaces.size(), 1u);

  // Workspace from a matrix: joint probabilities p_i·p_j·e^(λs).
  CompositionWorkspace ws;
  const std::vector<double> bg = unpack_letter_probs(BLOSUM62_BG(), 28);
  ws.init_from_blosum62(bg, blosum62(), 0.5);
  // The first of the 20 letters is A, which scores 4 against itself, so with lambda 0.5 the chance
  // product is multiplied by e^2.
  EXPECT_DOUBLE_EQ(ws.joint_probs[0][0], BLOSUM62_BG()[0] * BLOSUM62_BG()[0] * std::exp(0.5 * 4));
  EXPECT_EQ(ws.row_background[0], BLOSUM62_BG()[0]);
}

}  // namespace
}  // namespace orvan::search
