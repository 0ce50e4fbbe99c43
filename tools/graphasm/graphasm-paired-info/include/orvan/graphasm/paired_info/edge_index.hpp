// The edge k-mer index: every (k+1)-mer on a chosen list of graph edges mapped to one place where
// it occurs (the smallest edge identifier, then the smallest position), read in the edges' own
// direction. Windows with bytes other than A, C, G, T are kept apart as raw byte strings.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_index/hachage_parfait.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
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

// Values of `largeur` bits (at most 57), packed end to end in the order of their numbers: a
// value is one unaligned 8-byte load, and the words hold no more bits than the values need.
class ValeursPaquees {
 public:
  static_assert(std::endian::native == std::endian::little, "a value is read from its first byte on");
  // The width, and room for n values (no value yet).
  void preparer(unsigned largeur, std::size_t n);
  // n values; those added are 0.
  void redimensionner(std::size_t n);
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  unsigned largeur() const { return largeur_; }
  std::uint64_t operator[](std::size_t i) const {
    const std::uint64_t bit = std::uint64_t{i} * largeur_;
    std::uint64_t x = 0;
    std::memcpy(&x, octet(bit / 8), sizeof x);
    return (x >> (bit % 8)) & masque_;
  }
  // Sets value i, still 0; values that share a word may be set by several threads at once.
  void poser(std::size_t i, std::uint64_t v) {
    const std::uint64_t bit = std::uint64_t{i} * largeur_;
    const auto w = static_cast<std::size_t>(bit / 64);
    const auto s = static_cast<unsigned>(bit % 64);
    std::atomic_ref<std::uint64_t>(mots()[w]).fetch_or(v << s, std::memory_order_relaxed);
    if (s + largeur_ > 64)
      std::atomic_ref<std::uint64_t>(mots()[w + 1]).fetch_or(v >> (64 - s), std::memory_order_relaxed);
  }
  // Where value i starts, for a cache hint.
  const void* adresse(std::size_t i) const { return octet(std::uint64_t{i} * largeur_ / 8); }
  // The words that hold the values, for page advice.
  const std::uint64_t* data() const { return mots(); }
  std::size_t nb_mots() const { return nb_mots_; }

 private:
  const unsigned char* octet(std::uint64_t o) const { return zone_.data() + o; }
  std::uint64_t* mots() { return reinterpret_cast<std::uint64_t*>(zone_.data()); }
  const std::uint64_t* mots() const { return reinterpret_cast<const std::uint64_t*>(zone_.data()); }
  static std::size_t mots_pour(std::size_t n, unsigned largeur) {
    // One word past the values' own, for the 8-byte load of the last one.
    return static_cast<std::size_t>((std::uint64_t{n} * largeur + 63) / 64) + 1;
  }
  // The room `preparer` was asked for, in a mapping of its own that asks for large pages before
  // its first write: the slots (some 90 MB at K=77's early gap closer) are read at random, and
  // turned into large pages once filled, 2 MiB at a time under the address space's lock, they held
  // the pool up to a third of a second. Mapped at the first writes, not ahead: the whole room
  // mapped ahead stood beside the build's scratch (15 MB more at K=77). Words past `nb_mots_` are
  // zeros.
  core_types::memoire::ZoneAnonyme zone_;
  std::size_t nb_mots_ = 0;
  std::size_t n_ = 0;
  unsigned largeur_ = 32;
  std::uint64_t masque_ = 0xffffffffu;
};

// One indexed edge of the canonical form (16 bytes).
struct Arete {
  std::uint32_t arete = 0;        // edge identifier
  std::uint32_t conjuguee = 0;    // its conjugate's identifier
  std::uint32_t longueur = 0;     // nucleotides
  std::uint32_t premier_mot = 0;  // index of its first word in `mots`
};

// The same when the texts are read from the graph (8 bytes): the length and the conjugate are
// read from the edge's record, which a lookup reads for the text anyway.
struct AreteLue {
  std::uint32_t arete = 0;
  std::uint32_t premier_mot = 0;
};

// The canonical form: only the canonical reading of each window, behind a minimal perfect hash;
// the other strand's answer comes from the conjugate edge. Of an edge and its conjugate only the
// one of smaller identifier keeps its text: a window read on the other is read backwards on it.
struct Canonique {
  core_index::HachageParfait hachage;
  // Per slot, the first occurrence of its window: its base offset in `mots` (32 x its edge's
  // first word + its position). Whether the window is read there backwards (its occurrence is
  // then on the conjugate edge) is read back from the text, which holds either the window or its
  // reverse complement. In as many bits as the texts' length needs (27 for 131 M bases of texts,
  // 40 when the build is asked for the wide form).
  ValeursPaquees positions;
  std::vector<Arete> aretes;        // ascending edge identifier, each edge before its conjugate
  std::vector<std::uint64_t> mots;  // the edges' texts, two bits per base, edge after edge
  // With `graphe` set, the edges are here instead of in `aretes` (7.7 MB less at K=77 for the
  // gap closer's neighbourhood), in the same order.
  std::vector<AreteLue> aretes_lues;
  // The texts' words, held in `mots` or not: with `graphe` set, `mots` stays empty and a text is
  // read from its edge's own sequence in the graph, which must then stay unchanged while the
  // index lives (the words, offsets and slots are counted as if the texts were held).
  std::size_t nb_mots = 0;
  const core_graph::GraphCore<core_graph::TM>* graphe = nullptr;
  // The 32 bases of the texts from base offset o, as far as its edge's end (past it, zeros or the
  // next edge's first bases).
  std::uint64_t texte_a(std::uint64_t o) const {
    if (graphe != nullptr) return texte_du_graphe(o);
    const std::size_t w = static_cast<std::size_t>(o / 32);
    const unsigned s = static_cast<unsigned>(2 * (o % 32));
    std::uint64_t m = mots[w] >> s;
    if (s != 0 && w + 1 < mots.size()) m |= mots[w + 1] << (64 - s);
    return m;
  }
  // The indexed edges, whichever table holds them.
  std::size_t nb_aretes() const { return graphe != nullptr ? aretes_lues.size() : aretes.size(); }
  std::uint32_t premier_mot_de(std::size_t i) const {
    return graphe != nullptr ? aretes_lues[i].premier_mot : aretes[i].premier_mot;
  }
  std::uint32_t id_de(std::size_t i) const { return graphe != nullptr ? aretes_lues[i].arete : aretes[i].arete; }
  // Entry i whole (its length and conjugate from the graph when it is read from there).
  Arete arete(std::size_t i) const { return graphe != nullptr ? arete_lue(i) : aretes[i]; }
  Arete arete_lue(std::size_t i) const;
  // Where entry i lies, for a cache hint.
  const void* adresse_arete(std::size_t i) const {
    return graphe != nullptr ? static_cast<const void*>(&aretes_lues[i]) : static_cast<const void*>(&aretes[i]);
  }
  // The entry of the edge whose text holds word w.
  std::size_t arete_du_mot(std::size_t w) const {
    std::size_t i = arete_du_groupe[w / mots_par_groupe];
    while (i + 1 < nb_aretes() && premier_mot_de(i + 1) <= w) ++i;
    return i;
  }
  // texte_a read from the graph.
  std::uint64_t texte_du_graphe(std::uint64_t o) const;
  // Per group of `mots_par_groupe` words of `mots`, the entry of the edge its first word belongs
  // to: an edge of at least k1 bases spans half a group's worth of words, so at most two more
  // edges start inside a group (a group of a key's words took twice the room, 5.4 MB at K=77 for
  // the gap closer's neighbourhood, for one step fewer now and then).
  std::vector<std::uint32_t> arete_du_groupe;
  std::size_t mots_par_groupe = 1;
  // Non-palindromic keys seen more than once: the first occurrence of their reverse complement.
  std::unordered_map<core_types::CleKmer, PaireCompacte, HachageCle> repetitions;
  std::size_t k1 = 0;
  std::uint64_t nb_kmers = 0;  // distinct windows counted on both strands
  // With the filter filled by the build (and texts under 2^31 bases), a slot holds the text word
  // its window starts in (5 bits fewer, 25 MB at K=77 for the gap closer's neighbourhood): the
  // window is the one of the word's 32 offsets that reads as the key, as the build would list
  // it. A word that holds a kept key at two offsets or more keeps the key's slot in `exactes`,
  // whose value in `positions` is then all ones. 0: every slot holds its base offset. Read from
  // the graph, a slot names a group of four words (7: two bits fewer again, 10 MB at K=77, the
  // index beside the mapping being the early gap closer's top), the window then the one of the
  // group's 128 offsets, and a group that holds a kept key twice keeps its slot exact.
  unsigned decalage_positions = 0;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> exactes;  // (slot, base offset), ascending slot

  // A slot's base offset (every slot holds its own: decalage_positions is 0).
  std::uint64_t lieu(std::size_t slot) const { return positions[slot]; }
  // The text word a slot's window starts in (the first of its pair when slots name pairs).
  std::size_t mot_du_slot(std::size_t slot) const;
  // The occurrence a value names (twice a base offset, plus one when the window is read there
  // backwards): (edge, position), and the same window on the conjugate edge, read there in the
  // other direction.
  struct Occurrence {
    PaireCompacte ici, conjuguee;
  };
  Occurrence occurrence(std::uint64_t valeur) const {
    return occurrence_sur(arete(arete_du_mot(static_cast<std::size_t>((valeur >> 1) / 32))), valeur);
  }
  // The same, `a` being the entry of the edge the value's offset lies in.
  Occurrence occurrence_sur(const Arete& a, std::uint64_t valeur) const {
    const std::uint64_t o = valeur >> 1;
    const auto p = static_cast<std::uint32_t>(o - std::uint64_t{32} * a.premier_mot);
    const PaireCompacte avant{a.arete, p}, arriere{a.conjuguee, static_cast<std::uint32_t>(a.longueur - p - k1)};
    return (valeur & 1) == 0 ? Occurrence{avant, arriere} : Occurrence{arriere, avant};
  }
  // Any key of k1 nucleotides (its reverse complement is computed here).
  std::optional<PaireCompacte> get(const core_types::CleKmer& x) const;
  // The same answer when the caller already holds both strands of the window, masked to k1.
  std::optional<PaireCompacte> get_brins(const core_types::CleKmer& cle, const core_types::CleKmer& inverse) const;
  // The stored occurrence of a canonical window, verified against the packed texts, since the
  // hash also gives slots to keys it was not built with.
  std::optional<Occurrence> chercher(const core_types::CleKmer& mots) const;
  // get_brins of each pair of the lists, in `out` (same length): the memory reads of up to 16
  // windows are issued together, so their cache misses overlap.
  void get_brins_lot(std::span<const core_types::CleKmer> cles, std::span<const core_types::CleKmer> inverses,
                     std::span<std::optional<PaireCompacte>> out) const;
  // get_brins of the pairs in their order, up to and including the first one found: how many are
  // answered in `out`. The filter's lines of a lot are read together; the hash is asked only for
  // the windows the filter lets through, one by one, and not past the first found (the windows
  // after a found one are mostly found too, and their caller seldom needs them). With no filter,
  // every pair is answered as get_brins_lot does.
  std::size_t get_brins_jusqua_trouvee(std::span<const core_types::CleKmer> cles,
                                       std::span<const core_types::CleKmer> inverses,
                                       std::span<std::optional<PaireCompacte>> out) const;
  // The same, each answer written widened (as elargir gives it).
  std::size_t get_brins_jusqua_trouvee(std::span<const core_types::CleKmer> cles,
                                       std::span<const core_types::CleKmer> inverses,
                                       std::span<std::optional<std::pair<core_graph::EdgeId, std::uint64_t>>> out) const;
  // Builds a blocked Bloom filter over the canonical windows (8 bits a window, one cache line per
  // lookup): a window it turns away is answered without the hash. Worth it when most windows
  // looked up are not in the index; the answers do not change. The build can fill it instead.
  void construire_filtre();
  bool a_un_filtre() const { return !filtre_.empty(); }
  // Sizes the filter: each group of consecutive partitions (of at least about 512 windows, or one
  // partition) gets its own blocks, `bits_par_fenetre` bits (of a block's 512) for each of its
  // windows: one block per 64 windows at 8 bits.
  void preparer_filtre(std::span<const std::uint64_t> fenetres_par_partition, unsigned bits_par_fenetre = 8);
  // The group of a partition (the filter's blocks are its group's).
  std::uint32_t groupe_filtre(std::uint32_t partition) const { return partition >> decalage_filtre_; }
  // Sets the bits of a canonical window (masked to k1) in its group's blocks; the windows of one
  // group are marked by one thread at a time.
  void marquer_filtre(const core_types::CleKmer& canon) {
    const std::uint64_t h = hachage_filtre(canon);
    marquer_bloc(filtre_[bloc_filtre(h, partition(canon))], h, false);
  }
  // Turns the filled tables a lookup reads at random (slots, texts, edges, filter) into large
  // pages where the system has some: one address translation for each would otherwise miss.
  void en_grandes_pages();

 private:
  struct alignas(64) BlocFiltre {
    std::uint64_t mots[8];
  };
  std::vector<BlocFiltre> filtre_;
  std::vector<std::uint32_t> debuts_filtre_;  // per group of partitions, its first block; then the end
  unsigned decalage_filtre_ = 0;
  std::uint64_t hachage_filtre(const core_types::CleKmer& canon) const;
  static std::uint32_t partition(const core_types::CleKmer& canon) {
    return core_types::rtseq::partition_du_mot(canon.mots[0]);
  }
  std::size_t bloc_filtre(std::uint64_t h, std::uint32_t p) const {
    const std::uint32_t q = p >> decalage_filtre_;
    const std::uint32_t d = debuts_filtre_[q], n = debuts_filtre_[q + 1] - d;
    return d + static_cast<std::size_t>((static_cast<unsigned __int128>(h) * n) >> 64);
  }
  static void marquer_bloc(BlocFiltre& b, std::uint64_t h, bool partage);
  static constexpr std::uint64_t GRAINE_FILTRE = 0x9c8f2d5a3b1e7f64ULL;
  // Whether the four bits of the line that hash h marks are all set.
  static bool passe_bloc(const BlocFiltre& b, std::uint64_t h) {
    // Four bits of the line, from the hash mixed once more.
    // All four are read (one line) and joined without a branch: stopping at the first clear bit
    // went the wrong way about every other window turned away, a line's bits being a third set.
    const std::uint64_t g = core_types::melanger(h + core_types::NOMBRE_OR);
    std::uint64_t tous = 1;
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned bit = static_cast<unsigned>(g >> (9 * i)) & 511u;
      tous &= b.mots[bit / 64] >> (bit % 64);
    }
    return (tous & 1u) != 0;
  }
  // get_brins_jusqua_trouvee for keys of N words, into either form of answers.
  template <class Reponse>
  std::size_t jusqua_trouvee(std::span<const core_types::CleKmer> cles, std::span<const core_types::CleKmer> inverses,
                             std::span<Reponse> out) const;
  template <std::size_t N, class Reponse>
  std::size_t jusqua_trouvee_n(std::span<const core_types::CleKmer> cles, std::span<const core_types::CleKmer> inverses,
                               std::span<Reponse> out) const;
  // Whether the canonical window of hash h and partition p may be in the index (always, without
  // a filter).
  bool peut_contenir(std::uint64_t h, std::uint32_t p) const;
  // chercher's check of the slot the hash gave the masked canonical window (`autre`: its reverse
  // complement, masked).
  std::optional<Occurrence> verifier(const core_types::CleKmer& cle, const core_types::CleKmer& autre,
                                     std::optional<std::uint32_t> slot) const;
  // The same for a slot that names the text word `mot`.
  std::optional<Occurrence> verifier_mot(const core_types::CleKmer& cle, const core_types::CleKmer& autre,
                                         std::uint64_t mot) const;
  // The same for a slot's value (not all ones) that names a word or a group of words.
  std::optional<Occurrence> verifier_groupe(const core_types::CleKmer& cle, const core_types::CleKmer& autre,
                                            std::uint64_t valeur) const;
  // get_brins's answer from the lookup of the canonical window (`directe`: the window itself).
  std::optional<PaireCompacte> reponse(const core_types::CleKmer& inverse, bool directe,
                                       std::optional<Occurrence> r) const;
};

namespace canonique {
struct Resultat {
  Canonique index;
  std::uint64_t doublons = 0;
  std::uint64_t invalidees = 0;
  Brutes brutes;
};
// The sorted, duplicate-free list must be closed under conjugation (equivalence_garantie).
// `rendre`, when given, is the vector that holds the list: it is emptied and its room given back
// once the edges' texts are copied, since the rest of the build reads the texts only.
Resultat construire(const core_graph::GraphCore<core_graph::TM>& g, std::size_t k1,
                    std::span<const core_graph::EdgeId> triee, bool invalider, bool filtre = false,
                    std::vector<core_graph::EdgeId>* rendre = nullptr, bool du_graphe = false);
// As construire, with the entries of at most `budget` bytes in memory at once; `octet_haut` keeps
// every position in 40 bits, as texts of 2^31 bases or more need, whatever the texts' length;
// `filtre` fills the filter of the windows as they are placed (the hash then keeps no
// fingerprints); `du_graphe` reads the texts from the graph's sequences instead of copying them
// (Canonique::graphe).
Resultat construire_par_plages(const core_graph::GraphCore<core_graph::TM>& g, std::size_t k1,
                               std::span<const core_graph::EdgeId> triee, bool invalider, std::uint64_t budget,
                               bool octet_haut = false, bool filtre = false,
                               std::vector<core_graph::EdgeId>* rendre = nullptr, bool du_graphe = false);
}  // namespace canonique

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
  // `filtre`: the canonical form carries the filter of Canonique::construire_filtre, filled by
  // the build (the two-strand form has none).
  static EdgeIndex construire(const Graphe& g, std::size_t k, std::span<const core_graph::EdgeId> aretes,
                              bool invalider, bool filtre = false);
  // The same, with the list given up to the build: its room goes back as soon as the build no
  // longer reads it (in the canonical form, once the edges' texts are copied), not at the end.
  // `du_graphe`: the canonical form reads the edges' texts from the graph instead of a copy of
  // them (Canonique::graphe); the graph must then stay unchanged while the index lives.
  static EdgeIndex construire(const Graphe& g, std::size_t k, std::vector<core_graph::EdgeId>&& aretes, bool invalider,
                              bool filtre = false, bool du_graphe = false);

  std::size_t k() const { return k1_; }
  std::size_t len() const { return brutes_.size() + (canonique_ ? canonique_->nb_kmers : positions_.size()); }
  bool est_canonique() const { return canonique_.has_value(); }
  // Whether the lookups up to the first found stop there (the canonical form with its filter).
  bool a_un_filtre() const { return canonique_ && canonique_->a_un_filtre(); }
  // (occurrences beyond the first, invalidated windows)
  std::pair<std::uint64_t, std::uint64_t> doublons() const { return {doublons_, invalidees_}; }

  Reponse get_cle(const core_types::CleKmer& cle) const;
  // As get_cle, for a caller that keeps the window's reverse complement (masked to k) at hand;
  // the two-strand form only reads `cle`.
  Reponse get_brins(const core_types::CleKmer& cle, const core_types::CleKmer& inverse) const;
  // get_brins of each pair of the lists, in `out` (same length), with the lookups overlapped.
  void get_brins_lot(std::span<const core_types::CleKmer> cles, std::span<const core_types::CleKmer> inverses,
                     std::span<Reponse> out) const;
  // The pairs' answers in order up to and including the first one found (Canonique's); how many
  // are answered. The two-strand form answers them all.
  std::size_t get_brins_jusqua_trouvee(std::span<const core_types::CleKmer> cles,
                                       std::span<const core_types::CleKmer> inverses, std::span<Reponse> out) const;
  // A packed window is answered for its key; otherwise the text must be k+1 bytes long.
  Reponse get(std::string_view fenetre, const core_types::RtSeq* empaquetee = nullptr) const;
  // Whether construire(g, k, aretes, invalider, filtre) would give an index with the same answers
  // on the graph as it is now, for either `invalider`: the same canonical form over the same
  // edges and texts, with a filter when one is asked for, and no window seen twice. A later stage
  // over an unchanged graph may then keep this one instead of building it again.
  bool reutilisable(const Graphe& g, std::size_t k, std::span<const core_graph::EdgeId> aretes, bool filtre) const;
  // Canonique::construire_filtre for the canonical form; nothing for the other.
  void filtrer() {
    if (canonique_ && !canonique_->a_un_filtre()) canonique_->construire_filtre();
  }

 private:
  // `proprietaire`: the vector that holds `aretes`, when the build may give its room back.
  static EdgeIndex construire_liste(const Graphe& g, std::size_t k, std::span<const core_graph::EdgeId> aretes,
                                    std::vector<core_graph::EdgeId>* proprietaire, bool invalider, bool filtre,
                                    bool du_graphe);
  std::unordered_map<core_types::CleKmer, PaireCompacte, HachageCle> positions_;
  std::optional<Canonique> canonique_;
  std::unordered_map<std::string, PaireCompacte> brutes_;
  std::size_t k1_ = 0;
  std::uint64_t doublons_ = 0;
  std::uint64_t invalidees_ = 0;
};

// True when every contained edge of the sorted list has its conjugate in the list and the two
// texts read as reverse complements of each other (bytes other than A, C, G, T left as they are).
bool equivalence_garantie(const EdgeIndex::Graphe& g, std::span<const core_graph::EdgeId> triee);

}  // namespace orvan::graphasm::paired_info
