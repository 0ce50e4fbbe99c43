// Bit set, grouped array, the greedy vertex cover and the approximate-pair overlap helpers.
#include "orvan/protscan/containers.hpp"

#include <gtest/gtest.h>

namespace orvan::protscan {
namespace {

FlatArray<Edge> graph(const std::vector<std::vector<std::uint32_t>>& adjacency) {
  FlatArray<Edge> g;
  for (const auto& targets : adjacency) {
    std::vector<Edge> edges;
    for (const std::uint32_t t : targets) edges.push_back({t, 0});
    g.push_group(edges);
  }
  return g;
}

TEST(BitVector, WordsCountsAndZeroes) {
  auto a = BitVector::with_len(65);
  EXPECT_EQ(a.words().size(), 2u);
  a.set(0), a.set(64);
  EXPECT_EQ(a.one_count(), 2u);
  EXPECT_EQ(BitVector::with_len(3).negative_list(), (std::vector<std::uint64_t>{0, 1, 2}));
  auto small = BitVector::with_len(10);
  auto big = BitVector::with_len(130);
  big.set(3), big.set(100);
  small.or_with(big);  // only the shorter word count is touched
  EXPECT_EQ(small.words().size(), 1u);
  EXPECT_EQ(small.one_count(), 1u);
  EXPECT_EQ(small.negative_list().size(), 9u);
  a.or_with(big);
  EXPECT_EQ(a.one_count(), 4u);
}

TEST(VertexCover, Table) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint32_t>> adjacency;
    bool merge;
    std::vector<std::uint32_t> want;
  };
  const std::vector<Case> cases{
      {"no vertex", {}, false, {}},
      {"one vertex", {{}}, true, {0}},
      {"star", {{4}, {4}, {4}, {}, {0, 1, 2, 3}}, false, {4, 4, 4, 4, 4}},
      {"equal counts: greater index first", {{1}, {0}}, false, {1, 1}},
      {"repeated neighbour counts once", {{1, 1, 1}, {}, {3, 4}, {}, {}}, false, {0, 0, 2, 2, 2}},
      // 0 lists 1 three times: one live neighbour, behind 2's two, so 2 claims 1 first.
      {"repeated neighbour leads no more", {{1, 1, 1}, {}, {1, 3}, {}}, false, {0, 2, 2, 2}},
      // 4 leads with a stale count of 3, recounts 1 (only 7 is left) and goes back behind 5.
      {"stale count goes back",
       {{1, 2, 3, 8}, {}, {}, {}, {1, 2, 7}, {6, 7}, {}, {}, {}},
       false,
       {0, 0, 0, 0, 4, 5, 5, 5, 0}},
      {"later centroid keeps its own", {{1, 2}, {}, {}, {0}}, false, {0, 0, 0, 3}},
      {"later centroid takes an earlier one over", {{1, 2}, {}, {}, {0}}, true, {3, 3, 3, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(greedy_vertex_cover(graph(c.adjacency), c.merge), c.want) << c.name;
}

TEST(FlatArray, SliceAndBadLimitsStop) {
  const auto g = graph({{1, 2}, {}, {0}});
  EXPECT_EQ(g.slice(0).size(), 2u);
  EXPECT_TRUE(g.slice(1).empty());
  EXPECT_EQ(g.slice(2)[0].target, 0u);
  EXPECT_DEATH((void)g.slice(3), "");
  auto broken = g;
  broken.limits[2] = 1;
  EXPECT_DEATH((void)broken.slice(1), "");
}

TEST(ApproxHsp, OverlapsAndPartialScores) {
  const ApproxHsp h{{10, 20}, {100, 120}, 50};
  // Overlaps i_range only.
  const DiagonalSegment seg{15, 200, 10, 40, 0};
  EXPECT_FALSE(h.disjoint_seg(seg));
  EXPECT_TRUE(h.rel_disjoint_seg(seg));
  EXPECT_EQ(h.partial_score_seg(seg), 20);  // half of [15, 25) lies in [10, 20)
  const DiagonalSegment both{12, 102, 4, 30, 0};
  EXPECT_FALSE(h.rel_disjoint_seg(both));
  EXPECT_EQ(h.partial_score_seg(both), 0);
  const DiagonalSegment empty{12, 102, 0, 30, 0};
  EXPECT_TRUE(h.disjoint_seg(empty));
  EXPECT_EQ(h.partial_score_seg(empty), 30);
  // The larger of the two fractions counts: j overlap 1/4 against i overlap 1/2; truncation.
  const ApproxHsp other{{15, 25}, {115, 135}, 33};
  EXPECT_EQ(h.partial_score(other), 16);
  const ApproxHsp negative{{0, 4}, {0, 4}, -7};
  EXPECT_EQ(h.partial_score(negative), -7);
}

}  // namespace
}  // namespace orvan::protscan
