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
  EdgeId arete(VertexId a, VertexId b, std::uint64_t longueur, std::uint32_t couverture = 0) {
    // Sequences of distinct A/C runs never read the same on both strands.
    std::string s(K + longueur, 'A');
    s[0] = 'C';
    s[1] = "ACG"[n++ % 3];
    return g.add_edge(a, b, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), couverture, 0});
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
  // A chain: the 3000th vertex settled is not expanded, and nothing else is queued then, so the
  // search ends with 3000 vertices and no flag although the chain goes on within the bound.
  Banc ch;
  std::vector<VertexId> suite{ch.g.add_vertex(0)};
  for (int i = 0; i < 3100; ++i) {
    suite.push_back(ch.g.add_vertex(0));
    ch.arete(suite[suite.size() - 2], suite.back(), 1);
  }
  const auto dc = pi::dijkstra_borne(ch.g.core(), suite[0], 10000);
  EXPECT_EQ(dc.carte.size(), 3000u);
  EXPECT_FALSE(dc.limite);
  EXPECT_EQ(dc.carte.at(suite[2999].id), 2999u);
  EXPECT_FALSE(dc.carte.contains(suite[3000].id));
}

namespace {
std::vector<std::vector<EdgeId>> chemins(const pi::Graphe& g, VertexId depart, VertexId fin, std::uint64_t min_len,
                                         std::uint64_t max_len, int* code = nullptr) {
  const pi::PathProcessor p(g, depart, max_len);
  pi::StockageDeChemins s;
  const int c = p.process(fin, min_len, max_len, s);
  if (code != nullptr) *code = c;
  return s.chemins();
}
using Chemins = std::vector<std::vector<EdgeId>>;
}  // namespace

TEST(PathProcessor, PathsNearestFirstThenBestCoveredAndTheirDistinctLengths) {
  Banc b;
  std::vector<VertexId> v;
  for (int i = 0; i < 4; ++i) v.push_back(b.g.add_vertex(0));
  const EdgeId a = b.arete(v[0], v[1], 2, 2);   // coverage 1 per k-mer
  const EdgeId c = b.arete(v[0], v[1], 2, 10);  // coverage 5: tried first
  const EdgeId d = b.arete(v[0], v[1], 5, 10);  // longer, coverage 2
  const EdgeId x = b.arete(v[1], v[2], 3);
  const EdgeId y = b.arete(v[0], v[2], 1);
  int code = -1;
  EXPECT_EQ(chemins(b.g.core(), v[0], v[2], 0, 100, &code), (Chemins{{y}, {c, x}, {d, x}, {a, x}}));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(chemins(b.g.core(), v[0], v[2], 2, 7), (Chemins{{c, x}, {a, x}}));  // the window [2, 7]
  const pi::PathProcessor p(b.g.core(), v[0], 100);
  pi::CollecteurDeLongueurs l(b.g.core());
  p.process(v[2], 0, 100, l);
  EXPECT_EQ(l.longueurs(), (std::vector<std::uint64_t>{1, 5, 8}));  // two paths of length 5 count once
  // Unreachable within the bound, or not at all: nothing and no flag.
  EXPECT_TRUE(chemins(b.g.core(), v[0], v[2], 0, 0, &code).empty());
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(chemins(b.g.core(), v[0], v[3], 0, 100, &code).empty());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(pi::chemins_entre_aretes(b.g.core(), a, x, 0, 0), (Chemins{{}}));  // x starts where a ends
  EXPECT_TRUE(pi::chemins_entre_aretes(b.g.core(), x, a, 0, 100).empty());
}

TEST(PathProcessor, CyclesThroughTheStartAreReportedAfterTheEmptyPath) {
  Banc b;
  const VertexId u = b.g.add_vertex(0), w = b.g.add_vertex(0);
  const EdgeId x = b.arete(u, w, 3);
  const EdgeId y = b.arete(w, u, 4);
  EXPECT_EQ(chemins(b.g.core(), u, u, 0, 10), (Chemins{{}, {x, y}}));
  EXPECT_EQ(chemins(b.g.core(), u, u, 0, 20), (Chemins{{}, {x, y}, {x, y, x, y}}));
  EXPECT_EQ(chemins(b.g.core(), u, u, 1, 20), (Chemins{{x, y}, {x, y, x, y}}));
}

TEST(PathProcessor, WorkLimitsCutTheWalkAndAreReported) {
  // Sixteen bubbles in a row: 2^16 paths, far more than the calls allowed.
  Banc b;
  std::vector<VertexId> v{b.g.add_vertex(0)};
  for (int i = 0; i < 16; ++i) {
    v.push_back(b.g.add_vertex(0));
    b.arete(v[i], v[i + 1], 1, 1);
    b.arete(v[i], v[i + 1], 1, 2);
  }
  int code = -1;
  const auto trouves = chemins(b.g.core(), v[0], v[16], 0, 1000, &code);
  EXPECT_EQ(code, pi::PARCOURS_INTERROMPU);
  EXPECT_GT(trouves.size(), 100u);
  EXPECT_LT(trouves.size(), 3000u);
  for (const auto& c : trouves) EXPECT_EQ(c.size(), 16u);
  // A loop met many times is no longer entered once the walk is long.
  Banc r;
  const VertexId s = r.g.add_vertex(0), t = r.g.add_vertex(0);
  r.arete(s, s, 1);
  r.arete(s, s, 1);
  r.arete(s, t, 1);
  chemins(r.g.core(), s, t, 0, 60, &code);
  EXPECT_EQ(code, pi::PARCOURS_INTERROMPU);
  // The distance search's vertex limit is reported with bit 2.
  Banc etoile;
  const VertexId centre = etoile.g.add_vertex(0);
  VertexId derniere{};
  for (int i = 0; i < 3100; ++i) {
    derniere = etoile.g.add_vertex(0);
    etoile.arete(centre, derniere, 1);
  }
  chemins(etoile.g.core(), centre, derniere, 0, 10, &code);
  EXPECT_EQ(code & pi::DISTANCES_LIMITEES, pi::DISTANCES_LIMITEES);
}

TEST(GraphDistanceFinder, DistancesBetweenEdgeStartsWithinTheInsertWindow) {
  Banc b;
  std::vector<VertexId> v;
  for (int i = 0; i < 4; ++i) v.push_back(b.g.add_vertex(0));
  const EdgeId e1 = b.arete(v[0], v[1], 100);
  const EdgeId court = b.arete(v[1], v[2], 10);
  const EdgeId long_ = b.arete(v[1], v[2], 60);
  const EdgeId e2 = b.arete(v[2], v[3], 50);
  const EdgeId retour = b.arete(v[3], v[0], 20);
  (void)court;
  (void)long_;
  // Insert size 300, deviation 20, K 3: paths up to 300 + 20 - 3 - 2 = 315.
  const pi::GraphDistanceFinder f(b.g.core(), 300, 20, K, 0);
  std::map<EdgeId, std::vector<std::uint64_t>> cibles{{e1, {}}, {e2, {7}}, {retour, {}}};
  f.fill_graph_distances_lengths(e1, cibles);
  // Paths from the end of e1 to the start of e2: 10 or 60, then once more round the cycle
  // (180 or 230): 190, 240, 290; plus the length of e1.
  EXPECT_EQ(cibles[e2], (std::vector<std::uint64_t>{110, 160, 290, 340, 390}));
  EXPECT_EQ(cibles[retour], (std::vector<std::uint64_t>{160, 210, 340, 390}));
  // The pair with itself: 0, then the cycles back to the start of e1 (80, 130, 260, 310).
  EXPECT_EQ(cibles[e1], (std::vector<std::uint64_t>{0, 180, 230, 360, 410}));
  // A minimal gap raises the lower bound: 250 + 5 - 100 - 50 - 20 = 85 drops the paths of 10 and 60.
  const pi::GraphDistanceFinder g(b.g.core(), 300, 20, K, 250);
  std::map<EdgeId, std::vector<std::uint64_t>> une{{e2, {}}};
  g.fill_graph_distances_lengths(e1, une);
  EXPECT_EQ(une[e2], (std::vector<std::uint64_t>{290, 340, 390}));
  std::map<EdgeId, std::vector<std::uint64_t>> aucune;
  g.fill_graph_distances_lengths(e1, aucune);
  EXPECT_TRUE(aucune.empty());
}

TEST(GraphDistanceFinderDeathTest, UpperBoundMustBePositive) {
  Banc b;
  const VertexId u = b.g.add_vertex(0), w = b.g.add_vertex(0);
  const EdgeId e = b.arete(u, w, 5);
  const pi::GraphDistanceFinder f(b.g.core(), 4, 0.5, K, 0);
  std::map<EdgeId, std::vector<std::uint64_t>> cibles{{e, {}}};
  EXPECT_DEATH(f.fill_graph_distances_lengths(e, cibles), "la borne haute doit être strictement positive : -0.5");
}
