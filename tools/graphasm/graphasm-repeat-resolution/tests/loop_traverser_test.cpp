/*
 * Checks that a path entering a small tangle of short edges and a path leaving it are joined into
 * one, with a gap standing for the unknown way through. Each case builds a graph, adds its paths,
 * registers them in the coverage map and then runs the traverser, which changes both the container
 * and the map. The refusals matter as much as the joins: ambiguous entries, dead ends, large
 * tangles and a path facing its own reverse must leave everything as it was.
 */
#include "orvan/graphasm/repeat_resolution/loop_traverser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banc_sortie.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
using rr::test::BancSortie;
using Aretes = std::vector<std::uint64_t>;

namespace {
// Into the loop 12: 3 -> 5, 14: 5 -> 3 (short) by E = 10: 1 -> 3 and out by F = 16: 5 -> 7 (long).
struct BancBoucle : BancSortie {
  rr::GraphCoverageMap cov;
  struct Vide {};
  // The tag type picks this constructor over the one with two defaulted flags, which would build
  // the loop graph.
  explicit BancBoucle(Vide) {}  // a graph of the test's own
  explicit BancBoucle(bool pointe = false, bool deux_entrees = false) {
    sommets({1, 3, 5, 7, 9, 11});
    arete(10, 1, 3, lettres(2000, 'C'));
    arete(12, 3, 5, lettres(100, 'G'));
    arete(14, 5, 3, lettres(100, 'T'));
    arete(16, 5, 7, lettres(2000, 'G'));
    if (pointe) arete(18, 5, 9, lettres(50, 'C'));           // a dead end inside the tangle
    if (deux_entrees) arete(20, 11, 3, lettres(2000, 'T'));  // a second way into the tangle
  }
  static std::string lettres(std::size_t longueur, char premiere) {
    // K extra letters give the edge the wanted length. The first letter tells edges apart that
    // leave the same vertex: T, G and C for 14, 16 and 18 out of vertex 5.
    std::string s(longueur + rr::test::K, 'A');
    s[0] = premiere;
    return s;
  }
  void suite(const Aretes& es) {
    std::vector<std::pair<std::uint64_t, rr::Gap>> pas;
    for (auto e : es) pas.push_back({e, rr::Gap()});
    chemin(pas);
  }
  std::vector<Aretes> contenu() const {
    std::vector<Aretes> r;
    for (const auto& pp : chemins) {
      Aretes a;
      for (std::size_t i = 0; i < pp.get().size(); ++i) a.push_back(pp.get().at(i).id);
      r.push_back(a);
    }
    return r;
  }
};
}  // namespace

TEST(LoopTraverser, JoinsTheEnteringAndLeavingPathsAcrossAGap) {
  struct Cas {
    const char* nom;
    std::vector<Aretes> chemins;
    bool pointe;
    std::uint64_t taille_max;
    std::uint64_t jonctions;
    std::vector<Aretes> attendu;
    bool deux_entrees = false;
  };
  // On a join the entering path takes over the edges and the leaving one is emptied but stays in
  // the container, hence the {} entries. Shared edges are told once: {10, 12} and {12, 16} give
  // {10, 12, 16}.
  const Cas cas[] = {
      {"shared edges", {{10, 12}, {12, 16}}, false, 10, 1, {{10, 12, 16}, {}}},
      {"ends meet", {{10, 12}, {16}}, false, 10, 1, {{10, 12, 16}, {}}},
      {"ends joined through the tangle", {{10}, {16}}, false, 10, 1, {{10, 16}, {}}},
      {"already crossed", {{10, 12, 16}, {16}}, false, 10, 0, {{10, 12, 16}, {16}}},
      {"two entering paths", {{10}, {10, 12}, {16}}, false, 10, 0, {{10}, {10, 12}, {16}}},
      {"tangle with a dead end", {{10, 12}, {16}}, true, 10, 0, {{10, 12}, {16}}},
      {"tangle too large", {{10, 12}, {16}}, false, 1, 0, {{10, 12}, {16}}},
      {"two entering edges", {{10, 12}, {16}}, false, 10, 0, {{10, 12}, {16}}, true},
  };
  for (const auto& c : cas) {
    BancBoucle b(c.pointe, c.deux_entrees);
    for (const auto& es : c.chemins) b.suite(es);
    // The paths must be registered before the traversal, and the map is checked again after it.
    b.cov.add_paths(b.chemins, true);
    const rr::LoopTraverser t(b.g, 1000, c.taille_max, 1000);
    EXPECT_EQ(t.traverse_all_loops(b.chemins, b.cov), c.jonctions) << c.nom;
    EXPECT_EQ(b.contenu(), c.attendu) << c.nom;
    if (c.jonctions == 1) {
      const auto& p = b.chemins.get(0).get();
      // The last junction has the same settled gap of K + 100 in the three joining cases, whether
      // or not edge 12 was already in a path.
      EXPECT_EQ(p.gap_at(p.size() - 1).gap, static_cast<std::int32_t>(rr::test::K + 100)) << c.nom;
      EXPECT_TRUE(p.gap_at(p.size() - 1).is_final) << c.nom;
      EXPECT_EQ(b.chemins.get(0).get_conjugate().size(), p.size()) << c.nom;
      // The emptied path must have left the map too, so the joined path alone covers the leaving
      // edge.
      EXPECT_EQ(b.cov.get_covering_paths(rr::EdgeId{16}), std::set<rr::PathId>{p.id()}) << c.nom;
    }
  }
}

TEST(LoopTraverser, CommonEndSize) {
  auto simple = [](const Aretes& es) {
    rr::SimpleBidirectionalPath s;
    for (auto e : es) s.push_back(rr::EdgeId{e}, rr::Gap());
    return s;
  };
  struct Cas {
    Aretes a, b;
    std::uint64_t n;
  };
  // The count is the longest end of a that is also the start of b. An edge found elsewhere does
  // not count: {2} lies inside {1, 2, 3} but not at its end, giving 0, and {2, 3, 2} meets {2, 3}
  // on one edge only.
  const Cas cas[] = {{{1, 2, 3}, {2, 3, 4}, 2}, {{1, 2, 3}, {3}, 1}, {{1, 2, 3}, {4}, 0},   {{1, 2, 3}, {}, 0},
                     {{3, 1, 3}, {3, 5}, 1},    {{1, 2, 3}, {2}, 0}, {{2, 3, 2}, {2, 3}, 1}};
  for (const auto& c : cas) EXPECT_EQ(rr::LoopTraverser::common_end_size(simple(c.a), simple(c.b)), c.n);
}

TEST(LoopTraverser, APathAndItsOwnReverseAreNotJoined) {
  // A hairpin tangle: in by 10: 1 -> 3, across to 3's conjugate (vertex 4) by 12 and back by 14, out by
  // 11, the conjugate of 10. The only path leaving the tangle is the entering path's own conjugate.
  BancBoucle b(BancBoucle::Vide{});
  b.sommets({1, 3});
  b.arete(10, 1, 3, BancBoucle::lettres(2000, 'C'));
  b.arete(12, 3, 4, BancBoucle::lettres(100, 'G'));
  b.arete(14, 4, 3, BancBoucle::lettres(100, 'T'));
  b.suite({10, 12});
  b.cov.add_paths(b.chemins, true);
  const rr::LoopTraverser t(b.g, 1000, 10, 1000);
  EXPECT_EQ(t.traverse_all_loops(b.chemins, b.cov), 0u);
  EXPECT_EQ(b.contenu(), (std::vector<Aretes>{{10, 12}}));
}
