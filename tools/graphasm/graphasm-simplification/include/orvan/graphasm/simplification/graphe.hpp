// The graph types every simplification step works on.
#pragma once

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::simplification {

using core_graph::EdgeId;
using core_graph::VertexId;
using Graphe = core_graph::ObservableGraph<core_graph::TM>;
using Coeur = core_graph::GraphCore<core_graph::TM>;

// The smaller of an edge and its conjugate is the canonical one (a self-conjugate edge is).
inline bool canonique(const Coeur& g, EdgeId e) { return e <= g.conjugate_edge(e); }
inline std::uint32_t couverture_brute(const Coeur& g, EdgeId e) { return g.edge_data(e).raw_coverage; }

}  // namespace orvan::graphasm::simplification
