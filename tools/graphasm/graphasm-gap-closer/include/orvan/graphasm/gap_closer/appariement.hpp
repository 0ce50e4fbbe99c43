// The pair index of the gap closer: read pairs mapped onto the tip neighbourhoods, noted in
// parallel over at most 64 chunks of pairs and summed once the mapping is over.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/core_types/octets.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"
#include "orvan/graphasm/gap_closer/candidats.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

namespace orvan::graphasm::gap_closer {

// Each edge of a tip's neighbourhood -> that tip: the pairs in the order they came, behind an
// open-addressing table of their numbers (the mapping asks it about every edge a read meets).
class CarteTips {
 public:
  using value_type = std::pair<EdgeId, EdgeId>;
  using const_iterator = const value_type*;

  // Adds (e, tip) unless e is already there; true when it was added.
  bool try_emplace(EdgeId e, EdgeId tip);
  // The map try_emplace makes of every pair of the lists, list after list, built on the pool
  // (the same pairs in the same order, the same answers); the lists are emptied.
  static CarteTips depuis_listes(std::vector<std::vector<value_type>>& listes);
  const_iterator find(EdgeId e) const {
    if (rangee_) lecture_rangee();
    if (table_.empty()) return end();
    for (std::size_t s = emplacement(e);; s = (s + 1) & masque_) {
      const std::uint32_t i = table_[s];
      if (i == 0) return end();
      if (paires_[i - 1].first == e) return &paires_[i - 1];
    }
  }
  bool contains(EdgeId e) const { return find(e) != end(); }
  // The tip of an edge that is there (stops the assembler otherwise).
  EdgeId at(EdgeId e) const;
  std::size_t size() const { return paires_.size(); }
  bool empty() const { return paires_.empty(); }
  const_iterator begin() const { return paires_.data(); }
  const_iterator end() const { return paires_.data() + paires_.size(); }
  // While a large structure is built beside the map: frees the lookup table and, when every
  // identifier fits in 32 bits, keeps the pairs in half their room. `reprendre` makes the map
  // whole again (the same pairs in the same order, the same answers); nothing is read in between.
  void ranger();
  void reprendre();
  // Put away for reading only: the pairs as `ranger` keeps them, behind a table of their numbers
  // at most three quarters full (the whole map's is at most half full), for the mapping beside
  // the neighbourhood's index; only tip_de reads the map until `reprendre`.
  void alleger();
  // For good, for a mapping that only asks tip_de, beside the neighbourhood's index: the pairs
  // and their table go; the edges stay as a bitmap over their identifiers with a rank a word, and
  // their tips in identifier order, about 5 bytes an edge where `alleger` keeps about 16. Only
  // tip_de reads the map then, and it is not taken back. A tip takes the fewest bytes that hold
  // the largest (three at K=55/77 on a 5 Mb genome). False, with the map left as it was, when
  // an identifier is past 32 bits or the identifiers are too sparse for the bitmap to pay.
  bool figer();
  // The tip of an edge's neighbourhood, whole, put away for reading or frozen.
  std::optional<EdgeId> tip_de(EdgeId e) const {
    if (fige_) {
      if (e.id >= 64 * bits_.size()) return std::nullopt;
      const std::size_t w = static_cast<std::size_t>(e.id / 64);
      const unsigned b = static_cast<unsigned>(e.id % 64);
      const std::uint64_t mot = bits_[w];
      if (((mot >> b) & 1) == 0) return std::nullopt;
      const std::uint64_t avant = mot & ((std::uint64_t{1} << b) - 1);
      const std::size_t rang = rangs_[w] + static_cast<std::size_t>(std::popcount(avant));
      return EdgeId{core_types::lire_etroit(tips_figes_.data() + octets_tip_ * rang, masque_tip_)};
    }
    if (!rangee_) {
      const auto it = find(e);
      return it == end() ? std::nullopt : std::optional<EdgeId>(it->second);
    }
    if (!leger_) lecture_rangee();
    for (std::size_t s = emplacement(e);; s = (s + 1) & masque_) {
      const std::uint32_t i = table_[s];
      if (i == 0) return std::nullopt;
      if (rangees_.empty()) {
        if (paires_[i - 1].first == e) return paires_[i - 1].second;
      } else if (rangees_[i - 1].first == e.id) {
        return EdgeId{rangees_[i - 1].second};
      }
    }
  }

 private:
  // A put-away map read other than through tip_de: a programming fault that ends the process.
  [[noreturn]] static void lecture_rangee();
  std::size_t emplacement(EdgeId e) const { return static_cast<std::size_t>(core_types::melanger(e.id)) & masque_; }
  void agrandir();
  std::vector<value_type> paires_;
  std::vector<std::uint32_t> table_;  // 0: free; otherwise 1 + the pair's number
  std::size_t masque_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rangees_;  // the pairs while put away
  std::size_t taille_table_ = 0;                                  // the table's size before
  bool rangee_ = false;
  bool leger_ = false;  // put away with the reading table
  // Frozen: bit e of the bitmap for each edge e, the edges before each word, the tips by rank in
  // the fewest bytes that hold the largest (low byte first).
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> rangs_;
  std::vector<std::uint8_t> tips_figes_;
  unsigned octets_tip_ = 4;
  std::uint32_t masque_tip_ = ~std::uint32_t{0};
  bool fige_ = false;
};

// The pairs of a read source: first mates 0..n-1, second mates n..2n-1, the second mate
// reverse-complemented unless the mates are stored as read.
struct FluxDePaires {
  core_types::Source source;
  std::size_t n = 0;
  bool inverser = true;
  core_types::LecteurPaires portion(std::size_t debut, std::size_t fin) const {
    return source.paires(debut, fin, n, inverser);
  }
};

// S = ceil(T / 64) and C = ceil(T / S); (0, 0) for no pair.
std::pair<std::size_t, std::size_t> decoupage(std::size_t paires);

// One pair: every tip a reached by the first mate with every tip t whose neighbourhood holds the
// conjugate of an edge of the second mate, as (a, conj t).
void traiter_paire(const Coeur& g, const CarteTips& tips, const paired_info::BasicSequenceMapper& mapper,
                   std::string_view premier, std::string_view second, IndexPaireTips& index);
// The same additions, noted.
void traiter_paire(const Coeur& g, const CarteTips& tips, const paired_info::BasicSequenceMapper& mapper,
                   std::string_view premier, std::string_view second, NotesPaires& notes);
// Gives back the calling thread's paths of the pairs' mates, kept from pair to pair.
void rendre_chemins_du_fil();
// The pairs' additions noted in parallel, one list per chunk, for IndexPaireTips::depuis_notes.
std::vector<NotesPaires> noter_paires_parallele(const Coeur& g, const CarteTips& tips,
                                                const paired_info::BasicSequenceMapper& mapper,
                                                const FluxDePaires& flux);
// The index of those notes, made at once.
IndexPaireTips remplir_index_paire_parallele(const Coeur& g, const CarteTips& tips,
                                             const paired_info::BasicSequenceMapper& mapper, const FluxDePaires& flux);

}  // namespace orvan::graphasm::gap_closer
