// Out-of-core k-mer counting: per-thread buffers spilled as sorted, counted runs into bucket
// files, and the k-way merge of a bucket's runs into one sorted stream of (key, total count).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"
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
  // The distinct keys of the last flush: the groups its runs wrote, over every bucket.
  virtual std::uint64_t cles_du_dernier_vidage() const = 0;
};

class Fusion;

class Seaux {
 public:
  // n = 10 × pool size, the per-thread buffer budget of the memory margin. The buffers' line of
  // the log is written at once, or, with `annoncer` false, only when annoncer() is called.
  static std::unique_ptr<Seaux> nouveau(std::size_t k, bool annoncer = true);
  static std::unique_ptr<Seaux> avec_budget(std::size_t k, std::size_t n, std::uint64_t budget, bool annoncer = true);
  void annoncer() const;
  ~Seaux();

  void avec_curseurs(std::size_t t);
  std::uint64_t debut(std::size_t i) const { return curseurs_[i].position.load(std::memory_order_relaxed); }
  void avancer(std::size_t i, std::uint64_t position) {
    curseurs_[i].position.store(position, std::memory_order_relaxed);
  }
  void ajouter(std::size_t fil, std::span<const CleKmer> cles, bool compter);
  bool plein() const { return plein_.load(std::memory_order_relaxed); }
  void vider();
  std::uint64_t cles_du_dernier_vidage() const { return tampons_->cles_du_dernier_vidage(); }
  void sceller();
  std::filesystem::path path(std::size_t i) const;
  std::filesystem::path idx(std::size_t i) const;
  std::uint64_t octets_de_tri(std::size_t i) const;
  std::pair<std::size_t, std::size_t> bornes(std::size_t i) const;
  // The merged stream of bucket i (written once as "merged_" + i, then reopened).
  std::unique_ptr<Fusion> trier(std::size_t i);
  // The same stream read straight from the bucket's runs, for a bucket read only once; with a
  // narrower [mot0_min, mot0_max], the part whose keys' word 0 lies there: the parts of adjoining
  // word-0 intervals, one after the other, are the whole stream.
  std::unique_ptr<Fusion> fusion(std::size_t i, std::uint64_t mot0_min = 0,
                                 std::uint64_t mot0_max = ~std::uint64_t{0}) const;
  // Bucket i is spent: its files are removed on the cleaning thread, so that their pages still
  // waiting to be written are dropped rather than written, and the caller does not wait.
  void jeter(std::size_t i) const;
  // The folder and what is left in it go to the cleaning thread; the destructor then removes
  // nothing. Unlinking a file waits for the writeback of its pages in flight (seconds on a busy
  // disk), which the counting need not wait for.
  void confier_au_nettoyage();
  std::size_t nb_seaux() const { return nb_seaux_; }
  std::size_t k() const { return k_; }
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
  // With [mot0_min, mot0_max] narrower than every word, only the records whose key's word 0 lies
  // there are merged: word 0 leads the order, so they are one stretch of each run, found by
  // bisection.
  Fusion(const std::filesystem::path& donnees, const std::filesystem::path& index, std::size_t k, std::size_t mots,
         std::uint64_t mot0_min = 0, std::uint64_t mot0_max = ~std::uint64_t{0});
  ~Fusion();
  Fusion(const Fusion&) = delete;
  Fusion& operator=(const Fusion&) = delete;
  // The next key with its summed count; absent at the end.
  std::optional<std::pair<CleKmer, std::uint32_t>> next();
  // How many records the merge reads (at least as many as the keys it gives).
  std::uint64_t enregistrements() const { return enregistrements_; }
  // The rest of the stream, key by key as next() gives it, to f(words, count) (the key's M words,
  // M being the merge's word count): the same tree with every step compiled for M words, where
  // next() loops over a word count known only at run time at every comparison.
  template <std::size_t M, class F>
  void pour_chaque(F&& f);

 private:
  // How much of a run the merge reads between two hand-backs of its pages. Every run of the bucket
  // keeps up to this much mapped behind its position: at a MiB, K=77's 25 runs a bucket held about
  // 50 MB on two merging threads, the pass's top.
  static constexpr std::uint64_t RENDU_PAR = std::uint64_t{1} << 18;
  // How far ahead of a run's head its bytes are asked for: the runs are read side by side, a few
  // records each between two turns, and each one's next lines were a miss the tree waited on.
  static constexpr std::uint64_t AVANCE_LECTURE = 1024;
  // Hands back the whole pages of a run read since the last hand-back.
  void rendre_lu(std::size_t run);
  // The first record of [debut, fin) whose key's word 0 is at least m (fin if none).
  std::uint64_t premier_au_moins(std::uint64_t debut, std::uint64_t fin, std::uint64_t m) const;
  // A tree of losers over the runs: node i (1 <= i < feuilles_) holds the run that lost the match
  // played there, node 0 the overall winner, by (key, rank), the rank being the run's number while
  // it has records. A step replays the winner's path alone, its key held in registers, against one
  // stored loser per level: the levels' loads do not wait on one another, and no node just written
  // is read back at the next level (a winner tree stored each level's winner and loaded it again
  // with its sibling, a load wider than the store, which the store could not forward).
  // A spent run's key is all ones and its rank past every run's number: it loses to every run that
  // has records, whatever their keys, and the merge ends when the winner is spent.
  bool epuise(std::uint32_t run) const { return rangs_[run] >= feuilles_; }
  // Whether run a's head comes before run b's, over the first m words then the rank, without
  // branches: the outcome is the data's, one way or the other half of the time.
  template <class N>
  bool avant(std::uint32_t a, std::uint32_t b, N m) const {
    const auto& x = tetes_[a];
    const auto& y = tetes_[b];
    bool moins = rangs_[a] < rangs_[b];
    for (std::size_t j = m; j-- > 0;) moins = (x[j] < y[j]) | ((x[j] == y[j]) & moins);
    return moins;
  }
  // Loads the next record of a run as its head (or marks the run spent).
  template <class N>
  void avancer(std::size_t run, N m) {
    auto& [position, fin] = runs_[run];
    auto& cle = tetes_[run];
    if (position == fin) {
      cle.fill(~std::uint64_t{0});
      rangs_[run] = static_cast<std::uint32_t>(feuilles_ + run);
      return;
    }
    if (k_ > core_types::MAX_K) core_types::verifier_k(k_);
    for (std::size_t j = 0; j < m; ++j) cle[j] = core_types::lire_le64(carte_ + position + 8 * j);
    if (m > 0) cle[m - 1] &= masque_;
    comptes_[run] = core_types::lire_le32(carte_ + position + 8 * m);
    __builtin_prefetch(carte_ + position + AVANCE_LECTURE);
    position += 8 * m + 4;
    if (position >= rendus_[run] + RENDU_PAR) rendre_lu(run);
  }
  // The winner's path replayed once its head has moved on (only the winner's: the losers on its
  // path are those it beat).
  void rejouer(std::size_t run, std::size_t m) {
    std::uint32_t c = static_cast<std::uint32_t>(run);
    for (std::size_t i = (feuilles_ + run) / 2; i >= 1; i /= 2) {
      const std::uint32_t l = arbre_[i];
      const bool b = avant(l, c, m);
      arbre_[i] = b ? c : l;
      c = b ? l : c;
    }
    arbre_[0] = c;
  }
  template <std::size_t M>
  void rejouer(std::size_t run, std::integral_constant<std::size_t, M>) {
    std::uint32_t c = static_cast<std::uint32_t>(run);
    std::array<std::uint64_t, M> x;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < M; ++j) x[j] = tetes_[run][j];
    std::uint32_t rang = rangs_[run];
    for (std::size_t i = (feuilles_ + run) / 2; i >= 1; i /= 2) {
      const std::uint32_t l = arbre_[i];
      const auto& y = tetes_[l];
      const std::uint32_t rang_l = rangs_[l];
      bool b = rang_l < rang;
#pragma GCC unroll 4
      for (std::size_t t = 0; t < M; ++t) {
        const std::size_t j = M - 1 - t;
        b = (y[j] < x[j]) | ((y[j] == x[j]) & b);
      }
      // Selected through masks: written as choices, the compiler made branches of them.
      const std::uint32_t m32 = 0u - static_cast<std::uint32_t>(b);
      const std::uint64_t m64 = 0 - static_cast<std::uint64_t>(b);
      arbre_[i] = l ^ ((l ^ c) & m32);
      c ^= (c ^ l) & m32;
      rang ^= (rang ^ rang_l) & m32;
#pragma GCC unroll 4
      for (std::size_t j = 0; j < M; ++j) x[j] ^= (x[j] ^ y[j]) & m64;
    }
    arbre_[0] = c;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
  // Per run, the offset up to which its read pages were handed back: a bucket is read once,
  // so its pages need not stay mapped behind the merge (up to the whole file per merging thread).
  std::vector<std::uint64_t> rendus_;
  std::vector<std::array<std::uint64_t, 4>> tetes_;
  std::vector<std::uint32_t> comptes_;
  std::vector<std::uint32_t> rangs_;
  std::vector<std::uint32_t> arbre_;
  std::size_t feuilles_ = 1;
  std::uint64_t masque_ = 0;
  const char* carte_ = nullptr;
  std::uint64_t longueur_ = 0;
  std::uint64_t enregistrements_ = 0;
  int fd_ = -1;
  // The memory file mapped, kept from reuse while the map lives.
  std::shared_ptr<core_types::FichierMemoire> part_;
  std::size_t k_, mots_;
};

template <std::size_t M, class F>
void Fusion::pour_chaque(F&& f) {
  static_assert(M >= 1 && M <= 4);
  if (mots_ != M) core_types::abandon("assertion failed: mots == M");
  if (runs_.empty()) return;
  for (;;) {
    std::uint32_t run = arbre_[0];
    if (epuise(run)) return;
    std::array<std::uint64_t, M> cle;
    for (std::size_t j = 0; j < M; ++j) cle[j] = tetes_[run][j];
    std::uint32_t total = 0;
    // Equal keys come out in ascending run order; their counts add up.
    for (;;) {
      total += comptes_[run];
      avancer(run, std::integral_constant<std::size_t, M>{});
      rejouer(run, std::integral_constant<std::size_t, M>{});
      run = arbre_[0];
      if (epuise(run)) break;
      std::uint64_t x = 0;
      for (std::size_t j = 0; j < M; ++j) x |= tetes_[run][j] ^ cle[j];
      if (x != 0) break;
    }
    f(cle.data(), total);
  }
}

}  // namespace orvan::graphasm::bin
