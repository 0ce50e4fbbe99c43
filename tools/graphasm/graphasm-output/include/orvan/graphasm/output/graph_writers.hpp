// The final assembly graph as text: GFA 1.2 (header, one segment per edge pair, links) and FASTG
// (one record per edge strand with its successors), and the edge names both formats share. An
// edge pair is named after its canonical member, the one whose id is not greater than its
// conjugate's.
#pragma once

#include <cstdint>
#include <string>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/output/ecrivain.hpp"

namespace orvan::graphasm::output {

using core_graph::EdgeId;
using core_graph::VertexId;
using Coeur = core_graph::GraphCore<core_graph::TM>;

namespace graph_naming {
bool est_canonique(const Coeur& g, EdgeId e);
bool est_canonique_sommet(const Coeur& g, VertexId v);
EdgeId canonique(const Coeur& g, EdgeId e);
std::string id_naming(EdgeId e);
// Canonical id, the separator, then "+" for the canonical member and "-" for the other.
std::string edge_orientation_string_with(const Coeur& g, EdgeId e, char separateur);
std::string edge_orientation_string(const Coeur& g, EdgeId e);
// "EDGE_<id>_length_<length + K>_cov_<coverage, six decimals>" of the canonical member.
std::string basic_naming(const Coeur& g, EdgeId e, std::uint64_t k);
// basic_naming, followed by "'" when the edge is not the canonical member.
std::string fastg_orientation_string(const Coeur& g, EdgeId e, std::uint64_t k);
}  // namespace graph_naming

namespace gfa_writer {
// "H", the segments of the canonical edges in ascending id order, then the links of every
// canonical vertex (incoming edge by outgoing edge) with the K overlap.
void write_segments_and_links(Ecrivain& w, const Coeur& g, std::uint64_t k);
}  // namespace gfa_writer

namespace fastg_writer {
// Every edge in ascending id order: header with its successors, then its letters by 60.
void write_segments_and_links(Ecrivain& w, const Coeur& g, std::uint64_t k);
}  // namespace fastg_writer

}  // namespace orvan::graphasm::output
