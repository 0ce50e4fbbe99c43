#include "orvan/graphasm/paired_info/path_processor.hpp"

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
