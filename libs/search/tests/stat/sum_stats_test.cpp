#include <gtest/gtest.h>

#include <cmath>

#include "orvan/search/stat/length_adj.hpp"
#include "orvan/search/stat/sum_evalue.hpp"

namespace orvan::search {
namespace {

// Independent fixed point of ℓ = slope·(ln K + ln((m − ℓ)(n − Nℓ))) + intercept by bisection.
double fixed_point(double k, double slope, double beta, double m, double n, double nn) {
  double lo = 0, hi = std::min(m, n / nn) - 1e-9;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    const double f = slope * (std::log(k) + std::log((m - mid) * (n - nn * mid))) + beta - mid;
    (f > 0 ? lo : hi) = mid;
  }
  return lo;
}

struct AdjCase {
  const char* what;
  double k, slope, beta;
  int m;
  std::int64_t n;
  int nn;
  int expected;
  bool converged;
  bool bounded_by_fixed_point = true;  // the fixed point lies below the search's upper bound
};

const AdjCase kAdj[] = {
    // BLOSUM62 11/1 gapped parameters (K 0.041, alpha 1.9, λ 0.267, beta −30).
    {"blosum62", 0.041, 1.9 / 0.267, -30, 100, 1000000, 100, 69, true},
    // 1/−2 ungapped nucleotide parameters (K 0.46, alpha 1.5, λ 1.28, beta −2).
    {"nucl 1/-2", 0.46, 1.5 / 1.28, -2, 1000, 10000000, 1000, 24, true},
    // Converged at the upper bound 6.98 (the fixed point 7.15 lies past it): the ceiling 7
    // lies past the bound too and is not taken, although the fixed-point test holds there.
    {"ceiling past the bound", 0.46, 1, 1, 10, 500, 20, 6, true, false},
    // m·n < max(m, n)/K.
    {"tiny", 0.041, 1.9 / 0.267, -30, 5, 10, 1, 0, false},
};

TEST(LengthAdjustment, Cases) {
  for (const auto& c : kAdj) {
    SCOPED_TRACE(c.what);
    const auto r = compute_length_adjustment(c.k, std::log(c.k), c.slope, c.beta, c.m, c.n, c.nn);
    EXPECT_EQ(r.adjustment, c.expected);
    EXPECT_EQ(r.converged, c.converged);
    if (c.converged && c.bounded_by_fixed_point) {
      // The adjustment is the integer part of the fixed point or the next integer.
      const double fp = fixed_point(c.k, c.slope, c.beta, c.m, static_cast<double>(c.n), c.nn);
      EXPECT_LE(std::fabs(r.adjustment - fp), 1.0) << fp;
    }
  }
}

TEST(SumP, ClosedFormsAndTables) {
  for (double s : {-2.0, 0.0, 0.5, 3.0})
    EXPECT_NEAR(lsearch_sum_p(1, s), 1 - std::exp(-std::exp(-s)), 1e-12 * lsearch_sum_p(1, s));
  // Far in the tail 1 − exp(−x) is x − x²/2 + x³/6 (x = e^−s), without cancellation.
  const double x = std::exp(-20.0);
  EXPECT_NEAR(lsearch_sum_p(1, 20.0), x - x * x / 2 + x * x * x / 6, 1e-15 * x);
  EXPECT_EQ(lsearch_sum_p(0, 3.0), 0.0);
  // r = 2, s = 5 ≥ r² + r − 1: the tail form 2·s·e^(−s)/Γ(3)².
  EXPECT_DOUBLE_EQ(lsearch_sum_p(2, 5.0), 2 * std::exp(std::log(5.0) - 5.0 - 2 * std::log(2.0)));
  EXPECT_EQ(lsearch_sum_p(2, -4.0), 1.0);
  // r = 2, s = 0: x = 8 exactly, j = 19 − 8 − 1 = 10, a = 0 → T[10].
  EXPECT_DOUBLE_EQ(lsearch_sum_p(2, 0.0), 0.4836);
  // Interpolation halfway: s = 0.25 → x = 8.5, j = 10, a = 0.5.
  EXPECT_DOUBLE_EQ(lsearch_sum_p(2, 0.25), 0.5 * 0.3794 + 0.5 * 0.4836);
  EXPECT_DOUBLE_EQ(lsearch_sum_p(3, 0.0), 0.3368);  // x = 12, j = 38 − 12 − 1 = 25
}

TEST(SumP, IntegrationIsAProbabilityAndMatchesTheTail) {
  double prev = 1.0;
  for (double s = -10; s <= 40; s += 2.5) {
    const double p = lsearch_sum_p(5, s);
    EXPECT_GE(p, 0.0);
    EXPECT_LE(p, 1.0);
    EXPECT_LE(p, prev + 1e-3) << s;
    prev = p;
  }
  EXPECT_EQ(lsearch_sum_p(5, -12.0), 1.0);  // s ≤ −2.3r
  // Far in the tail the density integral approaches r·s^(r−1)·e^(−s)/Γ(r+1)².
  const double s = 45, r = 5;
  const double tail = r * std::exp((r - 1) * std::log(s) - s - 2 * std::lgamma(r + 1));
  EXPECT_NEAR(lsearch_sum_p(5, s) / tail, 1.0, 0.15);
}

TEST(SmallGapSumE, Cases) {
  EXPECT_EQ(small_gap_sum_e(10, 2, 30.0, 100, 200, 1000000, 0.0), 2147483647.0);
  // r = 1 ignores lengths and starting points.
  EXPECT_DOUBLE_EQ(small_gap_sum_e(7, 1, 10.0, 1, 1, 1000000, 1.0), 1000000 * std::exp(-10.0));
  EXPECT_DOUBLE_EQ(small_gap_sum_e(3, 1, 10.0, 50, 60, 1000000, 2.0), 500000 * std::exp(-10.0));
  // r = 2: E = −ln(1 − p)·S/A with s' = s − ln A − 2 ln P − ln 2.
  const double a = 100.0 * 200.0;
  const double s2 = 40.0 - (std::log(a) + 2 * std::log(10.0)) - std::lgamma(3.0);
  const double p = lsearch_sum_p(2, s2);
  EXPECT_DOUBLE_EQ(small_gap_sum_e(10, 2, 40.0, 100, 200, 1000000, 1.0), -std::log1p(-p) * 1000000 / a);
  // A probability of 1 gives the cap.
  EXPECT_EQ(small_gap_sum_e(10, 2, -50.0, 100, 200, 1000000, 1.0), 2147483647.0);
}

}  // namespace
}  // namespace orvan::search
