/*
 * Writes the graph as GFA text: a header, one S line for each canonical edge, then L lines for the
 * edges that meet at each canonical vertex. The other strand gets no S line of its own; links
 * refer to it by the canonical identifier and a minus sign.
 */
#include <fmt/format.h>

#include "orvan/graphasm/core_types/format_g6.hpp"
#include "orvan/graphasm/output/graph_writers.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"

namespace orvan::graphasm::output::gfa_writer {

namespace {

void write_header(Ecrivain& w) { w.ecrire("H\tVN:Z:1.2\tga:Z:GraphAsm-4.0.0\n"); }

void write_segment(Ecrivain& w, const Coeur& g, EdgeId e) {
  w.ecrire(fmt::format("S\t{}\t", e.id));
  w.ecrire(g.edge_data(e).sequence.to_string_seq());
  // The coverage goes through a 32-bit float, as the format's readers have always seen it.
  const double dp = static_cast<double>(static_cast<float>(simplification::BulgeRemover::cov(g, e)));
  w.ecrire(fmt::format("\tDP:f:{}\tKC:i:{}\n", core_types::format_g6(dp), g.edge_data(e).raw_coverage));
}

void write_vertex_links(Ecrivain& w, const Coeur& g, VertexId v, std::uint64_t k) {
  const auto sortantes = g.outgoing_edges(v);
  // Pairs every way in with every way out: one edge in and two out give two lines, and a vertex
  // with either side empty gives none.
  for (EdgeId a : g.incoming_edges(v)) {
    const std::string gauche = graph_naming::edge_orientation_string(g, a);
    for (EdgeId b : sortantes)
      w.ecrire(fmt::format("L\t{}\t{}\t{}M\n", gauche, graph_naming::edge_orientation_string(g, b), k));
  }
}

}  // namespace

void write_segments_and_links(Ecrivain& w, const Coeur& g, std::uint64_t k) {
  write_header(w);
  for (EdgeId e : g.edges())
    if (graph_naming::est_canonique(g, e)) write_segment(w, g, e);
  // The conjugate vertex holds the same links read on the other strand, so visiting it too would
  // write them twice.
  for (VertexId v : g.vertices())
    if (graph_naming::est_canonique_sommet(g, v)) write_vertex_links(w, g, v, k);
}

}  // namespace orvan::graphasm::output::gfa_writer
