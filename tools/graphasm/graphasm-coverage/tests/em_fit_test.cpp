#include "orvan/graphasm/coverage/em_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "orvan/graphasm/coverage/kmer_coverage_model.hpp"

namespace gc = orvan::graphasm::coverage;

TEST(SpecialFunctions, ZetaSkewNormalAndErrors) {
  EXPECT_NEAR(gc::zeta(2.0), std::numbers::pi * std::numbers::pi / 6.0, 1e-13);
  EXPECT_NEAR(gc::zeta(4.0), std::pow(std::numbers::pi, 4) / 90.0, 1e-13);
  EXPECT_TRUE(std::isinf(gc::zeta(1.0)));
  EXPECT_EQ(gc::zeta(61.0), 1.0);
  const double normale = std::exp(-0.5) / std::sqrt(2 * std::numbers::pi);
  EXPECT_NEAR(gc::skew_normal_pdf(1.0, 0.0, 1.0, 0.0), normale, 1e-15);
  EXPECT_EQ(gc::skew_normal_pdf(1.0, 0.0, 0.0, 0.0), 0.0);
  EXPECT_EQ(gc::skew_normal_pdf(1.0, 0.0, std::nan(""), 0.0), 0.0);
  EXPECT_NEAR(gc::norm_cdf(1.96), 0.9750021048517795, 1e-15);
  // The discretised error component telescopes to 1.
  double s = 0.0;
  for (int c = 1; c <= 100000; ++c) s += gc::perr(c, 0.5, 1.0);
  EXPECT_NEAR(s, 1.0, 1e-4);
  EXPECT_NEAR(gc::dzeta(1, 2.0), 6.0 / (std::numbers::pi * std::numbers::pi), 1e-13);
}

TEST(SpecialFunctions, TraceNumberFormat) {
  EXPECT_EQ(gc::scientifique(3.0, false), "3.00000000000000000e0");
  EXPECT_EQ(gc::scientifique(0.25, false), "2.50000000000000000e-1");
  EXPECT_EQ(gc::scientifique(0.015, false), "1.49999999999999994e-2");  // the exact binary value
  EXPECT_EQ(gc::scientifique(3.0, true), "+3.00000000000000000e0");
  EXPECT_EQ(gc::scientifique(-1234.5, true), "-1.23450000000000000e3");
}

TEST(NelderMead, FindsTheMaximumAndStopsOnItsTests) {
  const auto f = [](const std::vector<double>& x) { return -(x[0] - 1) * (x[0] - 1) - (x[1] + 2) * (x[1] + 2); };
  std::vector<double> x{0.0, 0.0};
  const auto b = gc::nelder_mead(f, x, 0);
  ASSERT_TRUE(b.raison);
  EXPECT_TRUE(*b.raison == "ftol" || *b.raison == "xtol");
  EXPECT_NEAR(x[0], 1.0, 1e-3);
  EXPECT_NEAR(x[1], -2.0, 1e-3);
  EXPECT_EQ(b.meilleure, f(x));
  // A budget of 30 stops after exactly 30 evaluations, the start included.
  std::uint32_t appels = 0;
  std::vector<double> y{10.0, 10.0, 10.0};
  const auto c = gc::nelder_mead(
      [&](const std::vector<double>& v) {
        ++appels;
        return -(v[0] * v[0] + 2 * v[1] * v[1] + 3 * v[2] * v[2]);
      },
      y, 30);
  EXPECT_EQ(c.raison, "maxeval");
  EXPECT_EQ(appels, 30u);
  EXPECT_EQ(c.evaluations, 30u);
  // A flat objective stops at once on the value test.
  std::vector<double> z{1.0, 2.0};
  EXPECT_EQ(gc::nelder_mead([](const std::vector<double>&) { return 5.0; }, z, 0).raison, "ftol");
  EXPECT_EQ(z, (std::vector<double>{1.0, 4.0}));  // ties go to the newest point
}

// The maximiser's traces, line by line, on 9 - (x - 3)^2 from x = 1 with a budget of 5: the
// evaluations with signed figures, each iteration's vertices (best, worst and next-worst, values
// unsigned), the reflection tried, and the stop with its reason, count and best value. The
// switches count as set whatever their value, "0" included.
TEST(NelderMead, TracesOfEveryEvaluationIterationAndStop) {
  const auto f = [](const std::vector<double>& x) { return 9.0 - (x[0] - 3.0) * (x[0] - 3.0); };
  for (const char* nom : {"GASM_KCM_EVAL", "GASM_NM_TRACE", "GASM_KCM_TRACE"}) setenv(nom, "0", 1);
  std::vector<double> x{1.0};
  testing::internal::CaptureStderr();
  const auto b = gc::nelder_mead(f, x, 5);
  const std::string traces = testing::internal::GetCapturedStderr();
  for (const char* nom : {"GASM_KCM_EVAL", "GASM_NM_TRACE", "GASM_KCM_TRACE"}) unsetenv(nom);
  EXPECT_EQ(traces,
            "EVAL f=+5.00000000000000000e0 x= +1.00000000000000000e0\n"
            "EVAL f=+8.00000000000000000e0 x= +2.00000000000000000e0\n"
            "NM low=1 high=0 fl=8.00000000000000000e0 fh=5.00000000000000000e0 pr=8.00000000000000000e0\n"
            "EVAL f=+9.00000000000000000e0 x= +3.00000000000000000e0\n"
            "  REFL fr=9.00000000000000000e0 xcur= 3.00000000000000000e0\n"
            "EVAL f=+8.00000000000000000e0 x= +4.00000000000000000e0\n"
            "NM low=0 high=1 fl=9.00000000000000000e0 fh=8.00000000000000000e0 pr=9.00000000000000000e0\n"
            "EVAL f=+8.00000000000000000e0 x= +4.00000000000000000e0\n"
            "  REFL fr=8.00000000000000000e0 xcur= 4.00000000000000000e0\n"
            "NM raison=maxeval evals=5 fbest=+9.00000000000000000e0\n");
  EXPECT_EQ(b.raison, "maxeval");
  EXPECT_EQ(x, (std::vector<double>{3.0}));
  // Unset, the switches write nothing.
  std::vector<double> y{1.0};
  testing::internal::CaptureStderr();
  gc::nelder_mead(f, y, 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(y, x);
}

// Of two vertices of equal value the one of larger index is the worse; an expansion that ties
// with its reflection keeps the reflected point.
TEST(NelderMead, TiesGoToTheLargerIndexAndToTheReflection) {
  setenv("GASM_NM_TRACE", "", 1);
  // A flat objective from x = 1: vertex 1 (x = 2) ties with vertex 0 and is the worse one; the
  // value test then stops the run (fl = fh).
  std::vector<double> x{1.0};
  testing::internal::CaptureStderr();
  const auto plat = gc::nelder_mead([](const std::vector<double>&) { return 1.0; }, x, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "NM low=0 high=1 fl=1.00000000000000000e0 fh=1.00000000000000000e0 pr=1.00000000000000000e0\n");
  EXPECT_EQ(plat.raison, "ftol");
  // min(x, 3) from x = 1: the reflection of x = 1 about 2 reaches 3 (a new best), the expansion 4
  // ties with it and the reflected point takes the worst vertex's place; the next reflection is
  // then taken about 3 (to 4), not about 4 (to 6).
  std::vector<double> y{1.0};
  testing::internal::CaptureStderr();
  gc::nelder_mead([](const std::vector<double>& v) { return std::min(v[0], 3.0); }, y, 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "NM low=1 high=0 fl=2.00000000000000000e0 fh=1.00000000000000000e0 pr=2.00000000000000000e0\n"
            "  REFL fr=3.00000000000000000e0 xcur= 3.00000000000000000e0\n"
            "NM low=0 high=1 fl=3.00000000000000000e0 fh=2.00000000000000000e0 pr=3.00000000000000000e0\n"
            "  REFL fr=3.00000000000000000e0 xcur= 4.00000000000000000e0\n");
  unsetenv("GASM_NM_TRACE");
}

TEST(NelderMead, NotANumberRanksLowest) {
  std::vector<double> x{1.0};
  const auto b = gc::nelder_mead(
      [](const std::vector<double>& v) { return v[0] > 1.5 ? std::nan("") : -(v[0] - 1.2) * (v[0] - 1.2); }, x, 200);
  EXPECT_NEAR(x[0], 1.2, 1e-3);
  EXPECT_FALSE(std::isnan(b.meilleure));
}

TEST(NelderMead, HelperTests) {
  EXPECT_TRUE(gc::nm_relstop(1.0, 1.0));
  EXPECT_FALSE(gc::nm_relstop(std::numeric_limits<double>::infinity(), 1.0));
  EXPECT_TRUE(gc::nm_relstop(1.0, 1.0 + 1e-9));
  EXPECT_FALSE(gc::nm_relstop(1.0, 1.0 + 1e-7));
  // The tolerance is 1e-8 of the mean of the two magnitudes, and the closeness 1e-13 of their sum.
  EXPECT_TRUE(gc::nm_relstop(1.0, 1.0 + 0.9e-8));
  EXPECT_FALSE(gc::nm_relstop(1.0, 1.0 + 1.5e-8));
  EXPECT_TRUE(gc::nm_close(1.0, 1.0 + 1.5e-13));
  EXPECT_FALSE(gc::nm_close(1.0, 1.0 + 3e-13));
  EXPECT_FALSE(gc::nm_relstop(std::nan(""), 1.0));
  EXPECT_FALSE(gc::nm_reflect({}, 1.0, {}));
  EXPECT_EQ(gc::nm_reflect({1.0, 1.0}, 1.0, {0.0, 2.0}), (std::vector<double>{2.0, 0.0}));
  EXPECT_FALSE(gc::nm_reflect({1.0}, 1.0, {1.0}));
}

namespace {
// Known mixture: a steep error tail and a genome at coverage `moyenne` with its repeats at twice
// it, for a genome of `taille` k-mers (histogram weight 2 per distinct k-mer).
std::vector<std::uint64_t> melange(double moyenne, double ecart, double taille) {
  std::vector<std::uint64_t> h(150, 0);
  for (std::size_t i = 0; i < h.size(); ++i) {
    const double c = static_cast<double>(i + 1);
    const double erreur = 4e6 * std::pow(c, -3.5);
    const auto normale = [&](double m, double s) {
      return std::exp(-0.5 * (c - m) * (c - m) / (s * s)) / (s * std::sqrt(2 * std::numbers::pi));
    };
    const double genome = taille * (0.9 * normale(moyenne, ecart) + 0.1 * normale(2 * moyenne, ecart * std::sqrt(2.0)));
    h[i] = static_cast<std::uint64_t>(2.0 * (erreur + genome));
  }
  return h;
}
}  // namespace

TEST(CoverageFit, RecoversAKnownMixture) {
  const double moyenne = 30.0;
  const auto h = melange(moyenne, moyenne / 6.0, 2e6);
  const auto r = gc::fit(h);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->valid);
  EXPECT_NEAR(r->mean_coverage, moyenne, 0.3);
  EXPECT_NEAR(r->sd_coverage, moyenne / 6.0, 0.2);
  EXPECT_EQ(r->median, static_cast<std::uint64_t>(moyenne));
  EXPECT_GE(r->threshold, r->valley_used);
  EXPECT_LT(r->threshold, r->median);
  EXPECT_LE(r->threshold, *r->preliminary_threshold);
  EXPECT_LE(r->error_threshold, r->valley_used);
  EXPECT_GT(r->iterations, 0u);
  // Half the histogram mass from the threshold on: the 2e6 genomic k-mers.
  EXPECT_NEAR(static_cast<double>(r->genome_size), 2e6, 2e4);
  const auto [borne, avec] = gc::detected_coverage_bound_with_fit(h);
  ASSERT_TRUE(avec);
  EXPECT_EQ(borne, static_cast<double>(avec->threshold));
}

namespace {
// A fit with its traces on: the result and what it wrote on standard error.
std::pair<std::optional<gc::FitResult>, std::string> traced_fit(const std::vector<std::uint64_t>& h) {
  setenv("GASM_KCM_TRACE", "", 1);
  testing::internal::CaptureStderr();
  auto r = gc::fit(h);
  std::string traces = testing::internal::GetCapturedStderr();
  unsetenv("GASM_KCM_TRACE");
  return {std::move(r), std::move(traces)};
}
}  // namespace

// The fit's traces write every float in the scientific form of the traces: the error fraction of
// the START line without a sign, the parameters with one.
TEST(CoverageFit, StartTraceWritesTheErrorFractionInScientificForm) {
  const auto h = melange(30.0, 5.0, 2e5);
  const auto [r, traces] = traced_fit(h);
  ASSERT_TRUE(r);
  const auto debut = traces.find("START it=1 ");
  ASSERT_NE(debut, std::string::npos) << traces;
  const std::string ligne = traces.substr(debut, traces.find('\n', debut) - debut);
  EXPECT_TRUE(std::regex_search(ligne, std::regex(" errprob=[0-9]\\.[0-9]{17}e-?[0-9]+ x= [+]3\\.0{17}e0 "))) << ligne;
}

// The error fraction starts at the mass up to the valley over the whole mass, kept within
// [0.001, 0.999]; the first E-step uses it, and the START line gives the fraction it yields.
TEST(CoverageFit, StartingErrorFractionKeptWithinItsBounds) {
  struct Cas {
    std::uint64_t erreurs;  // at coverage 1, the valley lying right after it
    double depart;
  };
  for (const Cas c : {Cas{1, 0.001}, Cas{2'000'000'000, 0.999}}) {
    std::vector<std::uint64_t> h(80, 0);
    h[0] = c.erreurs;
    for (std::size_t i = 15; i < 46; ++i) {
      const double x = (static_cast<double>(i) + 1.0 - 30.0) / 5.0;
      h[i] = static_cast<std::uint64_t>(1e5 * std::exp(-0.5 * x * x));
    }
    const auto [r, traces] = traced_fit(h);
    ASSERT_TRUE(r);
    const auto debut = traces.find("START it=1 ");
    ASSERT_NE(debut, std::string::npos) << traces.substr(0, 300);
    const std::string ligne = traces.substr(debut, traces.find('\n', debut) - debut);
    const std::size_t W = std::min<std::size_t>((r->median * 50) >> 2, h.size());
    const gc::Theta theta{3.0, 3.0, static_cast<double>(r->median), r->mad_sd, 1.0, 0.0};
    const std::vector<double> post = gc::e_step(theta, c.depart, W);
    double masse = 0.0, total = 0.0;
    for (std::size_t i = 0; i < W; ++i) masse += static_cast<double>(h[i]) * post[i];
    for (const std::uint64_t x : h) total += static_cast<double>(x);
    EXPECT_NE(ligne.find(" errprob=" + gc::scientifique(masse / total, false) + " "), std::string::npos) << ligne;
  }
}

// GASM_KCM_BOUNDS set to exactly "1" clamps the start point (here the scale, a median absolute
// deviation below the distance from the valley to the median, is raised to that distance); any
// other value leaves it. Seen on the first START line.
TEST(CoverageFit, StartPointClampedOnlyWhenTheBoundsSwitchIsExactlyOne) {
  const auto h = melange(30.0, 5.0, 2e5);
  const auto premier_depart = [&](const char* bornes) {
    if (bornes != nullptr) setenv("GASM_KCM_BOUNDS", bornes, 1);
    auto [r, traces] = traced_fit(h);
    unsetenv("GASM_KCM_BOUNDS");
    const auto debut = traces.find(" x= ", traces.find("START it=1 "));
    return std::pair{r, traces.substr(debut + 4, traces.find('\n', debut) - debut - 4)};
  };
  const auto [r, libre] = premier_depart(nullptr);
  ASSERT_TRUE(r);
  const double m = static_cast<double>(r->median), v = static_cast<double>(r->valley);
  ASSERT_LT(r->mad_sd, m - v) << "the fixture must start below the scale's lower bound";
  const auto depart = [&](double echelle) {
    std::string s;
    for (const double x : {3.0, 3.0, m, echelle, 1.0, 0.0}) s += (s.empty() ? "" : " ") + gc::scientifique(x, true);
    return s;
  };
  EXPECT_EQ(libre, depart(r->mad_sd));
  EXPECT_EQ(premier_depart("true").second, depart(r->mad_sd));
  EXPECT_EQ(premier_depart(" 1").second, depart(r->mad_sd));
  EXPECT_EQ(premier_depart("1").second, depart(m - v));
}

// The objective is the bins' terms summed in the bins' order, whatever work is shared: checked to
// the last bit on a wide histogram with empty bins.
TEST(CoverageFit, ObjectiveSumsItsBinsInTheirOrder) {
  const gc::Theta t{2.5, 1.5, 40.0, 6.0, 2.0, 1.5};
  std::vector<std::uint64_t> h(600);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = i % 7 == 3 ? 0 : 1 + (i * 7919) % 100000;
  const auto post = gc::e_step(t, 0.2, h.size());
  double attendu = -0.0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (h[i] == 0) continue;
    const double c = static_cast<double>(i + 1);
    double L = std::log(gc::pgood(c, t[0], t[2], t[3], t[5]));
    if (!std::isfinite(L)) L = -1000.0;
    attendu += static_cast<double>(h[i]) * (post[i] * std::log(gc::perr(c, t[1], t[4])) + (1.0 - post[i]) * L);
  }
  EXPECT_EQ(gc::cov_model_log_like_em(t, h, post), attendu);
}

TEST(CoverageFit, ErrorPosteriorsAndObjective) {
  const gc::Theta t{3.0, 3.0, 30.0, 5.0, 1.0, 0.0};
  const auto post = gc::e_step(t, 0.5, 60);
  ASSERT_EQ(post.size(), 60u);
  EXPECT_GT(post[0], 0.99);   // coverage 1: an error
  EXPECT_LT(post[29], 0.05);  // coverage 30: genomic
  const std::vector<std::uint64_t> h(60, 1);
  EXPECT_TRUE(std::isfinite(gc::cov_model_log_like_em(t, h, post)));
  gc::Theta hors = t;
  hors[0] = 1.0;  // zipf_param must exceed 1
  EXPECT_EQ(gc::cov_model_log_like_em(hors, h, post), -std::numeric_limits<double>::infinity());
}
