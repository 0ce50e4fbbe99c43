/*
 * Checks the raw and flanking coverages that two handlers keep on a graph's edges through splits,
 * merges, glues and deletions. Most tests build a Banc, whose graph owns both handlers, then edit
 * that graph and read the coverages back through the handlers. Expected values are worked from
 * lengths in (K+1)-mers, with K equal to 3 and a flank window of 55. The deletion test builds its
 * own graph because it depends on the order in which handlers are registered.
 */
#include "orvan/graphasm/core_graph/coverage_index.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "outils.hpp"

namespace cg = orvan::graphasm::core_graph;
using cg::EdgeId;
using cg::VertexId;
using Graphe = cg::ObservableGraph<cg::TM>;
using orvan::graphasm::core_types::Sequence;

namespace {
using cg::test::K;
// An edge of n (K+1)-mers, not a palindrome.
cg::TE arete(std::uint64_t n, std::uint32_t raw, std::uint32_t flanc = 0) {
  static std::mt19937_64 g(8);
  std::string s(n + K, 'A');
  for (auto& c : s) c = "ACG"[g() % 3];
  // With no T in the text and an A in front, the reverse complement ends in T, so it can never
  // equal the text.
  s[0] = 'A';
  return cg::TE{Sequence::depuis_texte(s), raw, flanc};
}

struct Banc {
  Graphe g{cg::TM{K}};
  cg::CoverageIndex* cov;
  cg::FlankingCoverage* flanc;
  Banc() {
    auto c = std::make_unique<cg::CoverageIndex>(g.core_mut());
    auto f = std::make_unique<cg::FlankingCoverage>(g.core_mut(), 55);
    // The plain pointers are taken before the moves below; the handlers stay at the same address
    // once the graph owns them.
    cov = c.get();
    flanc = f.get();
    g.add_action_handler(std::move(c));
    g.add_action_handler(std::move(f));
  }
  EdgeId isolee(cg::TE d) {
    const VertexId a = g.add_vertex(0), b = g.add_vertex(0);
    return g.add_edge(a, b, std::move(d));
  }
};
}  // namespace

TEST(CoverageIndex, RoundingRule) {
  struct Cas {
    double x, attendu;
  };
  // The second case lies just under a half and still rounds up, so the rule has a small tolerance;
  // 2.49 is outside it.
  for (const Cas c : {Cas{2.5, 3}, Cas{2.4999999999999, 3}, Cas{2.49, 2}, Cas{0.3, 0}, Cas{0.7, 1}})
    EXPECT_EQ(cg::math_round(c.x), c.attendu) << c.x;
  EXPECT_EQ(cg::borner_u32(-3.0), 0u);
  EXPECT_EQ(cg::borner_u32(1e12), 4294967295u);
}

TEST(CoverageIndex, SplitSharesCoverageByLengthWithAFloorOfOne) {
  struct Cas {
    std::uint64_t longueur, position;
    std::uint32_t raw, premier, second;
  };
  // By length, 100 splits into 100 x 3 / 10 = 30 and 70. A raw coverage of 1 gives 0.3, which
  // rounds to 0 and is raised to 1. An edge of length 0 has no ratio to share by, and both parts
  // get 1.
  for (const Cas c : {Cas{10, 3, 100, 30, 70}, Cas{10, 3, 1, 1, 1}, Cas{0, 0, 50, 1, 1}}) {
    Banc b;
    const EdgeId e = b.isolee(arete(c.longueur, c.raw));
    const auto [p1, p2] = b.g.split_edge(e, c.position);
    EXPECT_EQ(b.cov->raw_coverage(p1), c.premier) << c.longueur << " " << c.raw;
    EXPECT_EQ(b.cov->raw_coverage(p2), c.second);
    EXPECT_EQ(b.cov->raw_coverage(b.g.core().conjugate_edge(p1)), c.premier);
    EXPECT_EQ(b.cov->raw_coverage(b.g.core().conjugate_edge(p2)), c.second);
  }
}

TEST(CoverageIndex, MergeAndGlueAddCoverages) {
  Banc b;
  const VertexId u = b.g.add_vertex(0), m = b.g.add_vertex(0), w = b.g.add_vertex(0);
  cg::TE d1 = arete(30, 120, 300);
  cg::TE d2 = arete(40, 200, 800);
  // Make the second edge start with the last K bases of the first.
  const std::string t1 = d1.sequence.to_string_seq();
  std::string t2 = d2.sequence.to_string_seq();
  t2.replace(0, K, t1.substr(t1.size() - K));
  d2.sequence = Sequence::depuis_texte(t2);
  const EdgeId e1 = b.g.add_edge(u, m, d1);
  const EdgeId e2 = b.g.add_edge(m, w, d2);
  b.g.core_mut().edge_data_mut(b.g.core().conjugate_edge(e2)).flanking_coverage = 800;
  // The merged edge is 30 + 40 = 70 long, so its flank window of 55 takes all of e1 and the first
  // 25 of e2.
  const EdgeId n = b.g.merge_path({e1, e2});
  EXPECT_EQ(b.cov->raw_coverage(n), 320u);
  EXPECT_EQ(b.flanc->raw_coverage(n), 300u + 500u);  // 300 + round(25 x 800 / 40)
  // The conjugate starts with e2's conjugate (40 long, flank 800), then 15 of e1's (flank 300 over 30).
  EXPECT_EQ(b.flanc->raw_coverage(b.g.core().conjugate_edge(n)), 800u + 150u);
  // A first edge of 55 or more gives its own flank unchanged.
  const VertexId x = b.g.add_vertex(0);
  // This edge is not made to overlap n: merge_data skips n's first K bases without comparing them,
  // and only coverages are checked here.
  const EdgeId long_ = b.g.add_edge(x, u, arete(60, 600, 555));
  (void)long_;
  const EdgeId tout = b.g.merge_path({long_, n});
  EXPECT_EQ(b.flanc->raw_coverage(tout), 555u);
  EXPECT_EQ(b.cov->raw_coverage(tout), 920u);
  // Glue: the bulge side's coverage goes to the kept side.
  const EdgeId p = b.isolee(arete(5, 10, 7));
  const EdgeId q = b.g.add_edge(b.g.core().edge_start(p), b.g.core().edge_end(p), arete(5, 30, 9));
  // TM::glue_data returns the kept data alone (30 and 9), so the sums 30 + 10 and 9 + 7 depend on
  // the handlers. The average is then 40 / 5 = 8.
  const EdgeId g = b.g.glue_edges(p, q);
  EXPECT_EQ(b.cov->raw_coverage(g), 40u);
  EXPECT_EQ(b.flanc->raw_coverage(g), 16u);
  EXPECT_DOUBLE_EQ(b.cov->coverage(g), 8.0);
}

TEST(CoverageIndex, DeletedEdgeIsZeroedBeforeRemoval) {
  // Records the raw coverage still stored on an edge at the moment its deletion is announced.
  struct Temoin : cg::EventHandler {
    explicit Temoin(Graphe& g) : g_(g) {}
    std::string debug() const override { return "Temoin"; }
    std::string_view name() const override { return "Temoin"; }
    void handle_delete_edge(EdgeId e) override { vus.push_back(g_.core().edge_data(e).raw_coverage); }
    Graphe& g_;
    std::vector<std::uint32_t> vus;
  };
  Graphe g{cg::TM{K}};
  auto t = std::make_unique<Temoin>(g);
  auto* temoin = t.get();
  g.add_action_handler(std::move(t));  // registered first, so told of deletions last
  g.add_action_handler(std::make_unique<cg::CoverageIndex>(g.core_mut()));
  const VertexId a = g.add_vertex(0), b = g.add_vertex(0);
  const EdgeId e = g.add_edge(a, b, arete(4, 12));
  g.delete_edge(e);
  // One zero for the edge and one for its conjugate; a witness told before CoverageIndex would see
  // 12.
  EXPECT_EQ(temoin->vus, (std::vector<std::uint32_t>{0, 0}));
}

TEST(FlankingCoverage, SplitTakesStartAverageThenGlobalCoverage) {
  Banc b;
  const EdgeId e = b.isolee(arete(100, 1000, 110));  // start average 2, global 10
  // The first part keeps the old start, hence the start average 110 / 55 = 2. The second begins
  // inside the edge, where only the global average 1000 / 100 = 10 is available.
  const auto [p1, p2] = b.g.split_edge(e, 20);
  EXPECT_EQ(b.flanc->raw_coverage(p1), 40u);   // 20 x 2
  EXPECT_EQ(b.flanc->raw_coverage(p2), 550u);  // min(55, 80) x 10
  EXPECT_DOUBLE_EQ(b.flanc->coverage_of_start(p1), 2.0);
}

TEST(FlankingCoverage, SplitOfASelfConjugateEdgeSetsTheFirstPartsConjugateFromTheGlobalCoverage) {
  Banc b;
  const VertexId u = b.g.add_vertex(0);
  // A palindrome of 7 (K+1)-mers: start average 14 / 7 = 2, global 70 / 7 = 10.
  const EdgeId s =
      b.g.add_edge(u, b.g.core().conjugate_vertex(u), cg::TE{Sequence::depuis_texte("GGAACGTTCC"), 70, 14});
  // The edge is its own conjugate because its sequence is a palindrome and it ends at its start's
  // conjugate vertex; both are needed.
  ASSERT_EQ(b.g.core().conjugate_edge(s), s);
  // split_data cuts p bases off the far end too: GGAAC (2 long) and AACGTT (3 long), with the
  // first part's conjugate GTTCC covering the remaining 2.
  const auto [p1, p2] = b.g.split_edge(s, 2);
  const EdgeId c1 = b.g.core().conjugate_edge(p1);
  ASSERT_NE(c1, p1);
  EXPECT_EQ(b.flanc->raw_coverage(p1), 4u);   // 2 x 2
  EXPECT_EQ(b.flanc->raw_coverage(p2), 30u);  // 3 x 10
  EXPECT_EQ(b.flanc->raw_coverage(c1), 20u);  // 2 x 10
}
