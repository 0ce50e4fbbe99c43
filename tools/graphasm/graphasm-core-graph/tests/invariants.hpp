// Checks every conjugation and linking invariant of a graph store; returns the first fault.
#pragma once

#include <fmt/format.h>

#include <string>

#include "orvan/graphasm/core_graph/graph_core.hpp"

namespace orvan::graphasm::core_graph::test {

// Walks the vertices first, then the edges, and returns a short text naming the first violation
// met, or an empty string when there is none. The vertex pass also totals the listed edges, which
// the last check compares with the edge count.
template <class G>
std::string premiere_faute(const G& g) {
  std::size_t listees = 0;
  for (VertexId v : g.vertices()) {
    const VertexId cv = g.conjugate_vertex(v);
    if (cv == v || !g.contains_vertex(cv) || g.conjugate_vertex(cv) != v) return fmt::format("vertex {}", v.id);
    const auto out = g.outgoing_edges(v);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The order must be strict, so an edge listed twice is reported here too.
      if (i > 0 && !(out[i - 1] < out[i])) return fmt::format("unsorted list of {}", v.id);
      if (!g.contains_edge(out[i]) || g.edge_start(out[i]) != v) return fmt::format("listed edge {}", out[i].id);
    }
    listees += out.size();
  }
  for (EdgeId e : g.edges()) {
    const EdgeId c = g.conjugate_edge(e);
    if (!g.contains_edge(c) || g.conjugate_edge(c) != e) return fmt::format("edge {}", e.id);
    // Conjugation reverses direction: if e runs from a to b, c must run from b's conjugate to a's.
    if (g.edge_start(c) != g.conjugate_vertex(g.edge_end(e)) || g.edge_end(c) != g.conjugate_vertex(g.edge_start(e)))
      return fmt::format("ends of edge {}", e.id);
    if (!(g.edge_data(c).sequence == g.edge_data(e).sequence.complement_view()))
      return fmt::format("sequence of edge {}", e.id);
    if (!g.contains_vertex(g.edge_end(e))) return fmt::format("end of edge {}", e.id);
  }
  // Each listed edge exists and starts at its list's vertex, so a smaller total means an edge
  // missing from its list.
  if (listees != g.edge_count()) return fmt::format("{} listed for {} edges", listees, g.edge_count());
  return {};
}

}  // namespace orvan::graphasm::core_graph::test
