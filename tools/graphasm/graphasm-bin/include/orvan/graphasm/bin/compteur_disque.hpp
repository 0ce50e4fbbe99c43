// Out-of-core k-mer counting: per-thread buffers spilled as sorted, counted runs into bucket
// files, and the k-way merge of a bucket's runs into one sorted stream of (key, total count).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::bin {

using core_types::CleKmer;

// The private buffers of every worker, one per bucket; the five widths share this interface.
class Tampons {
 public:
  virtual ~Tampons() = default;
  virtual bool ajouter(std::size_t fil, std::span<const CleKmer> cles, bool compter) = 0;
  virtual void vider() = 0;
  virtual void sceller() = 0;
};

class Fusion;

class Seaux {
 public:
  // n = 10 × pool size, the per-thread buffer budget of the memory margin.
  static std::unique_ptr<Seaux> nouveau(std::size_t k);
  static std::unique_ptr<Seaux> avec_budget(std::size_t k, std::size_t n, std::uint64_t budget);
  ~Seaux();

  void avec_curseurs(std::size_t t);
  std::uint64_t debut(std::size_t i) const { return curseurs_[i].position.load(std::memory_order_relaxed); }
  void avancer(std::size_t i, std::uint64_t position) {
    curseurs_[i].position.store(position, std::memory_order_relaxed);
  }
  void ajouter(std::size_t fil, std::span<const CleKmer> cles, bool compter);
  bool plein() const { return plein_.load(std::memory_order_relaxed); }
  void vider();
  void sceller();
  std::filesystem::path path(std::size_t i) const;
  std::filesystem::path idx(std::size_t i) const;
  std::uint64_t octets_de_tri(std::size_t i) const;
  std::pair<std::size_t, std::size_t> bornes(std::size_t i) const;
  // The merged stream of bucket i (written once as "merged_" + i, then reopened).
  std::unique_ptr<Fusion> trier(std::size_t i);
  // The same stream read straight from the bucket's runs, for a bucket read only once.
  std::unique_ptr<Fusion> fusion(std::size_t i) const;
  // Bucket i is spent: its files are removed on the cleaning thread, so that their pages still
  // waiting to be written are dropped rather than written, and the caller does not wait.
  void jeter(std::size_t i) const;
  // The folder and what is left in it go to the cleaning thread; the destructor then removes
  // nothing. Unlinking a file waits for the writeback of its pages in flight (seconds on a busy
  // disk), which the counting need not wait for.
  void confier_au_nettoyage();
  std::size_t nb_seaux() const { return nb_seaux_; }
  std::size_t fils() const { return fils_; }
  std::size_t cellules() const { return cellules_; }
  const std::filesystem::path& dossier() const { return dossier_; }

 private:
  Seaux() = default;
  std::filesystem::path dossier_;
  std::unique_ptr<std::mutex[]> verrous_;
  std::vector<char> fusionnes_;
  // A task's cursor moves on every record: each on a line of its own, away from its neighbours'.
  struct alignas(64) Curseur {
    std::atomic<std::uint64_t> position;
  };
  std::unique_ptr<Curseur[]> curseurs_;
  std::unique_ptr<Tampons> tampons_;
  std::size_t nb_seaux_ = 1, fils_ = 1, k_ = 0, mots_ = 1, cellules_ = 1;
  std::atomic<bool> plein_{false};
};

// Returns once every removal handed to the cleaning thread is done.
void attendre_nettoyage();

// The bucket of a 16-bit partition among n.
inline std::size_t seau_de(std::uint32_t h16, std::size_t n) { return (std::uint64_t{h16} * n) >> 16; }

// k-way merge of the runs of one bucket data file, through a read-only map.
class Fusion {
 public:
  Fusion(const std::filesystem::path& donnees, const std::filesystem::path& index, std::size_t k, std::size_t mots);
  ~Fusion();
  Fusion(const Fusion&) = delete;
  Fusion& operator=(const Fusion&) = delete;
  // The next key with its summed count; absent at the end.
  std::optional<std::pair<CleKmer, std::uint32_t>> next();

 private:
  // A winner tree over the runs: each node holds the run whose head is smallest below it (by
  // key, then by run number), so a step costs one comparison per level instead of a heap's sift.
  bool avant(std::uint32_t a, std::uint32_t b) const;
  // Loads the next record of a run as its head (or marks the run spent).
  void avancer(std::size_t run);
  void rejouer(std::size_t run);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
  // Per run, the offset up to which its read pages were handed back: a bucket is read once,
  // so its pages need not stay mapped behind the merge (up to the whole file per merging thread).
  std::vector<std::uint64_t> rendus_;
  std::vector<std::array<std::uint64_t, 4>> tetes_;
  std::vector<std::uint32_t> comptes_;
  std::vector<std::uint32_t> arbre_;
  std::size_t feuilles_ = 1;
  std::uint64_t masque_ = 0;
  const char* carte_ = nullptr;
  std::uint64_t longueur_ = 0;
  int fd_ = -1;
  std::size_t k_, mots_;
};

}  // namespace orvan::graphasm::bin
