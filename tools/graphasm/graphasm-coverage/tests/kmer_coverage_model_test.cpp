#include "orvan/graphasm/coverage/kmer_coverage_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "orvan/graphasm/coverage/ec_threshold_finder.hpp"
#include "orvan/graphasm/coverage/em_fit.hpp"

namespace gc = orvan::graphasm::coverage;
using gc::Histogramme;

namespace {
class Env {
 public:
  Env(const char* nom, const char* valeur) : nom_(nom) { ::setenv(nom, valeur, 1); }
  ~Env() { ::unsetenv(nom_); }

 private:
  const char* nom_;
};
}  // namespace

TEST(CoverageModel, MedianOfThreeChoosesInTheStatedOrder) {
  struct Cas {
    std::uint64_t a, b, c;
    std::size_t i;
  };
  for (const Cas x : {Cas{1, 2, 3, 1}, {3, 2, 1, 1}, {1, 3, 2, 2}, {3, 1, 2, 2}, {2, 1, 3, 0}, {2, 2, 2, 1}})
    EXPECT_EQ(gc::index_of_median_of_3(x.a, x.b, x.c), x.i) << x.a << x.b << x.c;
  EXPECT_EQ(gc::trois_moins_deux(1, 2), UINT64_MAX);  // -1 wraps
}

TEST(CoverageModel, SmootherRemovesSpikesAndSplitsTwoPointPeaks) {
  const Histogramme pic{10, 9, 8, 50, 6, 5, 4, 3};
  const Histogramme lisse = gc::smooth_3rs3r(pic);
  EXPECT_EQ(lisse[3], 8u);
  EXPECT_EQ(lisse.back(), 3u);
  // Tukey end rule: a negative extrapolation acts as +infinity, so the end takes max(x0, y1).
  Histogramme y{0, 5, 9, 1};
  EXPECT_TRUE(gc::smooth_end_step({2, 5, 9, 1}, y, gc::RegleBout::Tukey));
  EXPECT_EQ(y[0], 5u);
  // A two-point plateau forming a peak is split.
  const Histogramme plateau{1, 2, 3, 9, 9, 3, 2, 1};
  Histogramme z = plateau;
  EXPECT_TRUE(gc::split_test(plateau, 3));
  EXPECT_TRUE(gc::smooth_split_3(plateau, z));
  EXPECT_NE(z[3], 9u);
}

TEST(CoverageModel, ValleyCases) {
  EXPECT_EQ(gc::estimate_valley({5, 3}), 0u);
  EXPECT_EQ(gc::estimate_valley({10, 9, 8, 7, 6}), 4u);  // decreasing to the end: the last index
  // A steep decrease: the Tukey end rule lifts the last value to its neighbour's.
  EXPECT_EQ(gc::estimate_valley({9, 7, 5, 3, 1}), 3u);
  // The pit at 20-30 is a two-point plateau after the running medians; the split fills it.
  const Histogramme h{1000, 300, 80, 20, 30, 60, 100, 140, 100, 60, 30, 10};
  EXPECT_EQ(gc::estimate_valley(h), 2u);
  const auto [mediane, maximum] = gc::estimate_median_coverage_detail(h, 2);
  EXPECT_EQ(maximum, 7u);
  EXPECT_EQ(mediane, 8u);                                 // 350 > 550 / 2 is first passed before index 8
  EXPECT_EQ(gc::detected_coverage_bound_median(h), 5.0);  // 2 + floor(6 / 2)
}

TEST(CoverageModel, MedianWithTheValleyAtTheEndOrAllMassInOneEntry) {
  EXPECT_EQ(gc::estimate_median_coverage_detail({9, 7, 5}, 2), (std::pair<std::size_t, std::size_t>{3, 3}));
  EXPECT_EQ(gc::estimate_median_coverage_detail({9, 7, 5}, 1), (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(gc::detected_coverage_bound_median({9, 7, 5, 3}), 3.0);
  struct Cas {
    std::size_t p, mediane;
  };
  // Valley 0, histogram of 10: the median is p + 1 inside, p at the edges.
  for (const Cas c : {Cas{1, 1}, {2, 3}, {5, 6}, {8, 9}, {9, 9}}) {
    Histogramme h(10, 0);
    h[c.p] = 100;
    EXPECT_EQ(gc::estimate_median_coverage(h, 0), c.mediane) << c.p;
  }
}

TEST(CoverageModel, HistogramWeightSwitch) {
  const std::uint32_t comptes[] = {1, 3, 3, 0};
  Histogramme par_defaut, simple;
  gc::construire_histogramme(comptes, par_defaut);
  {
    Env e("GASM_HIST_DOUBLE", "0");
    gc::construire_histogramme(comptes, simple);
  }
  EXPECT_EQ(par_defaut, (Histogramme{2, 0, 4}));
  EXPECT_EQ(simple, (Histogramme{1, 0, 2}));
}

TEST(CoverageModel, EntryPointWithoutFit) {
  EXPECT_EQ(gc::detected_coverage_bound_with_fit(Histogramme(10, 5)).first, 0.0);
  EXPECT_FALSE(gc::detected_coverage_bound_with_fit(Histogramme(10, 5)).second);
  const Histogramme h{1000, 300, 80, 20, 30, 60, 100, 140, 100, 60, 30, 10};
  // White space is Unicode's (a no-break space, an ideographic space, a line separator).
  for (const char* v : {" OFF ", "no", "0", "False", "\u00A0off\u3000", "\tNo\u2028"}) {
    Env e("GASM_KCM_EM", v);
    EXPECT_FALSE(gc::ajustement_em_actif()) << v;
    const auto [borne, r] = gc::detected_coverage_bound_with_fit(h);
    EXPECT_EQ(borne, 5.0);
    EXPECT_FALSE(r);
  }
  Env e("GASM_KCM_EM", "yes");
  EXPECT_TRUE(gc::ajustement_em_actif());
  // All zeros: no fit, the median bound.
  const auto [borne, r] = gc::detected_coverage_bound_with_fit(Histogramme(12, 0));
  EXPECT_FALSE(r);
  EXPECT_EQ(borne, gc::detected_coverage_bound_median(Histogramme(12, 0)));
}

TEST(EcThreshold, DefaultsAndVotes) {
  using gc::EdgeStats;
  // No short edge branching at both ends: min(A, 0.1 A).
  const EdgeStats longues[] = {{100, 20.0, 2, 2}, {100, 40.0, 1, 1}};
  EXPECT_DOUBLE_EQ(gc::detected_coverage_bound(longues, 21), 3.0);
  EXPECT_EQ(gc::detected_coverage_bound({}, 21), 0.0);
  // Few distinct but large keys: the windowed weights stop at the key count, the default stays.
  const EdgeStats rares[] = {{10, 3.0, 2, 2}, {10, 50.0, 2, 2}, {10, 90.0, 2, 2}, {1000, 30.0, 1, 1}};
  const double A = gc::avg_coverage(rares);
  EXPECT_DOUBLE_EQ(gc::detected_coverage_bound(rares, 21), 0.1 * A);
  // Many keys rising from 0: the vote reaches w / 2 early.
  std::vector<EdgeStats> dense;
  for (int c = 0; c < 40; ++c)
    for (int n = 0; n <= c; ++n) dense.push_back({5, static_cast<double>(c) + 0.7, 2, 2});
  dense.push_back({100000, 10.0, 1, 1});
  const double t = gc::detected_coverage_bound(dense, 21);
  EXPECT_GT(t, 0.0);
  EXPECT_LT(t, gc::avg_coverage(dense));
  EXPECT_EQ(t, std::floor(t));
  // A mean of 10 gives the window w = 0.3 x 10 + 5 = 8: with counts rising over keys 0 to 39 every
  // windowed weight rises, so the vote reaches w / 2 = 4 at the fourth position.
  gc::HistogrammeJonctions montee;
  for (std::uint64_t c = 0; c < 40; ++c) montee[c] = c + 1;
  EXPECT_EQ(gc::detected_coverage_bound_from_histogram(montee, 10.0), 4.0);
  // A mean of 20: w = 11, a vote of 6 needed; a mean of 5: w = 6 (6.5 truncated), a vote of 3.
  EXPECT_EQ(gc::detected_coverage_bound_from_histogram(montee, 20.0), 6.0);
  EXPECT_EQ(gc::detected_coverage_bound_from_histogram(montee, 5.0), 3.0);
}
