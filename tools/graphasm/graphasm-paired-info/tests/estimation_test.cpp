/*
 * Checks, on small hand-built graphs, how distances between pairs of edges are estimated,
 * filtered, corrected, extended and smoothed. Where a graph is needed, essai::Graphe supplies
 * edges of chosen lengths. A clustered buffer made from its conjugue() files an added point under
 * the edge pair and under the conjugate pair, so its sizes come out doubled. The filtering,
 * refining and correcting calls change that buffer in place, and the checks read back its points,
 * the journal or the returned line. Some tests go on from the state an earlier step left, so their
 * steps can't be reordered. The smoothing tests need only rows of points and a bell-shaped kernel.
 */
#include "orvan/graphasm/paired_info/estimation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "graphe_essai.hpp"
#include "orvan/graphasm/paired_info/scaffolding.hpp"

namespace pi = orvan::graphasm::paired_info;
using orvan::graphasm::core_graph::EdgeId;

// Each row gives measured points, candidate graph distances, both edge lengths, a deviation and
// the expected result. In the first row 100 and 200 both lie exactly 50 from 150, so the limit is
// inclusive and their weights add up to 2. In the sixth, 180 is 30 away from 150 with a deviation
// of 20, so its weight of 2 is lost while 150 stays listed with 0.
TEST(DistancesEstimees, PointsGoToTheNearestGraphDistanceWithinTheDeviation) {
  struct Cas {
    std::vector<pi::RawPoint> points;
    std::vector<std::uint64_t> graphe;
    float l1, l2, d;
    // The weight comes first here and the distance second, the reverse of RawPoint.
    std::vector<pi::DistancePonderee> attendu;
  } cas[] = {
      {{{100, 1}, {200, 1}}, {150}, 50, 80, 50, {{2, 150}}},                 // no right neighbour
      {{{110, 1}}, {100, 120}, 10, 10, 50, {{0.5, 100}, {0.5, 120}}},        // halfway: half each
      {{{-40, 1}}, {0}, 100, 10, 50, {{0, 0}}},                              // 2d + L2 < L1: ignored
      {{{105, 1}}, {100, 300}, 10, 10, 200, {{1, 100}, {0, 300}}},           // weight 0 stays listed
      {{{100, 1}}, {100, 1000}, 10, 10, 10, {{1, 100}}},                     // beyond the window
      {{{100, 1}, {180, 2}}, {100, 150}, 10, 10, 20, {{1, 100}, {0, 150}}},  // too far from 150
      {{{100, 1}}, {}, 10, 10, 10, {}},
  };
  for (const auto& c : cas) {
    // The message prints the first point's distance, so a row needs at least one point even when
    // it expects nothing.
    EXPECT_EQ(pi::distances_estimees(c.points, c.graphe, c.l1, c.l2, c.d), c.attendu) << c.points.front().d;
  }
}

TEST(DistancesEstimees, SizesDerivedFromTheLibrary) {
  const auto t = pi::grandeurs_de_distance({350.5, 20.7, 100, {}});
  // 350.5 rounds up to 351, while the deviation 20.7 is cut to 20 rather than rounded to 21.
  EXPECT_EQ(t.insert_size_arrondi, 351u);
  EXPECT_EQ(t.deviation, 20);
  // Agrees with 351 - 2 * 100.
  EXPECT_EQ(t.gap_min, 151);
  EXPECT_EQ(t.linkage, 0);
  // Agrees with 2 * 20.7 = 41.4 cut to 41; doubling the already cut deviation would give 40.
  EXPECT_EQ(t.deviation_max, 41);
}

TEST(FiltreDePaires, LightPointsGoBothOrientationsAtOnce) {
  essai::Graphe g;
  const auto v = g.sommet(), w = g.sommet(), x = g.sommet();
  const EdgeId a = g.arete(v, w, 100), b = g.arete(w, x, 40);
  pi::BufferClusterise index(g.conjugue());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The closest float below 2, which shows that the threshold itself is kept and anything under it
  // goes.
  const float sous_deux = std::nextafter(2.0f, 0.0f);
  index.add(a, b, {100, 2.0f, 0}, 100);
  index.add(a, b, {110, sous_deux, 0}, 100);
  index.add(a, b, {120, 1.5f, 0}, 100);
  // Every ordered comparison with NaN is false, so a test for "lighter than the threshold" doesn't
  // catch this point and it survives.
  index.add(a, b, {130, nan, 0}, 100);
  pi::Journal j;
  pi::filtrer_par_poids(g.core(), index, 2.0, j);
  // Four points in two orientations make 8 entries; the points at 100 and 130 remain, which makes
  // 4.
  EXPECT_EQ(j, (pi::Journal{"Start filtering; library index size: 8", "Done filtering; library index size: 4"}));
  const auto restent = *index.points(a, b, 100);
  ASSERT_EQ(restent.size(), 2u);
  EXPECT_EQ(restent[0].d, 100);
  EXPECT_TRUE(std::isnan(restent[1].weight));
}

TEST(RefinePairedInfo, MirroredClustersBecomeOnePointAtZero) {
  essai::Graphe g;
  const auto v = g.sommet(), w = g.sommet(), x = g.sommet(), y = g.sommet();
  const EdgeId a = g.arete(v, w, 60), b = g.arete(x, y, 60);
  pi::BufferClusterise index(g.conjugue());
  index.add(a, b, {-30, 3, 20}, 60);
  // The clusters cover -50 to -10 and -10 to 70. They share only the end -10, and that already
  // counts as an intersection.
  index.add(a, b, {30, 2, 40}, 60);
  pi::Journal j;
  pi::refine_paired_info(g.core(), index, j);
  const std::string entete = fmt::format("Clusters intersect, edges -- {} {}", a.id, b.id);
  EXPECT_EQ(j, (pi::Journal{entete, "Trying to handle this case", "Pair information was resolved"}));
  // The weights add up, 3 + 2 = 5, and the variance 70 is the reach needed around 0 to cover both
  // clusters, whose far ends are -50 and 70.
  EXPECT_EQ(index.points(a, b, 60), (std::vector<pi::Point>{{0, 5, 70}}));
  // One point per orientation. The conjugate pair was settled along with this one, which is why
  // the journal holds a single case.
  EXPECT_EQ(index.size(), 2u);

  pi::BufferClusterise autre(g.conjugue());
  autre.add(a, b, {-30, 3, 20}, 60);
  // Here -30 + 20 = -10 lies beyond 20 - 40 = -20, so the clusters overlap, but the distances
  // don't mirror each other around 0 and there are three of them.
  autre.add(a, b, {20, 2, 40}, 60);
  autre.add(a, b, {50, 1, 0}, 60);
  j.clear();
  pi::refine_paired_info(g.core(), autre, j);
  // Left unchanged, so the conjugate key meets the same case.
  const std::string conjugue = fmt::format("Clusters intersect, edges -- {} {}", g.conj(b).id, g.conj(a).id);
  EXPECT_EQ(j, (pi::Journal{entete, "Trying to handle this case",
                            "This intersection can not be handled in the right way", conjugue,
                            "Trying to handle this case", "This intersection can not be handled in the right way"}));
  // Three points in two orientations: a case that can't be handled loses nothing.
  EXPECT_EQ(autre.size(), 6u);

  // A variance that is not a number leaves the clusters intersecting.
  pi::BufferClusterise inconnue(g.conjugue());
  inconnue.add(a, b, {-30, 3, std::numeric_limits<float>::quiet_NaN()}, 60);
  inconnue.add(a, b, {30, 2, 40}, 60);
  j.clear();
  pi::refine_paired_info(g.core(), inconnue, j);
  // A sum with NaN never compares as lower, so the clusters aren't found to be apart and the
  // mirrored pair is merged as before.
  EXPECT_EQ(j, (pi::Journal{entete, "Trying to handle this case", "Pair information was resolved"}));
  ASSERT_EQ(inconnue.points(a, b, 60)->size(), 1u);
  // Only the weight is compared, since a NaN variance would make whole points unequal.
  EXPECT_EQ(inconnue.points(a, b, 60)->front().weight, 5);
}

// Two edges seen from the same long edge conflict when their distances place them one after the
// other but the graph doesn't join them. The lighter point is then removed in both orientations,
// hence the count of 2 for one conflict.
TEST(CorrectPairedInfo, ContradictoryPointsAroundALongEdge) {
  struct Cas {
    bool adjacentes;
    float w1, w2;
    std::size_t restent1, restent2;
    const char* ligne;
    std::uint64_t longueur = 10000;  // of the edge the points hang on
  } cas[] = {
      {true, 1, 3, 1, 1, "Paired info stats: missing = 0; contradictional = 0"},
      {false, 1, 3, 0, 1, "Paired info stats: missing = 0; contradictional = 2"},
      {false, 3, 1, 1, 0, "Paired info stats: missing = 0; contradictional = 2"},
      {false, 2, 2, 1, 0, "Paired info stats: missing = 0; contradictional = 2"},  // a tie removes the second
      // Only edges of at least 8000 are examined.
      {false, 1, 3, 0, 1, "Paired info stats: missing = 0; contradictional = 2", 8000},
      {false, 1, 3, 1, 1, "Paired info stats: missing = 0; contradictional = 0", 7999},
  };
  for (const auto& c : cas) {
    essai::Graphe g;
    std::vector<orvan::graphasm::core_graph::VertexId> v;
    for (int i = 0; i < 7; ++i) v.push_back(g.sommet());
    const std::uint64_t L = c.longueur;
    const EdgeId e = g.arete(v[0], v[1], L);
    const EdgeId e1 = g.arete(v[2], v[3], 200);
    // When adjacent, the second edge starts at the vertex where the first one ends; otherwise the
    // two share no vertex.
    const EdgeId e2 = c.adjacentes ? g.arete(v[3], v[4], 50) : g.arete(v[5], v[6], 50);
    pi::BufferClusterise index(g.conjugue()), scratch(g.conjugue());
    // At distance 100 with length 200, this edge ends at 300, exactly where the next point places
    // the other one.
    index.add(e, e1, {100, c.w1, 0}, L);
    index.add(e, e2, {300, c.w2, 0}, L);
    // Besides showing that negative distances are left alone, this point keeps the pair (e, e2)
    // filled, so the lookup below can be dereferenced and its count is one higher.
    index.add(e, e2, {-5, 1, 0}, L);  // never compared
    EXPECT_EQ(pi::correct_paired_info(g.core(), index, scratch, 21, 300, 20), c.ligne) << L;
    // The fallback to an empty list covers a pair whose last point was removed.
    EXPECT_EQ(index.points(e, e1, L).value_or(std::vector<pi::Point>{}).size(), c.restent1) << L;
    EXPECT_EQ(index.points(e, e2, L)->size(), c.restent2 + 1) << L;
    EXPECT_EQ(scratch.size(), 0u);
  }
}

// A point between two distant edges implies points for the edges on the only path between them.
// Distances run from the start of the first edge, so with lengths 350, 100 and 50 the path puts f1
// at 350, f2 at 450 and e2 at 500.
TEST(CorrectPairedInfo, PointsAddedAlongTheUniquePath) {
  essai::Graphe g;
  std::vector<orvan::graphasm::core_graph::VertexId> v;
  for (int i = 0; i < 5; ++i) v.push_back(g.sommet());
  const EdgeId e = g.arete(v[0], v[1], 350);
  const EdgeId f1 = g.arete(v[1], v[2], 100);
  const EdgeId f2 = g.arete(v[2], v[3], 50);
  const EdgeId e2 = g.arete(v[3], v[4], 70);
  pi::BufferClusterise index(g.conjugue()), scratch(g.conjugue());
  index.add(e, e2, {500, 4, 0}, 350);
  index.add(e, f1, {-20, 1, 0}, 350);  // d <= 0: not walked
  const auto chemins = pi::chemins_decoupes(index, g.core(), e, 21, 300, 20);
  ASSERT_EQ(chemins.size(), 1u);
  EXPECT_EQ(chemins[0].infos,
            (std::vector<pi::PairInfo>{{e, f1, {350, 4, 0}}, {e, f2, {450, 4, 0}}, {e, e2, {500, 4, 0}}}));
  // An insert size that does not reach past K + 2 bounds no path.
  EXPECT_TRUE(pi::chemins_decoupes(index, g.core(), e, 21, 20, 2).empty());
  // No point hangs on f2 yet, so there is nothing to split.
  EXPECT_TRUE(pi::chemins_decoupes(index, g.core(), f2, 21, 300, 20).empty());

  // Both orientations split: (e, f1), (e, f2) and, from the conjugate of e2, (f1, e2) and (f2, e2).
  EXPECT_EQ(pi::correct_paired_info(g.core(), index, scratch, 21, 300, 20),
            "Paired info stats: missing = 4; contradictional = 0");
  // The new point joins the old one at -20 instead of replacing it.
  EXPECT_EQ(index.points(e, f1, 350), (std::vector<pi::Point>{{-20, 1, 0}, {350, 4, 0}}));
  EXPECT_EQ(index.points(e, f2, 350), (std::vector<pi::Point>{{450, 4, 0}}));
  // Seen from the conjugate of e2, the conjugate of f2 starts at 70. Turned back to this
  // orientation that is 70 + 50 - 70 = 50, the length of f2.
  EXPECT_EQ(index.points(f2, e2, 50), (std::vector<pi::Point>{{50, 4, 0}}));
  EXPECT_EQ(index.points(f1, e2, 100), (std::vector<pi::Point>{{150, 4, 0}}));
  // The second pass splits what the first one added: (f1, e2) at 150 passes through f2.
  EXPECT_EQ(pi::correct_paired_info(g.core(), index, scratch, 21, 300, 20),
            "Paired info stats: missing = 1; contradictional = 0");
  // Found from both strands, (f1, e2) and (conj e2, conj f1), and merged once in the scratch buffer.
  EXPECT_EQ(index.points(f1, f2, 100), (std::vector<pi::Point>{{100, 8, 0}}));
  // Nothing is left to add, so repeating the correction has reached a stable state.
  EXPECT_EQ(pi::correct_paired_info(g.core(), index, scratch, 21, 300, 20),
            "Paired info stats: missing = 0; contradictional = 0");

  // Two ways into the start of e2: no common part.
  g.arete(v[2], v[3], 50);
  // The search has to run after the parallel edge is added, or it would still see a single way to
  // e2.
  const auto d = pi::dijkstra_borne(g.core(), g.core().edge_end(e), 300);
  EXPECT_TRUE(pi::fin_des_chemins_communs(g.core(), d, e, e2, 500).empty());
  // The start of f2 is still reached through f1 alone, so the parallel edge further on doesn't
  // matter.
  EXPECT_EQ(pi::fin_des_chemins_communs(g.core(), d, e, f2, 450), (std::vector<EdgeId>{f1}));
  EXPECT_TRUE(pi::fin_des_chemins_communs(g.core(), d, e, f1, 350).empty());  // starts where e ends
}

TEST(EtendreADroite, PointsOfTheFollowingEdgesMovedBackToTheSecondEdge) {
  essai::Graphe g;
  std::vector<orvan::graphasm::core_graph::VertexId> v;
  for (int i = 0; i < 6; ++i) v.push_back(g.sommet());
  const EdgeId a = g.arete(v[0], v[1], 100);
  const EdgeId b = g.arete(v[1], v[2], 30);
  const EdgeId n1 = g.arete(v[2], v[3], 20);
  const EdgeId n2 = g.arete(v[3], v[4], 10);
  pi::BufferBrut brut(g.conjugue());
  brut.add(a, b, {100, 5}, 100);
  brut.add(a, n1, {150, 1}, 100);
  brut.add(a, n2, {170, 2}, 100);
  // The walk adds to the histogram it is given, so each run needs a fresh one holding only the
  // points of (a, b).
  auto depart = [&] {
    const auto p = *brut.points(a, b, 100);
    return pi::Histogram::from_iterable(p.begin(), p.end());
  };
  pi::Histogram h = depart();
  pi::etendre_a_droite_dfs(g.core(), brut, a, b, h, 0);
  // A point moves back by the lengths walked since b began: 150 - 30 = 120 for n1 and 170 - 30 -
  // 20 = 120 for n2. They meet at one distance with weight 1 + 2 = 3.
  EXPECT_EQ(h.points(), (std::vector<pi::RawPoint>{{100, 5}, {120, 3}}));
  h = depart();
  // With the same edge on both sides the walk adds nothing, although b follows a and has a point
  // of its own.
  pi::etendre_a_droite_dfs(g.core(), brut, a, a, h, 0);
  EXPECT_EQ(h.size(), 1u);
  g.arete(v[5], v[3], 10);  // a second way into the end of n1 stops the walk there
  h = depart();
  pi::etendre_a_droite_dfs(g.core(), brut, a, b, h, 0);
  // Only n1 contributes now, so the weight at 120 is 1 instead of 3.
  EXPECT_EQ(h.points(), (std::vector<pi::RawPoint>{{100, 5}, {120, 1}}));
}

namespace {
// Builds a bell curve of whole counts, 1000 at the centre. Fractions are cut off, so with a
// deviation of 10 the counts fall to 0 from 38 positions away, well inside the 60 covered.
pi::HistogrammeInsert noyau_normal(int centre, double sd) {
  pi::HistogrammeInsert h;
  for (int x = centre - 60; x <= centre + 60; ++x) {
    h[x] = static_cast<std::uint64_t>(1000 * std::exp(-0.5 * (x - centre) * (x - centre) / (sd * sd)));
  }
  return h;
}
}  // namespace

TEST(Lissage, PeaksOfSmoothedGroups) {
  const pi::WeightDEWrapper noyau(noyau_normal(300, 10), 300);
  // Both ends are included, so 100 to 109 gives ten points.
  auto serie = [](int debut, int fin, float poids) {
    std::vector<pi::RawPoint> p;
    for (int d = debut; d <= fin; ++d) p.push_back({static_cast<float>(d), poids});
    return p;
  };
  // Total weights 2.5 and 3.0 over 10 positions.
  EXPECT_TRUE(pi::distances_de_couple(serie(100, 109, 0.25f), 50, 50, noyau).empty());
  const auto trois = pi::distances_de_couple(serie(100, 109, 0.3f), 50, 50, noyau);
  ASSERT_EQ(trois.size(), 1u);
  // The peak lies at the middle of the group; the kernel's own centre of 300 doesn't shift it.
  EXPECT_NEAR(trois[0].distance, 104.5, 2);
  // A group three positions wide gives nothing.
  EXPECT_TRUE(pi::distances_de_couple(serie(100, 102, 2), 50, 50, noyau).empty());
  // Groups split where the gap exceeds 80.
  auto deux = serie(100, 110, 1);
  // From 110 to 191 the gap is 81, so the groups split; the series below restarts at 190, a gap of
  // 80, and stays whole.
  for (const auto& p : serie(191, 201, 1)) deux.push_back(p);
  const auto separes = pi::distances_de_couple(deux, 50, 50, noyau);
  ASSERT_EQ(separes.size(), 2u);
  EXPECT_NEAR(separes[0].distance, 105, 2);
  EXPECT_NEAR(separes[1].distance, 196, 2);
  auto un = serie(100, 110, 1);
  for (const auto& p : serie(190, 200, 1)) un.push_back(p);
  EXPECT_LE(pi::distances_de_couple(un, 50, 50, noyau).size(), 1u);
  // Points far before the first edge's end are dropped: r + 1000 < L1, or L2 + 2r < L1.
  EXPECT_TRUE(pi::distances_de_couple(serie(100, 110, 1), 1200, 5000, noyau).empty());
  // 100 + 1000 isn't below 1100, so even the first point stays; with 1200 above, the last one, 110
  // + 1000, was still short.
  EXPECT_EQ(pi::distances_de_couple(serie(100, 110, 1), 1100, 5000, noyau).size(), 1u);
  // The first rule passes as before, but 50 + 2 * 110 = 270 is below 1100, so the second one drops
  // the whole group.
  EXPECT_TRUE(pi::distances_de_couple(serie(100, 110, 1), 1100, 50, noyau).empty());
  // No peak at a negative distance.
  EXPECT_TRUE(pi::distances_de_couple(serie(-60, -50, 1), 50, 50, noyau).empty());
}

TEST(Lissage, OnlyGroupsAboveHalfTheStrongestPeakStay) {
  // Smoothing is linear in the weights: three like groups weighing 10, 6 and 4 give peaks in
  // that ratio, and the threshold of half the strongest (5) keeps the first two.
  const pi::WeightDEWrapper noyau(noyau_normal(300, 10), 300);
  std::vector<pi::RawPoint> points;
  // The gaps of 190 between these runs exceed 80, so each run is smoothed as its own group.
  for (const auto& [debut, poids] : {std::pair{100, 1.0f}, {300, 0.6f}, {500, 0.4f}})
    for (int d = debut; d <= debut + 10; ++d) points.push_back({static_cast<float>(d), poids});
  const auto r = pi::distances_de_couple(points, 50, 50, noyau);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0].distance, 105, 2);
  EXPECT_NEAR(r[1].distance, 305, 2);
  // The ratio is compared because the peak heights themselves depend on the kernel.
  EXPECT_NEAR(r[1].weight / r[0].weight, 0.6, 1e-6);
}

TEST(Lissage, PeakFinderFindsTheTopOfABump) {
  std::vector<std::int32_t> x;
  std::vector<double> y;
  for (int i = 100; i <= 160; ++i) {
    x.push_back(i);
    // A bell of deviation 8 with its top at 130, the middle of the 61 samples.
    y.push_back(std::exp(-0.5 * (i - 130) * (i - 130) / 64.0));
  }
  pi::PeakFinder p(x, y);
  EXPECT_EQ(p.peak_range(), 24);
  p.fft_smoothing();
  const auto& pics = p.list_peaks();
  ASSERT_FALSE(pics.empty());
  // Smoothing may leave several peaks, so the highest is looked for; the comparison is strict, and
  // the first of equal peaks wins.
  std::int32_t meilleur = pics.begin()->first;
  for (const auto& [pos, val] : pics) {
    if (val > pics.at(meilleur)) meilleur = pos;
  }
  EXPECT_NEAR(meilleur, 130, 2);
}
