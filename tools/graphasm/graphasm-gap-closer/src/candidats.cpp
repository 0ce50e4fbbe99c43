/*
 * Sums the weight that read pairs give to links between tips, then turns the sums into an ordered
 * list of partners to try for each dead end. Links come in one at a time through ajouter, or in
 * bulk as NotesPaires that depuis_notes expands and sums. An index is split into PARTS shards
 * chosen by part() of the tip, so parallel tasks each own one shard and need no lock.
 * collect_candidates reads the filled index against the graph as it then stands.
 */
#include "orvan/graphasm/gap_closer/candidats.hpp"

#include <algorithm>
#include <stdexcept>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"

namespace orvan::graphasm::gap_closer {

const double& PartenairesTip::at(EdgeId e) const {
  for (const value_type& p : liste_)
    if (p.first == e) return p.second;
  throw std::out_of_range("partenaire absent");
}

// Order in the lists is ignored. Equal sizes plus a one-way search suffice only while an edge
// appears once per list; weights must match exactly.
bool operator==(const PartenairesTip& a, const PartenairesTip& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [e, w] : a) {
    const auto it = std::find_if(b.begin(), b.end(), [&](const PartenairesTip::value_type& p) { return p.first == e; });
    if (it == b.end() || it->second != w) return false;
  }
  return true;
}

void NotesPaires::ajouter(EdgeId tip, EdgeId partenaire) {
  // Notes hold 32-bit ids: a wider one would be cut down to another edge's id, so the run stops
  // instead.
  if (tip.id > UINT32_MAX || partenaire.id > UINT32_MAX)
    core_types::abandon("notes des paires : identifiant d'arete au-dela de 2^32");
  notes_.emplace_back(static_cast<std::uint32_t>(tip.id), static_cast<std::uint32_t>(partenaire.id));
}

void IndexPaireTips::ajouter(const Coeur& g, EdgeId tip, EdgeId partenaire, double w) {
  ajouter_un(tip, partenaire, w);
  const EdgeId a = g.conjugate_edge(partenaire), b = g.conjugate_edge(tip);
  // Read on the other strand, tip to partner is conjugate of partner to conjugate of tip. When the
  // partner is the tip's own conjugate both are one link, and a second addition would count w
  // twice.
  if (!(a == tip && b == partenaire)) ajouter_un(a, b, w);
}

void IndexPaireTips::fusionner(const IndexPaireTips& autre) {
  for (std::size_t q = 0; q < PARTS; ++q)
    for (const auto& [a, partenaires] : autre.cartes_[q])
      for (const auto& [b, w] : partenaires) cartes_[q][a][b] += w;
}

// Consumes its input: the first part's shards are moved out and the others emptied once added, so
// memory falls as the merge advances.
IndexPaireTips IndexPaireTips::fusionner_tous(std::vector<IndexPaireTips>& parts) {
  IndexPaireTips total;
  if (parts.empty()) return total;
  core_types::parallel_for(std::size_t{0}, PARTS, [&](std::size_t q) {
    auto& carte = total.cartes_[q];
    carte = std::move(parts[0].cartes_[q]);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      for (const auto& [a, partenaires] : parts[i].cartes_[q])
        for (const auto& [b, w] : partenaires) carte[a][b] += w;
      parts[i].cartes_[q] = {};
    }
  });
  return total;
}

IndexPaireTips IndexPaireTips::depuis_notes(const Coeur& g, std::vector<NotesPaires>& notes) {
  // Each note's additions in ajouter's order: the pair, then its conjugate unless it is the same.
  const auto pour_chaque_ajout = [&g](const NotesPaires& n, auto&& f) {
    for (const auto& [t, p] : n.notes_) {
      const EdgeId tip{t}, partenaire{p};
      f(tip, partenaire);
      const EdgeId a = g.conjugate_edge(partenaire), b = g.conjugate_edge(tip);
      if (!(a == tip && b == partenaire)) f(a, b);
    }
  };
  // The additions sorted by shard (a counting sort, in the notes' order), then each shard's
  // summed by one task: the weights are whole numbers, so the order of the sums does not matter.
  std::vector<std::size_t> debuts(PARTS + 1, 0);
  // Counted one place up, so the running sum leaves each shard's start in debuts[q]: counts 3, 0,
  // 2 give starts 0, 3, 3 and end 5.
  for (const NotesPaires& n : notes) pour_chaque_ajout(n, [&](EdgeId a, EdgeId) { ++debuts[part(a) + 1]; });
  for (std::size_t q = 0; q < PARTS; ++q) debuts[q + 1] += debuts[q];
  std::vector<std::pair<EdgeId, EdgeId>> par_part(debuts[PARTS]);
  std::vector<std::size_t> curseurs(debuts.begin(), debuts.end() - 1);
  for (NotesPaires& n : notes) {
    pour_chaque_ajout(n, [&](EdgeId a, EdgeId b) { par_part[curseurs[part(a)]++] = {a, b}; });
    // Both passes must yield the same additions, since the first sized par_part; only now can the
    // notes be freed.
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(n.notes_);
  }
  IndexPaireTips total;
  core_types::parallel_for(std::size_t{0}, PARTS, [&](std::size_t q) {
    // ajouter_un, not ajouter: the conjugates are already in par_part, and adding them again would
    // double weights and write into other tasks' shards.
    for (std::size_t i = debuts[q]; i < debuts[q + 1]; ++i)
      total.ajouter_un(par_part[i].first, par_part[i].second, 1.0);
  });
  return total;
}

const IndexPaireTips::Partenaires* IndexPaireTips::partenaires(EdgeId tip) const {
  const auto& carte = cartes_[part(tip)];
  const auto it = carte.find(tip);
  return it == carte.end() ? nullptr : &it->second;
}

TableCandidats collect_candidates(const Coeur& g, const IndexPaireTips& index) {
  // Only the edges with partners can give candidates: the index's tips, not every edge of the
  // graph, one shard per task (the table is ordered by edge, so the visiting order does not matter).
  std::vector<std::vector<std::pair<EdgeId, std::vector<EdgeId>>>> trouves(IndexPaireTips::PARTS);
  core_types::parallel_for(std::size_t{0}, IndexPaireTips::PARTS, [&](std::size_t q) {
    index.pour_chaque_tip_de(q, [&](const EdgeId e1, const IndexPaireTips::Partenaires& p) {
      if (!g.contains_edge(e1) || !g.is_dead_end(g.edge_end(e1))) return;
      std::vector<std::pair<EdgeId, double>> gardes;
      for (const auto& [e2, w] : p)
        if (e2 != e1 && g.contains_edge(e2) && g.is_dead_start(g.edge_start(e2)) && w >= POIDS_MIN_PARTENAIRE)
          gardes.emplace_back(e2, w);
      if (gardes.empty()) return;
      // Heaviest first, ties by smaller edge: weights 5, 7, 5 on edges 9, 4, 2 give 4, 2, 9.
      // close_short_gaps stops at the first partner that fits, so this order decides the join.
      std::sort(gardes.begin(), gardes.end(), [](const auto& x, const auto& y) {
        return x.second != y.second ? x.second > y.second : x.first < y.first;
      });
      std::vector<EdgeId> liste;
      for (const auto& [e2, w] : gardes) liste.push_back(e2);
      trouves[q].emplace_back(e1, std::move(liste));
    });
  });
  TableCandidats r;
  for (auto& t : trouves)
    for (auto& [e1, liste] : t) r.emplace(e1, std::move(liste));
  return r;
}

}  // namespace orvan::graphasm::gap_closer
