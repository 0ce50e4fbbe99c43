/*
 * Checks how templates are chosen from their hit counts, first over whole strands with a score
 * state, then over a caller's own list with plain arrays. Cases run under the plain rule, which
 * keeps ties for the highest count, and under proximity, which keeps counts down to a fraction of
 * it. Both selections must return the highest count, leave the score arrays at zero for the next
 * query and, where asked under proximity, add kept counts to per-template sums. The last tests
 * cover the bar's arithmetic and how run settings become the state's fields.
 */
#include "orvan/refhits/proximity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "selection_cases.hpp"

namespace orvan::refhits {
namespace {

using testing::fill_strands;
using testing::Scores;

// Element 0 holds the number of entries and the entries follow, so {2, 4, 6, 9} yields {4, 6} and
// the stale 9 is ignored. The list must have at least that count element.
std::vector<std::int32_t> listed(const std::vector<std::int32_t>& list) {
  return {list.begin() + 1, list.begin() + 1 + list[0]};
}

TEST(ScoreState, SelectBestUnderBothRules) {
  const Scores fwd = {{3, 5}, {7, 9}, {2, 9}}, rev = {{4, 9}};
  // Negative numbers in the expected list stand for reverse-strand templates. In the bar case 0.75
  // of 10 is 7.5, cut to 7, so the count 7 stays and 6 goes.
  const testing::SelectionCase cases[] = {
      {"plain ties over both strands", false, 1.0, fwd, rev, {7, 2, -4}, 9},
      {"half the best", true, 0.5, fwd, rev, {3, 7, 2, -4}, 9},
      {"fraction one is the plain rule", true, 1.0, fwd, rev, {7, 2, -4}, 9},
      {"fraction zero keeps all", true, 0.0, {{1, 1}, {2, 8}}, {{1, 2}}, {1, 2, -1}, 8},
      {"bar 7 of 10", true, 0.75, {{1, 10}, {2, 7}, {3, 6}}, {}, {1, 2}, 10},
      {"a later larger count restarts the list", false, 1.0, {{1, 3}, {2, 3}}, {{5, 4}}, {-5}, 4},
      {"nothing hit", true, 0.5, {}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScoreState st(10);
    st.proximity = c.proximity;
    st.proxi_frac = c.frac;
    st.template_sums.emplace(11, 0);
    fill_strands(st, c.fwd, c.rev);
    std::int32_t fwd_count = st.hits_fwd[0], rev_count = st.hits_rev[0];
    EXPECT_EQ(select_best(st), c.max);
    EXPECT_EQ(listed(st.best), c.best);
    EXPECT_EQ(st.score_fwd, std::vector<std::int32_t>(11, 0));
    EXPECT_EQ(st.score_rev, std::vector<std::int32_t>(11, 0));
    EXPECT_EQ(st.hits_fwd[0], fwd_count);  // the counts stay
    EXPECT_EQ(st.hits_rev[0], rev_count);
    // Under proximity each kept count lands in its template's sum, whatever the strand.
    std::vector<std::int64_t> want_sums(11, 0);
    // For half the best, templates 3, 7, 2 and 4 expect sums of 5, 9, 9 and 9; under the plain
    // rule the sums must stay zero.
    if (c.proximity)
      for (std::int32_t t : c.best) {
        const Scores& side = t > 0 ? c.fwd : c.rev;
        for (auto [u, s] : side)
          if (u == std::abs(t)) want_sums[u] += s;
      }
    EXPECT_EQ(*st.template_sums, want_sums);
  }
}

// The returned maximum is the best single strand, 6, not the total. Half of it is 3, so the
// reverse count 4 also passes and the sum becomes 6 + 4 = 10.
TEST(ScoreState, BothStrandsOfOneTemplateAddBothCounts) {
  ScoreState st(5);
  st.proximity = true;
  st.proxi_frac = 0.5;
  st.template_sums.emplace(6, 0);
  fill_strands(st, {{2, 6}}, {{2, 4}});
  EXPECT_EQ(select_best(st), 6);
  EXPECT_EQ(listed(st.best), (std::vector<std::int32_t>{2, -2}));
  EXPECT_EQ((*st.template_sums)[2], 10);
}

TEST(ScoreState, SelectInListInPlace) {
  std::vector<std::int64_t> sums(8, 0);
  std::vector<std::int32_t> scores(8, 0);
  // The list is taken by value because selection overwrites it, while scores and sums are shared
  // between runs. Each run therefore relies on the previous one having zeroed the scores.
  auto run = [&](std::vector<std::int32_t> list, const Scores& counts, bool proximity, double frac, bool add) {
    for (auto [t, s] : counts) scores[t] = s;
    std::int32_t max = select_in_list(list.data(), scores.data(), proximity, frac, sums.data(), add);
    EXPECT_EQ(scores, std::vector<std::int32_t>(8, 0));
    return std::pair{max, listed(list)};
  };
  EXPECT_EQ(run({0}, {}, true, 0.5, true), (std::pair{0, std::vector<std::int32_t>{}}));
  EXPECT_EQ(run({3, 1, 4, 6}, {{1, 2}, {4, 5}, {6, 5}}, false, 1.0, true),
            (std::pair{5, std::vector<std::int32_t>{4, 6}}));
  EXPECT_EQ(sums, std::vector<std::int64_t>(8, 0));
  // The bar is 0.6 of 5, which is 3, and a count equal to the bar is kept: template 6 stays,
  // template 1 with 2 drops out.
  EXPECT_EQ(run({3, 1, 4, 6}, {{1, 2}, {4, 5}, {6, 3}}, true, 0.6, false),
            (std::pair{5, std::vector<std::int32_t>{4, 6}}));
  EXPECT_EQ(sums, std::vector<std::int64_t>(8, 0));  // sums switch off
  EXPECT_EQ(run({3, 1, 4, 6}, {{1, 2}, {4, 5}, {6, 3}}, true, 0.6, true),
            (std::pair{5, std::vector<std::int32_t>{4, 6}}));
  EXPECT_EQ(sums[4], 5);
  EXPECT_EQ(sums[6], 3);
  EXPECT_EQ(sums[1], 0);
}

TEST(ScoreState, ProximityBar) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(proximity_bar(10, 0.75), 7);
  EXPECT_EQ(proximity_bar(3, 0.2), 0);
  EXPECT_EQ(proximity_bar(9, 1.0), 9);
  // Twice the largest 32-bit value would not fit the result, so the bar stops at that value; a NaN
  // fraction gives 0.
  EXPECT_EQ(proximity_bar(big, 2.0), big);
  EXPECT_EQ(proximity_bar(5, std::nan("")), 0);
}

TEST(ScoreState, SettingsFromTheRun) {
  struct Case {
    const char* name;
    ScoreSettings s;
    bool proximity, below_one, sums;
    double strand_frac, proxi_frac;
  };
  const Case cases[] = {
      {"defaults", {}, false, false, false, 1.0, 1.0},
      {"proxi 0.8", {0.8, true}, true, true, false, 0.8, 0.8},
      {"proxi -0.8", {-0.8, true}, true, true, false, 0.8, 0.8},
      {"soft in the selection stage", {-0.8, true, true, false, true}, true, true, true, 0.8, 0.8},
      {"soft at -1", {-1.0, true, true, false, true}, true, false, true, 0.0, 1.0},
      {"preset at 1 with the switch on", {1.0, true}, true, false, false, 1.0, 0.0},
      {"negative without mem mode is not soft", {-1.0, true, false, false, true}, true, false, false, 1.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScoreState st(4, c.s);
    EXPECT_EQ(st.proximity, c.proximity);
    EXPECT_EQ(st.frac_below_one, c.below_one);
    EXPECT_EQ(st.template_sums.has_value(), c.sums);
    // An empty optional must not be dereferenced, so cases without sums compare 5 with itself.
    // Four templates need five slots because numbering starts at 1.
    EXPECT_EQ(c.sums ? st.template_sums->size() : 5u, 5u);
    EXPECT_EQ(st.strand_frac, c.strand_frac);
    EXPECT_EQ(st.proxi_frac, c.proxi_frac);
    EXPECT_EQ(st.best.size(), 12u);
    EXPECT_EQ(st.score_fwd.size(), 5u);
  }
}

}  // namespace
}  // namespace orvan::refhits
