/*
 * Checks how rr::extend_single_way_ends lengthens the paths of a container on a small fixed graph.
 * The first test runs a table of single paths, each on a fresh bench because the call changes the
 * container, and compares edges, returned count, conjugate and length. The second makes one call
 * over several paths, some of which must stay as they are.
 */
#include "orvan/graphasm/repeat_resolution/end_extension.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "banc_sortie.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
using rr::test::BancSortie;
using Aretes = std::vector<std::uint64_t>;

namespace {
// K = 3; an edge's length is its letters less 3.
//   a repeat entered two ways: 10: 1 -> 3 and 12: 5 -> 3, then 14: 3 -> 7 (1 letter), the only way
//   out of 3; 7 leaves two ways, 16: 7 -> 9 (a dead end) and 18: 7 -> 11;
//   a single way on that is too long: 20: 13 -> 15, then 22: 15 -> 17 (5 letters);
//   two single ways in a row: 26: 21 -> 23, 28: 23 -> 25 (1 letter), 30: 25 -> 27 (2 letters),
//   then 32: 27 -> 29 (1 letter);
//   a loop: 40: 41 -> 41;
//   into a self-conjugate edge: 50: 53 -> 51, then 52: 51 -> 52, the conjugate of 51.
struct BancBouts : BancSortie {
  BancBouts() {
    // One vertex per strand pair is listed; 52, used below as an end, comes with 51.
    sommets({1, 3, 5, 7, 9, 11, 13, 15, 17, 21, 23, 25, 27, 29, 41, 51, 53});
    arete(10, 1, 3, "AACCGG");
    arete(12, 5, 3, "GGTTAA");
    arete(14, 3, 7, "AAGG");
    arete(16, 7, 9, "CCTTGG");
    arete(18, 7, 11, "GGAACC");
    arete(20, 13, 15, "AACCAA");
    arete(22, 15, 17, "CCAAGGTT");
    arete(26, 21, 23, "ACGTAC");
    arete(28, 23, 25, "TACG");
    arete(30, 25, 27, "ACGTA");
    arete(32, 27, 29, "GTAC");
    arete(40, 41, 41, "ACCAGT");
    arete(50, 53, 51, "CCAAAC");
    // AACGTT is its own reverse complement, which makes this edge its own conjugate.
    arete(52, 51, 52, "AACGTT");
  }
  static Aretes aretes(const rr::BidirectionalPath& p) {
    Aretes r;
    for (std::size_t i = 0; i < p.size(); ++i) r.push_back(p.at(i).id);
    return r;
  }
};
}  // namespace

TEST(SingleWayEnds, ExtendsOnlyAlongTheOnlyWayOnWithinTheBound) {
  struct Cas {
    const char* nom;
    Aretes avant;
    // The bound covers the sum of the lengths added in a row, and equality is allowed. From 26,
    // edges 28 and 30 use 1 + 2 = 3; with a bound of 2, 28 leaves 1, too little for 30; with 4,
    // edge 32 fits as well.
    std::uint64_t borne;
    Aretes apres;
  };
  const Cas cas[] = {
      {"back into the repeat, stopped where it branches", {10}, 3, {10, 14}},
      {"the other way into the same repeat", {12}, 3, {12, 14}},
      {"front back to the repeat, stopped where it is entered two ways", {16}, 3, {14, 16}},
      {"both ends", {14}, 3, {14}},
      {"no bound, nothing added", {10}, 0, {10}},
      {"a single way on longer than the bound", {20}, 3, {20}},
      {"the same edge within a larger bound", {20}, 5, {20, 22}},
      {"two single ways in a row within the bound", {26}, 3, {26, 28, 30}},
      {"the second beyond what the first left of the bound", {26}, 2, {26, 28}},
      {"one more within a larger bound", {26}, 4, {26, 28, 30, 32}},
      {"a loop onto the path itself", {40}, 9, {40}},
      {"not into a self-conjugate edge", {50}, 9, {50}},
      {"an end already past the single way", {10, 14}, 3, {10, 14}},
  };
  // In the loop and self-conjugate cases the next edge has length 3 against a bound of 9, so
  // length cannot be what stops it.
  for (const auto& c : cas) {
    BancBouts b;
    const rr::PathId id = b.chemin([&] {
      std::vector<std::pair<std::uint64_t, rr::Gap>> pas;
      for (auto e : c.avant) pas.push_back({e, rr::Gap()});
      return pas;
    }());
    const std::uint64_t ajoutees = rr::extend_single_way_ends(b.g, b.chemins, c.borne);
    const auto& p = b.de(id);
    EXPECT_EQ(BancBouts::aretes(p), c.apres) << c.nom;
    // Edges added to the conjugate are not counted again: {10} becoming {10, 14} returns 1.
    EXPECT_EQ(ajoutees, c.apres.size() - c.avant.size()) << c.nom;
    // The conjugate mirrors the path, every junction bare.
    const auto& q = *b.chemins.get_conjugate(id);
    ASSERT_EQ(q.size(), p.size()) << c.nom;
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(b.g.conjugate_edge(p.at(i)), q.at(q.size() - 1 - i)) << c.nom;
      EXPECT_TRUE(p.gap_at(i).is_bare()) << c.nom;
    }
    // Bare junctions add nothing, so the length is the plain sum over edges: 3 + 1 = 4 for {10,
    // 14}.
    EXPECT_EQ(p.length(), [&] {
      std::uint64_t l = 0;
      for (std::size_t i = 0; i < p.size(); ++i) l += b.g.length_edge(p.at(i));
      return l;
    }()) << c.nom;
  }
}

TEST(SingleWayEnds, LeavesCyclesAndEmptyPathsAndTakesEveryPair) {
  BancBouts b;
  const rr::PathId cycle = b.chemin({{10, rr::Gap()}});
  // Both strands are marked as cycles. Unmarked, this path would gain 14, as in the first test.
  b.chemins.get_mut_by_id(cycle)->set_cycle_overlapping(0);
  b.chemins.get_mut_by_id(*b.de(cycle).conj())->set_cycle_overlapping(0);
  // Edge 18 starts at 7, whose only way in is 14, so this path would grow at its front if it were
  // not emptied.
  const rr::PathId vide = b.chemin({{18, rr::Gap()}});
  (void)b.chemins.clear_path(b.g, vide);
  const rr::PathId un = b.chemin({{12, rr::Gap()}});
  const rr::PathId deux = b.chemin({{16, rr::Gap()}});
  // The total is over the whole container: 14 goes after 12 and before 16, so an edge taken by one
  // path stays available to another.
  EXPECT_EQ(rr::extend_single_way_ends(b.g, b.chemins, 3), 2u);
  EXPECT_EQ(BancBouts::aretes(b.de(cycle)), (Aretes{10}));
  EXPECT_TRUE(b.de(vide).is_empty());
  EXPECT_EQ(BancBouts::aretes(b.de(un)), (Aretes{12, 14}));
  EXPECT_EQ(BancBouts::aretes(b.de(deux)), (Aretes{14, 16}));
}
