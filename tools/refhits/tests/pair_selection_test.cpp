#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "orvan/refhits/proximity.hpp"
#include "selection_cases.hpp"

namespace orvan::refhits {
namespace {

using testing::Scores;

// The first read's candidates and their own counts, the mate's counts, as the scorers leave them.
ScoreState pair_state(const std::vector<std::int32_t>& best, const std::vector<std::int32_t>& best_scores,
                      const Scores& mate_fwd, const Scores& mate_rev, bool proximity = false, double frac = 1.0) {
  ScoreState st(20);
  st.proximity = proximity;
  st.proxi_frac = frac;
  st.template_sums.emplace(21, 0);
  st.best[0] = std::int32_t(best.size());
  for (std::size_t i = 0; i < best.size(); ++i) {
    st.best[i + 1] = best[i];
    st.best_scores[i + 1] = best_scores[i];
  }
  testing::fill_strands(st, mate_fwd, mate_rev);
  return st;
}

// Count entry first, then the listed entries (|count| of them).
std::vector<std::int32_t> head(const std::vector<std::int32_t>& list) {
  std::int32_t n = list[0] < 0 ? -list[0] : list[0];
  return {list.begin(), list.begin() + 1 + n};
}

void expect_counts_clear(const ScoreState& st) {
  EXPECT_EQ(st.score_fwd, std::vector<std::int32_t>(21, 0));
  EXPECT_EQ(st.score_rev, std::vector<std::int32_t>(21, 0));
}

TEST(PairSelection, ConfirmWithMate) {
  {
    auto st = pair_state({5, -9}, {0, 0}, {{9, 20}, {5, 20}}, {});
    EXPECT_EQ(confirm_with_mate(st), 20);
    EXPECT_EQ(head(st.best), (std::vector<std::int32_t>{-1, -9}));
    EXPECT_EQ(st.best[2], 5);  // the unconfirmed candidate stays behind
    EXPECT_EQ(head(st.hits_fwd), (std::vector<std::int32_t>{2, 9, 5}));
    expect_counts_clear(st);
  }
  {
    // Nothing confirmed: the first read keeps its selection; the mate's own top is reverse 4.
    auto st = pair_state({5, -9}, {0, 0}, {{5, 3}, {2, 8}}, {{4, 11}, {1, 2}});
    EXPECT_EQ(confirm_with_mate(st), 11);
    EXPECT_EQ(head(st.best), (std::vector<std::int32_t>{2, 5, -9}));
    EXPECT_EQ(head(st.hits_fwd), (std::vector<std::int32_t>{1, -4}));
    expect_counts_clear(st);
    EXPECT_EQ(*st.template_sums, std::vector<std::int64_t>(21, 0));  // the plain rule adds nothing
  }
  {
    // Proximity: everything at or above half of 10 is the mate's selection, and its sums.
    auto st = pair_state({-2, 7}, {0, 0}, {{2, 10}, {3, 4}}, {{7, 5}}, true, 0.5);
    EXPECT_EQ(confirm_with_mate(st), 10);
    EXPECT_EQ(head(st.hits_fwd), (std::vector<std::int32_t>{2, 2, -7}));
    EXPECT_EQ(head(st.best), (std::vector<std::int32_t>{-2, -2, 7}));
    EXPECT_EQ((*st.template_sums)[2], 10);
    EXPECT_EQ((*st.template_sums)[7], 5);
    EXPECT_EQ((*st.template_sums)[3], 0);
    expect_counts_clear(st);
  }
}

TEST(PairSelection, PairWithReward) {
  struct Case {
    const char* name;
    std::int32_t reward;
    Scores mate_fwd, mate_rev;
    std::vector<std::int32_t> best, hits;
  };
  const Case cases[] = {
      {"accepted above the pair bar", 7, {{3, 25}}, {{5, 20}, {9, 18}}, {-1, 5}, {3, 3, -5, -9}},
      {"no reward: each read alone", 0, {{3, 25}}, {{5, 20}, {9, 18}}, {1, 5}, {1, 3}},
      {"mate misses the candidates", 7, {{3, 25}, {11, 25}}, {}, {1, 5}, {2, 3, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = pair_state({5, 9}, {30, 28}, c.mate_fwd, c.mate_rev);
    EXPECT_EQ(pair_with_reward(st, 30, c.reward), 25);
    EXPECT_EQ(head(st.best), c.best);
    EXPECT_EQ(head(st.hits_fwd), c.hits);
    expect_counts_clear(st);
    EXPECT_EQ(*st.template_sums, std::vector<std::int64_t>(21, 0));
  }
  {
    // Proximity: each accepted candidate's combined count added once.
    auto st = pair_state({5, 9}, {30, 28}, {{3, 25}}, {{5, 20}, {9, 18}}, true, 0.9);
    EXPECT_EQ(pair_with_reward(st, 30, 7), 25);
    EXPECT_EQ(head(st.best), (std::vector<std::int32_t>{-2, 5, 9}));  // bar 45 of 50
    EXPECT_EQ((*st.template_sums)[5], 50);
    EXPECT_EQ((*st.template_sums)[9], 46);
    EXPECT_EQ((*st.template_sums)[3], 0);
    expect_counts_clear(st);
  }
  {
    // Proximity fallback: only the mate's kept templates reach the sums.
    auto st = pair_state({5, 9}, {30, 28}, {{3, 25}, {4, 10}}, {{5, 20}}, true, 0.9);
    EXPECT_EQ(pair_with_reward(st, 30, 0), 25);
    EXPECT_EQ(head(st.best), (std::vector<std::int32_t>{2, 5, 9}));  // both reach 0.9 of 30
    EXPECT_EQ(head(st.hits_fwd), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ((*st.template_sums)[3], 25);
    EXPECT_EQ((*st.template_sums)[5], 0);
    expect_counts_clear(st);
  }
}

TEST(PairSelection, RescoreWithMate) {
  // The mate scored with the strands exchanged: forward 5 is confirmed in score_fwd[5],
  // reverse 9 in score_rev[9].
  const testing::SelectionCase cases[] = {
      {"plain: combined counts", false, 1.0, {{5, 20}}, {{9, 25}}, {1, -9}, 53},
      {"proximity: the mate's counts", true, 0.9, {{5, 20}}, {{9, 25}}, {1, -9}, 25},
      {"mate misses the candidates", false, 1.0, {{4, 20}}, {{5, 25}}, {0}, 0},
      {"plain ties", false, 1.0, {{5, 23}}, {{9, 25}}, {2, 5, -9}, 53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = pair_state({5, -9}, {30, 28}, c.fwd, c.rev, c.proximity, c.frac);
    EXPECT_EQ(rescore_with_mate(st), c.max);
    EXPECT_EQ(head(st.best), c.best);
    expect_counts_clear(st);
  }
}

}  // namespace
}  // namespace orvan::refhits
