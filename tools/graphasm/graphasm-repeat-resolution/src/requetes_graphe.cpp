/*
 * Answers two questions about the graph's shape: the shortest walk between two vertices within a
 * length bound, and whether an edge sits in a simple loop with one entry and one exit.
 * LoopDetector applies the second test to the last two edges of its path.
 */
#include "orvan/graphasm/repeat_resolution/requetes_graphe.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/nucl.hpp"
#include "orvan/graphasm/paired_info/path_processor.hpp"

namespace orvan::graphasm::repeat_resolution {

namespace {
struct Trace {
  std::uint64_t predecesseur;  // 0: none
  std::uint64_t arete;
};
struct Entree {
  std::uint64_t sommet;
  Trace trace;
};
}  // namespace

// Dijkstra's search over a radix heap, followed by a walk back through the stored traces. The
// result is empty when the target isn't reached, and also when both vertices are the same.
std::vector<EdgeId> GrapheBoucles::plus_court_chemin_borne(const Coeur& g, VertexId de, VertexId vers,
                                                           std::uint64_t borne) {
  std::unordered_map<std::uint64_t, std::uint64_t> fixes;
  std::unordered_map<std::uint64_t, Trace> traces;
  paired_info::TasRadix<Entree> tas;
  tas.pousser(0, Entree{de.id, {0, 0}});
  while (auto x = tas.extraire()) {
    const std::uint64_t d = x->first;
    const Entree& entree = x->second;
    // A vertex may be queued several times; the first extraction has the smallest distance, and
    // later ones are discarded here.
    if (!fixes.emplace(entree.sommet, d).second) continue;
    traces.emplace(entree.sommet, entree.trace);
    // At the vertex limit nothing more is expanded, but entries already queued are still settled.
    if (fixes.size() >= paired_info::SOMMETS_MAX || d > borne) continue;
    const VertexId v{entree.sommet};
    for (EdgeId e : g.outgoing_edges(v)) {
      const VertexId w = g.edge_end(e);
      if (fixes.contains(w.id)) continue;
      const std::uint64_t nd = d + g.length_edge(e);
      if (nd <= borne) tas.pousser(nd, Entree{w.id, {v.id, e.id}});
    }
  }
  const auto trace_de = [&](std::uint64_t v) -> const Trace& {
    const auto it = traces.find(v);
    if (it == traces.end()) core_types::abandon("no entry found for key");
    return it->second;
  };
  std::vector<EdgeId> chemin;
  if (!traces.contains(vers.id)) return chemin;
  Trace t = trace_de(vers.id);
  // Predecessor 0 marks the start vertex. The walk runs from target to start, hence the insertion
  // at the front.
  while (t.predecesseur != 0) {
    const EdgeId e{t.arete};
    if (g.edge_start(e).id == t.predecesseur) {
      chemin.insert(chemin.begin(), e);
    } else {
      chemin.push_back(e);
    }
    t = trace_de(t.predecesseur);
  }
  return chemin;
}

// The accepted shape is entry into u, e from u to v, a loop edge from v back to u, and an exit
// from v. The tuple holds loop, exit and entry in that order.
std::optional<std::tuple<EdgeId, EdgeId, EdgeId>> get_loop_and_exit(const Coeur& g, EdgeId e) {
  const VertexId u = g.edge_start(e), v = g.edge_end(e);
  if (g.outgoing_edge_count(v) != 2 || g.incoming_edge_count(v) != 1 || g.outgoing_edge_count(u) != 1 ||
      g.incoming_edge_count(u) != 2)
    return std::nullopt;
  const auto sorties = g.outgoing_edges(v);
  const EdgeId a = sorties[0], b = sorties[1];
  if (g.edge_end(a) == g.edge_end(b)) return std::nullopt;
  EdgeId boucle, sortie;
  if (g.edge_end(a) == u) {
    boucle = a;
    sortie = b;
  } else if (g.edge_end(b) == u) {
    boucle = b;
    sortie = a;
  } else {
    return std::nullopt;
  }
  std::optional<EdgeId> entree;
  for (EdgeId x : g.incoming_edges(u))
    if (x != boucle) entree = x;
  if (!entree) return std::nullopt;
  return std::tuple{boucle, sortie, *entree};
}

// Here the last edge plays the loop and the one before it plays e, so the path has just come back
// to the start of prev.
bool LoopDetector::prev_edge_in_short_loop() const {
  const auto& p = *chemin_;
  if (p.size() < 3) return false;
  const EdgeId last = p[p.size() - 1], prev = p[p.size() - 2];
  const VertexId v = g_->edge_end(prev);
  return g_->outgoing_edge_count(v) == 2 && g_->edge_end(last) == g_->edge_start(prev) &&
         g_->edge_end(prev) == g_->edge_start(last) && get_loop_and_exit(*g_, prev).has_value();
}

}  // namespace orvan::graphasm::repeat_resolution
