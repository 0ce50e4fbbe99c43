#include "orvan/graphasm/paired_info/path_processor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "orvan/graphasm/core_graph/observable_graph.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace pi = orvan::graphasm::paired_info;
using cg::EdgeId;
using cg::VertexId;

namespace {
constexpr std::uint64_t K = 3;
struct Banc {
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  int n = 0;
  EdgeId arete(VertexId a, VertexId b, std::uint64_t longueur) {
    // Sequences of distinct A/C runs never read the same on both strands.
    std::string s(K + longueur, 'A');
    s[0] = 'C';
    s[1] = "ACG"[n++ % 3];
    return g.add_edge(a, b, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), longueur, 0, 0});
  }
};
}  // namespace

TEST(TasRadix, KeysInOrderAndEqualKeysLastInFirstOut) {
  pi::TasRadix<int> tas;
  tas.pousser(0, 1);
  tas.pousser(7, 2);
  tas.pousser(7, 3);
  tas.pousser(3, 4);
  EXPECT_EQ(tas.seau(7), 3u);
  std::vector<std::pair<std::uint64_t, int>> sortie;
  while (auto x = tas.extraire()) {
    sortie.push_back(*x);
    if (x->second == 4) {
      tas.pousser(5, 5);  // pushed after 3 came out: still in order
      tas.pousser(3, 6);  // equal to the last key: bucket 0
    }
  }
  EXPECT_EQ(sortie, (std::vector<std::pair<std::uint64_t, int>>{{0, 1}, {3, 4}, {3, 6}, {5, 5}, {7, 3}, {7, 2}}));
  EXPECT_TRUE(tas.est_vide());
}

TEST(DijkstraBorne, DistancesWithinTheBound) {
  Banc b;
  std::vector<VertexId> v;
  for (int i = 0; i < 5; ++i) v.push_back(b.g.add_vertex(0));
  b.arete(v[0], v[1], 4);
  b.arete(v[0], v[2], 1);
  b.arete(v[2], v[1], 1);
  b.arete(v[1], v[3], 10);
  b.arete(v[0], v[4], 0);
  const auto d = pi::dijkstra_borne(b.g.core(), v[0], 11);
  EXPECT_EQ(d.carte.at(v[0].id), 0u);
  EXPECT_EQ(d.carte.at(v[1].id), 2u);  // the shorter of two routes
  EXPECT_EQ(d.carte.at(v[2].id), 1u);
  EXPECT_EQ(d.carte.at(v[4].id), 0u);
  EXPECT_FALSE(d.carte.contains(v[3].id));  // 12 > 11
  EXPECT_FALSE(d.limite);
  EXPECT_TRUE(pi::dijkstra_borne(b.g.core(), v[0], 12).carte.contains(v[3].id));
}

TEST(DijkstraBorne, VertexLimit) {
  Banc b;
  // A star of 3100 leaves: every leaf is settled, only 2999 of them after the start are expanded;
  // the flag tells that more than 3000 were settled.
  const VertexId centre = b.g.add_vertex(0);
  std::vector<VertexId> feuilles;
  for (int i = 0; i < 3100; ++i) {
    feuilles.push_back(b.g.add_vertex(0));
    b.arete(centre, feuilles.back(), 1);
  }
  const auto d = pi::dijkstra_borne(b.g.core(), centre, 100);
  EXPECT_EQ(d.carte.size(), 3101u);
  EXPECT_TRUE(d.limite);
  Banc c;
  const VertexId centre2 = c.g.add_vertex(0);
  for (int i = 0; i < 2999; ++i) c.arete(centre2, c.g.add_vertex(0), 1);
  EXPECT_FALSE(pi::dijkstra_borne(c.g.core(), centre2, 100).limite);  // exactly 3000 settled
}
