/*
 * Writes each edge, on both strands, as a FASTA record whose header names the edges that leave its
 * end vertex.
 */
#include <set>

#include "orvan/graphasm/output/graph_writers.hpp"

namespace orvan::graphasm::output::fastg_writer {

namespace {

std::string form_header(const Coeur& g, EdgeId e, std::uint64_t k) {
  // The set sorts the successors as text and drops equal names. With no successor the header is
  // the edge's name and a semicolon.
  std::set<std::string> suivantes;
  for (EdgeId s : g.outgoing_edges(g.edge_end(e))) suivantes.insert(graph_naming::fastg_orientation_string(g, s, k));
  std::string h = graph_naming::fastg_orientation_string(g, e, k);
  char sep = ':';
  for (const auto& s : suivantes) {
    h += sep;
    h += s;
    sep = ',';
  }
  h += ';';
  return h;
}

}  // namespace

void write_segments_and_links(Ecrivain& w, const Coeur& g, std::uint64_t k) {
  for (EdgeId e : g.edges()) {
    w.ecrire('>');
    w.ecrire(form_header(g, e, k));
    w.ecrire('\n');
    w.ecrire_lignes(g.edge_data(e).sequence.to_string_seq());
  }
}

}  // namespace orvan::graphasm::output::fastg_writer
