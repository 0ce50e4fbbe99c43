#include "orvan/search/core/target_freq.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include "orvan/search/align/striped_sw.hpp"
#include "orvan/search/core/composition.hpp"

namespace orvan::search {
namespace {

std::vector<double> flat(const RealMatrix& m) {
  std::vector<double> v;
  for (const auto& r : m) v.insert(v.end(), r.begin(), r.begin() + 20);
  return v;
}

// The two vectors hold the same words (memcmp is not given the null data of empty ones).
bool same_words(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::array<double, 20> margins(const std::vector<double>& x, bool rows) {
  std::array<double, 20> m{};
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) m[rows ? i : j] += x[i * 20 + j];
  return m;
}

TEST(TargetFreq, JointTableIsConsistent) {
  const RealMatrix& q = BLOSUM62_JOINT_PROBS();
  const auto& bg = BLOSUM62_BG();
  double total = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    double row = 0;
    for (std::size_t j = 0; j < 20; ++j) {
      EXPECT_EQ(q[i][j], q[j][i]);
      row += q[i][j];
    }
    EXPECT_NEAR(row, bg[i], 1e-15);
    total += row;
  }
  EXPECT_NEAR(total, 1.0, 1e-14);
  EXPECT_EQ(q[0][0], 0.021497573378347484);
  EXPECT_EQ(q[7][7], 0.0378043464534133);
  // Row A over the product of the backgrounds: the published frequency ratios (nine digits),
  // NCBIstdaa order A, C, D, E, F, G, H, I, K, L, M, N, P, Q, R, S, T, V, W, Y.
  const double ratio_a[] = {3.9029407,   0.867987664, 0.544605275, 0.741264113, 0.464893827, 1.05686961,  0.569364849,
                            0.632481035, 0.775390239, 0.601945975, 0.723150342, 0.58830764,  0.754121369, 0.756803943,
                            0.6126986,   1.47210399,  0.984401956, 0.936458396, 0.416548781, 0.542611869};
  for (std::size_t k = 0; k < 20; ++k) {
    const std::size_t j = static_cast<std::size_t>(ALPHA_CONVERT[TRUE_CHAR_POSITIONS[k]]);
    EXPECT_NEAR(q[0][j] / (bg[0] * bg[j]), ratio_a[k], 5e-9 * ratio_a[k]);
  }
  // Every entry rounds back to the half-bit BLOSUM62 score.
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j)
      EXPECT_EQ(std::lround(2 * std::log2(q[i][j] / (bg[i] * bg[j]))), BLOS62()[i][j]) << i << "," << j;
}

TEST(TargetFreq, StartingPointThatMeetsTheSums) {
  const std::vector<double> q = flat(BLOSUM62_JOINT_PROBS());
  const auto& bg = BLOSUM62_BG();
  std::vector<double> x(400);
  EXPECT_FALSE(optimize_target_frequencies(x, 20, q, bg, bg, false, 0.0, 1e-8, 2000));
  for (std::size_t k = 0; k < 400; ++k) EXPECT_NEAR(x[k], q[k], 1e-12);
  // Limit 0: one evaluation, not converged (every g0 is 1); a negative limit always fails.
  EXPECT_TRUE(optimize_target_frequencies(x, 20, q, bg, bg, false, 0.0, 1e-8, 0));
  EXPECT_TRUE(optimize_target_frequencies(x, 20, q, bg, bg, false, 0.0, 1e-8, -1));
}

TEST(TargetFreq, NewMarginsAndRelativeEntropy) {
  const std::vector<double> q = flat(BLOSUM62_JOINT_PROBS());
  // A skewed query and another subject composition.
  std::array<double, 20> row{}, col{};
  double rs = 0, cs = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    row[i] = BLOSUM62_BG()[i] * (1.0 + 0.8 * std::sin(static_cast<double>(i)));
    col[i] = BLOSUM62_BG()[i] * (1.0 + 0.5 * std::cos(1.7 * static_cast<double>(i)));
    rs += row[i];
    cs += col[i];
  }
  for (std::size_t i = 0; i < 20; ++i) {
    row[i] /= rs;
    col[i] /= cs;
  }
  std::vector<double> x(400);
  for (bool constrained : {false, true}) {
    SCOPED_TRACE(constrained);
    ASSERT_FALSE(optimize_target_frequencies(x, 20, q, row, col, constrained, 0.44, 1e-8, 2000));
    const auto r = margins(x, true), c = margins(x, false);
    for (std::size_t i = 0; i < 20; ++i) {
      EXPECT_NEAR(r[i], row[i], 1e-9);
      EXPECT_NEAR(c[i], col[i], 1e-9);
    }
    for (double v : x) EXPECT_GT(v, 0.0);
    if (constrained) {
      // Relative entropy against the product of the required margins.
      double re = 0;
      for (std::size_t i = 0; i < 20; ++i)
        for (std::size_t j = 0; j < 20; ++j) re += x[i * 20 + j] * std::log(x[i * 20 + j] / (row[i] * col[j]));
      EXPECT_NEAR(re, 0.44, 1e-8);
    }
  }
}

TEST(TargetFreq, ASolveDoesNotDependOnTheThreadsEarlierSolves) {
  // The work vectors are kept per thread: a solve after others (of another size, constrained or
  // not, stopped early) must give a fresh thread's result, word for word.
  const std::vector<double> q = flat(BLOSUM62_JOINT_PROBS());
  std::array<double, 20> row{}, col{};
  double rs = 0, cs = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    row[i] = BLOSUM62_BG()[i] * (1.0 + 0.6 * std::cos(static_cast<double>(i)));
    col[i] = BLOSUM62_BG()[i] * (1.0 + 0.4 * std::sin(2.3 * static_cast<double>(i)));
    rs += row[i];
    cs += col[i];
  }
  for (std::size_t i = 0; i < 20; ++i) {
    row[i] /= rs;
    col[i] /= cs;
  }
  for (bool constrained : {false, true}) {
    SCOPED_TRACE(constrained);
    std::vector<double> fresh(400);
    bool fresh_failed = false;
    std::thread([&] {
      fresh_failed = optimize_target_frequencies(fresh, 20, q, row, col, constrained, 0.44, 1e-8, 2000);
    }).join();
    // Earlier solves on this thread: a small one, one cut short, one of the other kind.
    std::vector<double> small_q{0.3, 0.2, 0.1, 0.4}, small_x(4);
    const std::vector<double> small_r{0.5, 0.5}, small_c{0.4, 0.6};
    optimize_target_frequencies(small_x, 2, small_q, small_r, small_c, true, 0.1, 1e-8, 50);
    std::vector<double> other(400);
    optimize_target_frequencies(other, 20, q, col, row, !constrained, 0.3, 1e-8, 2);
    std::vector<double> again(400);
    const bool again_failed = optimize_target_frequencies(again, 20, q, row, col, constrained, 0.44, 1e-8, 2000);
    EXPECT_EQ(again_failed, fresh_failed);
    ASSERT_EQ(std::memcmp(fresh.data(), again.data(), fresh.size() * sizeof(double)), 0);
  }
}

TEST(TargetFreq, Kernels) {
  // n = 2: A has rows (col sums) 0, 1 and (row sum of row 1) 2.
  const std::vector<double> x{1, 2, 3, 4};
  std::vector<double> y(3, 1.0);
  multiply_by_a(0.0, y, 2, 1.0, x);
  EXPECT_EQ(y, (std::vector<double>{4, 6, 7}));
  std::vector<double> yt(4, 1.0);
  multiply_by_atranspose(2.0, yt, 2, 1.0, std::vector<double>{1, 10, 100});
  EXPECT_EQ(yt, (std::vector<double>{3, 12, 103, 112}));
  EXPECT_DOUBLE_EQ(step_bound(std::vector<double>{1, 1}, std::vector<double>{-2, 1}, 1.0 / 0.95), 0.5);
  EXPECT_DOUBLE_EQ(step_bound(std::vector<double>{1, 1}, std::vector<double>{0, 1}, 1.0 / 0.95), 1.0 / 0.95);
  // L = [[2], [1, 3]]: L·Lᵀ = [[4, 2], [2, 10]]; solving for (8, 22) gives (1, 2).
  std::vector<double> rhs{8, 22};
  solve_ltriang_pos_def(rhs, 2, std::vector<double>{2, 1, 3});
  EXPECT_NEAR(rhs[0], 1.0, 1e-12);
  EXPECT_NEAR(rhs[1], 2.0, 1e-12);
  std::vector<double> w(10, 9.0);
  scaled_symmetric_product_a(w, std::vector<double>{1, 2, 3, 4}, 2);
  // W[0][0] = d00 + d10, W[1][1] = d01 + d11, W[2][0] = d10, W[2][1] = d11, W[2][2] = d10 + d11.
  EXPECT_EQ(w[0], 4);
  EXPECT_EQ(w[2], 6);
  EXPECT_EQ(w[3], 3);
  EXPECT_EQ(w[4], 4);
  EXPECT_EQ(w[5], 7);
}

TEST(TargetFreq, FasterKernelsAreThePlainOnesBitForBit) {
  // Random A·Aᵀ + δ·I (positive definite) of every size the solver meets and around it, and
  // matrices that are not positive definite (a negative square root gives NaN rows): the paired
  // factorisation must leave every word as the plain one does.
  std::mt19937_64 rng(20261228);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (std::size_t m = 0; m <= 42; ++m) {
    for (int round = 0; round < 4; ++round) {
      std::vector<double> a(m * m);
      for (double& v : a) v = u(rng);
      std::vector<double> w(m * (m + 1) / 2);
      for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
          double s = (i == j && round != 3) ? 1e-3 : 0.0;
          for (std::size_t k = 0; k < m; ++k) s += a[i * m + k] * a[j * m + k];
          if (round == 3) s = u(rng);  // symmetric but indefinite
          w[i * (i + 1) / 2 + j] = s;
        }
      std::vector<double> plain = w, paired = w;
      factor_ltriang_pos_def_plain(plain, m);
      factor_ltriang_pos_def(paired, m);
      ASSERT_TRUE(same_words(plain, paired))
          << "m=" << m << " round=" << round;
      // Both lane widths of the panel update, the four lanes where this CPU has them.
      for (const bool wide : {false, true}) {
        if (wide && !detail::cpu_has_avx2()) continue;
        std::vector<double> lanes = w;
        factor_ltriang_pos_def_lanes(lanes, m, wide);
        ASSERT_TRUE(same_words(plain, lanes)) << "m=" << m << " round=" << round << " wide=" << wide;
      }
    }
  }
  // The two-pass product with A, against the interleaved one, word for word.
  for (std::size_t n = 1; n <= 21; ++n) {
    for (double beta : {0.0, 1.0, 0.5}) {
      std::vector<double> x(n * n), y(2 * n - 1);
      for (double& v : x) v = u(rng);
      for (double& v : y) v = u(rng);
      std::vector<double> plain = y, split = y;
      multiply_by_a_plain(beta, plain, n, -0.75, x);
      multiply_by_a(beta, split, n, -0.75, x);
      ASSERT_TRUE(same_words(plain, split)) << "n=" << n;
    }
  }
  // The products with Aᵀ and A·diag(d)·Aᵀ in lanes against the plain ones, with signed zeros
  // in d (an entry that takes one addition from zero must come out +0 as in the plain form).
  for (std::size_t n = 1; n <= 21; ++n) {
    for (double beta : {0.0, 1.0, 0.5}) {
      std::vector<double> x(2 * n), y(n * n);
      for (double& v : x) v = u(rng);
      for (double& v : y) v = u(rng);
      std::vector<double> plain = y, lanes = y;
      multiply_by_atranspose_plain(beta, plain, n, -0.75, x);
      multiply_by_atranspose(beta, lanes, n, -0.75, x);
      ASSERT_TRUE(same_words(plain, lanes)) << "n=" << n;
    }
    std::vector<double> d(n * n);
    for (double& v : d) v = u(rng);
    d[n * n - 1] = -0.0;
    if (n > 1) d[n] = -0.0;
    std::vector<double> plain(n * (2 * n + 1), 9.0), lanes = plain;
    scaled_symmetric_product_a_plain(plain, d, n);
    scaled_symmetric_product_a(lanes, d, n);
    ASSERT_TRUE(same_words(plain, lanes)) << "n=" << n;
  }
  // The blocked solve against the plain one, on the factors above's kind and on factors with
  // zero and NaN diagonals, every size to past two blocks of four.
  for (std::size_t m = 0; m <= 42; ++m) {
    for (int round = 0; round < 3; ++round) {
      std::vector<double> l(m * (m + 1) / 2), rhs(m);
      for (double& v : l) v = u(rng);
      for (std::size_t i = 0; i < m; ++i) l[i * (i + 1) / 2 + i] = 1.0 + std::fabs(u(rng));
      if (round == 1 && m > 0) l[(m / 2) * (m / 2 + 1) / 2 + m / 2] = 0.0;
      if (round == 2 && m > 0) l[(m - 1) * m / 2] = std::nan("");
      for (double& v : rhs) v = u(rng);
      std::vector<double> plain = rhs, blocked = rhs;
      solve_ltriang_pos_def_plain(plain, m, l);
      solve_ltriang_pos_def(blocked, m, l);
      ASSERT_TRUE(same_words(plain, blocked))
          << "m=" << m << " round=" << round;
    }
  }
  // L = [[2], [1, 3]] from L·Lᵀ = [[4, 2], [2, 10]].
  std::vector<double> w{4, 2, 10};
  factor_ltriang_pos_def(w, 2);
  EXPECT_EQ(w, (std::vector<double>{2, 1, 3}));
}

TEST(TargetFreq, StepBoundInLanesIsThePlainOne) {
  // The bound taken two entries at a time must be the plain loop's word for word: ties of zeros
  // of both signs (the first one met wins), steps of zero, NaN and infinite ratios, negative
  // ratios, and a last entry outside the pairs.
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> x, dx;
    double max_step;
  };
  const std::vector<Case> cases{
      {{}, {}, 1.0 / 0.95},
      {{1.0}, {-2.0}, 1.0 / 0.95},
      {{1, 1, 1}, {-4, 1, -2}, 1.0 / 0.95},
      {{1, 1, 1, 1, 1}, {1, 1, 1, 1, -8}, 1.0 / 0.95},
      {{0.0, -0.0, 1}, {1, 1, -3}, 1.0 / 0.95},
      {{-0.0, 0.0, 1}, {1, 1, -3}, 1.0 / 0.95},
      {{1, 0.0, -0.0, 1}, {1, 1, 1, 1}, 1.0 / 0.95},
      {{1, -0.0, 0.0, 1}, {1, 1, 1, 1}, 1.0 / 0.95},
      {{1, 0.0, 1, -0.0, 1}, {1, -1, 1, -1, 1}, 1.0 / 0.95},
      {{1, 1, 1, 1}, {0, 0, 0, 0}, 1.0 / 0.95},
      {{nan, 1, 1, 1}, {-1, nan, -0.5, -4}, 1.0 / 0.95},
      {{-1, 1, 2, 3}, {0, inf, -inf, -2}, inf},
      {{1, 2, 3, 4, 5, 6}, {-2, -4, -6, -8, -10, -12}, 0.5},
      {{1, 2, 3, 4, 5, 6}, {2, 4, 6, 8, 10, 12}, 1.0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const double plain = step_bound_plain(c.x, c.dx, c.max_step), lanes = step_bound(c.x, c.dx, c.max_step);
    EXPECT_EQ(std::memcmp(&plain, &lanes, sizeof(double)), 0) << "case " << i << ": " << plain << " " << lanes;
  }
  // One span longer than the other: only the common length counts.
  EXPECT_DOUBLE_EQ(step_bound(std::vector<double>{1, 1, 0.01}, std::vector<double>{1, -4}, 2.0), 0.25);
  EXPECT_DOUBLE_EQ(step_bound(std::vector<double>{1, 1}, std::vector<double>{1, -4, -100}, 2.0), 0.25);
  std::mt19937_64 rng(20261229);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (std::size_t n = 0; n <= 401; n += 7) {
    std::vector<double> x(n), dx(n);
    for (double& v : x) v = std::fabs(u(rng));
    for (double& v : dx) v = u(rng);
    const double plain = step_bound_plain(x, dx, 1.0 / 0.95), lanes = step_bound(x, dx, 1.0 / 0.95);
    ASSERT_EQ(std::memcmp(&plain, &lanes, sizeof(double)), 0) << "n=" << n;
  }
}

TEST(TargetFreq, Entropies) {
  RealMatrix product(20, std::vector<double>(20));
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) product[i][j] = BLOSUM62_BG()[i] * BLOSUM62_BG()[j];
  EXPECT_NEAR(target_freq_entropy(product), 0.0, 1e-15);
  const double re = target_freq_entropy(BLOSUM62_JOINT_PROBS());
  // BLOSUM62 carries about 0.7 bits per pair (0.6979 for the published table; the fitted
  // entries of ours give 0.723).
  EXPECT_NEAR(re / std::log(2.0), 0.71, 0.03);
  // In its own context the old matrix gives back its own relative entropy with λ = 1.
  const auto same = entropy_old_freq_new_context(BLOSUM62_JOINT_PROBS(), BLOSUM62_BG(), BLOSUM62_BG());
  ASSERT_TRUE(same.ok);
  EXPECT_NEAR(same.lambda, 1.0, 1e-6);
  EXPECT_NEAR(same.rel_entropy, re, 1e-6);
}

}  // namespace
}  // namespace orvan::search
