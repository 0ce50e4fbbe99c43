/*
 * Checks a tree of covered intervals that merges runs on insertion and keeps the total covered
 * length in its root, node 0. Small cases fix that total and the node count, windows are then
 * queried over two runs, and last a hundred scattered runs are checked against a plain list.
 */
#include "orvan/refhits/seqmenttree.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orvan::refhits {
namespace {

using Intervals = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(SeqmentTree, MergesTouchingRunsAndKeepsAdjacentOnesApart) {
  struct Case {
    const char* name;
    Intervals inserts;
    std::int32_t covered;
    std::uint32_t used;
  };
  // Two separate runs take 3 nodes, a root and two leaves. Touching ends join, 5 to 20 giving 15,
  // while 10 and 11 stay apart, giving 10 + 9 = 19. The containing interval covers 60 but leaves
  // used at the 5 nodes of the three earlier runs.
  const Case cases[] = {
      {"single", {{5, 10}}, 5, 1},
      {"touching_merge", {{5, 10}, {10, 20}}, 15, 1},
      {"adjacent_stay_apart", {{0, 10}, {11, 20}}, 19, 3},
      {"before_becomes_left", {{20, 30}, {0, 10}}, 20, 3},
      {"spanning_splits_at_the_gap", {{0, 10}, {20, 30}, {5, 25}}, 29, 3},
      {"extends_the_right_run", {{0, 10}, {20, 30}, {15, 25}}, 25, 3},
      {"containing_replaces_the_tree", {{5, 10}, {20, 30}, {40, 50}, {0, 60}}, 60, 5},
      {"zero_length_linked", {{0, 10}, {20, 20}}, 10, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeqmentTree t;
    for (auto [s, e] : c.inserts) t.insert(s, e);
    EXPECT_EQ(t.nodes[0].covered, c.covered);
    EXPECT_EQ(t.used, c.used);
  }
  SeqmentTree t;
  t.insert(20, 30);
  t.insert(0, 10);
  const auto& root = t.nodes[0];
  EXPECT_EQ(root.start, 0u);
  EXPECT_EQ(root.end, 30u);
  EXPECT_EQ(t.nodes[root.left].end, 10u);
  EXPECT_EQ(t.nodes[root.right].start, 20u);
}

TEST(SeqmentTree, CoveredLengthInsideAWindow) {
  SeqmentTree t;
  EXPECT_EQ(t.covered_in(0, 0, 100), 0);
  t.insert(10, 20);
  t.insert(30, 50);
  struct Case {
    std::uint32_t a, b;
    std::int32_t want;
  };
  // A window counts only its overlap: 15 to 35 takes 5 from each run, 10 in all.
  const Case cases[] = {{0, 5, 0}, {21, 29, 0}, {35, 45, 10}, {25, 40, 10}, {0, 100, 30}, {15, 35, 10}};
  for (const auto& c : cases) EXPECT_EQ(t.covered_in(0, c.a, c.b), c.want) << c.a << "-" << c.b;
  t.clear();
  EXPECT_EQ(t.covered_in(0, 0, 100), 0);
}

// Many disjoint runs force growth; the compacted tree answers as a plain list of runs does.
TEST(SeqmentTree, GrowthKeepsEveryRun) {
  SeqmentTree t;
  Intervals runs;
  for (std::uint32_t i = 0; i < 100; ++i) {
    // 37 and 100 share no factor, so each multiple of 10 from 0 to 990 comes once; i = 3 gives
    // 110. Runs of 5 with gaps of 5 do not touch, hence 500 in total.
    std::uint32_t s = (i * 37) % 100 * 10;  // scattered order
    t.insert(s, s + 5);
    runs.push_back({s, s + 5});
  }
  EXPECT_GE(t.nodes.size(), 128u);
  EXPECT_EQ(t.nodes[0].covered, 500);
  for (std::uint32_t a = 0; a < 1000; a += 7) {
    std::int32_t want = 0;
    for (auto [s, e] : runs) {
      if (e < a || s > a + 23) continue;
      if (a <= s && e <= a + 23)
        want += static_cast<std::int32_t>(e - s);
      else
        want += static_cast<std::int32_t>(std::min(a + 23, e) - std::max(a, s));
    }
    EXPECT_EQ(t.covered_in(0, a, a + 23), want) << a;
  }
}

}  // namespace
}  // namespace orvan::refhits
