// Read-pair evidence between tips and the starts that may follow them, kept symmetric under
// conjugation, and the candidate table drawn from it.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::gap_closer {

using core_graph::EdgeId;
using core_graph::VertexId;
using Coeur = core_graph::GraphCore<core_graph::TM>;

// A tip's partners with their weights, in the order they first came. Most tips have one or two:
// a short list takes a fifth of the room of a hash table of its own per tip, which was most of the
// gap closer's memory while it maps the pairs.
class PartenairesTip {
 public:
  using value_type = std::pair<EdgeId, double>;
  using const_iterator = std::vector<value_type>::const_iterator;
  // The weight of a partner, added at 0 when it is not there yet.
  double& operator[](EdgeId e) {
    for (value_type& p : liste_)
      if (p.first == e) return p.second;
    return liste_.emplace_back(e, 0.0).second;
  }
  // The weight of a partner that is there (std::out_of_range otherwise).
  const double& at(EdgeId e) const;
  const_iterator begin() const { return liste_.begin(); }
  const_iterator end() const { return liste_.end(); }
  std::size_t size() const { return liste_.size(); }
  bool empty() const { return liste_.empty(); }
  // The same partners with the same weights, in any order.
  friend bool operator==(const PartenairesTip& a, const PartenairesTip& b);

 private:
  std::vector<value_type> liste_;
};

class IndexPaireTips;

// The additions of a run of pairs, noted in their order to be summed later: 8 bytes each, where
// the index takes about 70 for each (tip, partner) it holds (a node, a list and a bucket) and most
// are added once. The notes of all the pairs stand beside the neighbourhood's edge index while the
// reads are mapped; the index is made from them once that is gone. A note holds the pair as given:
// its conjugate pair, the graph's, is added from it then.
class NotesPaires {
 public:
  // What IndexPaireTips::ajouter(g, tip, partenaire, 1.0) adds, once summed on g. The identifiers
  // are the edge index's, which holds them on 32 bits.
  void ajouter(EdgeId tip, EdgeId partenaire);
  std::size_t size() const { return notes_.size(); }
  bool empty() const { return notes_.empty(); }

 private:
  friend class IndexPaireTips;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> notes_;  // (tip, partner), each adding 1
};

class IndexPaireTips {
 public:
  using Partenaires = PartenairesTip;
  // The tips are spread over shards by identifier, so that indexes are merged and read one shard
  // per task.
  static constexpr std::size_t PARTS = 64;
  IndexPaireTips() : cartes_(PARTS) {}
  // Adds w to (tip, partner) and, unless it is the same pair, to (conj partner, conj tip).
  void ajouter(const Coeur& g, EdgeId tip, EdgeId partenaire, double w);
  void fusionner(const IndexPaireTips& autre);
  // The sum of the indexes, merged shard by shard on the pool; `parts` are left empty. The weights
  // are whole numbers of reads, so the order of the sums does not matter.
  static IndexPaireTips fusionner_tous(std::vector<IndexPaireTips>& parts);
  // The index of all the notes' additions on g (each pair and its conjugate, as ajouter), summed
  // shard by shard on the pool; `notes` are left empty, their room given back.
  static IndexPaireTips depuis_notes(const Coeur& g, std::vector<NotesPaires>& notes);
  const Partenaires* partenaires(EdgeId tip) const;
  // f(tip) for every tip with partners, in no fixed order.
  template <class F>
  void pour_chaque_tip(F&& f) const {
    for (const auto& carte : cartes_)
      for (const auto& entree : carte) f(entree.first);
  }
  // f(tip, its partners) for every tip with partners of shard `part`.
  template <class F>
  void pour_chaque_tip_de(std::size_t part, F&& f) const {
    for (const auto& entree : cartes_[part]) f(entree.first, entree.second);
  }
  bool empty() const { return size() == 0; }
  std::size_t size() const {
    std::size_t n = 0;
    for (const auto& c : cartes_) n += c.size();
    return n;
  }

 private:
  static std::size_t part(EdgeId a) { return static_cast<std::size_t>(core_types::melanger(a.id) % PARTS); }
  void ajouter_un(EdgeId a, EdgeId b, double w) { cartes_[part(a)][a][b] += w; }
  std::vector<std::unordered_map<EdgeId, Partenaires>> cartes_;
};

inline constexpr double POIDS_MIN_PARTENAIRE = 2.0;

// Tips (ascending) with their partners still in the graph, starting nowhere, other than the tip
// and weighing at least 2.0, by decreasing weight then ascending id.
using TableCandidats = std::map<EdgeId, std::vector<EdgeId>>;
TableCandidats collect_candidates(const Coeur& g, const IndexPaireTips& index);

}  // namespace orvan::graphasm::gap_closer
