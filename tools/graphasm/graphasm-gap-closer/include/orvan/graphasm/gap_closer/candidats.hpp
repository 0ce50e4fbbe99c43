// Read-pair evidence between tips and the starts that may follow them, kept symmetric under
// conjugation, and the candidate table drawn from it.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"

namespace orvan::graphasm::gap_closer {

using core_graph::EdgeId;
using core_graph::VertexId;
using Coeur = core_graph::GraphCore<core_graph::TM>;

class IndexPaireTips {
 public:
  using Partenaires = std::unordered_map<EdgeId, double>;
  // Adds w to (tip, partner) and, unless it is the same pair, to (conj partner, conj tip).
  void ajouter(const Coeur& g, EdgeId tip, EdgeId partenaire, double w);
  void fusionner(const IndexPaireTips& autre);
  const Partenaires* partenaires(EdgeId tip) const;
  // f(tip) for every tip with partners, in no fixed order.
  template <class F>
  void pour_chaque_tip(F&& f) const {
    for (const auto& entree : carte_) f(entree.first);
  }
  bool empty() const { return carte_.empty(); }
  std::size_t size() const { return carte_.size(); }

 private:
  void ajouter_un(EdgeId a, EdgeId b, double w) { carte_[a][b] += w; }
  std::unordered_map<EdgeId, Partenaires> carte_;
};

inline constexpr double POIDS_MIN_PARTENAIRE = 2.0;

// Tips (ascending) with their partners still in the graph, starting nowhere, other than the tip
// and weighing at least 2.0, by decreasing weight then ascending id.
using TableCandidats = std::map<EdgeId, std::vector<EdgeId>>;
TableCandidats collect_candidates(const Coeur& g, const IndexPaireTips& index);

}  // namespace orvan::graphasm::gap_closer
