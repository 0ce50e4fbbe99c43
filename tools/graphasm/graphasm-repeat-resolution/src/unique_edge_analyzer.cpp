/*
 * Decides which graph edges occur once in the genome, using edge length, the long-read paths that
 * cross them and, unless local_ideal_info is set, coverage. The constructor does all the work and
 * fills unique_ with both strands of each edge found. The coverage map must describe the paths in
 * the given container, because ids from the one are looked up in the other and an unknown id
 * aborts.
 */
#include "orvan/graphasm/repeat_resolution/unique_edge_analyzer.hpp"

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::repeat_resolution {

LongReadsUniqueEdgeAnalyzer::LongReadsUniqueEdgeAnalyzer(const Graphe& g,
                                                         std::shared_ptr<const GraphCoverageMap> coverage_map,
                                                         std::shared_ptr<const PathContainer> paths,
                                                         double lr_min_weight, double lr_ratio_bound,
                                                         std::uint64_t unique_edge_length, bool local_ideal_info)
    : g_(&g),
      carte_(std::move(coverage_map)),
      chemins_(std::move(paths)),
      lr_min_weight_(lr_min_weight),
      lr_ratio_bound_(lr_ratio_bound),
      unique_edge_length_(unique_edge_length) {
  for (EdgeId e : g.edges()) {
    if (unique_edge(e)) {
      unique_.insert(e);
      unique_.insert(g.conjugate_edge(e));
    }
  }
  // Runs after the path analysis, as it passes over edges already in unique_.
  if (!local_ideal_info) find_all_unique_coverage_edges();
}

namespace {
const BidirectionalPath& couvrant(const PathContainer& c, PathId id) {
  const BidirectionalPath* p = c.get_by_id(id);
  if (p == nullptr) core_types::abandon("un chemin couvrant vient du conteneur qui l'heberge");
  return *p;
}
}  // namespace

// Rules an edge out if a covering path crosses it more than once, or if two paths part ways around
// it with comparable support. With no path in the map a shorter edge is refused; with a map that
// holds paths but none on this edge, it is accepted.
bool LongReadsUniqueEdgeAnalyzer::unique_edge(EdgeId e) const {
  if (g_->length_edge(e) > unique_edge_length_) return true;
  if (carte_->edge_count() == 0) return false;
  const std::set<PathId> ids = carte_->get_covering_paths(e);
  if (ids.empty()) return true;
  for (auto i = ids.begin(); i != ids.end(); ++i) {
    const BidirectionalPath& p1 = couvrant(*chemins_, *i);
    const auto pos1 = p1.simple().find_all(e);
    if (pos1.size() != 1) return false;
    for (auto j = std::next(i); j != ids.end(); ++j) {
      const BidirectionalPath& p2 = couvrant(*chemins_, *j);
      const auto pos2 = p2.simple().find_all(e);
      if (pos2.size() != 1) return false;
      const std::size_t a = pos1[0], b = pos2[0];
      bool debuts = true, fins = true;
      // The two paths are lined up on e and compared outwards to the nearer end on each side. A
      // path that merely stops earlier doesn't count as a disagreement.
      for (std::size_t k = 0; k <= a && k <= b && debuts; ++k) debuts = p1.at(a - k) == p2.at(b - k);
      for (std::size_t k = 0; a + k < p1.size() && b + k < p2.size() && fins; ++k) fins = p1.at(a + k) == p2.at(b + k);
      if (debuts && fins) continue;
      if (check_inconsistence(p1, p2, a, b, ids)) return false;
    }
  }
  return true;
}

bool LongReadsUniqueEdgeAnalyzer::check_inconsistence(const BidirectionalPath& p1, const BidirectionalPath& p2,
                                                      std::size_t a, std::size_t b, const std::set<PathId>& ids) const {
  // Backwards from e: the two branches from where they diverge up to e.
  for (std::size_t k = 0; k <= a && k <= b; ++k) {
    if (p1.at(a - k) != p2.at(b - k)) {
      // Takes the stretch from the first difference up to and including e. For paths x1 e y and x2
      // e y, a = b = 1 and k = 1, so the weights compared are those of x1 e and x2 e.
      const auto [w1, w2] = get_sub_paths_weights(p1.sub_path(*g_, a - k, a + 1), p2.sub_path(*g_, b - k, b + 1), ids);
      if (!significantly_diff_weights(w1, w2)) return true;
      break;
    }
  }
  for (std::size_t k = 0; a + k < p1.size() && b + k < p2.size(); ++k) {
    if (p1.at(a + k) != p2.at(b + k)) {
      const auto [w1, w2] = get_sub_paths_weights(p1.sub_path(*g_, a, a + k + 1), p2.sub_path(*g_, b, b + k + 1), ids);
      if (!significantly_diff_weights(w1, w2)) return true;
      break;
    }
  }
  return false;
}

std::pair<double, double> LongReadsUniqueEdgeAnalyzer::get_sub_paths_weights(const BidirectionalPath& s1,
                                                                             const BidirectionalPath& s2,
                                                                             const std::set<PathId>& ids) const {
  double w1 = 0.0, w2 = 0.0;
  for (PathId id : ids) {
    const BidirectionalPath& p = couvrant(*chemins_, id);
    // A path containing both stretches counts for the first one only.
    if (p.find_first_path(s1.simple()) >= 0) {
      w1 += static_cast<double>(p.weight());
    } else if (p.find_first_path(s2.simple()) >= 0) {
      w2 += static_cast<double>(p.weight());
    }
  }
  return {w1, w2};
}

void LongReadsUniqueEdgeAnalyzer::find_all_unique_coverage_edges() {
  std::uint64_t total = 0, longues = 0;
  double pondere = 0.0;
  const auto aretes = g_->edges();
  for (EdgeId e : aretes) {
    const std::uint64_t l = g_->length_edge(e);
    total += l;
    if (l >= unique_edge_length_) {
      longues += l;
      pondere += cov(*g_, e) * static_cast<double>(l);
    }
  }
  // Long edges must make up a quarter of the graph for their coverage to stand for one copy.
  if (4 * longues < total) return;
  // An average of 10 over the long edges gives a limit of 12, and an edge must stay strictly below
  // it.
  const double seuil = pondere / static_cast<double>(longues) * 1.2;
  for (EdgeId e : aretes) {
    if (g_->length_edge(e) > 500 && cov(*g_, e) < seuil && !unique_.contains(e)) {
      unique_.insert(e);
      unique_.insert(g_->conjugate_edge(e));
    }
  }
}

}  // namespace orvan::graphasm::repeat_resolution
