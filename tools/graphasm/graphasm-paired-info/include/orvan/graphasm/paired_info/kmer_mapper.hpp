// The k-mer mapper: when simplification glues one edge onto another, the (K+1)-mers of the removed
// edge disappear from the graph. The map remembers, for each of them, the window of the kept edge
// that replaced it, so that reads carrying a removed window still land on the graph.
#pragma once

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
// two 40-bit references (11 bytes). The sub-maps, hash, growth, probing and removal are those of
// CarteCompacte, so every slot sits where it would there and pour_chaque lists the same order.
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
  // The calls below take a key whose words past k are 0 and its hash, computed once for all.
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
  // The slot of a key, or the free slot that ends its probe run; it stays valid while no key
  // enters or leaves the map and the slots keep their form (`version`).
  struct Place {
    std::size_t case_ = 0;
    std::uint64_t version = 0;
    bool trouvee = false;
  };
  Place placer(const core_types::CleKmer& cle, std::uint64_t h) const;
  // The value reference of a key found at `p`.
  std::uint64_t valeur_a(std::uint64_t h, const Place& p) const { return ref(sous_[h >> 56], p.case_, 1); }
  // As insert, for a key that `p` did not find: a place still valid spares the probe.
  void insert_a(const core_types::CleKmer& cle, std::uint64_t h, const Place& p, std::uint64_t cle_ref,
                std::uint64_t valeur_ref);
  // The free slot that ended the probe run of a key that `p` did not find, while `p` is valid
  // (else SANS_CASE).
  static constexpr std::size_t SANS_CASE = SIZE_MAX;
  std::size_t case_libre(const Place& p) const { return p.version == version_ && !p.trouvee ? p.case_ : SANS_CASE; }
  // A change of a lot: a key the map does not hold enters with its references, or a key it holds
  // leaves. The key's words past k are 0, h is its hash; `libre` is the case_libre of the key in
  // the map as it stood before the lot.
  struct Changement {
    core_types::CleKmer cle;
    std::uint64_t h = 0, cle_ref = 0, valeur_ref = 0;
    std::size_t libre = SANS_CASE;
    bool retrait = false;
  };
  // Makes the changes of each sub-map (those of `par_sous_carte[h >> 56]`) in their order, the
  // sub-maps side by side on the threads of the calling arena: each one's slots end as they would
  // with the changes made one after another. The lists are emptied, their memory kept.
  void appliquer(std::vector<std::vector<Changement>>& par_sous_carte);
  // Every (key, value) in slot order.
  template <class F>
  void pour_chaque(F&& f) const {
    pour_chaque_ref([&](std::uint64_t c, std::uint64_t v) { f(fenetre(c), fenetre(v)); });
  }
  // Every (key reference, value reference) in slot order.
  template <class F>
  void pour_chaque_ref(F&& f) const {
    for (const SousCarte& s : sous_) {
      for (std::size_t i = 0; i < s.capacite; ++i)
        if (marque(s, i)) f(ref(s, i, 0), ref(s, i, 1));
    }
  }
  // Gives every value the reference that `f` returns for its (key, value) references, as an
  // insertion of each key would: a sub-map at its growth threshold grows first.
  template <class F>
  void remplacer_valeurs(F&& f) {
    for (SousCarte& s : sous_) {
      if (s.len > 0 && carte_kmers::doit_grandir(s.len, s.capacite)) {
        agrandir(s);
        ++version_;
      }
      for (std::size_t i = 0; i < s.capacite; ++i)
        if (marque(s, i)) poser_ref(s, i, 1, f(ref(s, i, 0), ref(s, i, 1)));
    }
  }

 private:
  static constexpr std::size_t OCTETS_REF = 5;
  struct SousCarte {
    std::uint64_t* cases = nullptr;     // one-word slots, 0 when free; held by `etages_`
    std::vector<std::uint8_t> refs;     // wide slots: per slot the key's reference, then the value's
    std::vector<std::uint8_t> occupee;  // wide slots: the mark, 0 when free
    std::size_t capacite = 0;
    std::size_t len = 0;
  };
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
  // by side (the caller counts the change in `version_`).
  void agrandir(SousCarte& s);
  // insert and retirer within one sub-map, leaving the map's counts to the caller: whether the
  // sub-map gained (lost) a key.
  bool inserer_dans(SousCarte& s, const core_types::CleKmer& cle, std::uint64_t h, std::uint64_t cle_ref,
                    std::uint64_t valeur_ref);
  bool retirer_de(SousCarte& s, const core_types::CleKmer& cle, std::uint64_t h);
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
  std::uint64_t version_ = 0;  // counts the changes that move or free slots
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
  void remap_lot(const std::vector<std::pair<core_types::Sequence, core_types::Sequence>>& lot);
  // Every value becomes the root of its chain, so later substitutions take one step.
  void normalize();
  std::vector<std::pair<core_types::CleKmer, core_types::CleKmer>> iter() const;
  // Every (replaced, replacement) pair without copying the map.
  template <class F>
  void pour_chaque(F&& f) const {
    carte_.pour_chaque(std::forward<F>(f));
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
  std::unique_ptr<EtatLot> etat_lot_;
};

// The graph event handler that fills a KmerMap from glue events. The texts of each glue are
// taken at once, as views that hold their shared, immutable buffers (a count of holders more, not
// a copy of the bases); the map is updated by a thread of its own, one glue after another in event
// order, while the graph goes on changing. Every read of the map first waits for the glues before
// it. With three threads or more in the caller's pool, that thread takes a lot of glues at a time
// (KmerMap::remap_lot) on an arena of all of them but the caller's, which goes on gluing; with two,
// both are busy already and a lot would only add its own work.
class KmerMapper : public core_graph::EventHandler {
 public:
  using Graphe = core_graph::GraphCore<core_graph::TM>;
  KmerMapper(const Graphe& g, std::size_t k);
  ~KmerMapper() override;
  KmerMapper(const KmerMapper&) = delete;
  KmerMapper& operator=(const KmerMapper&) = delete;

  std::string debug() const override;
  std::string_view name() const override { return "KmerMapper"; }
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
  mutable core_types::FilOrdonne fil_;  // last: it ends, running what is left, before the map goes
};

}  // namespace orvan::graphasm::paired_info
