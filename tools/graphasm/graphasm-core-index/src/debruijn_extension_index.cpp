#include "orvan/graphasm/core_index/debruijn_extension_index.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <mutex>

#include "extension_disque.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::core_index {

using core_types::abandon;
using core_types::NB_PARTITIONS;

std::optional<std::size_t> Tableaux::position(const CleKmer& cle) const {
  const std::uint32_t p = core_types::rtseq::partition_de(cle);
  if (p >= debuts.size() - 1) return std::nullopt;
  std::size_t lo, hi;
  if (!sous_debuts.empty()) {
    const std::uint64_t s = core_types::rtseq::sous_partition(p, cle.mots[0], k, bits_sous_partition);
    lo = sous_debuts[s], hi = sous_debuts[s + 1];
  } else {
    lo = debuts[p], hi = debuts[p + 1];
  }
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int c = core_types::rtseq::comparer_mots(&cles[mid * mots], cle.mots.data(), mots);
    if (c > 0) {
      hi = mid;
    } else if (c < 0) {
      lo = mid + 1;
    } else {
      return mid;
    }
  }
  return std::nullopt;
}

DeBruijnExtensionIndex::DeBruijnExtensionIndex(std::size_t k) : k_(k) {
  if (k == 0 || k > core_types::MAX_K) abandon(fmt::format("taille de clé hors limites : {}", k));
  tables_ = std::make_unique<TablesExtension>(k);
  tableaux_.mots = core_types::rtseq::mots_utiles(k);
  tableaux_.k = k;
}

DeBruijnExtensionIndex DeBruijnExtensionIndex::sur_disque(std::size_t k, const std::filesystem::path& chemin) {
  DeBruijnExtensionIndex index(k);
  index.disque_ = std::make_unique<ConstructeurDisque>(k, chemin);
  return index;
}

DeBruijnExtensionIndex::DeBruijnExtensionIndex(DeBruijnExtensionIndex&&) noexcept = default;
DeBruijnExtensionIndex& DeBruijnExtensionIndex::operator=(DeBruijnExtensionIndex&&) noexcept = default;
DeBruijnExtensionIndex::~DeBruijnExtensionIndex() = default;

void DeBruijnExtensionIndex::preparer_plage(std::size_t debut, std::size_t fin) {
  if (debut >= fin || fin > NB_PARTITIONS) abandon("plage de partitions invalide");
  if (etat_ != Etat::construction) abandon("index d'extension deja fige");
  terminer_insertions();
  const std::size_t absorbees = disque_ != nullptr ? disque_->absorbees() : tableaux_.debuts.size() - 1;
  if (absorbees != debut) abandon(fmt::format("plages non contigues : {} != {}", absorbees, debut));
  if (!bornes_annoncees_.empty()) {
    const auto r = std::find(bornes_annoncees_.begin(), bornes_annoncees_.end() - 1, debut);
    if (r == bornes_annoncees_.end() - 1 || *(r + 1) != fin) abandon("plage hors de celles annoncees");
    rang_plage_ = static_cast<std::size_t>(r - bornes_annoncees_.begin());
  }
  plage_debut_ = debut;
  plage_fin_ = fin;
  // Only the range's partitions get tables (their headers take 240 bytes each, 15.7 MB for all
  // 65,536, read only while the range is built): the tables there are all empty, the ranges before
  // absorbed and those after not begun. Tables that still hold keys stay as they are.
  if (tables_->debut() == debut && tables_->fin() == fin) return;
  for (std::size_t p = tables_->debut(); p < tables_->fin(); ++p)
    if ((*tables_)[p].table.len() != 0) return;
  tables_.reset();
  tables_ = std::make_unique<TablesExtension>(k_, debut, fin);
}

bool DeBruijnExtensionIndex::annoncer_plages(std::span<const std::size_t> bornes) {
  if (etat_ != Etat::construction) abandon("index d'extension deja fige");
  // A range's rank takes four bits of a key's byte.
  if (bornes.size() < 3 || bornes.size() > 17 || bornes.front() != 0 || bornes.back() != NB_PARTITIONS) return false;
  for (std::size_t r = 0; r + 1 < bornes.size(); ++r)
    if (bornes[r] >= bornes[r + 1]) return false;
  bornes_annoncees_.assign(bornes.begin(), bornes.end());
  plage_de_partition_.resize(NB_PARTITIONS);
  for (std::size_t r = 0; r + 1 < bornes.size(); ++r)
    std::fill(plage_de_partition_.begin() + static_cast<std::ptrdiff_t>(bornes[r]),
              plage_de_partition_.begin() + static_cast<std::ptrdiff_t>(bornes[r + 1]), static_cast<std::uint8_t>(r));
  rang_plage_ = 0;
  return true;
}

void DeBruijnExtensionIndex::entree(const RtSeq& kmer, unsigned bit_minimal, unsigned bit_conjugue) {
  const bool minimal = kmer.is_minimal();
  const CleKmer cle = minimal ? kmer.cle() : kmer.complement_view().cle();
  if (etat_ != Etat::construction) abandon("insertion dans un index d'extension deja fige");
  terminer_insertions();
  const std::uint32_t p = core_types::rtseq::partition_de(cle);
  if (p < plage_debut_ || p >= plage_fin_) return;
  (*tables_)[p].table.ajouter_bit(cle.mots.data(), minimal ? bit_minimal : bit_conjugue);
}

void DeBruijnExtensionIndex::entree_verrouillee(const RtSeq& kmer, unsigned bit_minimal, unsigned bit_conjugue) {
  const bool minimal = kmer.is_minimal();
  const CleKmer cle = minimal ? kmer.cle() : kmer.complement_view().cle();
  const std::uint32_t p = core_types::rtseq::partition_de(cle);
  if (p < plage_debut_ || p >= plage_fin_) return;
  auto& t = (*tables_)[p];
  std::lock_guard<std::mutex> garde(t.verrou);
  t.table.ajouter_bit(cle.mots.data(), minimal ? bit_minimal : bit_conjugue);
}

void DeBruijnExtensionIndex::add_edge_concurrent(const RtSeq& e) {
  if (etat_ != Etat::construction) abandon("insertion dans un index d'extension deja fige");
  terminer_insertions();
  const unsigned sortant = e.get(k_), entrant = e.get(0);
  entree_verrouillee(e.prefix(k_), sortant, 7 - sortant);
  entree_verrouillee(e.without_first(k_), 4 + entrant, 3 - entrant);
}

namespace {
// The 2-bit groups of a word in reverse order.
inline std::uint64_t inverser_paires(std::uint64_t x) {
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return __builtin_bswap64(x);
}

// Word-level views of one (k+1)-mer e of w = k + 1 bases in MW words: its reverse complement c,
// and of its two k-mers, each with its reverse complement (that of the first k bases of e is c
// without its first base; that of the last k bases is the first k bases of c).
template <std::size_t MW>
struct Arete {
  using Mots = std::array<std::uint64_t, MW>;
  static Mots complement(const Mots& e, std::size_t w) {
    // Unrolled, so that the words stay in registers: stored one by one and read back together by
    // the shifts below, they would stall on every key.
    Mots r{};
#pragma GCC unroll 4
    for (std::size_t j = 0; j < MW; ++j) r[j] = inverser_paires(~e[MW - 1 - j]);
    const std::size_t d = 2 * (32 * MW - w);
    if (d != 0) {
#pragma GCC unroll 4
      for (std::size_t j = 0; j + 1 < MW; ++j) r[j] = (r[j] >> d) | (r[j + 1] << (64 - d));
      r[MW - 1] >>= d;
    }
    r[MW - 1] &= core_types::rtseq::masque_dernier(w);
    return r;
  }
  // Drops the first base.
  static Mots sans_premiere(const Mots& e) {
    Mots r{};
#pragma GCC unroll 4
    for (std::size_t j = 0; j + 1 < MW; ++j) r[j] = (e[j] >> 2) | (e[j + 1] << 62);
    r[MW - 1] = e[MW - 1] >> 2;
    return r;
  }
  // The word masks that keep the first k bases (nk words, the rest zero).
  static Mots gardes(std::size_t k, std::size_t nk) {
    Mots g{};
    for (std::size_t j = 0; j < nk; ++j) g[j] = ~std::uint64_t{0};
    g[nk - 1] = core_types::rtseq::masque_dernier(k);
    return g;
  }
  // The first k bases, each word masked: a store at an index known only at run time, read back
  // whole, would stall on every key (the store cannot forward to the load).
  static Mots tronquer(const Mots& e, const Mots& garde) {
    Mots r;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < MW; ++j) r[j] = e[j] & garde[j];
    return r;
  }
  // Word 0 of the stored (minimal) form of a k-mer, from word 0 of the k-mer (f0) and of its
  // reverse complement (r0): when they differ the first differing base lies in word 0 and decides
  // as `minimal` does; when they are equal either form has that word.
  static std::uint64_t mot0_minimal(std::uint64_t f0, std::uint64_t r0) {
    const std::uint64_t x = f0 ^ r0;
    if (x == 0) return f0;
    const unsigned b = static_cast<unsigned>(std::countr_zero(x)) & ~1u;
    return ((f0 >> b) & 3) < ((r0 >> b) & 3) ? f0 : r0;
  }
  // The same rule as RtSeq::is_minimal: the first differing base decides, equal is minimal.
  static bool minimal(const Mots& f, const Mots& r, std::size_t nk) {
    for (std::size_t j = 0; j < nk; ++j) {
      const std::uint64_t x = f[j] ^ r[j];
      if (x == 0) continue;
      const unsigned b = static_cast<unsigned>(std::countr_zero(x)) & ~1u;
      return ((f[j] >> b) & 3) < ((r[j] >> b) & 3);
    }
    return true;
  }
};
}  // namespace

void DeBruijnExtensionIndex::reserver_plage(std::size_t n) {
  if (etat_ != Etat::construction) abandon("index d'extension deja fige");
  terminer_insertions();
  // The range's tables are reserved in one region, a piece each in the partitions' order (the
  // arrays of a table that outgrows its piece, or that already held some, come from the heap).
  if (tranche_ == nullptr && plage_debut_ < plage_fin_) {
    tranche_ = std::make_unique<Tranche>(plage_fin_ - plage_debut_,
                                         TableMasques<AllocTranche<std::uint64_t>>::octets_pour(n, k_));
  }
  core_types::parallel_for(plage_debut_, plage_fin_, [&](std::size_t p) {
    auto& t = (*tables_)[p].table;
    if (t.capacite() == 0) t.fixer_allocateur(AllocTranche<std::uint64_t>(tranche_.get(), p - plage_debut_));
    t.reserver(n);
  });
}

template <std::size_t MW, std::size_t NK>
void DeBruijnExtensionIndex::inserer_groupe(std::size_t t) const {
  // The slot of the entry a few places ahead is brought into cache while the current one is
  // inserted.
  constexpr std::size_t S = MW + 1;
  constexpr std::size_t AVANCE = 8;
  const std::uint64_t* const lot = lot_.get();
  const std::size_t fin_groupe = debuts_groupes_[taches_insertion_[t + 1]];
  for (std::size_t i = debuts_groupes_[taches_insertion_[t]]; i < fin_groupe; ++i) {
    // The table's head twice as far ahead, so that the slot's prefetch below finds it in cache.
    if (i + 2 * AVANCE < fin_groupe)
      (*tables_)[static_cast<std::uint32_t>(lot[(i + 2 * AVANCE) * S + MW] >> 8)].table.precharger_tete();
    if (i + AVANCE < fin_groupe) {
      const std::uint64_t* y = lot + (i + AVANCE) * S;
      (*tables_)[static_cast<std::uint32_t>(y[MW] >> 8)].table.template precharger_mots<NK>(y);
    }
    const std::uint64_t* x = lot + i * S;
    const std::uint32_t p = static_cast<std::uint32_t>(x[MW] >> 8);
    (*tables_)[p].table.template ajouter_bit_mots<NK>(x, static_cast<unsigned>(x[MW] & 7));
  }
}

void DeBruijnExtensionIndex::terminer_insertions() const {
  if (!insertions_en_attente_) return;
  insertions_en_attente_ = false;
  core_types::parallel_for(std::size_t{0}, taches_insertion_.size() - 1,
                           [this](std::size_t t) { (this->*inserer_en_attente_)(t); });
}

void DeBruijnExtensionIndex::ajouter_aretes(std::span<const std::uint64_t> cles) {
  ajouter_aretes_notees(cles, nullptr);
}

void DeBruijnExtensionIndex::ajouter_aretes(std::span<const std::uint64_t> cles, std::span<std::uint8_t> plages) {
  if (plage_de_partition_.empty()) abandon("ajouter_aretes : plages non annoncees");
  const std::size_t mots = core_types::rtseq::mots_utiles(k_ + 1);
  if (plages.size() * mots != cles.size()) abandon("ajouter_aretes : un octet par cle attendu");
  ajouter_aretes_notees(cles, plages.data());
}

void DeBruijnExtensionIndex::ajouter_aretes_notees(std::span<const std::uint64_t> cles, std::uint8_t* plages) {
  if (etat_ != Etat::construction) abandon("insertion dans un index d'extension deja fige");
  // The (k+1)-mer's and the k-mer's word counts, fixed at compile time for the hot loops.
  switch (core_types::rtseq::mots_utiles(k_ + 1) * 8 + core_types::rtseq::mots_utiles(k_)) {
    case 1 * 8 + 1:
      return ajouter_aretes_mots<1, 1>(cles, plages);
    case 2 * 8 + 1:
      return ajouter_aretes_mots<2, 1>(cles, plages);
    case 2 * 8 + 2:
      return ajouter_aretes_mots<2, 2>(cles, plages);
    case 3 * 8 + 2:
      return ajouter_aretes_mots<3, 2>(cles, plages);
    case 3 * 8 + 3:
      return ajouter_aretes_mots<3, 3>(cles, plages);
    case 4 * 8 + 3:
      return ajouter_aretes_mots<4, 3>(cles, plages);
    case 4 * 8 + 4:
      return ajouter_aretes_mots<4, 4>(cles, plages);
    default:
      abandon(fmt::format("taille de clé hors limites : {}", k_ + 1));
  }
}

namespace {
// Partition groups of the block insertions: eight partitions each.
constexpr std::size_t GROUPES_ARETES = 8192;
}  // namespace

template <std::size_t MW, std::size_t NK>
void DeBruijnExtensionIndex::ajouter_aretes_mots(std::span<const std::uint64_t> cles, std::uint8_t* plages) {
  using A = Arete<MW>;
  using Mots = typename A::Mots;
  const std::size_t w = k_ + 1;
  const std::size_t n = cles.size() / MW;
  if (cles.size() != n * MW) abandon("assertion failed: cles.len() % mots == 0");
  if (n == 0) return;
  // Stride of an entry: the k-mer's words, then one word with its partition and mask bit.
  constexpr std::size_t S = MW + 1;
  // Groups of eight partitions; the counts and places are kept for the range's groups alone.
  constexpr unsigned DECALAGE_GROUPE = 16 - std::countr_zero(GROUPES_ARETES);
  const std::size_t premier_groupe = plage_debut_ >> DECALAGE_GROUPE;
  const std::size_t nb_groupes =
      plage_fin_ > plage_debut_ ? ((plage_fin_ - 1) >> DECALAGE_GROUPE) + 1 - premier_groupe : 0;
  const Mots garde = A::gardes(k_, NK);
  const std::size_t morceaux = std::clamp<std::size_t>(n / 4096, 1, 64);
  // Room for both entries of every key, chunk c from 2 S c n / morceaux on, in one array taken on
  // this thread and not zeroed: an array a chunk, each made by the worker that first ran the chunk,
  // stood in blocks of their own on the workers' heaps (K=55's insertions about 6 MiB higher at 8
  // workers).
  std::uint64_t* const bruts = core_types::memoire::place_sans_garder(bruts_, bruts_capacite_, 2 * n * S, 2 * n * S);
  // Chunk c's count of entries in the range's group g, then those of the chunks before it in the
  // group: bornes[c * (nb_groupes + 1) + g].
  const std::size_t ligne_bornes = nb_groupes + 1;
  bornes_lots_.resize(morceaux * ligne_bornes);
  std::uint32_t* const bornes = bornes_lots_.data();
  const std::uint32_t debut = static_cast<std::uint32_t>(plage_debut_), fin = static_cast<std::uint32_t>(plage_fin_);
  // With the index built range by range, every range reads all the (k+1)-mers and most of their
  // k-mers fall outside it: the partitions of both k-mers are found first from their word 0 alone
  // (which needs only the last two words of the edge complemented), and only an edge with a k-mer
  // in the range goes through the whole computation. Below three words that test costs about as
  // much as the computation it would skip.
  const bool tri_par_plage = MW >= 3 && (debut != 0 || fin != NB_PARTITIONS);
  // With the ranges announced, the first range notes each key's two ranges (a byte, four bits
  // each) and the later ones pass over the keys with no k-mer in theirs on that byte alone.
  const bool noter = plages != nullptr && rang_plage_ == 0;
  const bool relire = plages != nullptr && rang_plage_ != 0;
  const std::uint8_t* const rang_de = plage_de_partition_.data();
  const unsigned rang = static_cast<unsigned>(rang_plage_);
  // The last block's insertions, if they wait, run in the same loop as this block's entries
  // (tasks past the chunks): the two loops' tails, each with the pool partly idle, overlap, and
  // the pool is started once instead of twice. They touch the tables and the grouped entries
  // alone, which the entries' loop does not.
  const std::size_t attendus = insertions_en_attente_ ? taches_insertion_.size() - 1 : 0;
  core_types::parallel_for(std::size_t{0}, morceaux + attendus, [&](std::size_t c) {
    if (c >= morceaux) {
      inserer_groupe<MW, NK>(c - morceaux);
      return;
    }
    const std::size_t a = c * n / morceaux, b = (c + 1) * n / morceaux;
    std::uint64_t* const brut = bruts + 2 * a * S;
    std::uint64_t* ecrit = brut;
    // Counted straight in the chunk's own row (with eight ranges or one, up to 8,193 counts: an
    // array of them on each worker's stack would keep those pages for the rest of the run).
    std::uint32_t* const compte = bornes + c * ligne_bornes;
    std::fill_n(compte, ligne_bornes, 0u);
    const std::uint32_t groupe0 = static_cast<std::uint32_t>(premier_groupe);
    // Copies the loop keeps in registers: read through the captured references, they would be
    // loaded again for every key, the entries' stores through `ecrit` possibly changing them.
    const std::uint32_t lo = debut, hi = fin;
    const Mots g = garde;
    [[maybe_unused]] const bool filtrer = tri_par_plage;
    const bool noter_l = noter, relire_l = relire;
    const unsigned rang_l = rang;
    std::uint8_t* const notes = plages;
    const std::size_t k = k_, w_l = w;
    const unsigned d_c = static_cast<unsigned>(2 * (32 * MW - w_l));
    const std::uint64_t masque_w = core_types::rtseq::masque_dernier(w_l);
    const std::uint64_t* const entree = cles.data();
    // Whether one of the two k-mers of edge e (three words or more) falls in the range, from word 0
    // of each k-mer and of its reverse complement (c, e's reverse complement, as A::complement
    // makes it: its word 0 and the first base of its word 1). Generic, so that it is made only
    // where it is used.
    auto partitions_mot0 = [&](const auto& e) {
      const std::uint64_t r0 = inverser_paires(~e[MW - 1]), r1 = inverser_paires(~e[MW - 2]);
      const std::uint64_t c0 = d_c != 0 ? (r0 >> d_c) | (r1 << (64 - d_c)) : r0;
      const std::uint64_t c1_bas = (r1 >> d_c) & 3;
      // First k bases: e and c without its first base; last k bases: e without its first base and c
      // (a k-mer of two words or more: word 0 is whole).
      const std::uint32_t p = core_types::rtseq::partition_du_mot(A::mot0_minimal(e[0], (c0 >> 2) | (c1_bas << 62)));
      const std::uint32_t q = core_types::rtseq::partition_du_mot(A::mot0_minimal((e[0] >> 2) | (e[1] << 62), c0));
      return std::pair{p, q};
    };
    auto dans_la_plage = [&](const auto& e) {
      const auto [p, q] = partitions_mot0(e);
      return (p >= lo && p < hi) || (q >= lo && q < hi);
    };
    auto poser = [&](const Mots& f, const Mots& r, unsigned bit_minimal, unsigned bit_conjugue) {
      const bool m = A::minimal(f, r, NK);
      // Chosen word by word (a reference to f or r would send both through the stack).
      Mots cle;
#pragma GCC unroll 4
      for (std::size_t j = 0; j < MW; ++j) cle[j] = m ? f[j] : r[j];
      const std::uint32_t p = core_types::rtseq::partition_du_mot(cle[0]);
      if (p < lo || p >= hi) return p;
#pragma GCC unroll 4
      for (std::size_t j = 0; j < MW; ++j) ecrit[j] = cle[j];
      ecrit[MW] = (std::uint64_t{p} << 8) | (m ? bit_minimal : bit_conjugue);
      ecrit += S;
      ++compte[(p >> DECALAGE_GROUPE) - groupe0];
      return p;
    };
    for (std::size_t i = a; i < b; ++i) {
      // Both k-mers' entries of the edge, or, in a later range, those its note names.
      bool premier = true, second = true;
      if (relire_l) {
        const unsigned note = notes[i];
        premier = (note >> 4) == rang_l, second = (note & 15) == rang_l;
        if (!premier && !second) continue;
      }
      Mots e;
      std::copy_n(entree + i * MW, MW, e.begin());
      e[MW - 1] &= masque_w;
      if constexpr (MW >= 3) {
        if (noter_l) {
          // Word 0 gives both partitions here, as in the range test.
          const auto [p, q] = partitions_mot0(e);
          notes[i] = static_cast<std::uint8_t>((rang_de[p] << 4) | rang_de[q]);
          if ((p < lo || p >= hi) && (q < lo || q >= hi)) continue;
        } else if (filtrer && !relire_l && !dans_la_plage(e)) {
          continue;
        }
      }
      const Mots c_e = A::complement(e, w_l);
      [[maybe_unused]] std::uint32_t p = 0, q = 0;
      // First k bases: reached by `sortant`; last k bases: left by `entrant`.
      if (premier) {
        // Read from the input: an index known only at run time into e would keep e on the stack.
        const unsigned sortant = static_cast<unsigned>((entree[i * MW + k / 32] >> (2 * (k % 32))) & 3);
        p = poser(A::tronquer(e, g), A::tronquer(A::sans_premiere(c_e), g), sortant, 7 - sortant);
      }
      if (second) {
        const unsigned entrant = static_cast<unsigned>(e[0] & 3);
        q = poser(A::tronquer(A::sans_premiere(e), g), A::tronquer(c_e, g), 4 + entrant, 3 - entrant);
      }
      if constexpr (MW < 3) {
        if (noter_l) notes[i] = static_cast<std::uint8_t>((rang_de[p] << 4) | rang_de[q]);
      }
    }
    // The entry count sits past the last group's count.
    compte[nb_groupes] = static_cast<std::uint32_t>(static_cast<std::size_t>(ecrit - brut) / S);
  });
  insertions_en_attente_ = false;
  // Every group's entries from all chunks in one run, chunk after chunk, so that the insertions
  // below can bring slots into cache well ahead (a chunk gives a group only a few entries). The
  // counts are summed down the chunks by the pool, a band of groups a task, each row read a few
  // lines at a time: chunk by chunk on one thread, the rows (some KiB each, written by the other
  // threads) were a fifth of a millisecond a block while the pool waited. Each count becomes the
  // entries of the chunks before it in its group; the groups' starts are added when spread.
  constexpr std::size_t BANDE = 64;
  debuts_groupes_.resize(nb_groupes + 1);
  std::uint32_t* const places = debuts_groupes_.data();
  core_types::parallel_for(std::size_t{0}, (nb_groupes + BANDE - 1) / BANDE, [&](std::size_t t) {
    const std::size_t largeur = std::min(BANDE, nb_groupes - t * BANDE);
    std::array<std::uint32_t, BANDE> cumul{};
    for (std::size_t c = 0; c < morceaux; ++c) {
      std::uint32_t* ligne = bornes + c * ligne_bornes + t * BANDE;
      for (std::size_t j = 0; j < largeur; ++j) {
        const std::uint32_t x = ligne[j];
        ligne[j] = cumul[j];
        cumul[j] += x;
      }
    }
    std::copy_n(cumul.begin(), largeur, places + t * BANDE + 1);
  });
  places[0] = 0;
  for (std::size_t g = 0; g < nb_groupes; ++g) places[g + 1] += places[g];
  const std::uint32_t total = places[nb_groupes];
  // Not zeroed: every entry up to `total` is written by the spread below. A sixteenth more, so
  // that the blocks' small rises do not make a new array each.
  const std::size_t mots_du_lot = std::size_t{total} * S;
  std::uint64_t* const lot =
      core_types::memoire::place_sans_garder(lot_, lot_capacite_, mots_du_lot, mots_du_lot + mots_du_lot / 16);
  core_types::parallel_for(std::size_t{0}, morceaux, [&](std::size_t c) {
    const std::uint64_t* brut = bruts + 2 * (c * n / morceaux) * S;
    // The chunk's row becomes its places in each group (the row is not read after).
    std::uint32_t* const place = bornes + c * ligne_bornes;
    for (std::size_t g = 0; g < nb_groupes; ++g) place[g] += places[g];
    const std::size_t m = place[nb_groupes];
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t g = (brut[i * S + MW] >> (8 + DECALAGE_GROUPE)) - premier_groupe;
      std::copy_n(&brut[i * S], S, &lot[std::size_t{place[g]++} * S]);
    }
  });
  // A group's partitions belong to its task alone; a task takes a run of the range's groups, up
  // to eight (64 partitions) or until it holds SEUIL entries. Runs of 64 partitions alone, one
  // of them held a large share of a block's entries (the deposit's order gathers many of a
  // block's k-mers in a few partitions: at K=77 up to 33,000 entries in one run against 140 in
  // most), its task still running alone at the end of the loop. Only the range's groups hold
  // entries.
  constexpr std::uint32_t SEUIL = 2048;
  constexpr std::size_t PAR_TACHE = 8;
  taches_insertion_.clear();
  for (std::size_t g = 0; g < nb_groupes;) {
    taches_insertion_.push_back(static_cast<std::uint32_t>(g));
    const std::size_t fin_run = std::min(nb_groupes, g + PAR_TACHE);
    const std::uint32_t depart = places[g];
    while (g < fin_run && places[g] - depart < SEUIL) ++g;
  }
  taches_insertion_.push_back(static_cast<std::uint32_t>(nb_groupes));
  inserer_en_attente_ = &DeBruijnExtensionIndex::inserer_groupe<MW, NK>;
  insertions_en_attente_ = true;
  // Announced ranges read their keys block after block: the next block's entries run these.
  if (plages == nullptr) terminer_insertions();
}

void DeBruijnExtensionIndex::absorber_tableaux() {
  Tableaux& t = tableaux_;
  if (t.debuts.size() - 1 != plage_debut_) abandon("plages absorbees hors ordre");
  std::uint64_t e = 0;
  for (std::size_t p = plage_debut_; p < plage_fin_; ++p) e += (*tables_)[p].table.len();
  const unsigned __int128 produit = static_cast<unsigned __int128>(e) * (NB_PARTITIONS - plage_debut_);
  const std::uint64_t estimation = produit > std::numeric_limits<std::uint64_t>::max()
                                       ? std::numeric_limits<std::uint64_t>::max() / (plage_fin_ - plage_debut_)
                                       : static_cast<std::uint64_t>(produit / (plage_fin_ - plage_debut_));
  std::uint64_t cible = t.masques.size() + estimation;
  cible += cible / 10;
  if (t.masques.capacity() < cible) t.masques.reserve(cible);
  if (t.cles.capacity() < cible * t.mots) t.cles.reserve(cible * t.mots);
  // Each table is emptied, sorted, straight onto the end of the keys and masks (no list of
  // key-mask pairs between them); the region's pieces go back a stretch of tables at a time.
  constexpr std::size_t RENDUS = 1024;
  for (std::size_t p = plage_debut_; p < plage_fin_; ++p) {
    auto& table = (*tables_)[p].table;
    const std::size_t base = t.masques.size(), n = table.len();
    if (base + n > std::numeric_limits<std::uint32_t>::max()) abandon("plus de 2^32 cles");
    t.cles.resize((base + n) * t.mots);
    t.masques.resize(base + n);
    table.vider_trie_vers(t.cles.data() + base * t.mots, t.masques.data() + base);
    t.debuts.push_back(static_cast<std::uint32_t>(t.masques.size()));
    const std::size_t faites = p + 1 - plage_debut_;
    if (tranche_ != nullptr && (faites % RENDUS == 0 || p + 1 == plage_fin_))
      tranche_->rendre(faites - 1 - (faites - 1) % RENDUS, faites);
  }
}

void DeBruijnExtensionIndex::absorber_plage() {
  if (etat_ != Etat::construction) abandon("index d'extension deja fige");
  terminer_insertions();
  if (plage_debut_ >= plage_fin_) return;
  lot_.reset();
  lot_capacite_ = 0;
  bruts_.reset();
  bruts_capacite_ = 0;
  std::vector<std::uint32_t>().swap(bornes_lots_);
  std::vector<std::uint32_t>().swap(debuts_groupes_);
  std::vector<std::uint32_t>().swap(taches_insertion_);
  if (disque_ != nullptr) {
    // The region's pieces go back as soon as their group's tables are emptied: held to the end,
    // they stood above what the tables freed one by one had left.
    disque_->absorber(*tables_, plage_debut_, plage_fin_, [&](std::size_t a, std::size_t b) {
      if (tranche_ != nullptr) tranche_->rendre(a - plage_debut_, b - plage_debut_);
    });
  } else {
    absorber_tableaux();
  }
  // Every table of the range is empty now: none holds a piece of the region.
  tranche_.reset();
  plage_debut_ = plage_fin_;
}

void DeBruijnExtensionIndex::figer() {
  if (etat_ != Etat::construction) return;
  absorber_plage();
  const std::size_t absorbees = disque_ != nullptr ? disque_->absorbees() : tableaux_.debuts.size() - 1;
  if (absorbees != NB_PARTITIONS) {
    abandon(fmt::format("plages de partitions incompletes : {} sur {}", absorbees, NB_PARTITIONS));
  }
  if (disque_ != nullptr) {
    index_disque_ = disque_->figer();
    disque_.reset();
    etat_ = Etat::disque;
  } else {
    Tableaux& t = tableaux_;
    const std::size_t nb = t.cles.size() / t.mots;
    t.bits_sous_partition = core_types::bits_de_sous_partition(nb, k_);
    t.sous_debuts = core_types::rtseq::sous_bornes(t.debuts, t.cles, t.mots, k_, t.bits_sous_partition);
    etat_ = Etat::figee;
  }
  tables_.reset();
}

void DeBruijnExtensionIndex::liberer() {
  DeBruijnExtensionIndex vide(k_);
  vide.absorber_plage();
  vide.figer();
  *this = std::move(vide);
}

const InOutMask* DeBruijnExtensionIndex::masque(const CleKmer& cle) const {
  const std::uint32_t p = core_types::rtseq::partition_de(cle);
  switch (etat_) {
    case Etat::construction: {
      terminer_insertions();
      const bool absorbee = disque_ != nullptr ? p < disque_->absorbees() : p < tableaux_.debuts.size() - 1;
      if (absorbee) {
        const auto i = tableaux_.position(cle);
        return i ? &tableaux_.masques[*i] : nullptr;
      }
      // An open range's masks share their keys' words: there is no mask object to point to.
      if (tables_->contient(p) && (*tables_)[p].table.valeur(cle))
        abandon("masque d'une plage en construction : index d'extension non fige");
      return nullptr;
    }
    case Etat::figee: {
      const auto i = tableaux_.position(cle);
      return i ? &tableaux_.masques[*i] : nullptr;
    }
    case Etat::disque: {
      const auto i = index_disque_->position(cle);
      return i ? &index_disque_->masques()[*i] : nullptr;
    }
  }
  return nullptr;
}

const InOutMask* DeBruijnExtensionIndex::masque_connu(const CleKmer& cle) const {
  if (etat_ != Etat::disque) return masque(cle);
  const auto i = index_disque_->position_connue(cle);
  return i ? &index_disque_->masques()[*i] : nullptr;
}

void DeBruijnExtensionIndex::masques_connus_lot(std::span<const CleKmer> cles, std::span<const InOutMask*> out) const {
  if (out.size() != cles.size() || cles.size() > 16) abandon("masques_connus_lot : tailles incoherentes");
  if (etat_ != Etat::disque) {
    for (std::size_t i = 0; i < cles.size(); ++i) out[i] = masque_connu(cles[i]);
    return;
  }
  std::optional<std::uint32_t> positions[16];
  index_disque_->positions_connues_lot(cles, std::span(positions, cles.size()));
  const std::vector<InOutMask>& m = index_disque_->masques();
  for (std::size_t i = 0; i < cles.size(); ++i) {
    out[i] = positions[i] ? &m[*positions[i]] : nullptr;
    if (out[i] != nullptr) __builtin_prefetch(out[i]);
  }
}

std::optional<InOutMask> DeBruijnExtensionIndex::valeur_masque(const CleKmer& cle) const {
  if (etat_ == Etat::construction) {
    terminer_insertions();
    const std::uint32_t p = core_types::rtseq::partition_de(cle);
    const bool absorbee = disque_ != nullptr ? p < disque_->absorbees() : p < tableaux_.debuts.size() - 1;
    if (!absorbee) return tables_->contient(p) ? (*tables_)[p].table.valeur(cle) : std::nullopt;
  }
  const InOutMask* m = masque(cle);
  if (m == nullptr) return std::nullopt;
  return *m;
}

std::optional<std::pair<InOutMask, bool>> DeBruijnExtensionIndex::get_mask_and_conjugated(const RtSeq& kmer) const {
  if (kmer.len() != k_) return std::nullopt;
  const bool minimal = kmer.is_minimal();
  const auto m = valeur_masque(minimal ? kmer.cle() : kmer.complement_view().cle());
  if (!m) return std::nullopt;
  return std::make_pair(*m, !minimal);
}

namespace {
bool bit_direction(const std::optional<std::pair<InOutMask, bool>>& mc, unsigned position) {
  if (!mc) return false;
  return (mc->first.m >> (mc->second ? 7 - position : position)) & 1;
}
unsigned groupe(const std::optional<std::pair<InOutMask, bool>>& mc, bool sortant) {
  if (!mc) return 0;
  const bool haut = sortant == mc->second;  // outgoing of a conjugated k-mer is the stored incoming group
  return haut ? mc->first.m >> 4 : mc->first.m & 0x0F;
}
}  // namespace

bool DeBruijnExtensionIndex::check_outgoing(const RtSeq& kmer, unsigned n) const {
  return bit_direction(get_mask_and_conjugated(kmer), n);
}
bool DeBruijnExtensionIndex::check_incoming(const RtSeq& kmer, unsigned n) const {
  return bit_direction(get_mask_and_conjugated(kmer), 4 + n);
}
unsigned DeBruijnExtensionIndex::outgoing_edge_count(const RtSeq& kmer) const {
  return static_cast<unsigned>(std::popcount(groupe(get_mask_and_conjugated(kmer), true)));
}
unsigned DeBruijnExtensionIndex::incoming_edge_count(const RtSeq& kmer) const {
  return static_cast<unsigned>(std::popcount(groupe(get_mask_and_conjugated(kmer), false)));
}
bool DeBruijnExtensionIndex::check_unique_outgoing(const RtSeq& kmer) const {
  const auto mc = get_mask_and_conjugated(kmer);
  return mc && InOutMask::unique(groupe(mc, true));
}
bool DeBruijnExtensionIndex::check_unique_incoming(const RtSeq& kmer) const {
  const auto mc = get_mask_and_conjugated(kmer);
  return mc && InOutMask::unique(groupe(mc, false));
}

void DeBruijnExtensionIndex::delete_outgoing(const RtSeq& kmer, unsigned n) {
  if (kmer.len() != k_) return;
  const bool minimal = kmer.is_minimal();
  InOutMask* m = masque_mut(minimal ? kmer.cle() : kmer.complement_view().cle());
  if (m != nullptr) m->delete_outgoing(minimal ? n : 7 - n);
}

void DeBruijnExtensionIndex::remove_sequence_connue(std::string_view sequence) {
  if (k_ > sequence.size()) abandon("assertion failed: k <= self.len");
  RtSeq kmer = RtSeq::from_acgt(sequence.substr(0, k_));
  for (std::size_t i = 0;; ++i) {
    const bool minimal = kmer.is_minimal();
    const CleKmer cle = minimal ? kmer.cle() : kmer.complement_view().cle();
    const InOutMask* m = masque_connu(cle);
    // Paths share their end k-mers and are cleared from several threads at once: the same zero
    // may be stored twice, so the store is atomic.
    if (m != nullptr) std::atomic_ref<std::uint8_t>(const_cast<InOutMask*>(m)->m).store(0, std::memory_order_relaxed);
    if (i + k_ >= sequence.size()) break;
    kmer.decaler_gauche(core_types::dignucl_total(sequence[i + k_]));
  }
}

void DeBruijnExtensionIndex::keys(const std::function<void(const RtSeq&)>& f) const {
  const std::size_t mots = tableaux_.mots;
  auto depuis_tableaux = [&] {
    for (std::size_t i = 0; i < tableaux_.masques.size(); ++i) {
      f(CleKmer::depuis_mots(std::span<const std::uint64_t>(&tableaux_.cles[i * mots], mots), k_).rtseq(k_));
    }
  };
  switch (etat_) {
    case Etat::construction:
      terminer_insertions();
      depuis_tableaux();
      for (std::size_t p = tables_->debut(); p < tables_->fin(); ++p) {
        (*tables_)[p].table.pour_chaque([&](const CleKmer& c, const InOutMask&) { f(c.rtseq(k_)); });
      }
      break;
    case Etat::figee:
      depuis_tableaux();
      break;
    case Etat::disque:
      index_disque_->cles(0, index_disque_->masques().size(), [&](const CleKmer& c) { f(c.rtseq(k_)); });
      break;
  }
}

std::vector<RtSeq> DeBruijnExtensionIndex::cles_intervalle(std::size_t debut, std::size_t fin) const {
  std::vector<RtSeq> out;
  cles_intervalle(debut, fin, out);
  return out;
}

void DeBruijnExtensionIndex::cles_intervalle(std::size_t debut, std::size_t fin, std::vector<RtSeq>& out) const {
  out.clear();
  if (etat_ == Etat::construction) abandon("index d'extension non fige");
  // Sized once: grown step by step, the copies fault in twice the memory.
  out.reserve(fin > debut ? std::min(fin, nb_cles()) - std::min(debut, nb_cles()) : 0);
  if (etat_ == Etat::disque) {
    if (!(debut <= fin && fin <= index_disque_->masques().size())) {
      abandon("assertion failed: debut <= fin && fin <= self.masks.len()");
    }
    index_disque_->cles(debut, fin, [&](const CleKmer& c) { out.push_back(c.rtseq(k_)); });
    return;
  }
  const std::size_t mots = tableaux_.mots;
  for (std::size_t i = debut; i < fin && i < tableaux_.masques.size(); ++i) {
    out.push_back(CleKmer::depuis_mots(std::span<const std::uint64_t>(&tableaux_.cles[i * mots], mots), k_).rtseq(k_));
  }
}

std::vector<RtSeq> DeBruijnExtensionIndex::cles_aux_positions(std::span<const std::uint32_t> positions) const {
  std::vector<RtSeq> out;
  if (etat_ == Etat::construction) abandon("index d'extension non fige");
  out.reserve(positions.size());
  if (etat_ == Etat::disque) {
    index_disque_->cles_aux_positions(positions, [&](const CleKmer& c) { out.push_back(c.rtseq(k_)); });
    return out;
  }
  const std::size_t mots = tableaux_.mots, n = tableaux_.masques.size();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if ((i > 0 && positions[i] <= positions[i - 1]) || positions[i] >= n)
      abandon("positions de cles hors de l'index ou non croissantes");
    const std::size_t p = positions[i];
    out.push_back(CleKmer::depuis_mots(std::span<const std::uint64_t>(&tableaux_.cles[p * mots], mots), k_).rtseq(k_));
  }
  return out;
}

std::size_t DeBruijnExtensionIndex::nb_cles() const {
  switch (etat_) {
    case Etat::construction:
      abandon("index d'extension non fige");
    case Etat::figee:
      return tableaux_.cles.size() / tableaux_.mots;
    case Etat::disque:
      return index_disque_->masques().size();
  }
  return 0;
}

std::span<InOutMask> DeBruijnExtensionIndex::masques_figes() {
  switch (etat_) {
    case Etat::construction:
      abandon("index d'extension non fige");
    case Etat::figee:
      return tableaux_.masques;
    case Etat::disque:
      return index_disque_->masques();
  }
  return {};
}

std::size_t DeBruijnExtensionIndex::size() const {
  if (etat_ != Etat::construction) return nb_cles();
  terminer_insertions();
  std::size_t n = disque_ != nullptr ? disque_->taille() : tableaux_.masques.size();
  for (std::size_t p = tables_->debut(); p < tables_->fin(); ++p) n += (*tables_)[p].table.len();
  return n;
}

// ---- Connexions ----

std::optional<std::pair<InOutMask, bool>> Connexions::get_mask_and_conjugated(const RtSeq& kmer) const {
  if (kmer.len() != index_->k()) return std::nullopt;
  const bool minimal = kmer.is_minimal();
  const InOutMask* m = index_->masque_connu(minimal ? kmer.cle() : kmer.complement_view().cle());
  if (m == nullptr) return std::nullopt;
  return std::make_pair(*m, !minimal);
}
bool Connexions::check_outgoing(const RtSeq& kmer, unsigned n) const {
  return bit_direction(get_mask_and_conjugated(kmer), n);
}
bool Connexions::check_incoming(const RtSeq& kmer, unsigned n) const {
  return bit_direction(get_mask_and_conjugated(kmer), 4 + n);
}
bool Connexions::check_unique_outgoing(const RtSeq& kmer) const {
  const auto mc = get_mask_and_conjugated(kmer);
  return mc && InOutMask::unique(groupe(mc, true));
}
bool Connexions::check_unique_incoming(const RtSeq& kmer) const {
  const auto mc = get_mask_and_conjugated(kmer);
  return mc && InOutMask::unique(groupe(mc, false));
}
unsigned Connexions::outgoing_edge_count(const RtSeq& kmer) const {
  return static_cast<unsigned>(std::popcount(groupe(get_mask_and_conjugated(kmer), true)));
}
unsigned Connexions::incoming_edge_count(const RtSeq& kmer) const {
  return static_cast<unsigned>(std::popcount(groupe(get_mask_and_conjugated(kmer), false)));
}
unsigned Connexions::get_unique_outgoing_nucl(const RtSeq& kmer) const {
  const unsigned g = groupe(get_mask_and_conjugated(kmer), true);
  if (!InOutMask::unique(g)) return 8;
  const unsigned bit = static_cast<unsigned>(std::countr_zero(g));
  // The stored incoming group of a conjugated k-mer lists complements in reverse bit order.
  const auto mc = get_mask_and_conjugated(kmer);
  return mc->second ? 3 - bit : bit;
}
unsigned Connexions::unique_step_right_nucl(const RtSeq& kmer) const {
  if (!check_unique_outgoing(kmer) || !check_unique_incoming(kmer)) return 8;
  return get_unique_outgoing_nucl(kmer);
}
std::optional<RtSeq> Connexions::get_unique_outgoing(const RtSeq& kmer) const {
  const unsigned n = get_unique_outgoing_nucl(kmer);
  if (n > 3) return std::nullopt;
  return kmer.shift_left(n);
}
bool Connexions::is_junction(const RtSeq& kmer) const {
  return !(check_unique_outgoing(kmer) && check_unique_incoming(kmer));
}

}  // namespace orvan::graphasm::core_index
