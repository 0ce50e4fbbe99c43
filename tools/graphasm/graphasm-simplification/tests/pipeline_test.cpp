/*
 * Checks the pipeline's small decisions one by one: coverage arithmetic, tolerant comparisons,
 * length bounds, initial cleaning, isolate mode and the profiling summary. Most tests run a table
 * of rows, each holding inputs and the expected result, so a new edge case is usually one more
 * row. Two kinds of process-wide state matter: the environment variable read by the bubble bound,
 * and the profiling counters, which are reset before and after use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "banc.hpp"
#include "orvan/graphasm/simplification/prof.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace gs = orvan::graphasm::simplification;
using gs::SimplificationPipeline;
using gs::test::Env;

namespace {
// Moves x up by n representable doubles. The target 2 * x + 1 lies above x only when x > -1, which
// holds for the 1.0 used below.
double ulps_au_dessus(double x, int n) {
  for (int i = 0; i < n; ++i) x = std::nextafter(x, 2 * x + 1);
  return x;
}
}  // namespace

TEST(Pipeline, MeanCoverageOfAnEmptyEdgeIsZero) {
  gs::test::Banc b;
  const auto v = b.sommets(2);
  // A length of 0 gives 0.0 whatever the raw coverage, rather than a division by zero; otherwise
  // the mean is coverage over length, 10 / 4 = 2.5.
  EXPECT_EQ(SimplificationPipeline::avg_cov(b.c(), b.arete(v[0], v[1], 0, 50)), 0.0);
  EXPECT_EQ(SimplificationPipeline::avg_cov(b.c(), b.arete(v[0], v[1], 4, 10)), 2.5);
}

TEST(Pipeline, TolerantComparisonsAllowFourUlps) {
  struct Cas {
    double a, b;
    bool inf, inf_eg;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Four steps apart still counts as equal, five does not. In these rows inferieur_ou_egal(a, b)
  // is the negation of inferieur(b, a), which is why NaN is never less, yet always less or equal.
  const Cas cas[] = {
      {1.0, ulps_au_dessus(1.0, 4), false, true},
      {1.0, ulps_au_dessus(1.0, 5), true, true},
      {ulps_au_dessus(1.0, 4), 1.0, false, true},
      {ulps_au_dessus(1.0, 5), 1.0, false, false},
      {nan, 0.0, false, true},
      {0.0, nan, false, true},
      {-0.0, 0.0, false, true},
      {-1.0, 1.0, true, true},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(gs::inferieur(c.a, c.b), c.inf) << c.a << " " << c.b;
    EXPECT_EQ(gs::inferieur_ou_egal(c.a, c.b), c.inf_eg) << c.a << " " << c.b;
  }
}

TEST(Pipeline, LengthBounds) {
  // The first result is 3.5 * 50 = 175, not 3.5 * 55 = 192.5: the second argument counts for at
  // most half of the first. In the next call 3.5 * 21 = 73.5 falls below 100, so the first
  // argument is the floor.
  EXPECT_EQ(SimplificationPipeline::borne_de_tip(100, 55, 3.5), 175u);
  EXPECT_EQ(SimplificationPipeline::borne_de_tip(100, 21, 3.5), 100u);
  EXPECT_EQ(SimplificationPipeline::borne_de_tip(100, 21, 10.0), 210u);
  {
    Env e("GASM_BULGE_ADDITIVE", nullptr);
    // The additive form takes the larger of the product and the length plus 100: 165 against 155
    // here, then 63 against 121.
    EXPECT_EQ(SimplificationPipeline::borne_bulles(55, 3.0), 165u);
    EXPECT_EQ(SimplificationPipeline::borne_bulles(21, 3.0), 121u);
  }
  {
    Env e("GASM_BULGE_ADDITIVE", "0");
    EXPECT_EQ(SimplificationPipeline::borne_bulles(55, 3.0), 165u);
    EXPECT_EQ(SimplificationPipeline::borne_bulles(21, 3.0), 63u);
  }
  // Only the exact text "0" turned the additive form off above; "00" leaves it on, so 121 comes
  // back.
  Env e("GASM_BULGE_ADDITIVE", "00");
  EXPECT_EQ(SimplificationPipeline::borne_bulles(21, 3.0), 121u);
}

TEST(Pipeline, InitialCleaningDecision) {
  struct Cas {
    std::optional<double> moyenne;
    double activation;
    bool isolate, principale, attendu;
    const char* message;
  };
  // Cleaning stops when the mean is strictly below the activation coverage, so 10 against 10 still
  // cleans. A missing mean, or a negative or NaN activation, never stops it; isolate mode does so
  // only together with the main iteration.
  const Cas cas[] = {
      {std::nullopt, 10.0, false, false, true, ""},
      {9.0, 10.0, false, false, false,
       "  [init_clean] Most init cleaning disabled since detected mean 9 was less than activation coverage 10\n"},
      // The values in positional form, as short as they read back, whatever their magnitude.
      {0.00001, 10.0, false, false, false,
       "  [init_clean] Most init cleaning disabled since detected mean 0.00001 was less than activation coverage 10\n"},
      {2.5, 1e16, false, false, false,
       "  [init_clean] Most init cleaning disabled since detected mean 2.5 was less than activation coverage "
       "10000000000000000\n"},
      {10.0, 10.0, false, false, true, ""},
      {2.0, -1.0, false, false, true, ""},
      {2.0, std::nan(""), false, false, true, ""},
      {50.0, -1.0, true, true, false, "  [init_clean] Most init cleaning disabled on main iteration\n"},
      {50.0, -1.0, true, false, true, ""},
  };
  for (const auto& c : cas) {
    gs::SimplificationParams p;
    p.detected_mean = c.moyenne;
    p.activation_coverage = c.activation;
    p.isolate = c.isolate;
    p.main_iteration = c.principale;
    // Captured anew for each row, so an empty message also proves that nothing was printed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(gs::perform_init_cleaning(p), c.attendu) << c.activation;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST(Pipeline, IsolateModeSettings) {
  gs::SimplificationParams p;
  p.appliquer_mode_isolate();
  EXPECT_EQ(p.bulge_coverage_ratio, 0.5);
  EXPECT_EQ(p.activation_coverage, -1.0);
  EXPECT_TRUE(p.isolate);
  EXPECT_FALSE(p.init_tips || p.init_ec || p.init_isolated);
}

TEST(Pipeline, IsolateModeKeepsBranchesHalfAsDeepAsTheDetectedMean) {
  const double aucune = std::numeric_limits<double>::infinity();
  struct Cas {
    bool isolate;
    std::optional<double> moyenne;
    double attendu;
  };
  // The kept depth is ratio times mean, 0.5 * 25.6 = 12.8. Without a usable mean, or outside
  // isolate mode, it is infinite, so no finite coverage reaches it.
  const Cas cas[] = {
      {true, 25.6, 12.8}, {true, 3.0, 1.5}, {true, std::nullopt, aucune},
      {true, 0.0, aucune}, {false, 25.6, aucune}, {false, std::nullopt, aucune},
  };
  for (const auto& c : cas) {
    gs::SimplificationParams p;
    p.detected_mean = c.moyenne;
    if (c.isolate) p.appliquer_mode_isolate();
    EXPECT_EQ(p.bulge_kept_coverage(), c.attendu) << c.isolate << " " << c.moyenne.value_or(-1);
  }
}

TEST(Pipeline, ProfilingSummaryLines) {
  // The counters are shared by the whole process, so they must be zero before exact text is
  // compared.
  gs::prof::raz();
  // Nanoseconds: 1,260,000 is 1.26 ms, printed with one decimal as 1.3.
  gs::prof::ajouter(gs::prof::NS_TIPS, 1'260'000);
  gs::prof::ajouter(gs::prof::N_BULGE_PASSES, 3);
  gs::prof::ajouter(gs::prof::N_COMPRESS_FUSIONS, 7);
  testing::internal::CaptureStderr();
  gs::prof::resume("K=21");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "    [prof K=21] tips=1.3ms bulges=0.0ms (vivier=0.0ms dfs=0.0ms proj=0.0ms) ec=0.0ms compress=0.0ms\n"
            "    [prof K=21] bulge: passes=3 candidats=0 dfs_appels=0 pops=0 pushes=0 simple_cond=0\n"
            "    [prof K=21] compress: passes=0 visites=0 fusions=7\n");
  { gs::prof::Chrono c(gs::prof::NS_EC); }
  // The inner braces end the Chrono first, and its elapsed time is in the counter by the time it
  // is read.
  EXPECT_GT(gs::prof::NS_EC.load(), 0u);
  gs::prof::raz();
  EXPECT_EQ(gs::prof::NS_EC.load(), 0u);
}
