#include "orvan/search/stat/karlin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

// A distribution from explicit (score, probability) pairs.
ScoreFreq dist(const std::map<int, double>& ps) {
  auto sf = ScoreFreq::create(std::min(-1, ps.begin()->first), std::max(1, ps.rbegin()->first));
  EXPECT_TRUE(sf.has_value());
  std::vector<double> f1(ps.size()), f2(1, 1.0);
  std::vector<std::int32_t> scores;
  std::size_t i = 0;
  for (auto [s, p] : ps) {
    scores.push_back(s);
    f1[i++] = p;
  }
  EXPECT_TRUE(sf->fill_from_matrix(scores, 1, f1, f2, sf->min_score, sf->max_score).has_value());
  return *sf;
}

// Independent reference: λ by bisection on Σ p(s)e^(λs) = 1, H = λ Σ s p(s) e^(λs).
double ref_lambda(const std::map<int, double>& ps) {
  double lo = 1e-6, hi = 20.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    double sum = 0;
    for (auto [s, p] : ps) sum += p * std::exp(mid * s);
    (sum > 1 ? hi : lo) = mid;
  }
  return (lo + hi) / 2;
}
double ref_h(const std::map<int, double>& ps, double l) {
  double h = 0;
  for (auto [s, p] : ps) h += l * s * p * std::exp(l * s);
  return h;
}

struct Case {
  const char* what;
  std::map<int, double> ps;
  double k;  // expected K
  double k_tol;
};

// K values: the closed forms of Karlin & Altschul (1990) for the ±1 scheme (K = (p₋ − p₊)²/p₋),
// for a highest score of 1 (K = (1 − e^−λ)·H/λ) and for a lowest score of −1; the 2/−3 value is the series sum, as
// given with the ungapped nucleotide tables (Altschul & Gish 1996 list K 0.41 for 2/−3 style
// scoring); both to four places.
const Case kCases[] = {
    {"1/-3", {{1, 0.25}, {-3, 0.75}}, 0.7106, 5e-5}, {"1/-2", {{1, 0.25}, {-2, 0.75}}, 0.6210, 5e-5},
    {"2/-4", {{2, 0.25}, {-4, 0.75}}, 0.6210, 5e-5}, {"1/-1", {{1, 0.25}, {-1, 0.75}}, 1.0 / 3.0, 1e-12},
    {"2/-3", {{2, 0.25}, {-3, 0.75}}, 0.4081, 5e-5}, {"4/-6", {{4, 0.25}, {-6, 0.75}}, 0.4081, 5e-5},
    // Lowest score -1 with a highest score above 1: K = (1 - e^-λ)·(mean² / (H/λ)), which the
    // series over alignment lengths gives as well (0.0532229208, summed to 1e-12).
    {"2/-1", {{2, 0.25}, {-1, 0.75}}, 0.0532229208, 1e-9},
};

TEST(Karlin, SimpleSchemesAgainstIndependentValues) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const ScoreFreq sf = dist(c.ps);
    auto kb = ungapped_calc(sf);
    ASSERT_TRUE(kb.has_value()) << kb.error();
    const double l = ref_lambda(c.ps);
    EXPECT_NEAR(kb->lambda, l, 1e-5 * l);
    EXPECT_NEAR(kb->h, ref_h(c.ps, l), 1e-4);
    EXPECT_NEAR(kb->k, c.k, c.k_tol);
    EXPECT_DOUBLE_EQ(kb->log_k, std::log(kb->k));
    EXPECT_DOUBLE_EQ(kb->alpha_over_lambda, kb->lambda / kb->h);
    EXPECT_EQ(kb->beta, 0.0);
  }
}

TEST(Karlin, SpecificValues) {
  // Reward 1 / penalty −3, uniform bases: λ 1.3741, K 0.7106, H 1.3072.
  auto a = ungapped_calc(dist({{1, 0.25}, {-3, 0.75}}));
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->lambda, 1.3741, 5e-5);
  EXPECT_NEAR(a->h, 1.3072, 5e-5);
  // 2/−4 is exactly half the λ of 1/−2 (common divisor 2).
  auto b = ungapped_calc(dist({{2, 0.25}, {-4, 0.75}}));
  auto c = ungapped_calc(dist({{1, 0.25}, {-2, 0.75}}));
  ASSERT_TRUE(b && c);
  EXPECT_NEAR(c->lambda, 1.3327, 5e-5);
  EXPECT_DOUBLE_EQ(b->lambda * 2, c->lambda);
  EXPECT_NEAR(c->h, 1.1241, 5e-5);
  // 1/−1: λ = ln 3.
  auto e = ungapped_calc(dist({{1, 0.25}, {-1, 0.75}}));
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->lambda, std::log(3.0), 1e-5);
  EXPECT_NEAR(e->h, 0.5493, 5e-5);
  // Divisor 2 with the length sum: 4/−6 is half of 2/−3.
  auto f = ungapped_calc(dist({{4, 0.25}, {-6, 0.75}}));
  auto g = ungapped_calc(dist({{2, 0.25}, {-3, 0.75}}));
  ASSERT_TRUE(f && g);
  EXPECT_NEAR(g->lambda, 0.6337, 5e-5);
  EXPECT_NEAR(f->lambda, 0.3169, 5e-5);
  EXPECT_NEAR(f->k, g->k, 1e-9);
  EXPECT_NEAR(g->h, 0.9124, 5e-5);
}

struct ProteinCase {
  const char* name;
  ScoreMatrix (*make)();
  double lambda, k, h;
};

// Ungapped λ, K and H of the published protein matrices under the standard amino-acid
// background (the first rows of the protein parameter tables).
const ProteinCase kProtein[] = {
    {"PAM30", pam30, 0.3400, 0.283, 1.754},         {"PAM70", pam70, 0.3345, 0.229, 1.029},
    {"BLOSUM45", blosum45, 0.2291, 0.0924, 0.2514}, {"BLOSUM50", blosum50, 0.2318, 0.112, 0.3362},
    {"BLOSUM62", blosum62, 0.3176, 0.134, 0.4012},  {"BLOSUM80", blosum80, 0.3430, 0.177, 0.6568},
};

TEST(Karlin, ProteinMatricesReproduceTheirPublishedParameters) {
  for (const auto& c : kProtein) {
    SCOPED_TRACE(c.name);
    auto sf = ScoreFreq::from_prot_matrix(c.make(), standard_aa_background());
    ASSERT_TRUE(sf) << sf.error();
    auto kb = ungapped_calc(*sf);
    ASSERT_TRUE(kb) << kb.error();
    EXPECT_NEAR(kb->lambda, c.lambda, 5e-5);
    EXPECT_NEAR(kb->h, c.h, c.h > 1 ? 5e-4 : 5e-5);
    // The published K values are rounded to three places; BLOSUM45's (0.0924) differs from
    // the series sum (0.09264) in the fourth, so K is held to 0.3 %.
    EXPECT_NEAR(kb->k, c.k, 3e-3 * c.k);
  }
}

// K's series by its definition: the distribution of the sum of j scores built in place from
// that of j - 1 (each entry a running sum in rising score order), its terms added until one
// falls to 1e-4. Used for distributions that are not one of the closed forms.
double series_k(const ScoreFreq& sf, double lambda, double h, std::int32_t d) {
  const std::int32_t low = sf.lowest_observed / d, high = sf.highest_observed / d, range = high - low;
  const double lam = lambda * d, t = std::exp(-lam), first = h / lam;
  std::vector<double> p(static_cast<std::size_t>(100 * range + 1), 0.0);
  p[0] = 1.0;
  double outer = 0.0;
  std::int64_t lo = 0, hi = 0;
  for (int j = 1; j <= 100; ++j) {
    const std::int64_t before = hi - lo;
    lo += low;
    hi += high;
    for (std::int64_t i = hi - lo; i >= 0; --i) {
      double acc = 0.0;
      for (std::int64_t k = std::max<std::int64_t>(0, i - before); k <= std::min<std::int64_t>(range, i); ++k)
        acc += p[static_cast<std::size_t>(i - k)] * sf.prob(sf.lowest_observed + k * d);
      p[static_cast<std::size_t>(i)] = acc;
    }
    double inner = p[0];
    std::int64_t idx = 1;
    for (std::int64_t s = lo + 1; s <= -1; ++s, ++idx) inner = inner * t + p[static_cast<std::size_t>(idx)];
    inner *= t;
    for (std::int64_t s = 0; s <= hi; ++s) inner += p[static_cast<std::size_t>(s - lo)];
    inner /= j;
    outer += inner;
    if (!(inner > 0.0001)) break;
  }
  return -std::exp(-2.0 * outer) / (first * std::expm1(-lam));
}

// The searches' K of every query composition comes from this series: it must be the series'
// value to the last bit (a reordered sum shifts e-values in their last printed digit).
TEST(Karlin, SeriesKToTheLastBit) {
  std::vector<std::uint8_t> query;
  for (int i = 0; i < 300; ++i) query.push_back(static_cast<std::uint8_t>(1 + (i * 7 + i / 13) % 24));
  const auto skewed = prot_freqs_from_query(query);
  struct Series {
    const char* what;
    ScoreFreq sf;
    std::int32_t divisor;
  };
  const Series cases[] = {
      {"BLOSUM62, standard background", *ScoreFreq::from_prot_matrix(blosum62(), standard_aa_background()), 1},
      {"BLOSUM45, standard background", *ScoreFreq::from_prot_matrix(blosum45(), standard_aa_background()), 1},
      {"PAM30, standard background", *ScoreFreq::from_prot_matrix(pam30(), standard_aa_background()), 1},
      {"BLOSUM62, a query's composition", *ScoreFreq::from_two_freqs(blosum62(), skewed, standard_aa_background()), 1},
      {"scores -4 to 3", dist({{3, 0.1}, {1, 0.2}, {-1, 0.3}, {-2, 0.2}, {-4, 0.2}}), 1},
      {"even scores (divisor 2)", dist({{4, 0.15}, {2, 0.15}, {-2, 0.4}, {-6, 0.3}}), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto lambda = lambda_nr(c.sf);
    ASSERT_TRUE(lambda);
    auto h = l_to_h(c.sf, *lambda);
    ASSERT_TRUE(h);
    auto k = lh_to_k(c.sf, *lambda, *h);
    ASSERT_TRUE(k);
    EXPECT_EQ(*k, series_k(c.sf, *lambda, *h, c.divisor));
  }
}

TEST(ScoreFreq, Ranges) {
  for (auto [lo, hi] : {std::pair{0, 5}, {-3, 0}, {-32769, 5}, {-3, 32768}}) {
    auto sf = ScoreFreq::create(lo, hi);
    ASSERT_FALSE(sf);
    EXPECT_EQ(sf.error(), KarlinError::invalid_score_range(lo, hi));
  }
  auto big = ScoreFreq::create(-32768, 32767);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->probabilities.size(), 65536u);
  // A fill outside the distribution's range fails before writing.
  auto sf = ScoreFreq::create(-2, 2);
  std::vector<std::int32_t> scores{1};
  std::vector<double> f{1.0};
  auto r = sf->fill_from_matrix(scores, 1, f, f, -3, 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Plage de scores invalide : min=-3 max=2");
}

TEST(ScoreFreq, FromNucleotideMatrix) {
  const ScoreMatrix m = nucleotide_matrix(1, -3);
  auto sf = ScoreFreq::from_two_freqs(m, uniform_base_background(), uniform_base_background());
  ASSERT_TRUE(sf);
  EXPECT_DOUBLE_EQ(sf->prob(1), 0.25);
  EXPECT_DOUBLE_EQ(sf->prob(-3), 0.75);
  EXPECT_DOUBLE_EQ(sf->mean_score, -2.0);
  EXPECT_EQ(sf->lowest_observed, -3);
  EXPECT_EQ(sf->highest_observed, 1);
  // A matrix without positive scores is unusable.
  auto bad = ScoreFreq::from_two_freqs(nucleotide_matrix(0, -1), uniform_base_background(), uniform_base_background());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), KarlinError::invalid_score_range(-1, 0));
}

TEST(ScoreFreq, QueryCompositions) {
  const std::vector<std::uint8_t> nq{0, 0, 1, 14, 15, 0x13};  // the last byte reads as T
  auto n = nucl_freqs_from_query(nq);
  EXPECT_DOUBLE_EQ(n[0], 0.5);
  EXPECT_DOUBLE_EQ(n[1], 0.25);
  EXPECT_DOUBLE_EQ(n[3], 0.25);
  EXPECT_EQ(n[14], 0.0);
  const std::vector<std::uint8_t> only_n{14, 14};
  for (double v : nucl_freqs_from_query(only_n)) EXPECT_EQ(v, 0.0);

  const std::vector<std::uint8_t> pq{1, 1, 21, 25, 30, 2};
  auto p = prot_freqs_from_query(pq);
  EXPECT_DOUBLE_EQ(p[1], 0.5);
  EXPECT_DOUBLE_EQ(p[25], 0.25);
  EXPECT_DOUBLE_EQ(p[2], 0.25);
  EXPECT_EQ(p[21], 0.0);
  // A query of X only: all zeros; as frequencies it gives no positive probability and the
  // mean check fails.
  const std::vector<std::uint8_t> xs{21, 21, 21};
  auto px = prot_freqs_from_query(xs);
  for (double v : px) EXPECT_EQ(v, 0.0);
  auto sf = ScoreFreq::from_two_freqs(blosum62(), px, standard_aa_background());
  ASSERT_TRUE(sf);
  EXPECT_EQ(sf->lowest_observed, 0);
  EXPECT_EQ(sf->highest_observed, 0);
  EXPECT_EQ(sf->mean_score, 0.0);
  auto l = lambda_nr(*sf);
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().kind, KarlinError::Kind::MeanScoreNotNegative);
}

TEST(Karlin, ErrorsAndTexts) {
  const ScoreFreq sf = dist({{1, 0.25}, {-3, 0.75}});
  auto k = lh_to_k(sf, 1.0, 0.0);  // H exactly 0
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().message(), "Lambda invalide : λ=1.000000 (matrice invalide ou fréquences incorrectes)");
  auto h = l_to_h(sf, -0.5);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().kind, KarlinError::Kind::InvalidLambda);
  EXPECT_EQ(KarlinError::invalid_k(0.0).message(), "K invalide : K=0.000000");
  EXPECT_EQ(KarlinError::invalid_h(-1.25).message(), "H invalide : H=-1.250000");
  EXPECT_EQ(KarlinError::mean_score_not_negative().message(), "Score moyen ≥ 0 (doit être négatif pour K-A)");
  EXPECT_EQ(KarlinError::invalid_parameter("x").message(), "Paramètre invalide : x");
  // A positive expected score.
  const ScoreFreq pos = dist({{2, 0.6}, {-1, 0.4}});
  EXPECT_EQ(ungapped_calc(pos).error().kind, KarlinError::Kind::MeanScoreNotNegative);
}

}  // namespace
}  // namespace orvan::search
