/*
 * Checks how open gaps inside a path are replaced by the edges that can lie there. The polisher
 * searches the graph for walks between the two edges around a gap: a single walk is inserted
 * whole, several walks give up what they have in common, and otherwise the gap is left alone.
 * Polishing builds new paths and keeps the input, for a single path as for a container. The graph
 * forks into two parallel edges, which makes one junction ambiguous while those around it stay
 * clear.
 */
#include "orvan/graphasm/repeat_resolution/path_polisher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banc_sortie.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
using rr::test::BancSortie;

namespace {
// 10: 1 -> 3 (50), A = 12: 3 -> 5 (500), X = 14 and Z = 16: 5 -> 7 (100 and 200), Y = 18: 7 -> 9
// (400), 20: 9 -> 11 (50). Walks from 3 to 9: A X Y (1000) and A Z Y (1100).
struct BancPoli : BancSortie {
  BancPoli() {
    sommets({1, 3, 5, 7, 9, 11});
    const std::pair<std::uint64_t, std::uint64_t> ext[] = {{1, 3}, {3, 5}, {5, 7}, {5, 7}, {7, 9}, {9, 11}};
    const std::uint64_t longueurs[] = {50, 500, 100, 200, 400, 50};
    for (std::size_t i = 0; i < 6; ++i) {
      // K letters more than the edge's length, and a differing first letter for the two edges that
      // run in parallel from 5 to 7.
      std::string s(longueurs[i] + rr::test::K, 'A');
      s[0] = "CGTCGT"[i];
      arete(10 + 2 * i, ext[i].first, ext[i].second, s);
    }
  }
  struct Pas {
    std::uint64_t arete;
    std::int32_t trou;
    bool final;
    friend bool operator==(const Pas&, const Pas&) = default;
    // Lets a failed comparison print the steps in readable form.
    friend std::ostream& operator<<(std::ostream& o, const Pas& p) {
      return o << "(" << p.arete << " " << p.trou << (p.final ? " final)" : " open)");
    }
  };
  static std::vector<Pas> pas(const rr::BidirectionalPath& p) {
    std::vector<Pas> r;
    for (std::size_t i = 0; i < p.size(); ++i) r.push_back({p.at(i).id, p.gap_at(i).gap, p.gap_at(i).is_final});
    return r;
  }
  rr::PathId deux(std::uint64_t a, std::uint64_t b, rr::Gap trou) { return chemin({{a, {}}, {b, trou}}); }
};
using Pas = BancPoli::Pas;
// min_gap 65, as with K 55.
const rr::PathPolisher POLISSEUR(2000, 55);
}  // namespace

TEST(PathPolisher, JunctionsFilledBySingleWalkCommonStartOrBridge) {
  struct Cas {
    const char* nom;
    std::uint64_t a, b;
    rr::Gap trou;
    std::vector<Pas> attendu;
  };
  // First case: 12 opens both walks and is taken. Of the 1000 estimated, 1000 - 500 - 400 = 100
  // remain for the fork before 18, also the length of its shorter branch; nothing remains before
  // 20, where the minimum of 65 applies. Gaps stay unchanged when they are already final, when the
  // edges already touch or when no walk leads across.
  const Cas cas[] = {
      {"common start then bridge",
       10,
       20,
       rr::Gap::with_is_final(1000, false),
       {{10, 0, true}, {12, 0, true}, {18, 100, false}, {20, 65, false}}},
      {"single walk", 14, 20, rr::Gap::with_is_final(300, false), {{14, 0, true}, {18, 0, true}, {20, 0, true}}},
      {"short common edges only", 12, 18, rr::Gap::with_is_final(150, false), {{12, 0, true}, {18, 150, false}}},
      {"adjacent edges", 10, 12, rr::Gap::with_is_final(7, false), {{10, 0, true}, {12, 7, false}}},
      {"final gap", 10, 20, rr::Gap::with_is_final(1000, true), {{10, 0, true}, {20, 1000, true}}},
      {"no walk", 20, 10, rr::Gap::with_is_final(40, false), {{20, 0, true}, {10, 40, false}}},
  };
  for (const auto& c : cas) {
    BancPoli b;
    const auto id = b.deux(c.a, c.b, c.trou);
    EXPECT_EQ(BancPoli::pas(rr::polish(POLISSEUR, b.g, b.de(id))), c.attendu) << c.nom;
  }
}

TEST(PathPolisher, WalkHelpers) {
  BancPoli b;
  using W = std::vector<rr::EdgeId>;
  const std::vector<W> walks = {{rr::EdgeId{12}, rr::EdgeId{14}, rr::EdgeId{18}},
                                {rr::EdgeId{12}, rr::EdgeId{16}, rr::EdgeId{18}}};
  EXPECT_EQ(rr::cumulative_length(b.g, walks[1]), 1100U);
  EXPECT_EQ(rr::min_path_length(b.g, walks), 1000U);
  EXPECT_EQ(rr::min_path_size(walks), 3U);
  EXPECT_EQ(rr::lcp(walks), W{rr::EdgeId{12}});
  // When one walk is the start of the other, the common part is the whole shorter walk.
  EXPECT_EQ(rr::lcp({walks[0], W{rr::EdgeId{12}, rr::EdgeId{14}}}), (W{rr::EdgeId{12}, rr::EdgeId{14}}));
}

TEST(PathPolisher, ContainerPolishedInBothDirectionsInOrder) {
  BancPoli b;
  const auto premier = b.deux(10, 20, rr::Gap::with_is_final(1000, false));
  b.deux(10, 12, rr::Gap());
  const rr::PathContainer r = rr::polish_paths(POLISSEUR, b.g, b.chemins);
  ASSERT_EQ(r.size(), 2U);
  EXPECT_EQ(BancPoli::pas(r.get(0).get()),
            (std::vector<Pas>{{10, 0, true}, {12, 0, true}, {18, 100, false}, {20, 65, false}}));
  // A gap is stored with the edge after it, so in the reverse path it moves to the other
  // neighbour: 65 before 20 becomes 65 before 19, and 100 before 18 becomes 100 before 13.
  EXPECT_EQ(BancPoli::pas(r.get(0).get_conjugate()),
            (std::vector<Pas>{{21, 0, true}, {19, 65, false}, {13, 100, false}, {11, 0, true}}));
  EXPECT_EQ(BancPoli::pas(r.get(1).get()), (std::vector<Pas>{{10, 0, true}, {12, 0, true}}));
  for (const auto& pp : r) {
    // The polished pairs point at each other and not at the input paths, whose ids they must not
    // reuse.
    EXPECT_EQ(pp.get().conj(), pp.get_conjugate().id());
    EXPECT_EQ(pp.get_conjugate().conj(), pp.get().id());
    EXPECT_NE(pp.get().id(), premier);
  }
  EXPECT_EQ(BancPoli::pas(b.de(premier)), (std::vector<Pas>{{10, 0, true}, {20, 1000, false}}));  // input kept
}
