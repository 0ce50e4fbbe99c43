/*
 * Checks how the hit lists of the two strands are joined into one list of templates with their
 * scores. Each case runs through both join functions, with and without the maximum, on freshly
 * filled score arrays, since a join clears the scores it reads.
 */
#include "orvan/refhits/scan.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvan::refhits {
namespace {

// The strand lists hold their count first, then templates. In `best` a reverse-strand template is
// negated: {2, 4, 9} and {1, 4} join to {3, 4, 9, -4}, so a template hit on both strands appears
// twice, each time with that strand's score.
struct Case {
  const char* name;
  std::vector<std::int32_t> fwd, rev;
  std::vector<std::pair<std::int32_t, std::int32_t>> fwd_scores, rev_scores;  // template, score
  std::vector<std::int32_t> best;                                             // count first
  std::vector<std::int32_t> best_scores;                                      // positions 1..count
  std::int32_t max;
};

TEST(JoinStrandLists, CopiesBothStrandsClearsScoresAndGivesTheMaximum) {
  // The last case shows the floor of the maximum: the single score -2 is copied as it is, yet the
  // maximum stays 0.
  const Case cases[] = {
      {"both strands of one template", {2, 4, 9}, {1, 4}, {{4, 7}, {9, 3}}, {{4, 7}}, {3, 4, 9, -4}, {7, 3, 7}, 7},
      {"empty lists", {0}, {0}, {}, {}, {0}, {}, 0},
      {"reverse strand best", {1, 2}, {2, 5, 2}, {{2, 1}}, {{5, 8}, {2, 4}}, {3, 2, -5, -2}, {1, 8, 4}, 8},
      {"no positive score", {1, 3}, {0}, {{3, -2}}, {}, {1, 3}, {-2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool with_max : {true, false}) {
      std::vector<std::int32_t> score_fwd(12, 0), score_rev(12, 0);
      for (auto [t, s] : c.fwd_scores) score_fwd[t] = s;
      for (auto [t, s] : c.rev_scores) score_rev[t] = s;
      // The fill value -99 shows which elements a join has written.
      std::vector<std::int32_t> best(2 * 12 + 4, -99), best_scores(2 * 12 + 4, -99);
      // Stays -1 for the join that returns no maximum.
      std::int32_t got = -1;
      if (with_max)
        got = join_strand_lists_max(c.fwd.data(), c.rev.data(), score_fwd.data(), score_rev.data(), best.data(),
                                    best_scores.data());
      else
        join_strand_lists(c.fwd.data(), c.rev.data(), score_fwd.data(), score_rev.data(), best.data(),
                          best_scores.data());
      EXPECT_EQ(got, with_max ? c.max : -1);
      EXPECT_EQ(std::vector<std::int32_t>(best.begin(), best.begin() + best[0] + 1), c.best);
      EXPECT_EQ(std::vector<std::int32_t>(best_scores.begin() + 1, best_scores.begin() + 1 + best[0]), c.best_scores);
      EXPECT_EQ(best_scores[0], -99);  // element 0 is not written
      EXPECT_EQ(score_fwd, std::vector<std::int32_t>(12, 0));
      EXPECT_EQ(score_rev, std::vector<std::int32_t>(12, 0));
    }
  }
}

}  // namespace
}  // namespace orvan::refhits
