// Counting of pair information for one paired library: the read pairs are read in batches, both
// mates mapped onto the graph in parallel, and every mapped pair handed in library order to the
// listeners of a pass (insert sizes and edge-pair count, the counting filter, the raw index).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/paired_info/buffer_apparie.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"
#include "orvan/graphasm/paired_info/statistiques.hpp"

namespace orvan::graphasm::paired_info {

using GrapheAssemblage = core_graph::GraphCore<core_graph::TM>;

// Library kinds by their one-byte code: 4 paired-end, 5 and 6 mate pairs.
using TypeDeBibliotheque = std::uint8_t;
inline bool est_appariee(TypeDeBibliotheque t) { return t >= 4 && t <= 6; }
inline bool est_mate_pairs(TypeDeBibliotheque t) { return t == 5 || t == 6; }

struct Bibliotheque {
  std::uint64_t numero = 0;
  std::uint64_t longueur_max = 0;  // maximal read length
  TypeDeBibliotheque type = 4;
};

struct ReglagesDeComptage {
  std::uint64_t k = 0;
  std::uint64_t seuil_filtre = 2;
  double arrondi_a = 2.0;
  double arrondi_b = 0.0;
  std::uint32_t plafond_arrondi = 0;
};

// (second read length, trim, expected insert size - second read length), 32-bit.
struct MesureDePaire {
  std::int32_t longueur_lecture2 = 0;
  std::int32_t rognage = 0;
  std::int32_t distance = 0;
  static MesureDePaire avec_rognage(std::uint64_t longueur2, std::uint64_t insert) {
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(longueur2)), 0,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(insert) - static_cast<std::uint32_t>(longueur2))};
  }
};

class EcouteurDePaires {
 public:
  virtual ~EcouteurDePaires() = default;
  virtual void debut_de_bibliotheque() {}
  virtual void fin_de_bibliotheque() {}
  virtual void paire(const MappingPath& p1, const MappingPath& p2, const MesureDePaire& m) = 0;
};

struct InsertSizeCounter {
  HistogrammeInsert histogram;
  std::uint64_t total = 0;
  std::uint64_t counted = 0;
  std::uint64_t negative = 0;
  std::uint64_t min_edge_len = 0;
  bool garder_non_positifs = false;
  explicit InsertSizeCounter(std::uint64_t min_len) : min_edge_len(min_len) {}
  void record(const GrapheAssemblage& g, const MappingPath& p1, const MappingPath& p2, const MesureDePaire& m);
};

class EcouteurInsertSize final : public EcouteurDePaires {
 public:
  EcouteurInsertSize(InsertSizeCounter& c, const GrapheAssemblage& g) : c_(&c), g_(&g) {}
  void paire(const MappingPath& p1, const MappingPath& p2, const MesureDePaire& m) override {
    c_->record(*g_, p1, p2, m);
  }

 private:
  InsertSizeCounter* c_;
  const GrapheAssemblage* g_;
};

// XXH3 of the ordered pair with seed 0.
inline std::uint64_t edge_pair_hash(std::uint64_t a, std::uint64_t c) { return edge_pair_hash_with_seed({a, c}, 0); }

class EcouteurCompteurDePaires final : public EcouteurDePaires {
 public:
  explicit EcouteurCompteurDePaires(Hll& hll) : hll_(&hll) {}
  void paire(const MappingPath& p1, const MappingPath& p2, const MesureDePaire& m) override;

 private:
  Hll* hll_;
};

// Counting Bloom filter of ordered edge pairs: cells of b bits packed in 64-bit words, k cells
// per key derived from two seeded hashes; cells saturate.
class CountingBloomFilter {
 public:
  // 12 cells of 2 bits per estimated edge pair, 3 hashes.
  static CountingBloomFilter nouveau_filtre(std::uint64_t paires_estimees);
  CountingBloomFilter(std::uint64_t cellules, unsigned bits, unsigned hachages);
  void add(std::uint64_t a, std::uint64_t c);
  // The smallest of the key's cells.
  std::uint64_t lookup(std::uint64_t a, std::uint64_t c) const;
  std::uint64_t cellules() const { return m_; }
  std::size_t mots() const { return mots_.size(); }

 private:
  template <class F>
  void pour_chaque_cellule(std::uint64_t a, std::uint64_t c, F&& f) const;
  std::uint64_t lire(std::uint64_t cellule) const;
  std::vector<std::uint64_t> mots_;
  std::uint64_t m_;
  unsigned b_, k_, par_mot_;
  std::uint64_t max_;
};

class EcouteurFiltreDePaires final : public EcouteurDePaires {
 public:
  EcouteurFiltreDePaires(CountingBloomFilter& f, const std::vector<core_graph::EdgeId>& conjuguees)
      : f_(&f), conj_(&conjuguees) {}
  void paire(const MappingPath& p1, const MappingPath& p2, const MesureDePaire& m) override;

 private:
  CountingBloomFilter* f_;
  const std::vector<core_graph::EdgeId>* conj_;
};

struct LatePairedIndexFiller {
  BufferBrut buffer;
  std::uint64_t paires = 0;
  std::uint32_t arrondi = 0;
  LatePairedIndexFiller(BufferBrut::Conjugue conj, std::uint32_t pas) : buffer(std::move(conj)), arrondi(pas) {}
};

// d rounded to the nearest multiple of the step, halves away from zero (steps 0 and 1 keep d).
std::int32_t shrink(std::int32_t d, std::uint32_t pas);

class EcouteurIndexApparie final : public EcouteurDePaires {
 public:
  EcouteurIndexApparie(LatePairedIndexFiller& f, const GrapheAssemblage& g, const CountingBloomFilter* filtre,
                       std::uint64_t seuil)
      : f_(&f), g_(&g), filtre_(filtre), seuil_(seuil) {}
  void debut_de_bibliotheque() override { f_->buffer.clear(); }
  void paire(const MappingPath& p1, const MappingPath& p2, const MesureDePaire& m) override;

 private:
  LatePairedIndexFiller* f_;
  const GrapheAssemblage* g_;
  const CountingBloomFilter* filtre_;
  std::uint64_t seuil_;
};

// The library's pairs: their number and a reader over any range of them.
struct SourceDePaires {
  std::size_t n = 0;
  std::function<core_types::LecteurPaires(std::size_t, std::size_t)> portion;
};
// Maps a read: any function giving its path, or (Mappeur::dans) one that builds it into a path
// kept from read to read, which the passes use to map without an allocation per read.
class Mappeur {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Mappeur> &&
                                              std::is_invocable_r_v<MappingPath, const F&, std::string_view>>>
  Mappeur(F f) : par_valeur_(std::move(f)) {}  // NOLINT: a plain function stands for a mapper
  static Mappeur dans(std::function<void(std::string_view, MappingPath&)> f) {
    Mappeur m;
    m.dans_ = std::move(f);
    return m;
  }
  void operator()(std::string_view lecture, MappingPath& chemin) const {
    if (dans_) {
      dans_(lecture, chemin);
    } else {
      chemin = par_valeur_(lecture);
    }
  }
  MappingPath operator()(std::string_view lecture) const {
    MappingPath p;
    (*this)(lecture, p);
    return p;
  }

 private:
  Mappeur() = default;
  std::function<MappingPath(std::string_view)> par_valeur_;
  std::function<void(std::string_view, MappingPath&)> dans_;
};

// A path as flat 32-bit words: its entry count, then (edge, read start, read end, edge start,
// edge end) per entry, appended to `mots`. False when a value does not fit in 32 bits (some of
// its words may have been appended).
bool ecrire_chemin(std::vector<std::uint32_t>& mots, const MappingPath& p);
// The path written from mots[i] (in words of any width) into p; returns the index past it.
template <class Mot>
std::size_t lire_chemin(const std::vector<Mot>& mots, std::size_t i, MappingPath& p) {
  const std::size_t n = mots[i++];
  p.edges.resize(n);
  p.ranges.resize(n);
  for (std::size_t j = 0; j < n; ++j, i += 5) {
    p.edges[j] = core_graph::EdgeId{mots[i]};
    p.ranges[j] = MappingRange{{mots[i + 1], mots[i + 2]}, {mots[i + 3], mots[i + 4]}};
  }
  return i;
}

// The mapped pairs of a first pass over a library, kept in 32-bit words for the later passes of
// the same mapper, while they fit a byte budget (beyond it, or with a value past 32 bits, nothing is
// kept and the later passes map again).
class PairesGardees {
 public:
  explicit PairesGardees(std::size_t budget_octets) : budget_(budget_octets) {}
  // Every pair of the library is held, in library order.
  bool complete() const { return complete_; }
  std::size_t len() const { return paires_; }
  void ajouter(const MappingPath& p1, const MappingPath& p2, std::uint64_t longueur2);
  void terminer() { complete_ = !abandonnee_; }
  // Pair i (in the order added) into the three outputs.
  template <class F>
  void pour_chaque(F&& f) const {
    MappingPath p1, p2;
    std::size_t i = 0;
    while (i < mots_.size()) {
      const std::uint64_t longueur2 = mots_[i++];
      i = lire(i, p1);
      i = lire(i, p2);
      f(p1, p2, longueur2);
    }
  }

 private:
  bool ecrire(const MappingPath& p);
  std::size_t lire(std::size_t i, MappingPath& p) const;
  void abandonner();
  std::vector<std::uint32_t> mots_;
  std::size_t budget_, paires_ = 0;
  bool complete_ = false, abandonnee_ = false;
};

inline constexpr std::size_t BUDGET_PAIRES_GARDEES = std::size_t{256} << 20;

// The pairs of a library mapped ahead by an earlier stage over the same graph and with the same
// mapper: pair j is read j and read `premiere` + j of the source, the second reverse-complemented
// when `inverser`, as the library's passes read them.
struct PairesDejaMappees {
  std::size_t premiere = 0, n = 0;
  bool inverser = false;
  PairesGardees paires{BUDGET_PAIRES_GARDEES};
};

// One pass: batches of pairs mapped by portions on the worker pool (one portion per worker),
// joined in order, then every listener told of every pair in library order on the calling
// thread, while the pool maps the next batch. With `gardees` complete the pairs come from it
// instead of the mapper; with `gardees` not yet filled the pass fills it.
void traiter_bibliotheque(const SourceDePaires& flux, const std::vector<EcouteurDePaires*>& ecouteurs,
                          const Mappeur& mappeur, std::uint64_t insert, PairesGardees* gardees = nullptr);

struct InformationBibliotheque {
  std::uint64_t edge_pairs = 0;
  std::uint64_t total = 0;
  std::uint64_t counted = 0;
  std::uint64_t negative = 0;
  double mean = 0;
  double deviation = 0;
  double median = 0;
  double mad = 0;
  HistogrammeInsert histogram;
  double left = 0;
  double right = 0;
};

// The information pass: insert sizes on long edges and the number of distinct edge pairs.
std::optional<InformationBibliotheque> collecter_information_bibliotheque(const GrapheAssemblage& g,
                                                                          const SourceDePaires& flux,
                                                                          const Mappeur& mappeur,
                                                                          std::uint64_t min_edge_len, std::uint64_t k,
                                                                          PairesGardees* gardees = nullptr);

struct ResultatDeBibliotheque {
  std::optional<InformationBibliotheque> information;
  std::vector<std::string> lignes;
};

// The three passes over one paired library; on success `cible` holds exactly its raw points.
// With `deja` complete for this library's pairs, no pass maps them.
ResultatDeBibliotheque traiter_bibliotheque_appariee(const Bibliotheque& bib, const ReglagesDeComptage& reglages,
                                                     std::uint64_t min_edge_len, const GrapheAssemblage& g,
                                                     const std::vector<core_graph::EdgeId>& conjuguees,
                                                     const SourceDePaires& flux, const Mappeur& mappeur,
                                                     BufferBrut& cible, PairesGardees* deja = nullptr);

// 0: mate pairs, 1: paired-end reads shorter than K, 2: the usual mapper.
int choisir_mappeur(const Bibliotheque& bib, std::uint64_t k);
std::string trace_du_mappeur(int choix);
std::uint32_t seuil_d_arrondi(bool filtre, double deviation, const ReglagesDeComptage& r);

}  // namespace orvan::graphasm::paired_info
