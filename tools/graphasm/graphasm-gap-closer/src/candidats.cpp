#include "orvan/graphasm/gap_closer/candidats.hpp"

#include <algorithm>

namespace orvan::graphasm::gap_closer {

void IndexPaireTips::ajouter(const Coeur& g, EdgeId tip, EdgeId partenaire, double w) {
  ajouter_un(tip, partenaire, w);
  const EdgeId a = g.conjugate_edge(partenaire), b = g.conjugate_edge(tip);
  if (!(a == tip && b == partenaire)) ajouter_un(a, b, w);
}

void IndexPaireTips::fusionner(const IndexPaireTips& autre) {
  for (const auto& [a, partenaires] : autre.carte_)
    for (const auto& [b, w] : partenaires) carte_[a][b] += w;
}

const IndexPaireTips::Partenaires* IndexPaireTips::partenaires(EdgeId tip) const {
  const auto it = carte_.find(tip);
  return it == carte_.end() ? nullptr : &it->second;
}

TableCandidats collect_candidates(const Coeur& g, const IndexPaireTips& index) {
  TableCandidats r;
  // Only the edges with partners can give candidates: the index's tips, not every edge of the
  // graph (the table is ordered by edge, so the visiting order does not matter).
  index.pour_chaque_tip([&](const EdgeId e1) {
    if (!g.contains_edge(e1) || !g.is_dead_end(g.edge_end(e1))) return;
    const auto* p = index.partenaires(e1);
    if (p == nullptr) return;
    std::vector<std::pair<EdgeId, double>> gardes;
    for (const auto& [e2, w] : *p)
      if (e2 != e1 && g.contains_edge(e2) && g.is_dead_start(g.edge_start(e2)) && w >= POIDS_MIN_PARTENAIRE)
        gardes.emplace_back(e2, w);
    if (gardes.empty()) return;
    std::sort(gardes.begin(), gardes.end(), [](const auto& x, const auto& y) {
      return x.second != y.second ? x.second > y.second : x.first < y.first;
    });
    auto& liste = r[e1];
    for (const auto& [e2, w] : gardes) liste.push_back(e2);
  });
  return r;
}

}  // namespace orvan::graphasm::gap_closer
