// Vertex compression: chains through relay vertices (one edge in, one edge out) merged into
// single edges, so that the graph stays condensed after removals.
#pragma once

#include <cstdint>
#include <optional>

#include "orvan/graphasm/simplification/graphe.hpp"

namespace orvan::graphasm::simplification {

struct CompressingProcessor {
  // Every compressible vertex; returns the number of compressions.
  static std::uint64_t compress_all(Graphe& g);
  // Merges the maximal chain through v, which the caller has checked to be compressible.
  static EdgeId compresser_sans_verification(Graphe& g, VertexId v);
  // An edge that starts where it ends, or at the conjugate of its end.
  static bool est_boucle(const Coeur& g, EdgeId e);
};

struct Compressor {
  // Merges the unique incoming and outgoing edges of v when v can be compressed.
  static std::optional<EdgeId> compress_vertex(Graphe& g, VertexId v);
};

}  // namespace orvan::graphasm::simplification
