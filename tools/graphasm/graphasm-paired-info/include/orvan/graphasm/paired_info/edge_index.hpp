// The edge k-mer index: every (k+1)-mer on a chosen list of graph edges mapped to one place where
// it occurs (the smallest edge identifier, then the smallest position), read in the edges' own
// direction. Windows with bytes other than A, C, G, T are kept apart as raw byte strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::paired_info {

// (edge identifier, position) cut to 32 bits each: the 8-byte answer the index stores.
struct PaireCompacte {
  std::uint32_t arete = 0;
  std::uint32_t position = 0;
  friend bool operator==(const PaireCompacte&, const PaireCompacte&) = default;
};

// Stops the assembler when the identifier or the position does not fit in 32 bits.
PaireCompacte compacter(core_graph::EdgeId e, std::uint64_t position);
inline std::pair<core_graph::EdgeId, std::uint64_t> elargir(PaireCompacte p) {
  return {core_graph::EdgeId{p.arete}, p.position};
}

struct HachageCle {
  std::size_t operator()(const core_types::CleKmer& c) const {
    std::uint64_t h = 0;
    for (const std::uint64_t m : c.mots) h = core_types::melanger(h ^ m) + core_types::NOMBRE_OR;
    return static_cast<std::size_t>(h);
  }
};

// Raw windows: the first occurrence of each, and (when invalidating) those seen more than once.
struct Brutes {
  std::unordered_map<std::string, PaireCompacte> carte;
  std::unordered_set<std::string> exclues;
  std::uint64_t doublons = 0;

  void inserer(std::string_view fenetre, PaireCompacte paire, bool invalider);
};

class EdgeIndex {
 public:
  using Graphe = core_graph::GraphCore<core_graph::TM>;
  using Reponse = std::optional<std::pair<core_graph::EdgeId, std::uint64_t>>;

  // Every window of the listed edges; the first occurrence answers.
  static EdgeIndex from_edges(const Graphe& g, std::size_t k, std::span<const core_graph::EdgeId> aretes) {
    return construire(g, k, aretes, false);
  }
  // Windows that occur more than once have no answer.
  static EdgeIndex new_invalidant(const Graphe& g, std::size_t k, std::span<const core_graph::EdgeId> aretes) {
    return construire(g, k, aretes, true);
  }
  // Identifiers the graph does not hold are ignored; duplicates and order of the list do not matter.
  static EdgeIndex construire(const Graphe& g, std::size_t k, std::span<const core_graph::EdgeId> aretes,
                              bool invalider);

  std::size_t k() const { return k1_; }
  std::size_t len() const { return brutes_.size() + positions_.size(); }
  // (occurrences beyond the first, invalidated windows)
  std::pair<std::uint64_t, std::uint64_t> doublons() const { return {doublons_, invalidees_}; }

  Reponse get_cle(const core_types::CleKmer& cle) const;
  // A packed window is answered for its key; otherwise the text must be k+1 bytes long.
  Reponse get(std::string_view fenetre, const core_types::RtSeq* empaquetee = nullptr) const;

 private:
  std::unordered_map<core_types::CleKmer, PaireCompacte, HachageCle> positions_;
  std::unordered_map<std::string, PaireCompacte> brutes_;
  std::size_t k1_ = 0;
  std::uint64_t doublons_ = 0;
  std::uint64_t invalidees_ = 0;
};

// True when every contained edge of the sorted list has its conjugate in the list and the two
// texts read as reverse complements of each other (bytes other than A, C, G, T left as they are).
bool equivalence_garantie(const EdgeIndex::Graphe& g, std::span<const core_graph::EdgeId> triee);

}  // namespace orvan::graphasm::paired_info
