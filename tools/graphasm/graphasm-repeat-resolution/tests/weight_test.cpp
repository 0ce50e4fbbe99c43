/*
 * Checks how paired-read statistics and distances turn into weights for extending a path by a
 * candidate edge. The first tests fill a clustered buffer and query the real library, which
 * derives its bounds and insert size distribution from the statistics on construction. The later
 * ones replace it by a double with fixed answers: a provider asks it for the expected weight at
 * the path positions, and a counter then sets the observed weights against those. The buffer must
 * be filled before the queries, and the graph must outlive the buffer, which refers to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "atelier.hpp"
#include "doublures.hpp"
#include "orvan/graphasm/repeat_resolution/paired_library.hpp"
#include "orvan/graphasm/repeat_resolution/weight_counter.hpp"

namespace rr = orvan::graphasm::repeat_resolution;
namespace pi = orvan::graphasm::paired_info;
using rr::EdgeId;
using rr::test::Atelier;

namespace {
// The callback keeps a reference to g and is the buffer's way to find conjugate edges.
pi::BufferClusterise tampon(const rr::Graphe& g) {
  return pi::BufferClusterise([&g](EdgeId e) { return g.conjugate_edge(e); });
}
void ajouter(pi::BufferClusterise& b, const rr::Graphe& g, EdgeId e1, EdgeId e2, float d, float w, float var = 0) {
  b.add(e1, e2, pi::Point{d, w, var}, g.length_edge(e1));
}
// Edges are joined with default gaps, and the path takes a fresh id, so that two paths made here
// do not share one.
rr::BidirectionalPath chemin(const rr::Graphe& g, const std::vector<EdgeId>& es) {
  rr::SimpleBidirectionalPath s;
  for (EdgeId e : es) s.push_back(e, rr::Gap());
  return rr::BidirectionalPath::create_from_simple_with_id(g, s, rr::PathId::next());
}
}  // namespace

TEST(PairedLibrary, StatisticsBecomeBoundsAndDistribution) {
  Atelier a;
  auto b = tampon(a.g);
  rr::StatistiquesBibliotheque s;
  s.mean_insert_size = -5.0;
  s.left_quantile = -10.0;
  s.right_quantile = 350.7;
  s.read_length = 50;
  // The total is 4, giving shares of 1/4 and 2/4. Size 400 lies above is_max and is left out, but
  // its count stays in the total, so the shares add up to 0.75.
  s.insert_size_histogram = {{100, 1}, {200, 2}, {400, 1}};
  const rr::PairedInfoLibraryWithIndex lib(a.g, rr::test::KA, s, b);
  // Negative statistics become 0, and 350.7 is cut to 350 and not rounded up.
  EXPECT_EQ(lib.insert_size(), 0u);
  EXPECT_EQ(lib.is_min(), 0u);
  EXPECT_EQ(lib.is_max(), 350u);
  // Shares of the whole histogram, restricted to the bounds.
  EXPECT_EQ(lib.distribution(), (std::map<std::int32_t, double>{{100, 0.25}, {200, 0.5}}));
}

TEST(PairedLibrary, RoundedDistancesAndWindows) {
  struct Cas {
    float d;
    std::int32_t r;
  };
  // Halves go away from zero, so -99.5 gives -100 and 2.5 gives 3.
  for (const Cas& c : {Cas{99.4999F, 99}, Cas{-99.5F, -100}, Cas{0.49F, 0}, Cas{2.5F, 3}, Cas{-0.2F, 0}})
    EXPECT_EQ(rr::arrondi_distance(c.d), c.r) << c.d;
  EXPECT_EQ(rr::arrondi_distance(std::nanf("")), 0);
  EXPECT_EQ(rr::arrondi_distance(1e20F), std::numeric_limits<std::int32_t>::max());
  // Saturation is symmetric: the magnitude saturates, then takes the sign.
  EXPECT_EQ(rr::arrondi_distance(-1e20F), -std::numeric_limits<std::int32_t>::max());

  Atelier a;
  const auto e = a.chaine({100, 100, 100, 5, 100});
  auto b = tampon(a.g);
  ajouter(b, a.g, e[0], e[1], 99.4999F, 1);
  ajouter(b, a.g, e[0], e[1], 150, 2);
  ajouter(b, a.g, e[0], e[2], 105, 3, 10.9F);
  ajouter(b, a.g, e[1], e[2], 105, 3, 4.9F);
  ajouter(b, a.g, e[0], e[0], 0, 7);
  ajouter(b, a.g, e[0], e[3], 500, 1);
  ajouter(b, a.g, e[0], e[4], 700, 1);
  ajouter(b, a.g, e[0], e[4], 599.99F, 1);
  rr::StatistiquesBibliotheque s;
  s.right_quantile = 300;
  const rr::PairedInfoLibraryWithIndex lib(a.g, rr::test::KA, s, b);
  // The point at 99.4999 is rounded to 99 before the comparison and falls outside, leaving the
  // weight 2 at distance 150; a lower bound of 99 takes it in.
  EXPECT_DOUBLE_EQ(lib.count_paired_info_between(e[0], e[1], 100, 200), 2.0);
  EXPECT_DOUBLE_EQ(lib.count_paired_info_between(e[0], e[1], 99, 200), 3.0);
  EXPECT_DOUBLE_EQ(lib.count_paired_info_from_interval(e[0], e[2], 100, false), 3.0);
  // The variance widens the window after being cut to an integer: 10.9 becomes 10 and 105 - 10 =
  // 95 reaches 100, while 4.9 becomes 4 and 105 - 4 = 101 does not. Rounding to 5 would have
  // counted the point.
  EXPECT_DOUBLE_EQ(lib.count_paired_info_from_interval(e[1], e[2], 100, false), 0.0);
  EXPECT_DOUBLE_EQ(lib.count_paired_info_from_interval(e[2], e[4], 100, false), 0.0);
  std::vector<std::int32_t> d;
  std::vector<double> w;
  // The point of an edge with itself was added above, but it is not reported as a distance.
  lib.count_distances(e[0], e[0], d, w);
  EXPECT_TRUE(d.empty());
  lib.count_distances(e[0], e[1], d, w);
  EXPECT_EQ(d, (std::vector<std::int32_t>{99, 150}));
  EXPECT_EQ(w, (std::vector<double>{1, 2}));

  // The set starts with an edge that does not qualify, to show that the call replaces its content
  // instead of adding to it.
  std::set<EdgeId> r{e[2]};
  // Never the edge itself; short edges dropped; the bounds tolerate 4 units in the last place.
  EXPECT_EQ(lib.find_jump_edges(e[0], r, 400, 600, 50), 1u);
  EXPECT_EQ(r, std::set<EdgeId>{e[4]});
  // With no minimum length the edge of length 5 at distance 500 counts as well.
  EXPECT_EQ(lib.find_jump_edges(e[0], r, 400, 600, 0), 2u);
  EXPECT_EQ(r, (std::set<EdgeId>{e[3], e[4]}));
  EXPECT_EQ(lib.find_jump_edges(e[0], r, 800, 900, 0), 0u);
}

TEST(PairedLibrary, WindowAroundTheInsertSize) {
  // With the insert size, the window about D is [D + is_min - var - insert, D + is_max + var - insert].
  Atelier a;
  const auto e = a.chaine({100, 100, 100});
  auto b = tampon(a.g);
  float poids = 1;
  // The exchange hands out the current weight and doubles it for the next point, so the weights
  // are 1, 2, 4 and 8 and a sum tells which points were inside.
  for (const float d : {349.0F, 350.0F, 450.0F, 451.0F}) ajouter(b, a.g, e[0], e[1], d, std::exchange(poids, 2 * poids));
  poids = 1;
  for (const float d : {340.0F, 339.0F, 460.0F, 461.0F})
    ajouter(b, a.g, e[1], e[2], d, std::exchange(poids, 2 * poids), 10.9F);
  rr::StatistiquesBibliotheque s;
  s.mean_insert_size = 300;
  s.left_quantile = 250;
  s.right_quantile = 350;
  const rr::PairedInfoLibraryWithIndex lib(a.g, rr::test::KA, s, b);
  struct Cas {
    EdgeId e1, e2;
    std::int32_t d;
    double attendu;  // the sum of the weights inside, each a power of two
  };
  // At 400 the window is [350, 450] and holds 2 + 4; at 401 it is [351, 451] with 4 + 8, and at
  // 399 [349, 449] with 1 + 2. The variance of 10.9 widens it to [340, 460] for the second pair,
  // which gives 1 + 4. A pair without points gives 0.
  for (const Cas& c : {Cas{e[0], e[1], 400, 6}, Cas{e[0], e[1], 401, 12}, Cas{e[0], e[1], 399, 3},
                       Cas{e[1], e[2], 400, 5}, Cas{e[0], e[2], 400, 0}})
    EXPECT_DOUBLE_EQ(lib.count_paired_info_from_interval(c.e1, c.e2, c.d, true), c.attendu) << c.d;
}

TEST(PairedLibrary, IdealPairedInfo) {
  Atelier a;
  const auto e = a.chaine({200, 100, 200, 100});
  auto b = tampon(a.g);
  rr::StatistiquesBibliotheque s;
  s.left_quantile = 0;
  s.right_quantile = 1000;
  s.read_length = 50;
  // A single insert size has the share 1, so the expected values below are plain placement counts
  // for size 300.
  s.insert_size_histogram = {{300, 4}};
  const rr::PairedInfoLibraryWithIndex lib(a.g, rr::test::KA, s, b);
  struct Cas {
    EdgeId e1, e2;
    std::int32_t d;
    double attendu;
  };
  // Read starts on the first edge whose mate lies on the second: with the longer edge first at
  // distance 200, 96 placements; the other way round 146; at distance 0 the formula is not clamped.
  for (const Cas& c : {Cas{e[0], e[2], 300, 196}, Cas{e[0], e[1], 200, 96}, Cas{e[0], e[1], -200, 146},
                       Cas{e[0], e[1], 0, -4}, Cas{e[0], e[1], 5000, 0}}) {
    EXPECT_DOUBLE_EQ(lib.ideal_paired_info(c.e1, c.e2, c.d), c.attendu) << c.d;
  }
  const std::size_t memo = lib.memo_size();
  // Edges of the same lengths share the remembered answer.
  EXPECT_DOUBLE_EQ(lib.ideal_paired_info(e[2], e[3], 200), 96);
  // The lengths 200 and 100 at distance 200 were already asked for with e[0] and e[1], so the memo
  // does not grow.
  EXPECT_EQ(lib.memo_size(), memo);
  rr::StatistiquesBibliotheque vide;
  vide.right_quantile = 1000;
  const rr::PairedInfoLibraryWithIndex sans(a.g, rr::test::KA, vide, b);
  // An empty histogram leaves no insert size to weigh, and the result is 0 instead of a division
  // by the empty total.
  EXPECT_EQ(sans.ideal_paired_info(e[0], e[2], 300), 0.0);
}

TEST(WeightCounters, ProvidersAndCounts) {
  Atelier a;
  const auto e = a.chaine({10, 20, 30});
  auto lib = std::make_shared<rr::test::FauxBibliotheque>();
  const EdgeId c = e[2];
  const auto p = chemin(a.g, {e[0], e[1]});
  // Distances from each position: 30 + gap and 20 + gap.
  lib->ideal[{e[0].id, c.id, 35}] = 1.5;
  lib->ideal[{e[1].id, c.id, 25}] = 2.0;
  lib->observe[{e[0].id, c.id, 35}] = 3.0;
  lib->observe[{e[1].id, c.id, 25}] = 0.2;
  auto basique = std::make_shared<rr::BasicIdealInfoProvider>(lib);
  // Positions are listed from the end of the path backwards, so position 1 comes before 0.
  EXPECT_EQ(basique->find_covered_edges(p, c, 5), (rr::PositionsCouvertes{{1, 2.0}, {0, 1.5}}));
  EXPECT_TRUE(basique->find_covered_edges(chemin(a.g, {}), c, 5).empty());

  const rr::ReadCountWeightCounter normalise(a.g, lib, basique, true), brut(a.g, lib, basique, false);
  // Normalising divides the observed weight by the expected one: 0.2 / 2.0 = 0.1 and 3.0 / 1.5 =
  // 2.0. The weight is their sum without the excluded positions, and the raw counter adds 3.0 +
  // 0.2.
  EXPECT_EQ(normalise.count_lib(p, c, 5), (rr::PositionsCouvertes{{1, 0.1}, {0, 2.0}}));
  EXPECT_DOUBLE_EQ(normalise.count_weight(p, c, {}, 5), 2.1);
  EXPECT_DOUBLE_EQ(normalise.count_weight(p, c, {1}, 5), 2.0);
  EXPECT_DOUBLE_EQ(brut.count_weight(p, c, {}, 5), 3.2);
  EXPECT_EQ(brut.pair_info_exist(p, c, 5), (std::set<std::size_t>{0, 1}));

  // Path cover: position 1 observes 0.1 of its expectation, under the 0.5 threshold.
  const rr::PathCoverWeightCounter couvre(a.g, lib, basique, true, 0.5);
  // The weight is the expected weight of the positions that pass, over that of those considered:
  // 1.5 / (1.5 + 2.0). Excluding position 1 takes it out of both sums and gives 1.
  EXPECT_DOUBLE_EQ(couvre.count_weight(p, c, {}, 5), 1.5 / 3.5);
  EXPECT_DOUBLE_EQ(couvre.count_weight(p, c, {1}, 5), 1.0);
  // With both positions excluded the two sums are 0, and the answer is 0 and not NaN.
  EXPECT_EQ(couvre.count_weight(p, c, {0, 1}, 5), 0.0);
  EXPECT_EQ(couvre.pair_info_exist(p, c, 5), std::set<std::size_t>{0});
  // A normalised observation equal to the threshold, or 4 units in the last place below, passes.
  const double seuil = 0.2 / 2.0;
  EXPECT_DOUBLE_EQ(rr::PathCoverWeightCounter(a.g, lib, basique, true, seuil).count_weight(p, c, {}, 5), 1.0);
  const double juste_au_dessus = std::nextafter(std::nextafter(seuil, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(rr::PathCoverWeightCounter(a.g, lib, basique, true, juste_au_dessus).count_weight(p, c, {}, 5), 1.0);
  EXPECT_DOUBLE_EQ(rr::PathCoverWeightCounter(a.g, lib, basique, true, 0.11).count_weight(p, c, {}, 5), 1.5 / 3.5);

  // Expected values of 0, negative, NaN or within 4 units in the last place of 0 cover nothing.
  for (double v : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::denorm_min()}) {
    // Position 1 alone is changed, so position 0 must remain as the single entry.
    lib->ideal[{e[1].id, c.id, 25}] = v;
    EXPECT_EQ(basique->find_covered_edges(p, c, 5), (rr::PositionsCouvertes{{0, 1.5}})) << v;
  }
}

TEST(WeightCounters, CoverageAwareProviders) {
  Atelier a;
  const auto e = a.chaine({10, 20});
  a.g.edge_data_mut(e[0]).raw_coverage = 3;  // 0.3 per (K+1)-mer
  a.g.edge_data_mut(e[1]).raw_coverage = 100;
  auto lib = std::make_shared<rr::test::FauxBibliotheque>();
  lib->ideal_par_defaut = 9.0;
  const auto p = chemin(a.g, {e[0]});
  struct Cas {
    std::uint64_t lecture, k;
    double attendu;
  };
  // A read of 100 with k = 55 divides the ideal weight by 2 x (100 - 55) = 90. The coverage of 0.3
  // is raised to 1, otherwise the result would be 0.03. A read no longer than k leaves the 9 as it
  // is.
  for (const Cas& c : {Cas{100, 55, 9.0 / 90}, Cas{55, 55, 9.0}, Cas{40, 55, 9.0}}) {
    const rr::CoverageAwareIdealInfoProvider local(lib, a.g, c.lecture, c.k);
    EXPECT_EQ(local.find_covered_edges(p, e[1], 0), (rr::PositionsCouvertes{{0, c.attendu}}));
  }
  // The given coverage of 4.5 takes the place of the one measured on the path.
  const rr::GlobalCoverageAwareIdealInfoProvider global(lib, a.g, 100, 55, 4.5);
  EXPECT_EQ(global.find_covered_edges(p, e[1], 0), (rr::PositionsCouvertes{{0, 9.0 * 4.5 / 90}}));
  EXPECT_TRUE(global.find_covered_edges(chemin(a.g, {}), e[1], 0).empty());
  // The local provider needs an edge to take a coverage from, so an empty path ends the process,
  // whereas the global one above returns nothing. A read length that was not set is fatal too.
  EXPECT_DEATH(rr::CoverageAwareIdealInfoProvider(lib, a.g, 100, 55).find_covered_edges(chemin(a.g, {}), e[1], 0),
               "VERIFY\\(path.Size\\(\\) > 0\\)");
  EXPECT_DEATH(rr::GlobalCoverageAwareIdealInfoProvider(lib, a.g, rr::LONGUEUR_NON_FIXEE, 55, 1.0)
                   .find_covered_edges(p, e[1], 0),
               "la longueur de lecture n'est pas initialisée");
}

TEST(WeightCounters, LongSuffixesWrapToNegativeDistances) {
  // An edge's length comes from its sequence, so the suffix passes 2^31 through a gap: 3 + gap + 10.
  Atelier a;
  const rr::VertexId x = a.sommet(), y = a.sommet(), z = a.sommet(), w = a.sommet();
  const EdgeId courte = a.arete(x, y, 3);
  const EdgeId suite = a.arete(y, z, 10);
  const EdgeId c = a.arete(z, w, 10);
  rr::SimpleBidirectionalPath s;
  s.push_back(courte, rr::Gap());
  // The gap is chosen so that 3 + (2^31 - 1 - 12) + 10 is exactly 2^31, one more than a signed
  // 32-bit distance can hold.
  s.push_back(suite, rr::Gap(std::numeric_limits<std::int32_t>::max() - 12));
  const auto p = rr::BidirectionalPath::create_from_simple_with_id(a.g, s, rr::PathId::next());
  ASSERT_EQ(p.length_at(0), std::uint64_t{1} << 31);
  auto lib = std::make_shared<rr::test::FauxBibliotheque>();
  // The candidate's gap of 7 makes the distance 2^31 + 7, which wraps to the lowest value plus 7.
  // The library must be asked with that wrapped key; position 1 asks for 10 + 7 = 17, has no entry
  // and is left out.
  lib->ideal[{courte.id, c.id, std::numeric_limits<std::int32_t>::min() + 7}] = 1.0;
  EXPECT_EQ(rr::BasicIdealInfoProvider(lib).find_covered_edges(p, c, 7), (rr::PositionsCouvertes{{0, 1.0}}));
}
