// The graph type every stage of the assembler uses, made here once (see graph_core.hpp).
#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::core_graph {

template class IdStorage<PairedEdge<TE>>;
template class IdStorage<PairedVertex<SansDonnee>>;
template class GraphCore<TM>;
template class ObservableGraph<TM>;

}  // namespace orvan::graphasm::core_graph
