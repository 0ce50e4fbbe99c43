/*
 * Checks the cutting of scaffold paths at unfilled gaps, and the test for a path that ends in an
 * interstrand bulge. BancCoupe builds a small fixed graph and holds the input paths; break_paths
 * reads them and puts the pieces into a second container, which the tests compare by edge ids.
 * Table cases build a new bench each time, so that paths from one case do not show up in the next.
 */
#include "orvan/graphasm/repeat_resolution/scaffold_breaker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banc_sortie.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
using rr::test::BancSortie;

namespace {
// Five edges in a row (10 .. 18 even), each 6 letters; 20: 21 -> 22, the conjugate of 21, entered
// by 24 only; 30: self-conjugate on 31 -> 32.
struct BancCoupe : BancSortie {
  BancCoupe() {
    sommets({1, 3, 5, 7, 9, 11, 21, 23, 31, 33});
    arete(10, 1, 3, "AACCGG");
    arete(12, 3, 5, "GGTTAA");
    arete(14, 5, 7, "AAGGCC");
    arete(16, 7, 9, "CCTTGG");
    arete(18, 9, 11, "GGAACC");
    arete(24, 23, 21, "TTGAAC");
    arete(20, 21, 22, "AACCAGG");
    arete(30, 31, 32, "AACGTT");
    arete(34, 33, 31, "CCAAAC");
  }
  std::vector<std::vector<std::uint64_t>> morceaux(const rr::PathContainer& c) const {
    std::vector<std::vector<std::uint64_t>> r;
    // The container yields a path together with its conjugate; just the forward member is listed.
    for (const auto& pp : c) {
      std::vector<std::uint64_t> m;
      for (std::size_t i = 0; i < pp.get().size(); ++i) m.push_back(pp.get().at(i).id);
      r.push_back(m);
    }
    return r;
  }
};
using Morceaux = std::vector<std::vector<std::uint64_t>>;
}  // namespace

TEST(ScaffoldBreaker, CutsOnlyUnfilledJunctionsWithoutOverlap) {
  const std::int32_t k = 3;
  struct Cas {
    const char* nom;
    rr::Gap jonction;
    bool coupe;
  };
  // The overlap left is k less the gap and both trims, and an unfilled junction is cut when this
  // falls below 0. With k = 3, 3 - 1 - 1 - 1 = 0 holds and 3 - 2 - 1 - 1 = -1 breaks. Filling
  // letters hold even a gap of 500 together, and an empty string does too, because their presence
  // counts and not their number.
  const Cas cas[] = {
      {"overlap", BancSortie::trou(0), false},
      {"overlap zero after trims", BancSortie::trou(1, 1, 1), false},
      {"one past", BancSortie::trou(2, 1, 1), true},
      {"touching", BancSortie::trou(3), false},
      {"gap", BancSortie::trou(4), true},
      {"large gap, known letters", BancSortie::trou(500, 0, 0, "ACGT"), false},
      {"large gap, empty letters", BancSortie::trou(500, 0, 0, ""), false},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(rr::ScaffoldBreaker::breaks(c.jonction, k), c.coupe) << c.nom;
    BancCoupe b;
    // The junction under test stands before 14, between two overlaps that hold, so a cut leaves
    // two pieces of two edges.
    b.chemin({{10, {}}, {12, BancSortie::trou(0)}, {14, c.jonction}, {16, BancSortie::trou(0)}});
    rr::PathContainer r;
    rr::ScaffoldBreaker::break_paths(b.g, k, b.chemins, r);
    const Morceaux attendu = c.coupe ? Morceaux{{10, 12}, {14, 16}} : Morceaux{{10, 12, 14, 16}};
    EXPECT_EQ(b.morceaux(r), attendu) << c.nom;
    if (!c.coupe) {
      EXPECT_EQ(r.get(0).get().gap_at(2), c.jonction) << c.nom;
      // The letters are compared on their own, so the check does not depend on whether == looks at
      // them.
      EXPECT_EQ(r.get(0).get().gap_at(2).seq, c.jonction.seq) << c.nom;
      // The conjugate member mirrors the piece.
      EXPECT_EQ(r.get(0).get_conjugate().at(0).id, 17U);
    }
  }
}

TEST(ScaffoldBreaker, PiecesOfAllPathsLongestFirst) {
  BancCoupe b;
  b.chemin({{10, {}}, {12, BancSortie::trou(9)}, {14, BancSortie::trou(9)}, {16, BancSortie::trou(0)}});
  b.chemin({{18, {}}});
  // This path is emptied right after its creation and must yield no piece.
  const auto vide = b.chemin({{24, {}}});
  (void)b.chemins.pop_back(b.g, vide);
  rr::PathContainer r;
  rr::ScaffoldBreaker::break_paths(b.g, 3, b.chemins, r);
  // Lengths: 14+16 is 6, the others 3; equal lengths by ascending first edge.
  EXPECT_EQ(b.morceaux(r), (Morceaux{{14, 16}, {10}, {12}, {18}}));
  EXPECT_EQ(b.morceaux(b.chemins).size(), 3U);  // the input is left as it was
}

TEST(InterstrandBulge, LastEdgeToTheConjugateVertex) {
  struct Cas {
    const char* nom;
    std::vector<std::uint64_t> aretes;
    bool attendu;
  };
  // The check looks at the final edge, so 25 after 20 hides the bulge. Edge 30 also runs to the
  // conjugate vertex, but being its own conjugate it offers one way across instead of two.
  const Cas cas[] = {
      {"bulge", {20}, true},          {"bulge after an edge", {24, 20}, true}, {"bulge not last", {20, 25}, false},
      {"ordinary edge", {24}, false}, {"self-conjugate", {34, 30}, false},
  };
  for (const auto& c : cas) {
    BancCoupe b;
    std::vector<std::pair<std::uint64_t, rr::Gap>> pas;
    for (auto e : c.aretes) pas.push_back({e, BancSortie::trou(0)});
    const auto id = b.chemin(pas);
    EXPECT_EQ(rr::ends_with_interstrand_bulge(b.g, b.de(id)), c.attendu) << c.nom;
  }
  BancCoupe b;
  // An empty path has no last edge and gives false.
  EXPECT_FALSE(rr::ends_with_interstrand_bulge(b.g, rr::BidirectionalPath::new_with_id(rr::PathId{5})));
  // A second way into the vertex.
  b.sommets({51});
  // Vertex 21 can now be entered by 24 and by 50, while the check wants a single way in.
  b.arete(50, 51, 21, "GGTAAC");
  const auto id = b.chemin({{20, {}}});
  EXPECT_FALSE(rr::ends_with_interstrand_bulge(b.g, b.de(id)));
}
