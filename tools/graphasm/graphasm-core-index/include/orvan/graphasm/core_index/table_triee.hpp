// The counted (k+1)-mers as one flat sorted table: keys ordered by 16-bit partition then by key,
// a count per key, partition bounds refined by a few key bits, and deposits of keys and counts
// on disk to free memory between passes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_index/table_compacte.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::core_index {

using core_types::RtSeq;

// A finished deposit file; destroying it removes the file.
class Depot {
 public:
  Depot(std::filesystem::path chemin, std::uint64_t longueur) : chemin_(std::move(chemin)), longueur_(longueur) {}
  ~Depot() { core_types::supprimer_silencieux(chemin_); }
  Depot(const Depot&) = delete;
  Depot& operator=(const Depot&) = delete;
  const std::filesystem::path& chemin() const { return chemin_; }
  std::uint64_t longueur() const { return longueur_; }

 private:
  std::filesystem::path chemin_;
  std::uint64_t longueur_;
};

// The path with its extension replaced by "comptes".
std::filesystem::path chemin_comptes(const std::filesystem::path& cles);

// A deposit being written: keys file and counts file side by side.
class DepotEnCours {
 public:
  static std::unique_ptr<DepotEnCours> ouvrir(const std::filesystem::path& chemin);
  ~DepotEnCours();
  void ecrire(const std::uint64_t* mots, std::size_t n, std::uint32_t compte);
  // Keys of n words each, one count per key.
  void ecrire_lot(std::span<const std::uint64_t> mots, std::size_t n, std::span<const std::uint32_t> comptes);
  std::pair<std::unique_ptr<Depot>, std::unique_ptr<Depot>> fermer();

 private:
  DepotEnCours() = default;
  std::filesystem::path chemin_cles_, chemin_comptes_;
  std::unique_ptr<core_types::EcrivainFichier> cles_, comptes_;
  std::uint64_t mots_ecrits_ = 0, cles_ecrites_ = 0;
};

class TableTriee;

class ConstructeurTrie {
 public:
  explicit ConstructeurTrie(std::size_t k);
  // Deposit mode: keys and counts go straight to files; I/O errors are thrown.
  static ConstructeurTrie vers_disque(std::size_t k, const std::filesystem::path& chemin);
  ConstructeurTrie(ConstructeurTrie&&) noexcept;
  ConstructeurTrie& operator=(ConstructeurTrie&&) noexcept;
  ~ConstructeurTrie();

  // Absorbs partitions [a, b) in ascending order and empties their tables.
  void absorber(TablesPartitions<std::uint32_t>& tables, std::size_t a, std::size_t b);
  // The same from partitions already sorted: `bornes` holds b - a + 1 offsets into the keys
  // (`mots` words each, ascending within a partition) and their counts.
  void absorber_trie(std::size_t a, std::size_t b, std::span<const std::uint32_t> bornes,
                     std::span<const std::uint64_t> mots, std::span<const std::uint32_t> comptes);
  struct Resultat;
  Resultat finir_avec_comptage();
  TableTriee finir();
  bool sur_disque() const { return depot_ != nullptr; }

 private:
  std::vector<std::uint64_t> cles_;
  std::vector<std::uint32_t> comptes_;
  std::vector<std::uint32_t> bornes_;
  std::vector<std::uint64_t> histogramme_;
  std::unique_ptr<DepotEnCours> depot_;
  std::size_t mots_, k_;
  std::uint64_t total_ = 0, nonnuls_ = 0;
};

// Histogram weight: 1 when GASM_HIST_DOUBLE is exactly "0", else 2.
std::uint64_t poids_histogramme();
// Adds the counts' histogram (count c adds the weight to entry c-1) into `h`, growing it; the
// number of non-zero counts.
std::uint64_t ajouter_histogramme(std::vector<std::uint64_t>& h, std::span<const std::uint32_t> comptes,
                                  std::uint64_t poids);

class TableTriee {
 public:
  TableTriee() = default;
  TableTriee(TableTriee&&) noexcept = default;
  TableTriee& operator=(TableTriee&&) noexcept = default;

  std::size_t len() const;
  std::size_t taille_cle() const { return k_; }
  std::size_t mots() const { return mots_; }
  bool comptes_disponibles() const { return depot_comptes_ != nullptr || comptes_.size() == len(); }
  std::span<const std::uint64_t> mots_de(std::size_t i) const { return {&cles_[i * mots_], mots_}; }
  std::uint32_t compte(std::size_t i) const { return comptes_[i]; }
  std::span<const std::uint32_t> bornes() const { return bornes_; }
  std::uint32_t bits() const { return bits_; }
  bool cles_deposees() const { return depot_cles_ != nullptr; }
  bool comptes_deposes() const { return depot_comptes_ != nullptr; }

  std::uint64_t sous_plage(std::uint32_t h16, std::uint64_t w0) const {
    return core_types::rtseq::sous_partition(h16, w0, k_, bits_);
  }
  std::optional<std::size_t> position_cle(const CleKmer& c) const;
  std::optional<std::size_t> position(const RtSeq& s) const { return position_cle(s.cle()); }
  std::optional<std::uint32_t> get(const RtSeq& s) const;
  // For each key (up to 8): (found, position), the searches interleaved.
  void positions_lot(std::span<const CleKmer> cles, std::span<std::pair<bool, std::size_t>> out) const;
  void indexer_sous_partitions();
  void retain(const std::function<bool(std::uint32_t)>& garder);
  void liberer_comptes();
  void deposer(const std::filesystem::path& chemin);
  void deposer_comptes(const std::filesystem::path& chemin);
  void reprendre();
  // Every key in table order, from memory or streamed from the keys deposit.
  void pour_chaque_cle(const std::function<void(const CleKmer&)>& f) const;
  // The same keys, up to `lot` at a time, as their words (mots() per key) in table order.
  void pour_chaque_lot(std::size_t lot, const std::function<void(std::span<const std::uint64_t>)>& f) const;
  // Once per block of 256 partitions: local bounds (257), key words, counts.
  void pour_chaque_bloc(const std::function<void(std::span<const std::uint32_t>, std::span<const std::uint64_t>,
                                                 std::span<const std::uint32_t>)>& f) const;
  // A block's local bounds (257), key words and counts, in arrays of the caller's.
  struct BlocLu {
    std::vector<std::uint32_t> bornes;
    std::vector<std::uint64_t> mots;
    std::vector<std::uint32_t> comptes;
  };
  // The same blocks, each read into the arrays `prochain` gives, then handed back by `pret`: a
  // deposit's stretch is read straight into them, one copy by the kernel, where a map of it cost
  // its page faults, its unmapping and a copy out of it.
  void lire_chaque_bloc(const std::function<BlocLu&()>& prochain, const std::function<void()>& pret) const;

 private:
  friend class ConstructeurTrie;
  std::vector<std::uint64_t> cles_;
  std::vector<std::uint32_t> comptes_;
  std::vector<std::uint32_t> bornes_;
  std::vector<std::uint32_t> index_;
  std::unique_ptr<Depot> depot_cles_;
  std::unique_ptr<Depot> depot_comptes_;
  std::size_t mots_ = 1, k_ = 0;
  std::uint32_t bits_ = 0;
};

struct ConstructeurTrie::Resultat {
  TableTriee table;
  std::vector<std::uint64_t> histogramme;
  std::uint64_t nonnuls = 0;
};

}  // namespace orvan::graphasm::core_index
