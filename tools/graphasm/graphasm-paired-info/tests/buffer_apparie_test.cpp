/*
 * Checks the buffers that hold distance points between pairs of edges, in a raw form and a
 * clustered one. A pair (a, b) and its conjugate (conj b, conj a) read one stored histogram, so
 * what is added, removed or merged through one orientation must show in the other. The tests build
 * small buffers over made-up conjugates and follow size(), which counts a point once for each
 * distinct orientation. The last ones cover the neighbour table's growth and the limits on
 * identifiers.
 */
#include "orvan/graphasm/paired_info/buffer_apparie.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace pi = orvan::graphasm::paired_info;
using orvan::graphasm::core_graph::EdgeId;

namespace {
// Edges 2k and 2k + 1 are conjugates; edge 9 is its own conjugate (edge 8 is not used).
EdgeId conj_tampon(EdgeId e) { return e.id == 9 ? e : EdgeId{e.id ^ 1}; }
EdgeId E(std::uint64_t i) { return EdgeId{i}; }
std::vector<EdgeId> liste(std::initializer_list<std::uint64_t> ids) {
  std::vector<EdgeId> r;
  for (auto i : ids) r.push_back(EdgeId{i});
  return r;
}
using Pts = std::vector<pi::Point>;
using Bruts = std::vector<pi::RawPoint>;
}  // namespace

TEST(BufferApparie, PairAndConjugatePairShareOneHistogram) {
  pi::BufferBrut b(conj_tampon);
  // Lengths: e2 = 50, e5 = 80. A distance 130 from the start of e2 to the start of e5.
  b.add(E(2), E(5), {130, 1}, 50);
  // One point counts twice, under (2, 5) and under (4, 3).
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b.nb_histogrammes(), 1u);
  EXPECT_EQ(b.points(E(2), E(5), 50), (Bruts{{130, 1}}));
  // Read through the conjugate pair (conj e5, conj e2) = (4, 3): d + len(e5) - len(e2).
  EXPECT_EQ(b.points(E(4), E(3), 80), (Bruts{{160, 1}}));
  // (5, 2) is the pair reversed, not its conjugate, so it has no histogram.
  EXPECT_FALSE(b.points(E(5), E(2), 0).has_value());
  // Distance minus the first edge's length is the same from both sides, 130 - 50 = 160 - 80 = 80,
  // so the first edge's length is enough to place the point. The weights then sum to 1 + 2 = 3.
  b.add(E(4), E(3), {160, 2}, 80);  // the same point from the other side
  EXPECT_EQ(b.points(E(2), E(5), 50), (Bruts{{130, 3}}));
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b.voisins(E(2)), liste({5}));
  EXPECT_EQ(b.voisins(E(4)), liste({3}));
  EXPECT_TRUE(b.voisins(E(7)).empty());
  // Both entries name slot 0; the flag is true on the canonical side and false on the view.
  EXPECT_EQ(b.voisinage(E(2))->get(5), (std::pair<std::uint32_t, bool>{0, true}));
  EXPECT_EQ(b.voisinage(E(4))->get(3), (std::pair<std::uint32_t, bool>{0, false}));
  EXPECT_EQ(b.voisins_canoniques(E(2)), liste({5}));
  EXPECT_TRUE(b.voisins_canoniques(E(4)).empty());
  using P = pi::BufferBrut::Paire;
  EXPECT_EQ(b.edge_pairs(), (std::vector<P>{{E(2), E(5)}, {E(4), E(3)}}));
}

TEST(BufferApparie, SelfConjugatePairHasOneKeyAndDoubleWeight) {
  pi::BufferBrut b(conj_tampon);
  // Edge 9 is its own conjugate, so both orientations are the same key: the point lands twice in
  // one place, giving weight 2 but a size of 1.
  b.add(E(9), E(9), {10, 1}, 0);
  EXPECT_EQ(b.size(), 1u);
  EXPECT_EQ(b.points(E(9), E(9), 0), (Bruts{{10, 2}}));
  EXPECT_EQ(b.edge_pairs().size(), 1u);
  b.add(E(2), E(3), {0, 1}, 0);  // 2 = conj(3): also its own conjugate pair
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b.points(E(2), E(3), 0), (Bruts{{0, 2}}));
  EXPECT_TRUE(b.is_canonical(E(2), E(3)));
  // The conjugate of (4, 3) is (2, 5), and that one is canonical.
  EXPECT_FALSE(b.is_canonical(E(4), E(3)));
}

TEST(BufferApparie, RemovalPrunesKeysAndKeepsTheSlot) {
  pi::BufferClusterise b(conj_tampon);
  b.add(E(2), E(6), {100, 1, 0}, 10);
  b.add(E(2), E(6), {200, 1, 5}, 10);
  b.add(E(2), E(9), {50, 1, 0}, 10);
  EXPECT_EQ(b.size(), 6u);
  EXPECT_EQ(b.remove(E(2), E(6), {150, 0, 0}, 10), 0u);  // not there
  EXPECT_EQ(b.size(), 6u);
  // Removal goes by distance: the point was stored with weight 1 and third field 5 but is asked
  // for with zeros. The 2 returned counts both orientations.
  EXPECT_EQ(b.remove(E(7), E(3), {200 + 0 /*len e7 = 10 too*/, 0, 0}, 10), 2u);  // through the view
  EXPECT_EQ(b.points(E(2), E(6), 10), (Pts{{100, 1, 0}}));
  // Taking the last point drops the keys on both sides, so lookups give no value rather than an
  // empty histogram.
  EXPECT_EQ(b.remove(E(2), E(6), {100, 0, 0}, 10), 2u);
  EXPECT_FALSE(b.points(E(2), E(6), 10).has_value());
  EXPECT_FALSE(b.points(E(7), E(3), 10).has_value());
  EXPECT_EQ(b.voisins(E(2)), liste({9}));
  EXPECT_FALSE(b.contains(E(7)));
  EXPECT_EQ(b.nb_histogrammes(), 2u);  // the emptied slot stays
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b.remove(E(9), E(3), {50, 0, 0}, 10), 2u);  // (9, 3) is the view of (2, 9)
  EXPECT_EQ(b.nb_tetes(), 0u);
  EXPECT_EQ(b.size(), 0u);
  b.add(E(2), E(6), {1, 1, 0}, 0);
  // Unlike removal, clearing also gives up the histogram slots.
  b.clear();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_TRUE(b.voisins(E(2)).empty());
  EXPECT_EQ(b.nb_histogrammes(), 0u);
}

TEST(BufferApparie, MergingBuffersAddsPointsOnce) {
  pi::BufferClusterise a(conj_tampon), b(conj_tampon), vide(conj_tampon);
  a.add(E(2), E(6), {100, 1, 0}, 0);
  b.add(E(7), E(3), {100, 2, 0}, 0);  // the conjugate orientation of the same histogram
  b.add(E(2), E(4), {30, 1, 1}, 0);
  b.add(E(9), E(9), {5, 1, 0}, 0);
  a.merge_depuis(vide);
  EXPECT_EQ(a.size(), 2u);
  // A shared histogram must be merged once, not once per key: 1 + 2 = 3, where going through both
  // (2, 6) and (7, 3) would give 5.
  a.merge_depuis(b);
  EXPECT_EQ(a.points(E(2), E(6), 0), (Pts{{100, 3, 0}}));
  EXPECT_EQ(a.points(E(5), E(3), 0), (Pts{{30, 1, 1}}));
  // The weight was already 2 in b after its add, and the merge doubles it again.
  EXPECT_EQ(a.points(E(9), E(9), 0), (Pts{{5, 4, 0}}));  // self-conjugate: merged twice
  EXPECT_EQ(a.size(), 2u + 2u + 1u);
  EXPECT_EQ(a.edge_pairs().size(), 5u);
}

TEST(BufferApparie, InitGivesEveryEdgeAZeroPointWithItself) {
  pi::BufferClusterise b(conj_tampon);
  const auto edges = liste({2, 3, 9});
  b.init(edges, [](EdgeId e) { return e.id / 2 * 10; });  // conjugates share a length
  EXPECT_EQ(b.points(E(2), E(2), 10), (Pts{{0, 0, 0}}));
  EXPECT_EQ(b.points(E(3), E(3), 10), (Pts{{0, 0, 0}}));
  EXPECT_EQ(b.points(E(9), E(9), 40), (Pts{{0, 0, 0}}));
  EXPECT_EQ(b.size(), 2u + 1u);  // (2, 2) and (3, 3) are one pair seen from both sides
  EXPECT_EQ(b.voisins(E(2)), liste({2}));
}

TEST(BufferApparie, SummaryAndNeighbourGrowth) {
  pi::BufferBrut b(conj_tampon);
  EXPECT_EQ(b.bilan(),
            "0 aretes de tete, 0 entrees (vues comprises), 0 histogrammes, 0 points (0 octets de points), "
            "longueurs [0:0 1:0 2:0 3-4:0 5-8:0 9-16:0 17-64:0 65+:0], size 0");
  b.add(E(2), E(6), {100, 1}, 0);
  b.add(E(2), E(6), {101, 1}, 0);
  b.add(E(9), E(9), {3, 1}, 0);
  // Edges 2, 7 and 9 are heads. Size is 2 * 2 for the shared pair's points plus 1 for the
  // self-conjugate one.
  EXPECT_EQ(b.bilan(),
            "3 aretes de tete, 3 entrees (vues comprises), 2 histogrammes, 3 points (7 octets de points), "
            "longueurs [0:0 1:1 2:1 3-4:0 5-8:0 9-16:0 17-64:0 65+:0], size 5");

  pi::Voisinage v;
  std::map<std::size_t, std::size_t> croissance;
  for (std::uint64_t i = 0; i < 30; ++i) {
    const std::size_t avant = v.capacite();
    v.insert(100 - i, i, i % 2 == 0);  // inserted in front each time
    if (v.capacite() != avant) croissance[avant] = v.capacite();
  }
  // Room grows by an eighth, rounded down, and by at least one: 3 + 1 = 4, 16 + 2 = 18, 24 + 3 =
  // 27.
  EXPECT_EQ(croissance[3], 4u);
  EXPECT_EQ(croissance[16], 18u);
  EXPECT_EQ(croissance[18], 20u);
  EXPECT_EQ(croissance[24], 27u);
  EXPECT_EQ(v.keys().front(), E(71));
  // A key too wide for 32 bits is simply not found, whereas adding one stops the run.
  EXPECT_FALSE(v.contains_key(std::uint64_t{1} << 32));
  v.remove(80);
  EXPECT_EQ(v.len(), 29u);
}

TEST(BufferApparieDeathTest, IdentifiersBeyondTheirBitsStopTheRun) {
  pi::BufferBrut b(conj_tampon);
  // The statement dies in a child process, and the caret is escaped because the message is matched
  // as a regular expression.
  EXPECT_DEATH(b.add(E(2), E(std::uint64_t{1} << 32), {1, 1}, 0), "au-dela de 2\\^32");
  pi::Voisinage v;
  EXPECT_DEATH(v.insert(1, std::uint64_t{1} << 31, true), "plus de 2\\^31 histogrammes");
}
