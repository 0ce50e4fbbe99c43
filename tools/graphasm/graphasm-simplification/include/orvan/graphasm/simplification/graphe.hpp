// The graph types every simplification step works on.
#pragma once

#include <exception>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::simplification {

using core_graph::EdgeId;
using core_graph::VertexId;
using Graphe = core_graph::ObservableGraph<core_graph::TM>;
using Coeur = core_graph::GraphCore<core_graph::TM>;

// Holds the graph's record tables in their dense form for its lifetime (when `si`): the tip and
// bulge removals are long runs of small edits, each a page reallocation in the paged form. They
// only delete, merge and glue, so the dense tables take no more room than at the stage's start;
// the room the turn would hand back is given back at its end. The turn allocates, so it may
// throw from here; a stage unwinding on an error only lets the hold go.
class FormesDenses {
 public:
  explicit FormesDenses(Graphe& g, bool si = true)
      : g_(si ? &g.core_mut() : nullptr), en_vol_(std::uncaught_exceptions()) {
    if (g_ != nullptr) g_->retenir_formes();
  }
  ~FormesDenses() noexcept(false) {
    if (g_ != nullptr) g_->relacher_formes(std::uncaught_exceptions() == en_vol_);
  }
  FormesDenses(const FormesDenses&) = delete;
  FormesDenses& operator=(const FormesDenses&) = delete;

 private:
  Coeur* g_;
  int en_vol_;
};

// The smaller of an edge and its conjugate is the canonical one (a self-conjugate edge is).
inline bool canonique(const Coeur& g, EdgeId e) { return e <= g.conjugate_edge(e); }
inline std::uint32_t couverture_brute(const Coeur& g, EdgeId e) { return g.edge_data(e).raw_coverage; }

// Ordering key of the removals that take the least covered edge first: raw coverage and length
// (1 for an empty edge), compared exactly by cross products, then by edge id.
struct CleCouverture {
  std::uint64_t couverture;
  std::uint64_t longueur;
  EdgeId arete;
  static CleCouverture de(const Coeur& g, EdgeId e) {
    const auto l = g.length_edge(e);
    return {couverture_brute(g, e), l == 0 ? 1 : l, e};
  }
  bool meme_arete_inchangee(const CleCouverture& autre) const {
    return couverture == autre.couverture && longueur == autre.longueur;
  }
};
// True when a comes out after b (the comparator of a heap that yields the smallest key first).
struct ApresCouverture {
  bool operator()(const CleCouverture& a, const CleCouverture& b) const {
    const std::uint64_t x = a.couverture * b.longueur, y = b.couverture * a.longueur;
    if (x != y) return x > y;
    return a.arete > b.arete;
  }
};

}  // namespace orvan::graphasm::simplification
