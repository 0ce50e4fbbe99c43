/*
 * Turns the raw distance points of edge pairs into clustered distances, then cleans and completes
 * the clustered index. estimate_paired_distances drives the run: it attributes raw weight to
 * distances that exist in the graph, merges the clusters into the index, drops light ones, joins
 * clusters that overlap around zero and runs two correction passes. The working buffer must be
 * empty on entry; it holds the estimates first, then the candidates of each correction step, and
 * is cleared after each use. Reads and removals pass the first edge's length alongside, while
 * insert_with_conj gets a distance with that length already subtracted, so a point copied between
 * buffers must be converted.
 */
#include "orvan/graphasm/paired_info/estimation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::paired_info {

using core_graph::EdgeId;
using core_graph::VertexId;

namespace {
// Minimum length of an edge whose pairs are checked for contradictions; an edge of exactly this
// length is included.
constexpr std::uint64_t LONGUE_ARETE = 8000;

// Rounding up here and down in plancher_u64 makes a fractional path-length window in is_consistent
// wider, never narrower.
std::uint64_t plafond_u64(double x) { return sature_u64(std::ceil(x)); }
std::uint64_t plancher_u64(double x) { return sature_u64(std::floor(x)); }
}  // namespace

// Derives the thresholds handed to the finder and the estimator. With insert size 300 and read
// length 100, gap_min is 300 - 200 = 100; reads longer than half the insert size make it negative,
// which the signed field keeps.
GrandeursDeDistance grandeurs_de_distance(const ReglagesDeBibliotheque& r) {
  GrandeursDeDistance g;
  g.insert_size_arrondi = sature_u64(math_round(r.insert_size));
  g.deviation = static_cast<double>(sature_u64(r.deviation));
  g.gap_min = sature_i32(static_cast<double>(g.insert_size_arrondi) - 2.0 * static_cast<double>(r.read_length));
  // The factor 0.0 makes linkage 0 for any finite deviation; the min keeps the value within
  // int32_t before the cast.
  g.linkage = static_cast<std::int32_t>(std::min<std::uint64_t>(sature_u64(r.deviation * 0.0), INT32_MAX));
  // Doubled before the integer conversion, so with a fractional deviation this need not be exactly
  // twice g.deviation.
  g.deviation_max = static_cast<float>(sature_u64(2 * r.deviation));
  return g;
}

// Shares the weight of the raw points among the graph distances, each point going to its nearest
// candidate or in halves to two equally near ones. Both inputs must be ascending: front and back
// of the points give the observed range, and the cursor c only moves forward. The result is empty
// when there are no points or no candidate is in range.
std::vector<DistancePonderee> distances_estimees(std::span<const RawPoint> points,
                                                 std::span<const std::uint64_t> distances_graphe, float l1, float l2,
                                                 float deviation_max) {
  std::vector<DistancePonderee> r;
  if (points.empty()) return r;
  const std::int64_t lo = round_to_zero_f32(points.front().d), hi = round_to_zero_f32(points.back().d);
  const std::int64_t marge = sature_i32(deviation_max);
  std::vector<float> f;
  for (const std::uint64_t g : distances_graphe) {
    const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(g));
    // Candidates up to marge outside the observed range stay, because an outermost point may still
    // be attributed to them. Points from 100 to 140 with a margin of 20 keep distances 80 to 160.
    if (lo - marge <= x && x <= hi + marge) f.push_back(static_cast<float>(x));
  }
  const std::size_t n = f.size();
  if (n == 0) return r;
  std::vector<double> w(n, 0.0);
  const float dmax = deviation_max;
  std::size_t c = 0;
  for (const RawPoint& p : points) {
    const float d = p.d;
    // Points with 2d + l2 < l1 are ignored: the middle of the second edge would lie before the
    // middle of the first.
    if (xmath::ls_f32(2 * d + l2, l1)) continue;
    while (c + 1 < n && d > f[c + 1]) ++c;
    // Here d does not exceed f[c + 1], so only two candidates compete. With f = {100, 110}, d =
    // 107 gives a = 7 and b = 3, and the weight goes to 110 unless b is above dmax, in which case
    // it is dropped. A point below f[0] has a negative a and goes to f[0].
    if (c + 1 < n) {
      const float a = d - f[c], b = f[c + 1] - d;
      if (xmath::gr_f32(a, b)) {
        if (!xmath::gr_f32(std::fabs(b), dmax)) w[c + 1] += p.weight;
        ++c;
      } else if (xmath::ls_f32(a, b)) {
        if (!xmath::gr_f32(std::fabs(f[c] - d), dmax)) w[c] += p.weight;
      } else {
        // Equidistant case, such as d = 105 between 100 and 110: each candidate within dmax gets
        // half the weight.
        if (xmath::le_f32(std::fabs(f[c] - d), dmax)) w[c] += p.weight / 2;
        if (!xmath::gr_f32(std::fabs(b), dmax)) w[c + 1] += p.weight / 2;
        ++c;
      }
    } else {
      c = n - 1;
      if (!xmath::gr_f32(std::fabs(f[c] - d), dmax)) w[c] += p.weight;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    // A candidate that received nothing has weight 0 and still passes; the minimum weight is
    // applied later, to clusters, by filtrer_par_poids.
    if (!xmath::ls(w[i], 0.0)) r.push_back({w[i], sature_i32(f[i])});
  }
  return r;
}

// Asks the finder once per edge e1 for the distances to all its canonical neighbours, the map keys
// naming the targets, then weights and clusters each pair separately. A listed neighbour without
// raw points means the raw buffer contradicts itself and is treated as fatal.
void DistanceEstimator::estimate(BufferClusterise& sortie) const {
  for (const EdgeId e1 : g_.edges()) {
    const std::vector<EdgeId> voisins = brut_.voisins_canoniques(e1);
    if (voisins.empty()) continue;
    std::map<EdgeId, std::vector<std::uint64_t>> cibles;
    for (const EdgeId e2 : voisins) cibles.emplace(e2, std::vector<std::uint64_t>{});
    finder_.fill_graph_distances_lengths(e1, cibles);
    const std::uint64_t l1 = g_.length_edge(e1);
    for (const auto& [e2, distances] : cibles) {
      const auto points = brut_.points(e1, e2, l1);
      if (!points || points->empty()) core_types::abandon("estimation : paire voisine sans points bruts");
      const auto ponderees = distances_estimees(*points, distances, static_cast<float>(l1),
                                                static_cast<float>(g_.length_edge(e2)), deviation_max_);
      const std::vector<Point> clusters = resultat_de_cluster(ponderees, linkage_);
      sortie.add_many(e1, e2, clusters, l1);
    }
  }
}

// Removes the points strictly lighter than seuil; a weight equal to the threshold stays.
void filtrer_par_poids(const Graphe& g, BufferClusterise& index, double seuil, Journal& journal) {
  journal.push_back(fmt::format("Start filtering; library index size: {}", index.size()));
  for (const auto& [e1, e2] : index.edge_pairs()) {
    const std::uint64_t l1 = g.length_edge(e1);
    const auto points = index.points(e1, e2, l1);
    if (!points) continue;
    std::vector<Point> legers;
    for (const Point& p : *points) {
      if (xmath::ls(static_cast<double>(p.weight), seuil)) legers.push_back(p);
    }
    // Removal starts only once the pair's points have all been examined.
    for (const Point& p : legers) index.remove(e1, e2, p, l1);
  }
  journal.push_back(fmt::format("Done filtering; library index size: {}", index.size()));
}

// Joins overlapping clusters of a pair when they reach symmetrically across distance 0. Only
// overlaps with the first point are looked for, and a pair is changed only if some point from the
// first overlapping one onwards lies at the opposite distance of p[0]. Otherwise the journal
// records the failure and the points stay as they are.
void refine_paired_info(const Graphe& g, BufferClusterise& index, Journal& journal) {
  for (const auto& [e1, e2] : index.edge_pairs()) {
    const std::uint64_t l1 = g.length_edge(e1);
    const auto lus = index.points(e1, e2, l1);
    if (!lus || lus->size() < 2) continue;
    const std::vector<Point>& p = *lus;
    const Point p0 = p[0];
    std::size_t i = 1;
    while (i < p.size() && !xmath::le_f32(std::fabs(p[i].d - p0.d), p0.variance + p[i].variance)) ++i;
    if (i == p.size()) continue;
    journal.push_back(fmt::format("Clusters intersect, edges -- {} {}", e1.id, e2.id));
    journal.push_back("Trying to handle this case");
    // For points at -30, 5 and 30 with variances 20, 20 and 0, the gap 35 is within 40, so i = 1.
    // Then 30 mirrors -30, giving j = 2 and s equal to the three weights together.
    double s = static_cast<double>(p0.weight) + static_cast<double>(p[i].weight);
    std::size_t j = p.size();
    if (xmath::eq_f32(p0.d + p[i].d, 0.0f)) {
      j = i;
    } else {
      for (std::size_t k = i + 1; k < p.size(); ++k) {
        s += static_cast<double>(p[k].weight);
        if (xmath::eq_f32(p0.d + p[k].d, 0.0f)) {
          j = k;
          break;
        }
      }
    }
    if (j == p.size()) {
      journal.push_back("This intersection can not be handled in the right way");
      continue;
    }
    for (std::size_t k = 0; k <= j; ++k) index.remove(e1, e2, p[k], l1);
    // Passing -l1 places the joined point at distance 0 once l1 is counted in. Its variance
    // reaches the far end of p[j]: 30 + 0 = 30 in the case above.
    index.insert_with_conj(e1, e2, Point{-static_cast<float>(l1), static_cast<float>(s), p[j].d + p[j].variance});
    journal.push_back("Pair information was resolved");
  }
}

// Keeps one orientation of each stored pair, so the correction steps do not treat a pair and its
// conjugate as two separate candidates.
std::vector<BufferClusterise::Paire> couples_canoniques(const BufferClusterise& b) {
  std::vector<BufferClusterise::Paire> r;
  r.reserve(4);
  for (const auto& paire : b.edge_pairs()) {
    if (b.is_canonical(paire.first, paire.second)) r.push_back(paire);
  }
  return r;
}

// Finds the edges that every path from e to e2 within max_len must end with, in path order. It
// walks back from the start of e2 and continues while exactly one incoming edge can still be
// reached from the end of e within the bound. The result is empty if e2 is out of reach or the
// last step is already ambiguous.
std::vector<EdgeId> fin_des_chemins_communs(const Graphe& g, const Distances& distances, EdgeId e, EdgeId e2,
                                            std::uint64_t max_len) {
  // Wraps when e is longer than the bound: then only the distance search limits the walk.
  max_len -= g.length_edge(e);
  VertexId v = g.edge_start(e2);
  auto it = distances.carte.find(v.id);
  if (it == distances.carte.end() || it->second > max_len) return {};
  // reste starts at the shortest distance and stops the walk once that much has been covered;
  // parcouru is the length already walked, which counts against max_len for the next edge.
  std::uint64_t reste = it->second, parcouru = 0;
  std::vector<EdgeId> chemin;
  while (reste > 0) {
    std::optional<EdgeId> unique;
    int n = 0;
    for (const EdgeId f : g.incoming_edges(v)) {
      const auto u = distances.carte.find(g.edge_start(f).id);
      if (u != distances.carte.end() && u->second + parcouru + g.length_edge(f) <= max_len) {
        ++n;
        unique = f;
      }
    }
    if (n != 1) break;
    const std::uint64_t l = g.length_edge(*unique);
    chemin.push_back(*unique);
    reste -= std::min(l, reste);
    parcouru += l;
    v = g.edge_start(*unique);
  }
  std::reverse(chemin.begin(), chemin.end());
  return chemin;
}

// For each point of e at a positive distance, builds a path made of the forced edges before the
// target, followed by the observed pair itself. Paths come out by increasing distance, since the
// descending sort is read backwards.
std::vector<PathInfo> chemins_decoupes(const BufferClusterise& index, const Graphe& g, EdgeId e, std::uint64_t k,
                                       std::uint64_t is, double var) {
  const std::uint64_t le = g.length_edge(e);
  std::vector<PairInfo> infos;
  for (const EdgeId e2 : index.voisins(e)) {
    if (const auto pts = index.points(e, e2, le)) {
      for (const Point& p : *pts) infos.push_back({e, e2, p});
    }
  }
  std::stable_sort(infos.begin(), infos.end(), [](const PairInfo& a, const PairInfo& b) {
    if (a.point.d > b.point.d) return true;
    if (b.point.d > a.point.d) return false;
    return a.second < b.second;
  });
  if (infos.empty()) return {};
  // Limits the graph search. An insert size of 500, var 50 and k 55 give 493; a bound of zero or
  // less yields no path.
  const double borne = static_cast<double>(is) + var - static_cast<double>(k) - 2;
  if (!xmath::gr(borne, 0.0)) return {};
  const Distances distances = dijkstra_borne(g, g.edge_end(e), plancher_u64(borne));
  std::vector<PathInfo> r;
  for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
    const Point& p = it->point;
    if (!xmath::gr_f32(p.d, 0.0f)) continue;
    const std::uint64_t max_len = sature_u64(static_cast<double>(p.d + p.variance));
    const std::vector<EdgeId> commun = fin_des_chemins_communs(g, distances, e, it->second, max_len);
    PathInfo chemin{e, {}};
    std::uint64_t t = 0;
    // t is the length from the start of the current forced edge to the target. With p.d = 200 and
    // forced lengths 30 and 20, t starts at 50 and the edges are placed at 150 and 180.
    for (const EdgeId f : commun) t += g.length_edge(f);
    for (const EdgeId f : commun) {
      chemin.push_back(
          {e, f, Point{static_cast<float>(static_cast<double>(p.d) - static_cast<double>(t)), p.weight, p.variance}});
      t -= g.length_edge(f);
    }
    chemin.push_back(*it);
    r.push_back(std::move(chemin));
  }
  return r;
}

// Tells whether e1 and e2, both placed relative to the same edge, can lie on one path. The gap
// after e1 is dist - len1, give or take the summed variances v. If it may be zero, direct
// adjacency or any path up to the upper bound is enough. If it is larger, with len1 = 100, dist =
// 250 and v = 10, a path of length 140 to 160 must exist. If e2 starts too far inside e1, the
// answer is false.
bool is_consistent(const Graphe& g, EdgeId e1, const Point& p1, EdgeId e2, const Point& p2) {
  const auto len1_i = static_cast<std::int32_t>(g.length_edge(e1));
  const double len1 = len1_i;
  const double dist = static_cast<double>(p2.d - p1.d);
  const double v = static_cast<double>(p1.variance + p2.variance);
  if (xmath::le(dist, v + len1) && xmath::le(len1, dist + v)) {
    if (g.edge_end(e1) == g.edge_start(e2)) return true;
    return !chemins_entre_aretes(g, e1, e2, 0, plafond_u64(dist - len1 + v)).empty();
  }
  if (xmath::gr_f32(p2.d, p1.d + static_cast<float>(len1_i))) {
    return !chemins_entre_aretes(g, e1, e2, plancher_u64(dist - len1 - v), plafond_u64(dist - len1 + v)).empty();
  }
  return false;
}

// Treats each point as the interval d ± variance; intervals that merely touch count as
// intersecting, as with 100 ± 5 and 112 ± 7.
bool clusters_intersect(const Point& p, const Point& q) {
  return !(xmath::gr_f32(q.d, p.d + q.variance + p.variance) || xmath::gr_f32(p.d, q.d + q.variance + p.variance));
}

namespace {

// Compares every two distinct neighbours of e and copies the lighter point of each contradictory
// couple into scratch. The index is not modified, so each verdict is reached on the same data. The
// test p1.d <= p2.d puts the nearer edge first; equal distances are tried in both orders.
void find_inconsistent(const Graphe& g, const BufferClusterise& index, BufferClusterise& scratch, EdgeId e) {
  const std::uint64_t l = g.length_edge(e);
  const auto lf = static_cast<float>(l);
  const std::vector<EdgeId> nb = index.voisins(e);
  for (const EdgeId e1 : nb) {
    const auto p1s = index.points(e, e1, l);
    if (!p1s) continue;
    for (const EdgeId e2 : nb) {
      if (e2 == e1) continue;
      const auto p2s = index.points(e, e2, l);
      if (!p2s) continue;
      for (const Point& p1 : *p1s) {
        if (!xmath::gr_f32(p1.d, 0.0f)) continue;
        for (const Point& p2 : *p2s) {
          if (!xmath::gr_f32(p2.d, 0.0f) || !xmath::le_f32(p1.d, p2.d)) continue;
          if (is_consistent(g, e1, p1, e2, p2)) continue;
          // The lighter of the two goes (the second one on a tie).
          const bool premier = xmath::ls_f32(p1.weight, p2.weight);
          const Point& p = premier ? p1 : p2;
          scratch.insert_with_conj(e, premier ? e1 : e2, Point{p.d - lf, p.weight, p.variance});
        }
      }
    }
  }
}

// Works in two phases, marking in scratch and then removing from the index, so the outcome of one
// edge cannot influence the check of the next. Returns the sum of what remove reports.
std::uint64_t remove_contradictional(const Graphe& g, BufferClusterise& index, BufferClusterise& scratch) {
  scratch.clear();
  for (const EdgeId e : g.edges()) {
    if (g.length_edge(e) >= LONGUE_ARETE && index.contains(e)) find_inconsistent(g, index, scratch, e);
  }
  std::uint64_t retires = 0;
  for (const auto& [a, b] : couples_canoniques(scratch)) {
    const std::uint64_t la = g.length_edge(a);
    for (const Point& p : scratch.points(a, b, la).value_or(std::vector<Point>{})) retires += index.remove(a, b, p, la);
  }
  scratch.clear();
  return retires;
}

// Collects in scratch every pair implied by the paths, then adds to the index those that overlap
// no cluster of the same pair. The observed pairs ending each path are collected too and are
// normally dropped by that overlap test.
std::uint64_t fill_missing(const Graphe& g, BufferClusterise& index, BufferClusterise& scratch, std::uint64_t k,
                           std::uint64_t is, double var) {
  scratch.clear();
  for (const EdgeId e : g.edges()) {
    for (const PathInfo& chemin : chemins_decoupes(index, g, e, k, is, var)) {
      for (const PairInfo& pi : chemin.infos) {
        const auto l1 = static_cast<float>(g.length_edge(pi.first));
        scratch.insert_with_conj(pi.first, pi.second, Point{pi.point.d - l1, pi.point.weight, pi.point.variance});
      }
    }
  }
  std::uint64_t ajoutes = 0;
  for (const auto& [a, b] : couples_canoniques(scratch)) {
    const std::uint64_t la = g.length_edge(a);
    for (const Point& p : scratch.points(a, b, la).value_or(std::vector<Point>{})) {
      // Read again for each candidate, so a point added just before for this pair also blocks the
      // ones that overlap it.
      const auto q = index.points(a, b, la);
      if (q && std::any_of(q->begin(), q->end(), [&](const Point& x) { return clusters_intersect(p, x); })) continue;
      index.insert_with_conj(a, b, Point{p.d - static_cast<float>(la), p.weight, p.variance});
      ++ajoutes;
    }
  }
  scratch.clear();
  return ajoutes;
}

}  // namespace

// Contradictions go first, so that no missing pair is derived from a point about to be removed.
std::string correct_paired_info(const Graphe& g, BufferClusterise& index, BufferClusterise& scratch, std::uint64_t k,
                                std::uint64_t is, double var) {
  const std::uint64_t retires = remove_contradictional(g, index, scratch);
  const std::uint64_t ajoutes = fill_missing(g, index, scratch, k, is, var);
  return fmt::format("Paired info stats: missing = {}; contradictional = {}", ajoutes, retires);
}

// Runs the stages in a fixed order and returns their messages. travail must arrive empty, since
// everything in it is merged into the index as estimates.
Journal estimate_paired_distances(const Graphe& g, const BufferBrut& brut, BufferClusterise& index,
                                  BufferClusterise& travail, const ReglagesDeBibliotheque& reglages, std::uint64_t k) {
  Journal journal{"Weight Filter Done"};
  if (travail.size() != 0) core_types::abandon("estimation : tampon de travail non vide");
  const GrandeursDeDistance t = grandeurs_de_distance(reglages);
  const GraphDistanceFinder finder(g, t.insert_size_arrondi, t.deviation, k, t.gap_min);
  const DistanceEstimator estimateur(g, brut, finder, t.linkage, t.deviation_max);
  journal.push_back("Using SIMPLE distance estimator");
  estimateur.estimate(travail);
  index.merge_depuis(travail);
  travail.clear();
  journal.push_back("Filtering info");
  // Light clusters go before refining, so they neither trigger a join nor add weight to one.
  filtrer_par_poids(g, index, 2.0, journal);
  journal.push_back("Refining clustered pair information");
  refine_paired_info(g, index, journal);
  journal.push_back("The refining of clustered pair information has been finished");
  journal.push_back("Improving paired information");
  const std::uint64_t is = sature_u64(reglages.insert_size);
  // The second pass works on the index as corrected by the first, including the pairs it added.
  for (int passe = 0; passe < 2; ++passe) {
    journal.push_back(correct_paired_info(g, index, travail, k, is, reglages.deviation));
  }
  return journal;
}

}  // namespace orvan::graphasm::paired_info
