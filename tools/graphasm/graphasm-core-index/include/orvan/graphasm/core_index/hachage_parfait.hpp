// Minimal perfect hash over a fixed set of k-mer keys: 65536 partitions built independently in
// levels of 2 bits per remaining key, an 8-bit fingerprint per index, and a sorted fallback list
// for keys that collide at every level. A key's index is the rank of its level bit among all the
// set bits; the bits are stored seven words to a cache line with the rank of the line's first bit
// in its eighth word, so a lookup reads its bit and its rank from one line.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvan/base/unset_construct.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::core_index {

using core_types::CleKmer;

// An allocator whose elements are left as they are when a resize makes them, for arrays whose new
// elements are all written by the pool right after: zeroed, their pages were faulted in and
// cleared by one thread while the pool waited.
template <class T>
using SansZero = orvan::base::UnsetAllocator<T>;

namespace mph {
using core_types::melanger;
inline std::uint64_t hachage_de_base(const std::uint64_t* w, std::size_t mots) {
  std::uint64_t h = 0x243f6a8885a308d3ULL;
  for (std::size_t j = 0; j < mots; ++j) h = melanger(h ^ w[j]);
  return h;
}
inline std::uint64_t hachage_niveau(std::uint64_t h, std::uint64_t j) {
  return melanger(h + (j + 1) * core_types::NOMBRE_OR);
}
inline std::uint64_t position_niveau(std::uint64_t h, std::uint64_t mots_niveau) {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(h) * (64 * mots_niveau)) >> 64);
}
inline std::uint8_t empreinte(std::uint64_t h) {
  return static_cast<std::uint8_t>(melanger(h ^ 0x5851f42d4c957f2dULL) >> 56);
}
}  // namespace mph

class HachageParfait {
 public:
  std::optional<std::uint32_t> indice(const CleKmer& cle) const;
  // The index of a key known to be in the set: the same as `indice` for such a key, without the
  // fingerprint check that only serves to turn away keys outside the set.
  std::optional<std::uint32_t> indice_connu(const CleKmer& cle) const { return chercher(cle, false); }
  // indice for each key of `cles`, in `out` (same length): the memory reads of up to 32 keys are
  // issued together, level by level, so their cache misses overlap.
  void indices_lot(std::span<const CleKmer> cles, std::span<std::optional<std::uint32_t>> out) const {
    lot(cles, out, true, nullptr, 0);
  }
  // indices_lot that also prefetches the entry of each slot found in a caller's array indexed by
  // slot, so that its miss overlaps the fingerprint's.
  template <class T>
  void indices_lot(std::span<const CleKmer> cles, std::span<std::optional<std::uint32_t>> out,
                   const T* compagnon) const {
    lot(cles, out, true, compagnon, 8 * sizeof(T));
  }
  // The same for a caller's array of `bits` bits a slot, packed end to end.
  void indices_lot_paquets(std::span<const CleKmer> cles, std::span<std::optional<std::uint32_t>> out,
                           const void* compagnon, std::size_t bits) const {
    lot(cles, out, true, compagnon, bits);
  }
  // indice_connu for each key, in lots as indices_lot.
  void indices_connus_lot(std::span<const CleKmer> cles, std::span<std::optional<std::uint32_t>> out) const {
    lot(cles, out, false, nullptr, 0);
  }
  // The fingerprint of a key, as the hash keeps them: for a caller that keeps the fingerprints of
  // a hash built without them beside its own entries (see ConstructeurHachageParfait::nouveau).
  std::uint8_t empreinte(const CleKmer& cle) const {
    return mph::empreinte(mph::hachage_de_base(cle.mots.data(), mots_));
  }
  std::size_t len() const { return n_; }
  std::size_t octets() const;
  // Keys that no level placed, held in the fallback list.
  std::size_t nb_secours() const { return secours_indices_.size(); }
  // Whether lookups turn away most keys outside the set (built with fingerprints).
  bool filtre_les_absentes() const { return avec_empreintes_; }

 private:
  friend class ConstructeurHachageParfait;
  // Seven words of level bits and, last, the number of set bits before them.
  struct alignas(64) Bloc {
    std::uint64_t mots[8];
  };
  static constexpr std::size_t MOTS_PAR_BLOC = 7;
  // Whether bit `bit` of level word `mot` is set, and its rank among all set bits.
  bool bit(std::size_t mot, unsigned bit) const {
    return (blocs_[mot / MOTS_PAR_BLOC].mots[mot % MOTS_PAR_BLOC] >> bit) & 1;
  }
  std::uint32_t rang(std::size_t mot, unsigned bit) const;
  const void* ligne(std::size_t mot) const { return &blocs_[mot / MOTS_PAR_BLOC]; }
  std::optional<std::uint32_t> chercher_secours(const CleKmer& cle) const;
  std::optional<std::uint32_t> chercher(const CleKmer& cle, bool empreinte) const;
  // `bits`: the companion's bits a slot.
  void lot(std::span<const CleKmer> cles, std::span<std::optional<std::uint32_t>> out, bool verifier,
           const void* compagnon, std::size_t bits) const;
  // The slot a key's levels give (the fingerprint not checked), and whether it came from a level
  // rather than from the fallback list.
  std::pair<std::optional<std::uint32_t>, bool> place(const CleKmer& cle, std::uint64_t h, std::uint32_t p) const;
  // Where a partition's level words and level sizes start, and the sizes of its first two levels
  // (0 when it has fewer), so that most lookups find their lines without reading the sizes.
  struct Borne {
    std::uint32_t mot = 0, niveau = 0, m0 = 0, m1 = 0;
  };
  std::vector<Borne> bornes_;
  std::vector<std::uint32_t> niveaux_;
  std::vector<Bloc> blocs_;
  std::vector<std::uint8_t, SansZero<std::uint8_t>> empreintes_;
  std::vector<std::uint64_t> secours_mots_;
  std::vector<std::uint32_t> secours_indices_;
  std::size_t k_ = 1, mots_ = 1, n_ = 0;
  bool avec_empreintes_ = true;
};

class ConstructeurHachageParfait {
 public:
  static constexpr std::uint32_t AUCUNE = 0xffffffffu;
  // Announced mode: exactly n keys will be added. Without fingerprints (`empreintes` false) the
  // caller keeps them, one beside each of its entries: `ajouter` hands out each added key's and the
  // caller checks a looked-up key's (HachageParfait::empreinte) against the one its slot holds, so
  // that an entry and its fingerprint come in one cache line.
  static ConstructeurHachageParfait nouveau(std::size_t k, std::uint64_t n, bool empreintes = true);
  // Unannounced mode: n is fixed by finir. Without fingerprints (`empreintes` false) the hash
  // gives a slot to keys outside the set too: for a caller that checks each key against its own
  // copy, at one byte a key less.
  static ConstructeurHachageParfait sans_compte(std::size_t k, std::uint64_t capacite, bool empreintes = true);

  // Adds consecutive partitions: partition i of the call holds keys bornes[i] .. bornes[i+1]-1.
  // `empreintes`, when given, receives the fingerprint of each key, in the order of `positions`.
  void ajouter(std::span<const std::uint32_t> bornes, std::span<const std::uint64_t> mots,
               std::vector<std::uint32_t>& positions, std::vector<std::uint8_t>* empreintes = nullptr);
  // The lines and fingerprints end on large pages, turned `a_la_fois` at a time by the pool (each
  // one in flight holds a large page more): one at a time where the hash is built at a memory top.
  HachageParfait finir(std::size_t a_la_fois = 1);
  // Room for the level lines of about `cles` keys in all, for a caller that learns the count as it
  // goes: grown by doubling, the lines were copied on one thread while the pool waited.
  void reserver(std::uint64_t cles);
  std::size_t partitions() const { return partitions_; }
  // The keys placed by the levels so far (the others wait for the fallback list).
  std::size_t placees() const { return places_; }

 private:
  ConstructeurHachageParfait(std::size_t k, std::uint64_t capacite);
  HachageParfait h_;
  std::vector<std::pair<std::vector<std::uint64_t>, std::uint32_t>> en_attente_;
  std::vector<std::uint8_t> empreintes_secours_;
  std::size_t places_ = 0, ajoutees_ = 0, partitions_ = 0;
  std::size_t niveaux_max_ = 32;
  bool annonce_ = false;
  bool empreintes_ = true;
};

}  // namespace orvan::graphasm::core_index
