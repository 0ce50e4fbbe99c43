/*
 * Finds the paths between two graph vertices whose total length lies in a given range. A forward
 * shortest-distance search from the start vertex, cut at a maximum length, runs once and is kept;
 * a backward depth-first walk from the end vertex uses those distances to drop edges that cannot
 * complete a path within the maximum. Paths reach a collector last edge first, which either sums
 * their lengths or stores them in forward order. On top of this, a finder derives length bounds
 * from insert-size figures and fills the distances from one edge to many others.
 */
#include "orvan/graphasm/paired_info/path_processor.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::paired_info {

Distances dijkstra_borne(const core_graph::GraphCore<core_graph::TM>& g, core_graph::VertexId depart,
                         std::uint64_t borne) {
  Distances r;
  TasRadix<std::uint64_t> tas;
  tas.pousser(0, depart.id);
  while (const auto x = tas.extraire()) {
    const auto [d, v] = *x;
    if (!r.carte.emplace(v, d).second) continue;  // a stale entry
    const std::size_t n = r.carte.size();
    if (n > SOMMETS_MAX) r.limite = true;
    // From the SOMMETS_MAX-th vertex on nothing is expanded, but entries already queued are still
    // drained and recorded, so limite is set only once a vertex beyond the cap is reached.
    if (n >= SOMMETS_MAX || d > borne) continue;
    for (core_graph::EdgeId e : g.outgoing_edges(core_graph::VertexId{v})) {
      const core_graph::VertexId w = g.edge_end(e);
      if (r.carte.contains(w.id)) continue;
      const std::uint64_t suite = d + g.length_edge(e);
      if (suite <= borne) tas.pousser(suite, w.id);
    }
  }
  return r;
}

}  // namespace orvan::graphasm::paired_info

namespace orvan::graphasm::paired_info {

using core_graph::EdgeId;
using core_graph::VertexId;

double couverture(const Graphe& g, EdgeId e) {
  const std::uint64_t n = g.length_edge(e);
  // Length 0 would give NaN, which no ordering can take.
  return n == 0 ? 0.0 : static_cast<double>(g.edge_data(e).raw_coverage) / static_cast<double>(n);
}

void CollecteurDeLongueurs::traiter_chemin_inverse(std::span<const EdgeId> chemin) {
  std::uint64_t n = 0;
  for (const EdgeId e : chemin) n += g_.length_edge(e);
  longueurs_.insert(n);
}

void StockageDeChemins::traiter_chemin_inverse(std::span<const EdgeId> chemin) {
  chemins_.emplace_back(chemin.rbegin(), chemin.rend());
}

namespace {

// One backward depth-first walk; the path and the occurrence counts are restored on the way back.
class Parcours {
 public:
  Parcours(const Graphe& g, const Distances& d, CollecteurDeChemins& c, VertexId depart, VertexId fin,
           std::uint64_t min_len, std::uint64_t max_len)
      : g_(g), d_(d), c_(c), depart_(depart), min_(min_len), max_(max_len) {
    // The walk starts on fin without passing through the loop that counts visits, so this first
    // visit is entered here.
    occurrences_[fin.id] = 1;
  }

  // True when the call limit stopped the walk.
  bool aller(VertexId v) {
    if (++appels_ >= APPELS_MAX) return true;
    // No return follows: the walk goes on through depart, so longer paths that pass it again are
    // found too. When fin is depart and min_ is 0, the empty path is reported.
    if (v == depart_ && longueur_ >= min_) c_.traiter_chemin_inverse(chemin_);
    struct Candidat {
      EdgeId e;
      VertexId u;
      std::uint64_t distance;
      double couverture;
    };
    std::vector<Candidat> candidats;
    for (const EdgeId e : g_.incoming_edges(v)) {
      const VertexId u = g_.edge_start(e);
      const auto it = d_.carte.find(u.id);
      if (it != d_.carte.end()) candidats.push_back({e, u, it->second, couverture(g_, e)});
    }
    std::stable_sort(candidats.begin(), candidats.end(), [](const Candidat& a, const Candidat& b) {
      if (a.distance != b.distance) return a.distance < b.distance;
      return a.couverture > b.couverture;
    });
    for (const Candidat& c : candidats) {
      const std::uint64_t l = g_.length_edge(c.e);
      // The recorded distance is the least still needed to reach depart. With max_ 100, 60 walked
      // and an edge of 30, a vertex at distance 20 gives 110 and is skipped.
      if (c.distance + l + longueur_ > max_) continue;
      auto occ = occurrences_.find(c.u.id);
      if (appels_ >= APPELS_AVANT_ELAGAGE && occ != occurrences_.end() && occ->second >= PASSAGES_MAX) {
        elague_ = true;
        continue;
      }
      longueur_ += l;
      chemin_.push_back(c.e);
      ++occurrences_[c.u.id];
      const bool arret = aller(c.u);
      if (chemin_.empty()) core_types::abandon("parcours : chemin vide au retour");
      chemin_.pop_back();
      longueur_ -= l;
      // Looked up again because the recursion may insert into the map, and a rehash invalidates
      // iterators.
      occ = occurrences_.find(c.u.id);
      if (--occ->second == 0) occurrences_.erase(occ);
      if (arret) return true;
    }
    return false;
  }
  bool elague() const { return elague_; }

 private:
  const Graphe& g_;
  const Distances& d_;
  CollecteurDeChemins& c_;
  VertexId depart_;
  std::uint64_t min_, max_;
  std::vector<EdgeId> chemin_;
  std::unordered_map<std::uint64_t, std::uint32_t> occurrences_;
  std::uint64_t longueur_ = 0;
  int appels_ = 0;
  bool elague_ = false;
};

}  // namespace

PathProcessor::PathProcessor(const Graphe& g, VertexId depart, std::uint64_t longueur_max)
    : g_(g), depart_(depart), distances_(dijkstra_borne(g, depart, longueur_max)) {}

// Keep max_len within the longueur_max given to the constructor: vertices beyond that have no
// distance, and paths through them are not found. The result combines flags, and
// PARCOURS_INTERROMPU covers both the call limit and pruning.
int PathProcessor::process(VertexId fin, std::uint64_t min_len, std::uint64_t max_len,
                           CollecteurDeChemins& collecteur) const {
  int code = distances_.limite ? DISTANCES_LIMITEES : 0;
  const auto it = distances_.carte.find(fin.id);
  if (it == distances_.carte.end() || it->second > max_len) return code;
  Parcours p(g_, distances_, collecteur, depart_, fin, min_len, max_len);
  if (p.aller(fin) || p.elague()) code |= PARCOURS_INTERROMPU;
  return code;
}

std::vector<std::vector<EdgeId>> chemins_entre_aretes(const Graphe& g, EdgeId e1, EdgeId e2, std::uint64_t min_len,
                                                      std::uint64_t max_len) {
  const PathProcessor p(g, g.edge_end(e1), max_len);
  StockageDeChemins stock;
  p.process(g.edge_start(e2), min_len, max_len, stock);
  return stock.chemins();
}

double GraphDistanceFinder::borne_superieure_de_longueur_de_chemin() const {
  return static_cast<double>(is_) + delta_ - static_cast<double>(k_) - 2;
}

// Computed in double because it may go negative. With gap_min_ 200, k_ 55, edges of 100 and 80 and
// delta_ 50, it gives 200 + 55 + 2 - 100 - 80 - 50 = 27.
double GraphDistanceFinder::borne_inferieure_de_longueur_de_chemin(EdgeId e1, EdgeId e2) const {
  return static_cast<double>(gap_min_) + static_cast<double>(k_) + 2 - static_cast<double>(g_.length_edge(e1)) -
         static_cast<double>(g_.length_edge(e2)) - delta_;
}

void GraphDistanceFinder::fill_graph_distances_lengths(EdgeId e1,
                                                       std::map<EdgeId, std::vector<std::uint64_t>>& cibles) const {
  if (cibles.empty()) return;
  const double haute = borne_superieure_de_longueur_de_chemin();
  if (!xmath::gr(haute, 0.0)) {
    core_types::abandon(fmt::format("la borne haute doit être strictement positive : {}", haute));
  }
  // The constant is 2^64: converting a double that large to a 64-bit integer is undefined, so the
  // bound saturates instead.
  const std::uint64_t max_len = haute >= 18446744073709551616.0 ? UINT64_MAX : static_cast<std::uint64_t>(haute);
  const std::uint64_t len1 = g_.length_edge(e1);
  const PathProcessor p(g_, g_.edge_end(e1), max_len);
  for (auto& [e2, distances] : cibles) {
    const double basse = borne_inferieure_de_longueur_de_chemin(e1, e2);
    std::uint64_t min_len = 0;
    if (xmath::gr(basse, 0.0))
      min_len = basse >= 18446744073709551616.0 ? UINT64_MAX : static_cast<std::uint64_t>(basse);
    CollecteurDeLongueurs c(g_);
    p.process(g_.edge_start(e2), min_len, max_len, c);
    distances = c.longueurs();
    // Path lengths run from the end of e1 to the start of e2; adding len1 makes them start to
    // start. For len1 300, a direct junction gives 300 and a path of 40 gives 340.
    for (std::uint64_t& d : distances) d += len1;
    if (e2 == e1) distances.push_back(0);
    std::sort(distances.begin(), distances.end());
  }
}

}  // namespace orvan::graphasm::paired_info
