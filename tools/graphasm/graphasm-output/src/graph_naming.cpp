/*
 * Builds the edge names that the graph writers print. Both strands of a pair carry the identifier,
 * length and coverage of the canonical member, and a sign or an apostrophe tells them apart.
 */
#include <fmt/format.h>

#include "orvan/graphasm/output/graph_writers.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"

namespace orvan::graphasm::output::graph_naming {

// The smaller identifier stands for the pair. Equality counts too, so a self-conjugate edge is
// canonical.
bool est_canonique(const Coeur& g, EdgeId e) { return e <= g.conjugate_edge(e); }
bool est_canonique_sommet(const Coeur& g, VertexId v) { return v <= g.conjugate_vertex(v); }
EdgeId canonique(const Coeur& g, EdgeId e) { return std::min(e, g.conjugate_edge(e)); }
std::string id_naming(EdgeId e) { return fmt::format("{}", e.id); }

std::string edge_orientation_string_with(const Coeur& g, EdgeId e, char separateur) {
  return fmt::format("{}{}{}", canonique(g, e).id, separateur, est_canonique(g, e) ? '+' : '-');
}
std::string edge_orientation_string(const Coeur& g, EdgeId e) { return edge_orientation_string_with(g, e, '\t'); }

std::string basic_naming(const Coeur& g, EdgeId e, std::uint64_t k) {
  const EdgeId c = canonique(g, e);
  // The printed length is in letters: with k = 3, an edge of length_edge 2 is printed as 5.
  return fmt::format("EDGE_{}_length_{}_cov_{:.6f}", c.id, g.length_edge(c) + k,
                     simplification::BulgeRemover::cov(g, c));
}

std::string fastg_orientation_string(const Coeur& g, EdgeId e, std::uint64_t k) {
  std::string s = basic_naming(g, e, k);
  if (!est_canonique(g, e)) s += '\'';
  return s;
}

}  // namespace orvan::graphasm::output::graph_naming
