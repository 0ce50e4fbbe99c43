/*
 * Decides which edges may continue a path, with one chooser per kind of evidence. The simple
 * chooser weighs paired reads after excluding path positions that cannot separate the candidates.
 * The scaffolding chooser looks for edges across a gap and estimates its width, and the long-read
 * chooser counts votes from stored paths that agree with the current one. All return a candidate
 * list: empty means no support, and several entries mean the choice stays open.
 */
#include "orvan/graphasm/repeat_resolution/extension_chooser.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::repeat_resolution {

namespace {
// Distance from the start of edge i to the end of the path, narrowed to the signed type used for
// pair distances.
std::int32_t l32(const BidirectionalPath& p, std::size_t i) { return static_cast<std::int32_t>(p.length_at(i)); }
}  // namespace

double ExtensionChooser::ideal_info(EdgeId e1, EdgeId e2, std::int32_t d) const {
  if (!wc()) core_types::abandon("ExtensionChooser::IdealInfo — wc_ est nul (jamais en isolate)");
  return wc()->paired_library()->ideal_paired_info(e1, e2, d);
}

bool ExtensionChooser::has_ideal_info(const BidirectionalPath& p, EdgeId e, std::int32_t gap) const {
  // Starts from the end of the path, the part nearest to e, and stops at the first position that
  // could pair with it.
  for (std::size_t i = p.size(); i-- > 0;)
    if (has_ideal_info_edges(p.at(i), e, distance_depuis(p, i, gap))) return true;
  return false;
}

void SimpleExtensionChooser::exclude_trivial_with_bulges(const BidirectionalPath& p, Exclusions& x) const {
  if (p.is_empty()) return;
  const Graphe& g = *base_.graph;
  std::size_t i = p.size() - 1;
  VertexId v = g.edge_end(p.at(i));
  while (true) {
    // Positions before a vertex with a single way in tell nothing apart.
    bool fini = false;
    // Whatever comes next, the path must have come through this edge, so its pairs support all
    // candidates alike. Reaching index 0 ends the whole walk, as i is unsigned and cannot go below
    // it.
    while (g.incoming_edge_count(v) == 1) {
      x.insert(i);
      v = g.edge_start(g.incoming_edges(v)[0]);
      if (i == 0) {
        fini = true;
        break;
      }
      --i;
    }
    if (fini) return;
    // Edges entering here that all start where the path's edge starts form a bulge: the
    // position stays informative and the walk goes on before it.
    const EdgeId e = p.at(i);
    const VertexId debut = g.edge_start(e);
    bool bulle = true;
    for (EdgeId in : g.incoming_edges(g.edge_end(e)))
      if (g.edge_start(in) != debut) bulle = false;
    if (!bulle || i == 0) return;
    --i;
    v = g.edge_end(p.at(i));
  }
}

Exclusions SimpleExtensionChooser::exclude_edges(const BidirectionalPath& p, const Candidats& c) const {
  Exclusions x;
  exclude_trivial_with_bulges(p, x);
  // With fewer than two candidates there is nothing to tell apart, so the comparisons below are
  // skipped.
  if (c.size() < 2) return x;
  for (std::size_t i = p.size(); i-- > 0;) {
    if (x.contains(i)) continue;
    for (const auto& cand : c) {
      // A position too far back to pair with one of the candidates would count against it
      // unfairly, so a single impossible candidate excludes the position.
      if (!has_ideal_info_edges(p.at(i), cand.edge, l32(p, i))) {
        x.insert(i);
        break;
      }
    }
  }
  if (!wc()) core_types::abandon("SimpleExtensionChooser::ExcludeEdges — wc_ est nul");
  // Counts, for each position, how many candidates have read pairs with it. A position that
  // supports all of them is excluded for want of contrast.
  std::map<std::size_t, std::size_t> compte;
  for (const auto& cand : c)
    for (std::size_t pos : wc()->pair_info_exist(p, cand.edge, 0)) ++compte[pos];
  for (const auto& [pos, n] : compte)
    if (n == c.size()) x.insert(pos);
  return x;
}

Candidats SimpleExtensionChooser::filter(const BidirectionalPath& p, const Candidats& c) const {
  if (c.empty()) return {};
  const Exclusions x = exclude_edges(p, c);
  if (!wc()) core_types::abandon("ExcludingExtensionChooser::FindWeights — wc_ est nul");
  std::vector<std::pair<double, EdgeWithDistance>> poids;
  for (const auto& cand : c) poids.emplace_back(wc()->count_weight(p, cand.edge, x, 0), cand);
  // Insertion sort: neighbours swap only when the left weight is greater, so ties and NaN stay put.
  for (std::size_t i = 1; i < poids.size(); ++i)
    for (std::size_t j = i; j > 0 && poids[j - 1].first > poids[j].first; --j) std::swap(poids[j - 1], poids[j]);
  // The list is sorted in ascending order and holds at least one entry, so the last one has the
  // best weight.
  const double top = poids.back().first;
  // Keeps the candidates close to the best. With a coefficient of 1.5, weights 2, 5 and 9 give a
  // bound of 6 and leave one; weights 7 and 9 leave both.
  const double borne = top / priority_coefficient_;
  Candidats groupe;
  std::size_t j = 0;
  while (j < poids.size() && poids[j].first < borne) ++j;
  for (; j < poids.size(); ++j) groupe.push_back(poids[j].second);
  if (!check_threshold(top)) return {};
  return groupe;
}

// Only the emptiness of c matters here: the returned edges come from the paired information, not
// from the candidates passed in.
Candidats ScaffoldingExtensionChooser::filter(const BidirectionalPath& p, const Candidats& c) const {
  if (c.empty()) return {};
  if (!wc()) core_types::abandon("ScaffoldingExtensionChooser::FindCandidates — wc_ est nul");
  const PairedInfoLibrary& lib = *wc()->paired_library();
  const Graphe& g = *base_.graph;
  const std::int32_t spread = vers_i32(math_round(lib.is_var() * spread_coefficient_));
  const auto is_max32 = static_cast<std::uint32_t>(lib.is_max());
  std::set<EdgeId> sauts, trouves;
  for (std::size_t i = p.size(); i-- > 0;) {
    // Once the end of edge i lies more than is_max before the path's end, earlier positions are
    // further still, so the scan stops.
    if (p.length_at(i) - g.length_edge(p.at(i)) > lib.is_max()) break;
    const std::int32_t l = l32(p, i);
    // Accepted distances run from l minus spread, floored at 0, to l plus is_max plus spread. With
    // l 300, spread 50 and is_max 600 the window is 250 to 950. The unsigned casts avoid signed
    // overflow, which is undefined.
    const std::int32_t bas = std::max<std::int32_t>(
        0, static_cast<std::int32_t>(static_cast<std::uint32_t>(l) - static_cast<std::uint32_t>(spread)));
    const auto haut =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(l) + is_max32 + static_cast<std::uint32_t>(spread));
    lib.find_jump_edges(p.at(i), trouves, bas, haut, 0);
    for (EdgeId e : trouves)
      if (g.incoming_edge_count(g.edge_start(e)) == 0) sauts.insert(e);
  }
  for (std::size_t i = 0; i < p.size(); ++i) sauts.erase(p.at(i));

  Candidats r;
  std::vector<std::int32_t> distances;
  std::vector<double> poids;
  for (EdgeId e : sauts) {
    std::vector<std::pair<std::int32_t, double>> histo;
    for (std::size_t j = 0; j < p.size(); ++j) {
      distances.clear();
      poids.clear();
      lib.count_distances(p.at(j), e, distances, poids);
      if (distances.size() != poids.size())
        core_types::abandon("assertion failed: the distance count gives one weight per distance");
      for (std::size_t q = 0; q < distances.size(); ++q)
        if (ge(poids[q], min_pair_weight_))
          histo.emplace_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(distances[q]) -
                                                       static_cast<std::uint32_t>(l32(p, j))),
                             poids[q]);
    }
    double total = -0.0;
    for (const auto& h : histo) total += h.second;
    if (ls(total, min_total_weight_)) continue;
    std::int32_t gap = 0;
    // Weighted mean of the gaps, skipped when there are none because it would divide zero by zero.
    // A gap of 40 with weight 3 and one of 60 with weight 1 give 45.
    if (!histo.empty()) {
      double s = 0.0, w = 0.0;
      for (const auto& [d, x] : histo) {
        s += static_cast<double>(d) * x;
        w += x;
      }
      gap = vers_i32(std::round(s / w));
    }
    if (gr(min_relative_weight_, 0)) {
      double attendu = 0.0;
      for (std::size_t i = p.size(); i-- > 0;)
        attendu += lib.ideal_paired_info(
            p.at(i), e,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(l32(p, i)) + static_cast<std::uint32_t>(gap)));
      // Scales the ideal count by the mean coverage of the two joined edges. Coverages 30 and 50,
      // read length 100 and k 50 give a factor of 40 / 100, or 0.4.
      attendu = attendu * ((cov(g, p.back()) + cov(g, e)) * 0.5) /
                (2 * (static_cast<double>(lib.read_length()) - static_cast<double>(k_)));
      const double ratio = total / attendu;
      // A ratio of zero over zero is NaN and does not reject the edge.
      if (!std::isnan(ratio) && ls(ratio, min_relative_weight_)) continue;
    }
    if (!has_ideal_info(p, e, gap)) continue;
    r.push_back(EdgeWithDistance{std::nullopt, e, gap});
  }
  return r;
}

Candidats LongReadsExtensionChooser::filter(const BidirectionalPath& p, const Candidats& c) const {
  if (c.empty()) return {};
  const Graphe& g = *base_.graph;
  std::map<EdgeId, double> votes;
  for (const auto& cand : c) votes.emplace(cand.edge, 0.0);
  std::set<EdgeId> soutenues;
  const EdgeId dernier = p.back();
  const std::size_t n = p.size();
  for (PathId id : coverage_map_->get_covering_paths(dernier)) {
    const BidirectionalPath* r = paths_->get_by_id(id);
    if (r == nullptr)
      core_types::abandon("un chemin couvrant vient du conteneur qui l'heberge (comme `chemin` de l'analyseur)");
    for (std::size_t q : r->simple().find_all(dernier)) {
      // The stored path stops at this occurrence, so it has no next edge to vote for.
      if (q + 1 >= r->size()) continue;
      bool accord = true;
      // Compares both paths backwards from the shared edge until one of them runs out; a shorter
      // history on either side still counts as agreement.
      for (std::size_t t = 0;; ++t) {
        if (p.at(n - 1 - t) != r->at(q - t)) {
          accord = false;
          break;
        }
        if (n - 1 - t == 0 || q - t == 0) break;
      }
      if (!accord) continue;
      bool ancre = false;
      // The vote counts only if the stored path holds a unique edge of sufficient length at or
      // before this point, because agreement on repeats alone could come from another copy.
      for (std::size_t j = q + 1; j-- > 0;) {
        const EdgeId e = r->at(j);
        if (unique_edges_.contains(e) && g.length_edge(e) >= min_unique_length_) {
          ancre = true;
          break;
        }
      }
      if (!ancre) continue;
      const EdgeId suivante = r->at(q + 1);
      // An edge outside the candidates can gain an entry here. It then competes in the ranking but
      // cannot be returned, since the last loop copies from c.
      votes[suivante] += static_cast<double>(r->weight());
      soutenues.insert(suivante);
    }
  }
  std::vector<std::pair<EdgeId, double>> rang(votes.begin(), votes.end());
  std::stable_sort(rang.begin(), rang.end(), [](const auto& a, const auto& b) {
    // strong_order gives a total order even with NaN, which the sort requires; ties keep the edge
    // order of the map.
    return std::strong_order(a.second, b.second) == std::strong_ordering::greater;
  });
  const double w0 = rang.front().second;
  if (min_top_weight_ > w0) {
    soutenues.clear();
  } else if (rang.size() >= 2) {
    // With a ratio of 2, votes of 10 and 4 leave only the winner, since 10 exceeds 8. Votes of 10,
    // 6 and 3 drop just the last.
    if (w0 > rang[1].second * dominance_ratio_) {
      soutenues = {rang.front().first};
    } else {
      for (const auto& [e, w] : rang)
        if (w0 > w * dominance_ratio_) soutenues.erase(e);
    }
  }
  Candidats r;
  for (const auto& cand : c)
    if (soutenues.contains(cand.edge)) r.push_back(cand);
  return r;
}

}  // namespace orvan::graphasm::repeat_resolution
