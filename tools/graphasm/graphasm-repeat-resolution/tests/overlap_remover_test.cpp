/*
 * Checks how repeated stretches between paths are found and removed. A helper compares two paths
 * within a length tolerance; on top of it duplicates are dropped, paths are cut where one repeats
 * another, bulge ends are trimmed and edges left without a path get one of their own. Tests add
 * paths to a chain graph, call suivre() to fill the coverage map, then run one step and compare
 * the remaining paths in container order. Steps that change paths must keep three things in
 * agreement: each path, its conjugate and the map, which verifier_coherence() checks.
 */
#include "orvan/graphasm/repeat_resolution/overlap_remover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "banc_sortie.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
using rr::test::BancSortie;
using Aretes = std::vector<std::uint64_t>;

namespace {
// A chain of six edges of length 3: 10: 1 -> 3, 12: 3 -> 5, ..., 20: 11 -> 13; and 24: 23 -> 21
// with 26: 21 -> 22, the conjugate of 21 (an interstrand bulge).
struct BancChaine : BancSortie {
  rr::GraphCoverageMap cov;
  BancChaine() {
    sommets({1, 3, 5, 7, 9, 11, 13, 21, 23});
    const char* lettres[] = {"AACCGG", "GGTTAA", "AAGGCC", "CCTTGG", "GGAACC", "CCAAGG"};
    for (std::uint64_t i = 0; i < 6; ++i) arete(10 + 2 * i, 1 + 2 * i, 3 + 2 * i, lettres[i]);
    arete(24, 23, 21, "TTGAAC");
    arete(26, 21, 22, "AACCAGG");
  }
  // trous[i - 1] is the gap in front of edge i. The first edge has none, and a list that is too
  // short is completed with zeros.
  rr::PathId suite(const Aretes& es, const std::vector<std::int32_t>& trous = {}) {
    std::vector<std::pair<std::uint64_t, rr::Gap>> pas;
    for (std::size_t i = 0; i < es.size(); ++i)
      pas.push_back({es[i], rr::Gap(i > 0 && i - 1 < trous.size() ? trous[i - 1] : 0)});
    return chemin(pas);
  }
  // Call it once the case's paths are all added: it registers what the container holds at that
  // moment, in both directions.
  void suivre() { cov.add_paths(chemins, true); }
  static Aretes aretes(const rr::BidirectionalPath& p) {
    Aretes r;
    for (std::size_t i = 0; i < p.size(); ++i) r.push_back(p.at(i).id);
    return r;
  }
  std::vector<Aretes> contenu() const {
    std::vector<Aretes> r;
    for (const auto& pp : chemins) r.push_back(aretes(pp.get()));
    return r;
  }
  // Every pair mirrored, and the coverage map naming exactly the paths that hold each edge.
  void verifier_coherence() const {
    // Edge i of a path must face the conjugate of the edge at the same distance from the other
    // end.
    for (const auto& pp : chemins) {
      const auto& p = pp.get();
      const auto& c = pp.get_conjugate();
      ASSERT_EQ(p.size(), c.size());
      for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(g.conjugate_edge(p.at(i)), c.at(c.size() - 1 - i));
    }
    // The expected set is rebuilt from the paths themselves, so both a stale entry and a forgotten
    // one show up.
    for (const auto e : g.edges()) {
      std::set<rr::PathId> attendu;
      for (const auto& pp : chemins)
        for (const auto* p : {&pp.get(), &pp.get_conjugate()})
          if (p->find_first(e)) attendu.insert(p->id());
      EXPECT_EQ(cov.get_covering_paths(e), attendu) << e.id;
    }
  }
};
using Contenu = std::vector<Aretes>;
}  // namespace

TEST(OverlapFindingHelper, ComparePathsWithinTheLengthTolerance) {
  struct Cas {
    const char* nom;
    Aretes p1;
    std::vector<std::int32_t> trous1;
    Aretes p2;
    std::size_t start2;
    std::uint64_t d;
    rr::RangeChemin r1, r2;
  };
  // Ranges are half-open, and the edges on the chain are 3 long. At tolerance 0 a gap of 3 does
  // not stand in for edge 14 although the lengths agree, so {12, 16} matches on one edge. At 3 the
  // skipped edge fits, and a range may also stretch over a leftover edge at either end of a path;
  // at 2 it may not.
  const Cas cas[] = {
      {"exact run", {12, 14}, {}, {10, 12, 14, 16}, 1, 0, {0, 2}, {1, 3}},
      {"only start2 tried first", {12, 14}, {}, {10, 12, 14, 16}, 0, 0, {0, 0}, {0, 0}},
      {"gap instead of an edge, strict", {12, 16}, {3}, {12, 14, 16}, 0, 0, {0, 1}, {0, 1}},
      {"gap instead of an edge, tolerated", {12, 16}, {3}, {12, 14, 16}, 0, 3, {0, 2}, {0, 3}},
      {"stretched to the end of P1", {12, 14}, {}, {12}, 0, 3, {0, 2}, {0, 1}},
      {"not stretched beyond the tolerance", {12, 14}, {}, {12}, 0, 2, {0, 1}, {0, 1}},
      {"stretched to the start of P2", {14}, {}, {12, 14}, 1, 3, {0, 1}, {0, 2}},
      {"first edge of P1 skipped within the tolerance", {10, 14}, {}, {14, 16}, 0, 3, {0, 2}, {0, 2}},
  };
  for (const auto& c : cas) {
    BancChaine b;
    const auto i1 = b.suite(c.p1, c.trous1);
    const auto i2 = b.suite(c.p2);
    b.suivre();
    const rr::OverlapFindingHelper f(b.g, b.cov, 0, c.d);
    const auto [r1, r2] = f.compare_paths(b.de(i1), b.de(i2), c.start2);
    EXPECT_EQ(r1, c.r1) << c.nom;
    EXPECT_EQ(r2, c.r2) << c.nom;
  }
}

TEST(OverlapFindingHelper, CandidatesThroughTheFirstEdgesOnly) {
  BancChaine b;
  const auto a = b.suite({10, 12, 14});
  const auto c = b.suite({12, 14});
  const auto d = b.suite({10});
  b.suivre();
  // The path itself is among the candidates. With tolerance 0 only edge 10 is looked up, which
  // finds a and d; with 3, edge 12, which starts 3 into the path, is looked up too and brings in
  // c.
  EXPECT_EQ(rr::OverlapFindingHelper(b.g, b.cov, 0, 0).find_candidate_paths(b.de(a)), (std::vector<rr::PathId>{a, d}));
  EXPECT_EQ(rr::OverlapFindingHelper(b.g, b.cov, 0, 3).find_candidate_paths(b.de(a)),
            (std::vector<rr::PathId>{a, c, d}));
  // Edges shorter than the minimum are not looked at.
  EXPECT_EQ(rr::OverlapFindingHelper(b.g, b.cov, 4, 3).find_candidate_paths(b.de(a)), std::vector<rr::PathId>{});
}

TEST(Deduplicate, FirstOfEqualPathsAndContainedPathsEmptied) {
  BancChaine b;
  const auto premier = b.suite({12, 14});
  const auto second = b.suite({12, 14});
  b.suite({16});
  b.suite({14, 16, 18});
  b.suite({10, 11});  // contained only in its own conjugate
  b.suivre();
  // Of two equal paths the earlier one goes and the later one stays. {16} goes because {14, 16,
  // 18} holds it, while {12, 14} shares just one edge with that path and is kept.
  rr::deduplicate(b.g, b.chemins, b.cov, 0);
  EXPECT_EQ(b.contenu(), (Contenu{{12, 14}, {14, 16, 18}, {10, 11}}));
  // The contents cannot tell which of the equal paths survived, so the ids are asked.
  EXPECT_EQ(b.chemins.get_by_id(premier), nullptr);
  EXPECT_NE(b.chemins.get_by_id(second), nullptr);
  b.verifier_coherence();
}

TEST(Deduplicate, ToleranceAroundTheSharedEdges) {
  for (std::uint64_t d : {0, 3}) {
    BancChaine b;
    b.suite({10, 16}, {3});
    b.suite({14, 16});
    b.suivre();
    // Both paths end in 16. Edge 10 with its gap and edge 14 differ by no more than 3 letters
    // each, so at tolerance 3 one path counts as contained in the other.
    rr::deduplicate(b.g, b.chemins, b.cov, d);
    EXPECT_EQ(b.contenu().size(), d == 0 ? 2U : 1U) << d;
    b.verifier_coherence();
  }
}

TEST(RemoveOverlaps, PathsCutWhereOneStartRepeatsAnotherEnd) {
  BancChaine b;
  b.suite({10, 12, 14});
  b.suite({14, 16, 18});
  b.suivre();
  rr::PathExtendResolver::remove_overlaps_and_artifacts(b.g, b.chemins, b.cov, 0);
  // The uncovered edges become paths of their own: 20 and the bulge's two edges; longest first.
  EXPECT_EQ(b.contenu(), (Contenu{{10, 12}, {16, 18}, {26}, {14}, {20}, {24}}));
  b.verifier_coherence();
}

TEST(RemoveOverlaps, PathsMeetingAcrossASingleCopyStretchAreCutNotJoined) {
  // 40 -> 42 -> 44 -> 46 -> 48 (vertices 31 to 41), as deep as one another, and 50 out of 44's
  // end. Two paths that grew across 42 and 44 from either side: each one's start repeats the
  // other's end, so both are cut there and the shared stretch is told once, on its own.
  BancChaine b;
  b.sommets({31, 33, 35, 37, 39, 41, 43});
  const char* lettres[] = {"AACCGG", "GGTTAA", "AAGGCC", "CCTTGG", "GGAACC"};
  for (std::uint64_t i = 0; i < 5; ++i) b.arete(40 + 2 * i, 31 + 2 * i, 33 + 2 * i, lettres[i], 30);
  b.arete(50, 37, 43, "CCTAGG", 30);
  b.suite({40, 42, 44});
  b.suite({42, 44, 46});
  b.suivre();
  rr::PathExtendResolver::remove_overlaps_and_artifacts(b.g, b.chemins, b.cov, 0);
  const auto r = b.contenu();
  // Counted rather than compared as a whole list, because edges no path covers also end up in the
  // container.
  for (const Aretes& attendu : {Aretes{40}, Aretes{42, 44}, Aretes{46}})
    EXPECT_EQ(std::count(r.begin(), r.end(), attendu), 1) << attendu.front();
  for (const Aretes& absent : {Aretes{40, 42, 44, 46}, Aretes{40, 42, 44}, Aretes{42, 44, 46}})
    EXPECT_EQ(std::find(r.begin(), r.end(), absent), r.end()) << absent.size();
  b.verifier_coherence();
}

TEST(RemoveOverlaps, CyclePathCutBeforeItsEdgeKOnly) {
  BancChaine b;
  const auto id = b.suite({10, 12, 14, 10});
  // An overlap of 1 says that the last edge repeats the first, which closes the cycle.
  b.chemins.get_mut_by_id(id)->set_cycle_overlapping(1);
  b.suite({12, 14});  // inside the cycle: the cycle is not cut for it
  b.suivre();
  rr::OverlapRemover remover(b.chemins, rr::OverlapFindingHelper(b.g, b.cov, 0, 0));
  // Marking only records cut positions; the splitter applies them. The cut before index 1 leaves
  // {12, 14, 10} in place and puts the piece {10} at the end of the container.
  remover.mark_overlaps();
  EXPECT_EQ(remover.splits().at(id), std::set<std::size_t>{1});
  rr::PathSplitter(remover.splits(), b.chemins, b.g, b.cov).split();
  EXPECT_EQ(b.contenu(), (Contenu{{12, 14, 10}, {12, 14}, {10}}));
  b.verifier_coherence();
}

TEST(InterstrandBulges, LastEdgeAndConjugateFirstEdgeDropped) {
  BancChaine b;
  b.suite({24, 26});
  b.suite({25, 24, 26});  // not a real walk: ends in the bulge on one side only
  b.suite({10, 12});
  b.suivre();
  // Edge 26 ends on the conjugate of its own start vertex. It is dropped from the end of the path,
  // and its conjugate from the start of the paired path.
  rr::filter_interstand_bulges(b.g, b.chemins, b.cov);
  EXPECT_EQ(b.contenu(), (Contenu{{24}, {25, 24}, {10, 12}}));
  b.verifier_coherence();
}

TEST(AddUncoveredEdges, EmptyContainerGetsOnePairPerCanonicalEdge) {
  BancChaine b;
  // Neither paths nor map entries exist beforehand, so the coherence check also shows that the new
  // paths get registered.
  rr::PathExtendResolver::add_uncovered_edges(b.g, b.chemins, b.cov);
  EXPECT_EQ(b.contenu(), (Contenu{{10}, {12}, {14}, {16}, {18}, {20}, {24}, {26}}));
  b.verifier_coherence();
}
