// The k-mer mapper: when simplification glues one edge onto another, the (K+1)-mers of the removed
// edge disappear from the graph. The map remembers, for each of them, the window of the kept edge
// that replaced it, so that reads carrying a removed window still land on the graph.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/fil_ordonne.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"
#include "orvan/graphasm/core_types/sequence.hpp"

namespace orvan::graphasm::paired_info {

// What both forms of the map share, so that a slot sits at the same place in either.
namespace carte_kmers {
// Bits 48 to 54 of the hash (the top byte picks the sub-map, the low bits the slot), never 0.
inline std::uint8_t marque_de(std::uint64_t h) { return static_cast<std::uint8_t>(0x80 | ((h >> 48) & 0x7f)); }
// At most seven eighths full, so every probe run ends on a free slot.
inline bool doit_grandir(std::size_t len, std::size_t capacite) { return 8 * (len + 1) > 7 * capacite; }
// A text packed as in RtSeq (base i in bits 2·(i mod 32) of word i/32), every bit past its end 0
// up to one word beyond the last it uses, so that a window is read from two words at a time.
struct TextePacke {
  const std::uint64_t* mots = nullptr;
  std::size_t len = 0;
};
// The keys of a sub-map that do not go with their reverse complement: a key and its value's
// reference, by open addressing on a hash given with each key. Few in the common case (the
// windows of a glue until its conjugate comes), so the table gives its memory back when it empties.
class TableApart {
 public:
  std::size_t len() const { return len_; }
  const std::uint64_t* trouver(const core_types::CleKmer& cle, std::uint64_t h) const {
    if (len_ == 0) return nullptr;
    h |= 1;
    for (std::size_t i = h & masque(); entrees_[i].h != 0; i = (i + 1) & masque())
      if (entrees_[i].h == h && entrees_[i].cle == cle) return &entrees_[i].valeur;
    return nullptr;
  }
  // Whether the key is new.
  bool poser(const core_types::CleKmer& cle, std::uint64_t h, std::uint64_t valeur) {
    if (2 * (len_ + 1) > entrees_.size()) grandir();
    h |= 1;
    std::size_t i = h & masque();
    for (; entrees_[i].h != 0; i = (i + 1) & masque()) {
      if (entrees_[i].h == h && entrees_[i].cle == cle) {
        entrees_[i].valeur = valeur;
        return false;
      }
    }
    entrees_[i] = Entree{cle, valeur, h};
    ++len_;
    return true;
  }
  bool retirer(const core_types::CleKmer& cle, std::uint64_t h) {
    if (len_ == 0) return false;
    h |= 1;
    std::size_t i = h & masque();
    for (; entrees_[i].h != h || entrees_[i].cle != cle; i = (i + 1) & masque())
      if (entrees_[i].h == 0) return false;
    // The later entries of the run whose home slot does not lie between the hole and them move back.
    for (std::size_t j = (i + 1) & masque(); entrees_[j].h != 0; j = (j + 1) & masque()) {
      const std::size_t maison = entrees_[j].h & masque();
      if (i <= j ? (i < maison && maison <= j) : (i < maison || maison <= j)) continue;
      entrees_[i] = entrees_[j];
      i = j;
    }
    entrees_[i].h = 0;
    if (--len_ == 0 && entrees_.size() > GARDEE) std::vector<Entree>().swap(entrees_);
    return true;
  }
  template <class F>
  void pour_chaque(F&& f) const {
    if (len_ == 0) return;
    for (const Entree& e : entrees_)
      if (e.h != 0) f(e.cle, e.valeur);
  }
  template <class F>
  void remplacer_valeurs(F&& f) {
    if (len_ == 0) return;
    for (Entree& e : entrees_)
      if (e.h != 0) e.valeur = f(e.valeur);
  }

 private:
  // A table this small is kept when it empties: it fills again at the next glue.
  static constexpr std::size_t GARDEE = 64;
  struct Entree {
    core_types::CleKmer cle;
    std::uint64_t valeur = 0;
    std::uint64_t h = 0;  // the hash, its low bit set (so also for the home slot); 0 when free
  };
  std::size_t masque() const { return entrees_.size() - 1; }
  void grandir() {
    std::vector<Entree> anciennes(std::max<std::size_t>(16, 2 * entrees_.size()));
    anciennes.swap(entrees_);
    for (const Entree& e : anciennes) {
      if (e.h == 0) continue;
      std::size_t i = e.h & masque();
      while (entrees_[i].h != 0) i = (i + 1) & masque();
      entrees_[i] = e;
    }
  }
  std::vector<Entree> entrees_;
  std::size_t len_ = 0;
};
}  // namespace carte_kmers

// Packed keys and values of ceil(k/32) words each, spread over 256 open-addressing sub-maps by
// the top byte of a mixed hash of the key; removal moves the rest of the probe run back. Each
// slot's byte is 0 when free, else a mark of 7 more hash bits, so that a probe reads the words of
// a slot only when the marks agree (most lookups are of keys the map does not hold).
class CarteCompacte {
 public:
  explicit CarteCompacte(std::size_t k);

  std::size_t k() const { return k_; }
  std::size_t len() const { return len_; }
  std::optional<core_types::CleKmer> get(const core_types::CleKmer& cle) const;
  bool contient(const core_types::CleKmer& cle) const { return get(cle).has_value(); }
  // Stores the pair, replacing the value of a key already present.
  void insert(const core_types::CleKmer& cle, const core_types::CleKmer& valeur);
  bool retirer(const core_types::CleKmer& cle);
  // Starts loading the slot where a lookup of the key begins; changes nothing.
  void precharger(const core_types::CleKmer& cle) const;
  // Every (key, value), sub-map by sub-map in slot order.
  template <class F>
  void pour_chaque(F&& f) const {
    for (const SousCarte& s : sous_) {
      for (std::size_t i = 0; i < s.occupee.size(); ++i)
        if (s.occupee[i]) f(lire(&s.mots[2 * n_ * i]), lire(&s.mots[2 * n_ * i + n_]));
    }
  }

 private:
  struct SousCarte {
    std::vector<std::uint64_t> mots;  // per slot the key's words, then the value's, read together
    std::vector<std::uint8_t> occupee;
    std::size_t len = 0;
  };
  std::uint64_t hacher(const core_types::CleKmer& cle) const;
  core_types::CleKmer lire(const std::uint64_t* w) const;
  // (slot, found) of the key in its sub-map, which must have room.
  std::pair<std::size_t, bool> chercher(const SousCarte& s, const core_types::CleKmer& cle, std::uint64_t h) const;
  void agrandir(SousCarte& s);

  std::size_t k_, n_;
  std::vector<SousCarte> sous_;
  std::size_t len_ = 0;
};

// The same map with each key and value held as a reference to its window in a log of the texts
// the glues handled (two bits a base): the window's log position, then a bit set when the window
// is the reverse complement of the one logged there. Each glue is followed by its conjugate,
// whose texts are the reverse complements of the first glue's: they are not logged again.
// While every position fits in 28 bits, a slot is one word: a mark, then the key's reference and
// the value's (8 bytes instead of both packed windows). The references are only as wide as the
// log needs, so that the mark keeps the rest: 14 bits while the log holds under 2^24 bases, 6 at
// the limit (a probe reads the log only for the slots of its own mark). The first glue that takes
// the log past that turns every slot into the wide form: an 8-bit mark in a byte of its own and
// two 40-bit references (11 bytes). The conjugate glue also gives each window's reverse
// complement the reverse complement of its value, so such a pair takes one slot: the smaller
// window's, found by the hash of the smaller one; the reverse references are the same with their
// bit flipped. The sub-maps, growth, probing and removal are those of CarteCompacte.
class CarteReferencee {
 public:
  static constexpr unsigned BITS_ETROITS = 28;
  static constexpr std::size_t SOUS_CARTES = 256;
  // `bits_etroits` (at most 28) is the position width of the one-word slots.
  explicit CarteReferencee(std::size_t k, unsigned bits_etroits = BITS_ETROITS);
  ~CarteReferencee();
  CarteReferencee(CarteReferencee&&) noexcept;
  CarteReferencee& operator=(CarteReferencee&&) noexcept;

  std::size_t k() const { return k_; }
  std::size_t len() const { return len_; }
  // Whether the slots hold the wide positions.
  bool large() const { return large_; }
  // The width of a reference in the one-word slots so far.
  unsigned bits_des_references() const { return bits_; }
  std::uint64_t bases_journalisees() const { return bases_; }
  // Where the windows of a glue's texts are read in the log.
  struct Placement {
    std::uint64_t ancien = 0, nouveau = 0;  // the references of each text's first window, less its bit
    bool inverse = false;
    std::uint64_t cle(std::uint64_t j) const { return inverse ? ((ancien - j) << 1) | 1 : (ancien + j) << 1; }
    std::uint64_t valeur(std::uint64_t p) const { return inverse ? ((nouveau - p) << 1) | 1 : (nouveau + p) << 1; }
  };
  // Appends both texts' bases to the log, unless they are the reverse complements of the texts
  // last logged; each must hold a window.
  Placement journaliser(carte_kmers::TextePacke ancien, carte_kmers::TextePacke nouveau);
  // Makes room for `bases` more in the list of the log's blocks, so that logging them moves nothing
  // a lookup reads: lookups may then run beside the logging. False when logging them would widen
  // the references, which rewrites every slot.
  bool reserver_journal(std::uint64_t bases);
  // The k-mer a reference points to.
  core_types::CleKmer fenetre(std::uint64_t renvoi) const;
  // The reference of the key's value.
  std::optional<std::uint64_t> valeur_de(const core_types::CleKmer& cle) const;
  std::optional<core_types::CleKmer> get(const core_types::CleKmer& cle) const {
    const auto r = valeur_de(cle);
    if (!r) return std::nullopt;
    return fenetre(*r);
  }
  bool contient(const core_types::CleKmer& cle) const { return valeur_de(cle).has_value(); }
  // Stores the pair (the key is the window `cle_ref` points to), replacing the value of a key
  // present.
  void insert(const core_types::CleKmer& cle, std::uint64_t cle_ref, std::uint64_t valeur_ref);
  bool retirer(const core_types::CleKmer& cle);
  void precharger(const core_types::CleKmer& cle) const;
  // The calls below take a key whose words past k are 0 and its hash, computed once for all: the
  // hash of the key or its reverse complement, whichever is smaller (both share a sub-map).
  std::uint64_t hachage(const core_types::CleKmer& cle) const;
  // Brings in the first slot of a key of hash h. Inline and forced so: a call that only reads and
  // prefetches counts as free of effects and is dropped whole.
  [[gnu::always_inline]] void precharger_hache(std::uint64_t h) const {
    const SousCarte& s = sous_[h >> 56];
    if (s.capacite == 0) return;
    const std::size_t i = static_cast<std::size_t>(h) & (s.capacite - 1);
    if (!large_) {
      __builtin_prefetch(&s.cases[i]);
      return;
    }
    __builtin_prefetch(&s.occupee[i]);
    __builtin_prefetch(&s.refs[2 * OCTETS_REF * i]);
  }
  std::optional<std::uint64_t> valeur_hachee(const core_types::CleKmer& cle, std::uint64_t h) const;
  // A key, its reverse complement, and the smaller of the two, which a slot is found by.
  struct Orientee {
    core_types::CleKmer x, inverse;
    bool renversee = false;  // the slot's window is x's reverse complement
    bool palindrome = false;
    const core_types::CleKmer& canonique() const { return renversee ? inverse : x; }
  };
  // Of a key whose words past k are 0.
  Orientee orienter(const core_types::CleKmer& x) const;
  // The calls above for a key turned once for all, so that a glue's window is turned once.
  std::uint64_t hachage(const Orientee& o) const { return hacher(o.canonique()); }
  std::optional<std::uint64_t> valeur_hachee(const Orientee& o, std::uint64_t h) const {
    return valeur_dans(sous_[h >> 56], o, h);
  }
  void insert_hache(const Orientee& o, std::uint64_t h, std::uint64_t cle_ref, std::uint64_t valeur_ref);
  // A change of a lot: a key enters with its references (its value replaced when it is held), or
  // leaves. The key's words past k are 0, h is its hash.
  struct Changement {
    core_types::CleKmer cle;
    std::uint64_t h = 0, cle_ref = 0, valeur_ref = 0;
    bool retrait = false;
  };
  // Makes the changes of each sub-map (those of `par_sous_carte[h >> 56]`) in their order, the
  // sub-maps side by side on the threads of the calling arena: each one's slots end as they would
  // with the changes made one after another. The lists are emptied, their memory kept.
  void appliquer(std::vector<std::vector<Changement>>& par_sous_carte);
  // Every (key, value), sub-map by sub-map: a pair's slot gives the window and its reverse
  // complement, then the sub-map's keys held apart follow.
  template <class F>
  void pour_chaque(F&& f) const {
    for (std::size_t j = 0; j < sous_.size(); ++j) pour_chaque_de(j, f);
  }
  // The same for sub-map j of parties() alone: sub-maps read side by side share nothing.
  std::size_t parties() const { return sous_.size(); }
  template <class F>
  void pour_chaque_de(std::size_t j, F&& f) const {
    const SousCarte& s = sous_[j];
    for (std::size_t i = 0; i < s.capacite; ++i) {
      if (!marque(s, i)) continue;
      const std::uint64_t c = ref(s, i, 0), v = ref(s, i, 1);
      const core_types::CleKmer x = fenetre(c);
      f(x, fenetre(v));
      if (k_ % 2 != 0 || fenetre(c ^ 1) != x) f(fenetre(c ^ 1), fenetre(v ^ 1));
    }
    s.apart.pour_chaque([&](const core_types::CleKmer& x, std::uint64_t v) { f(x, fenetre(v)); });
  }
  // Gives every value the reference that `f` returns for it (f reads the map, which must answer as
  // before the call for each value it has not replaced yet: a value replaced by its chain's root,
  // say, leaves the roots of every chain unchanged).
  template <class F>
  void remplacer_valeurs(F&& f) {
    struct Separee {
      std::uint64_t cle, valeur, valeur_inverse;
    };
    std::vector<Separee> separees;
    for (SousCarte& s : sous_) {
      separees.clear();
      for (std::size_t i = 0; i < s.capacite; ++i) {
        if (!marque(s, i)) continue;
        const std::uint64_t c = ref(s, i, 0), v = ref(s, i, 1);
        const std::uint64_t nv = f(v);
        if (k_ % 2 == 0 && fenetre(c ^ 1) == fenetre(c)) {
          poser_ref(s, i, 1, nv);
          continue;
        }
        const std::uint64_t nv_inverse = f(v ^ 1);
        if (coherentes(nv, nv_inverse))
          poser_ref(s, i, 1, nv);
        else
          separees.push_back({c, nv, nv_inverse});  // once the pass is done: a removal moves slots
      }
      s.apart.remplacer_valeurs(f);
      for (const Separee& x : separees) separer(s, x.cle, x.valeur, x.valeur_inverse);
    }
  }
  // The keys held apart from the pairs of slots (none while every window's reverse complement is
  // held with the reverse complement of its value).
  std::size_t len_apart() const;

 private:
  static constexpr std::size_t OCTETS_REF = 5;
  struct SousCarte {
    std::uint64_t* cases = nullptr;     // one-word slots, 0 when free; held by `etages_`
    std::vector<std::uint8_t> refs;     // wide slots: per slot the key's reference, then the value's
    std::vector<std::uint8_t> occupee;  // wide slots: the mark, 0 when free
    std::size_t capacite = 0;
    std::size_t len = 0;  // slots taken
    std::size_t cles = 0;  // keys held, in the slots and apart
    carte_kmers::TableApart apart;
  };
  // The hash of a key held apart: the pair's hash and which of the two it is.
  static std::uint64_t hache_apart(std::uint64_t h, bool renversee) { return (h >> 8) ^ (renversee ? 0x5bd1e995u : 0u); }
  // Whether two values read as each other's reverse complement.
  bool coherentes(std::uint64_t v, std::uint64_t v_inverse) const {
    return v == (v_inverse ^ 1) || fenetre(v) == fenetre(v_inverse ^ 1);
  }
  // The slot of the pair whose smaller window reference c points to leaves; both windows go apart
  // with the values given.
  void separer(SousCarte& s, std::uint64_t c, std::uint64_t valeur, std::uint64_t valeur_inverse);
  // A slot for a key absent from the slots.
  void entrer(SousCarte& s, const core_types::CleKmer& canonique, std::uint64_t h, std::uint64_t cle_ref,
              std::uint64_t valeur_ref);
  // Slot i leaves, the rest of its probe run moving back.
  void vider_case(SousCarte& s, std::size_t i);
  // The mark of slot i, 0 when it is free.
  std::uint64_t marque(const SousCarte& s, std::size_t i) const {
    return large_ ? s.occupee[i] : s.cases[i] & masque_marque_;
  }
  // The mark of a key of hash h in the present form (never 0). A one-word slot's mark takes the
  // bits its references leave: its top bit, then as many bits of the hash from bit 20 on.
  std::uint64_t marque_voulue(std::uint64_t h) const {
    return large_ ? carte_kmers::marque_de(h) : ((masque_marque_ >> 1) + 1) | ((h >> 20) & (masque_marque_ >> 1));
  }
  // A reference of a one-word slot.
  std::uint64_t ref_de(std::uint64_t c, std::size_t quelle) const {
    return (c >> (bits_marque_ + bits_ * quelle)) & masque_;
  }
  std::uint64_t ref(const SousCarte& s, std::size_t i, std::size_t quelle) const {
    if (!large_) return (s.cases[i] >> (bits_marque_ + bits_ * quelle)) & masque_;
    std::uint64_t r = 0;
    std::memcpy(&r, &s.refs[(2 * i + quelle) * OCTETS_REF], OCTETS_REF);
    return r;
  }
  void poser_ref(SousCarte& s, std::size_t i, std::size_t quelle, std::uint64_t r) const {
    if (!large_) {
      const unsigned d = static_cast<unsigned>(bits_marque_ + bits_ * quelle);
      s.cases[i] = (s.cases[i] & ~(masque_ << d)) | (r << d);
      return;
    }
    std::memcpy(&s.refs[(2 * i + quelle) * OCTETS_REF], &r, OCTETS_REF);
  }
  // A free slot becomes the pair's.
  void occuper(SousCarte& s, std::size_t i, std::uint64_t marque, std::uint64_t cle_ref,
               std::uint64_t valeur_ref) const;
  // Slot j's entry moves to slot i.
  void deplacer(SousCarte& s, std::size_t i, std::size_t j) const;
  void liberer(SousCarte& s, std::size_t i) const;
  std::uint64_t hacher(const core_types::CleKmer& cle) const;
  // (slot, found) of the key in its sub-map, which must have room.
  std::pair<std::size_t, bool> chercher(const SousCarte& s, const core_types::CleKmer& cle, std::uint64_t h) const;
  // Doubles the sub-map's capacity; touches nothing of the others', so that sub-maps grow side
  // by side.
  void agrandir(SousCarte& s);
  std::optional<std::uint64_t> valeur_dans(const SousCarte& s, const Orientee& o, std::uint64_t h) const;
  // insert and retirer within one sub-map, leaving the map's count to the caller: whether the
  // sub-map gained (lost) a key.
  bool inserer_dans(SousCarte& s, const Orientee& o, std::uint64_t h, std::uint64_t cle_ref, std::uint64_t valeur_ref);
  bool retirer_de(SousCarte& s, const Orientee& o, std::uint64_t h);
  // Every slot takes the wide form, one sub-map at a time.
  void elargir();
  // The one-word slots' references take one bit more, their marks two bits less.
  void retrecir_marques();

  // n (1..32) logged bases from a position, packed from the lowest bits.
  std::uint64_t bases_du_journal(std::uint64_t position, std::size_t n) const;
  // Whether the text reads, base for base, as the reverse complement of the logged bases from
  // `debut` on.
  bool inverse_au_journal(carte_kmers::TextePacke texte, std::uint64_t debut) const;
  std::uint64_t journaliser(carte_kmers::TextePacke texte);

  std::size_t k_, n_;
  unsigned bits_max_;  // bits of a reference in the one-word slots, at most
  unsigned bits_;      // bits of a reference in the one-word slots, as many as the log needs so far
  unsigned bits_marque_;
  std::uint64_t masque_, masque_marque_;
  bool large_ = false;
  std::vector<SousCarte> sous_;
  // The one-word slots of the sub-maps, by capacity.
  class Etages;
  std::unique_ptr<Etages> etages_;
  std::size_t len_ = 0;
  // The logged bases, packed as in RtSeq, in blocks that never move while the log grows. A block
  // is one large page (the rehash of a growing sub-map reads the log at random); the words that
  // follow it repeat the first words of the next block, so that a window is read from one block.
  static constexpr unsigned BITS_BLOC = 18;
  static constexpr std::size_t MOTS_BLOC = std::size_t{1} << BITS_BLOC;
  static constexpr std::size_t MOTS_REPETES = core_types::rtseq::mots_utiles(core_types::MAX_K);
  struct RendreBloc {
    void operator()(std::uint64_t* bloc) const;
  };
  using Bloc = std::unique_ptr<std::uint64_t[], RendreBloc>;
  static Bloc nouveau_bloc();
  void ajouter_au_journal(std::uint64_t mot, std::uint64_t bits);
  std::vector<Bloc> journal_;
  std::uint64_t bases_ = 0;
  struct Dernier {
    std::uint64_t ancien, taille_ancien, nouveau, taille_nouveau;
  };
  std::optional<Dernier> dernier_;  // the texts last logged
};

// Spreads position i of n_from windows uniformly over n_to windows, symmetric from both ends.
struct UniformPositionAligner {
  static std::uint64_t get_position(std::uint64_t n_from, std::uint64_t n_to, std::uint64_t i);
};

class KmerMap {
 public:
  // `bits_etroits`: see CarteReferencee.
  explicit KmerMap(std::size_t k, unsigned bits_etroits = CarteReferencee::BITS_ETROITS);
  ~KmerMap();
  KmerMap(KmerMap&&) noexcept;
  KmerMap& operator=(KmerMap&&) noexcept;

  std::size_t k() const { return carte_.k(); }
  bool positions_larges() const { return carte_.large(); }
  unsigned bits_des_references() const { return carte_.bits_des_references(); }
  // The length of the log of glued texts.
  std::uint64_t bases_journalisees() const { return carte_.bases_journalisees(); }
  std::size_t len() const { return carte_.len(); }
  // The keys that do not share a slot with their reverse complement.
  std::size_t len_apart() const { return carte_.len_apart(); }
  bool est_normalisee() const { return normalisee_; }
  bool can_substitute(const core_types::CleKmer& cle) const { return carte_.contient(cle); }
  // Starts loading what can_substitute of the key will read; changes nothing.
  void precharger(const core_types::CleKmer& cle) const { carte_.precharger(cle); }
  // The end of the key's replacement chain (the key itself when it has no entry).
  core_types::CleKmer substitute(const core_types::CleKmer& cle) const;
  core_types::CleKmer get_root(const core_types::CleKmer& cle) const { return substitute(cle); }
  core_types::CleKmer kmer_at(std::string_view texte, std::size_t position) const;
  // The windows of `ancien` (a removed edge's text) are replaced by those of `nouveau`.
  void remap_kmers(std::string_view ancien, std::string_view nouveau);
  // The same for the texts of two views, read from their packed words.
  void remap_kmers(const core_types::Sequence& ancien, const core_types::Sequence& nouveau);
  // remap_kmers of each (ancien, nouveau) pair in their order, the map left as those calls would
  // leave it, slot for slot, the work shared by the threads of the calling arena: the windows are
  // looked up side by side in the map as it stood before the lot, then each is decided in order
  // against those lookups and the lot's own changes so far, then the sub-maps take their changes
  // side by side.
  using Lot = std::vector<std::pair<core_types::Sequence, core_types::Sequence>>;
  void remap_lot(const Lot& lot);
  // remap_lot with its work overlapping the lot's before: the lot's windows are looked up while the
  // lot handed over before it is decided (its lookups corrected by the changes made after them),
  // then that one's changes are made, and this lot is left pending. Until terminer_lots the map
  // reads as the lots before the pending one leave it; terminer_lots must come before any other
  // use of the map.
  void enchainer_lot(const Lot& lot);
  void terminer_lots();
  // Every value becomes the root of its chain, so later substitutions take one step.
  void normalize();
  std::vector<std::pair<core_types::CleKmer, core_types::CleKmer>> iter() const;
  // Every (replaced, replacement) pair without copying the map.
  template <class F>
  void pour_chaque(F&& f) const {
    carte_.pour_chaque(std::forward<F>(f));
  }
  // The same in parts, each readable on its own thread.
  std::size_t parties() const { return carte_.parties(); }
  template <class F>
  void pour_chaque_de(std::size_t partie, F&& f) const {
    carte_.pour_chaque_de(partie, std::forward<F>(f));
  }
  // k (one byte, 255 when larger), the key count (8 bytes), then each key and value as
  // ceil(k/32) little-endian words.
  void bin_write(std::ostream& sortie) const;

 private:
  // The position of the root of the chain that starts at a value position.
  std::uint64_t racine(std::uint64_t valeur_ref) const;
  // remap_kmers on the texts packed in `ancien_` and `nouveau_`.
  void remap_packes(std::size_t taille_ancien, std::size_t taille_nouveau);

  // The texts of the glue being mapped, packed (see carte_kmers::TextePacke); kept between glues
  // so that their memory is reused.
  std::vector<std::uint64_t> ancien_, nouveau_;

  CarteReferencee carte_;
  bool normalisee_ = false;
  // What remap_lot keeps from one lot to the next, so that its memory is reused.
  struct EtatLot;
  struct Lots;
  // The lot's windows, their hashes and what the map holds for them; the map is only read.
  void preparer_lot(EtatLot& e, const Lot& lot);
  // The lot's changes in the order of the serial remaps, against its lookups, the changes of `avant`
  // (made after them) and the map.
  void decider_lot(EtatLot& e, const EtatLot* avant);
  std::unique_ptr<Lots> lots_;
};

// The graph event handler that fills a KmerMap from glue events. The texts of each glue are
// taken at once, as views that hold their shared, immutable buffers (a count of holders more, not
// a copy of the bases); the map is updated by a thread of its own, one glue after another in event
// order, while the graph goes on changing. Every read of the map first waits for the glues before
// it. With three threads or more in the caller's pool, that thread takes a lot of glues at a time
// (KmerMap::enchainer_lot: a lot's lookups beside the decisions of the one before) on an arena of
// all of them but the caller's, which goes on gluing; with two, both are busy already and a lot
// would only add its own work.
class KmerMapper : public core_graph::EventHandler {
 public:
  using Graphe = core_graph::GraphCore<core_graph::TM>;
  KmerMapper(const Graphe& g, std::size_t k);
  ~KmerMapper() override;
  KmerMapper(const KmerMapper&) = delete;
  KmerMapper& operator=(const KmerMapper&) = delete;

  std::string debug() const override;
  std::string_view name() const override { return "KmerMapper"; }
  bool grandit_aux_editions() const override { return true; }
  bool is_active() const override { return true; }
  bool is_thread_safe() const override { return false; }
  void handle_glue(core_graph::EdgeId neuve, core_graph::EdgeId collee, core_graph::EdgeId gardee) override;

  std::size_t len() const { return carte().len(); }
  const KmerMap& carte() const {
    attendre();
    return carte_;
  }
  KmerMap& carte_mut() {
    attendre();
    return carte_;
  }

 private:
  // Glues handed to the thread together.
  static constexpr std::size_t LOT = 256;
  void confier_lot() const;
  void attendre() const;
  struct Arene;
  std::unique_ptr<Arene> arene_;  // null: glue by glue
  const Graphe* g_;
  mutable KmerMap carte_;
  mutable std::vector<std::pair<core_types::Sequence, core_types::Sequence>> lot_;
  mutable bool lot_en_attente_ = false;  // a lot handed over may be pending in the map
  mutable core_types::FilOrdonne fil_;  // last: it ends, running what is left, before the map goes
};

}  // namespace orvan::graphasm::paired_info
