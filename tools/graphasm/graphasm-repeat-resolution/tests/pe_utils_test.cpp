/*
 * Exercises a map from graph edges to the paths that run over them, with one count per path and
 * edge. The map is filled from a path container, then kept current by handing on_notifications
 * whatever a change to the container returns. Paths loaded as tracked follow those notices, while
 * untracked ones keep their state at loading. A change to one path also reaches its conjugate,
 * which has its own id and covers the conjugate edges.
 */
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "atelier.hpp"

namespace rr = orvan::graphasm::repeat_resolution;

namespace {
using Entrees = rr::GraphCoverageMap::Entrees;
Entrees entrees(const rr::GraphCoverageMap& m, rr::EdgeId e) {
  // An edge without paths has no list, so the lookup gives null. The helper turns that into an
  // empty list; a test that must see the null calls get_edge_paths itself.
  const auto* l = m.get_edge_paths(e);
  return l ? *l : Entrees{};
}
}  // namespace

TEST(GraphCoverageMap, CountsPositionsAndFollowsTrackedPaths) {
  rr::test::Atelier a;
  const auto e = a.chaine({10, 20, 30});
  rr::PathContainer pc;
  const rr::PathId p = pc.create_from_edge(a.g, e[0]);
  pc.push_back(a.g, p, e[1], rr::Gap());
  pc.push_back(a.g, p, e[0], rr::Gap());
  const rr::PathId q = pc.create_from_edge(a.g, e[1]);
  rr::GraphCoverageMap m;
  // p runs e[0], e[1], e[0] and q runs e[1] alone, hence a count of 2 for p on e[0] and two
  // entries of 1 on e[1].
  m.add_paths(pc, true);
  const rr::PathId pc_id = *pc.get_by_id(p)->conj();
  EXPECT_EQ(entrees(m, e[0]), (Entrees{{p, 2}}));
  EXPECT_EQ(entrees(m, e[1]), (Entrees{{p, 1}, {q, 1}}));
  EXPECT_EQ(entrees(m, a.conj(e[0])), (Entrees{{pc_id, 2}}));
  EXPECT_EQ(m.get_coverage(e[2]), 0u);
  EXPECT_FALSE(m.get_edge_paths(e[2]));

  // Notices keep the counts equal to the positions: a pop takes one count, the second removes
  // the edge from the map.
  m.on_notifications(pc.pop_back(a.g, p));
  EXPECT_EQ(entrees(m, e[0]), (Entrees{{p, 1}}));
  EXPECT_EQ(entrees(m, a.conj(e[0])), (Entrees{{pc_id, 1}}));
  m.on_notifications(pc.push_back(a.g, p, e[2], rr::Gap(5)));
  EXPECT_EQ(entrees(m, e[2]), (Entrees{{p, 1}}));
  EXPECT_EQ(entrees(m, a.conj(e[2])), (Entrees{{pc_id, 1}}));
  EXPECT_TRUE(m.is_covered_path(*pc.get_by_id(p)));
  // A path that leaves an edge and comes back is appended at the end of the list.
  m.on_notifications(pc.clear_path(a.g, p));
  EXPECT_EQ(entrees(m, e[1]), (Entrees{{q, 1}}));
  m.on_notifications(pc.push_back(a.g, p, e[1], rr::Gap()));
  EXPECT_EQ(entrees(m, e[1]), (Entrees{{q, 1}, {p, 1}}));
  EXPECT_EQ(m.get_covering_paths(e[1]), (std::set<rr::PathId>{p, q}));
  m.on_notifications(pc.clear_path(a.g, p));
  m.on_notifications(pc.clear_path(a.g, q));
  // Emptied paths leave no edges behind but stay tracked, so later notices about them still count.
  EXPECT_EQ(m.edge_count(), 0u);
  EXPECT_TRUE(m.is_tracked(p));
  EXPECT_TRUE(m.is_tracked(pc_id));
  // Removals of edges a path does not cover change nothing.
  m.edge_removed(e[0], p);
  EXPECT_EQ(m.edge_count(), 0u);
}

TEST(GraphCoverageMap, UntrackedPathsIgnoreNotices) {
  rr::test::Atelier a;
  const auto e = a.chaine({10, 20});
  rr::PathContainer pc;
  const rr::PathId p = pc.create_from_edge(a.g, e[0]);
  rr::GraphCoverageMap m;
  m.add_paths(pc, false);
  m.on_notifications(pc.push_back(a.g, p, e[1], rr::Gap()));
  EXPECT_EQ(m.get_coverage(e[1]), 0u);
  // The map ignores the clear and still shows the one position p had when it was loaded.
  m.on_notifications(pc.clear_path(a.g, p));
  EXPECT_EQ(entrees(m, e[0]), (Entrees{{p, 1}}));
}

TEST(GraphCoverageMap, CoveringPathsAscendWhateverTheEntryOrder) {
  rr::test::Atelier a;
  const auto e = a.chaine({10});
  rr::GraphCoverageMap m;
  m.edge_added(e[0], rr::PathId{7});
  m.edge_added(e[0], rr::PathId{3});
  m.edge_added(e[0], rr::PathId{7});
  EXPECT_EQ(entrees(m, e[0]), (Entrees{{rr::PathId{7}, 2}, {rr::PathId{3}, 1}}));
  const auto s = m.get_covering_paths(e[0]);
  EXPECT_EQ(std::vector<rr::PathId>(s.begin(), s.end()), (std::vector<rr::PathId>{rr::PathId{3}, rr::PathId{7}}));
  // Coverage counts distinct paths, not positions: three additions by two paths give 2.
  EXPECT_EQ(m.get_coverage(e[0]), 2u);
}
