/*
 * Checks graph queries on small hand-built graphs: a bounded shortest-path search, the detection
 * of a short loop at the end of a path, and the coverage near both ends of an edge, plus the text
 * and reversal of a gap. Banc owns the graph and makes vertices and edges, deriving the letters of
 * an edge from the requested length. A test adds the vertices first, then the edges that join
 * them, and queries the read-only core.
 */
#include "orvan/graphasm/repeat_resolution/requetes_graphe.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvan/graphasm/core_graph/observable_graph.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace rr = orvan::graphasm::repeat_resolution;
using cg::EdgeId;
using cg::VertexId;
using rr::GrapheBoucles;

namespace {
constexpr std::uint64_t K = 3;
struct Banc {
  cg::ObservableGraph<cg::TM> g{cg::TM{K}};
  int n = 0;
  VertexId sommet() { return g.add_vertex(0); }
  // A text of K + longueur letters gives an edge of that length, so even length 0 leaves the
  // letters that the writes at 0 and 1 need. The text starts with C and ends with A while its
  // reverse complement starts with T, so no edge is its own conjugate. The second letter cycles
  // through A, C and G, which keeps three successive edges of one length distinct.
  EdgeId arete(VertexId a, VertexId b, std::uint64_t longueur, std::uint32_t flanc = 0) {
    std::string s(K + longueur, 'A');
    s[0] = 'C';
    s[1] = "ACG"[n++ % 3];
    return g.add_edge(a, b, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), 0, flanc});
  }
  const rr::Coeur& c() const { return g.core(); }
};
}  // namespace

TEST(PlusCourtChemin, ShortestRouteWithinTheBound) {
  Banc b;
  const VertexId a = b.sommet(), x = b.sommet(), y = b.sommet(), z = b.sommet();
  b.arete(a, x, 5);
  const EdgeId ay = b.arete(a, y, 1);
  const EdgeId yx = b.arete(y, x, 1);
  const EdgeId xz = b.arete(x, z, 10);
  // An empty result stands both for a route from a vertex to itself and for no route within the
  // bound.
  EXPECT_TRUE(GrapheBoucles::plus_court_chemin_borne(b.c(), a, a, 100).empty());
  EXPECT_EQ(GrapheBoucles::plus_court_chemin_borne(b.c(), a, x, 100), (std::vector<EdgeId>{ay, yx}));
  // The bound is inclusive: 1 + 1 + 10 = 12 is accepted here, and a bound of 11 finds nothing.
  EXPECT_EQ(GrapheBoucles::plus_court_chemin_borne(b.c(), a, z, 12), (std::vector<EdgeId>{ay, yx, xz}));
  EXPECT_TRUE(GrapheBoucles::plus_court_chemin_borne(b.c(), a, z, 11).empty());
  // An edge longer than the bound is never followed, even from the start.
  EXPECT_TRUE(GrapheBoucles::plus_court_chemin_borne(b.c(), x, z, 9).empty());
  EXPECT_TRUE(GrapheBoucles::plus_court_chemin_borne(b.c(), z, a, 100).empty());
}

TEST(PlusCourtChemin, VerticesSettledPastTheLimitAreNotExpanded) {
  Banc b;
  const VertexId centre = b.sommet();
  std::vector<VertexId> feuilles;
  for (int i = 0; i < 3100; ++i) {
    feuilles.push_back(b.sommet());
    b.arete(centre, feuilles.back(), 1);
  }
  // Leaves at equal distance are settled last-pushed first: the first leaf comes last.
  const VertexId derriere_premiere = b.sommet(), derriere_derniere = b.sommet();
  b.arete(feuilles.front(), derriere_premiere, 1);
  b.arete(feuilles.back(), derriere_derniere, 1);
  EXPECT_TRUE(GrapheBoucles::plus_court_chemin_borne(b.c(), centre, derriere_premiere, 100).empty());
  // This vertex at distance 2 is settled after the 3100 leaves at distance 1, yet it is found: the
  // limit stops the expansion of vertices, not their arrival.
  EXPECT_EQ(GrapheBoucles::plus_court_chemin_borne(b.c(), centre, derriere_derniere, 100).size(), 2u);
  // Along a chain the 3000th vertex settled is reached but not expanded: the one after it is not.
  Banc ch;
  std::vector<VertexId> suite{ch.sommet()};
  for (int i = 0; i < 3010; ++i) {
    suite.push_back(ch.sommet());
    ch.arete(suite[suite.size() - 2], suite.back(), 1);
  }
  // The start is the first vertex settled, so suite[2999] is the 3000th and lies 2999 edges away.
  EXPECT_EQ(GrapheBoucles::plus_court_chemin_borne(ch.c(), suite[0], suite[2999], 100000).size(), 2999u);
  EXPECT_TRUE(GrapheBoucles::plus_court_chemin_borne(ch.c(), suite[0], suite[3000], 100000).empty());
}

TEST(LoopDetector, ShortLoopAtThePathEnd) {
  Banc b;
  const VertexId w = b.sommet(), u = b.sommet(), v = b.sommet(), x = b.sommet();
  const EdgeId entree = b.arete(w, u, 5);
  const EdgeId e = b.arete(u, v, 5);
  const EdgeId boucle = b.arete(v, u, 5);
  const EdgeId sortie = b.arete(v, x, 5);
  const auto r = rr::get_loop_and_exit(b.c(), e);
  ASSERT_TRUE(r);
  // The order is the edge back from v to u, the other way out of v, then the way into u.
  EXPECT_EQ(*r, std::make_tuple(boucle, sortie, entree));
  const std::vector<EdgeId> chemin{entree, e, boucle}, court{e, boucle};
  EXPECT_TRUE(rr::LoopDetector(b.c(), chemin).prev_edge_in_short_loop());
  // The loop edge at the end is not enough: without the entry edge in front, the path does not
  // count as being in the loop.
  EXPECT_FALSE(rr::LoopDetector(b.c(), court).prev_edge_in_short_loop());
  const std::vector<EdgeId> sans_boucle{entree, e, sortie};
  EXPECT_FALSE(rr::LoopDetector(b.c(), sans_boucle).prev_edge_in_short_loop());
  EXPECT_FALSE(rr::get_loop_and_exit(b.c(), entree));
}

TEST(FlankingCoverageInfo, StartAndEndCoverages) {
  Banc b;
  const VertexId a = b.sommet(), c = b.sommet();
  const EdgeId e = b.arete(a, c, 100, 110);  // flanking coverage over the first 55 (k+1)-mers
  b.g.core_mut().edge_data_mut(b.c().conjugate_edge(e)).flanking_coverage = 55;
  const EdgeId vide = b.arete(a, c, 0, 7);
  cg::FlankingCoverage f(b.g.core_mut(), 55);
  const rr::InfoFlanquante info(f);
  // 110 over 55 gives 2 at the start; the end is read from the conjugate edge, 55 over 55.
  EXPECT_DOUBLE_EQ(info.get_in_cov(e), 2.0);
  EXPECT_DOUBLE_EQ(info.get_out_cov(e), 1.0);
  // An edge of length 0 gives 0 despite its stored 7, as there is no length to divide by.
  EXPECT_EQ(info.get_in_cov(vide), 0.0);
  EXPECT_EQ(info.get_out_cov(vide), 0.0);
  EXPECT_EQ(rr::ScaffoldGraph::edge_sequence(b.c(), e).size(), K + 100);
}

TEST(Gap, TextAndConjugate) {
  rr::Gap g(-12);
  g.seq = "AACn";
  g.trash = {3, 5};
  EXPECT_EQ(g.texte(), "[-12, 3, 5], final: 1");
  const rr::Gap c = g.conjugate();
  // The reversal complements the letters, leaves n and its case alone, and swaps the two trims;
  // the gap length keeps its sign and value.
  EXPECT_EQ(*c.seq, "nGTT");
  EXPECT_EQ(c.texte(), "[-12, 5, 3], final: 1");
  EXPECT_EQ(rr::Gap::with_is_final(7, false).texte(), "[7, 0, 0], final: 0");
}
