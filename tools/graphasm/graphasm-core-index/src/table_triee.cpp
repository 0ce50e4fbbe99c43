/*
 * Builds and serves a table of fixed-width keys with one count each, sorted within partitions and
 * held as flat arrays: mots_ words per key, one 32-bit count, and cumulative bounds telling where
 * each partition starts. ConstructeurTrie takes the partitions strictly in order, appends them to
 * memory or to a pair of files through DepotEnCours, and hands everything to a TableTriee once the
 * last partition is in. A table held in memory gets a finer index that narrows its binary
 * searches. Keys and counts can each be moved to a file on their own, and the streaming readers
 * take them from wherever they are. Changing the keys or the bounds means rebuilding the index.
 */
#include "orvan/graphasm/core_index/table_triee.hpp"

#include <fmt/format.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"

namespace orvan::graphasm::core_index {

using core_types::abandon;
using core_types::NB_PARTITIONS;

namespace {
// Counted in array elements, not bytes: one chunk of 64-bit words is 8 MiB, one of 32-bit counts 4
// MiB.
constexpr std::size_t MORCEAU = 1048576;

// Ranks and partition bounds are stored on 32 bits, so a total above 4294967295 stops the program
// instead of wrapping into bounds that would no longer increase.
std::uint32_t en_u32(std::uint64_t v) {
  if (v > std::numeric_limits<std::uint32_t>::max()) abandon("plus de 2^32 cles");
  return static_cast<std::uint32_t>(v);
}

// The product is capped at the largest 64-bit value rather than wrapped. The zero test on a comes
// first because the overflow check divides by it.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}
}  // namespace

// Only the extension changes, so x.cles gives x.comptes in the same directory. The key path must
// not itself end in .comptes, or both writers would open the same file.
std::filesystem::path chemin_comptes(const std::filesystem::path& cles) {
  std::filesystem::path p = cles;
  p.replace_extension("comptes");
  return p;
}

// Each key adds 2 to its histogram cell unless the variable is exactly "0", which makes it 1;
// unset, empty or other text leaves 2.
std::uint64_t poids_histogramme() {
  const char* v = std::getenv("GASM_HIST_DOUBLE");
  return v != nullptr && std::string_view(v) == "0" ? 1 : 2;
}

// Cell c - 1 of h receives poids for each key of count c, and h grows as needed but never shrinks.
// The return value is the number of nonzero counts, without the weight: counts {1, 3, 0, 1} with
// weight 2 turn an empty h into {4, 0, 2} and return 3.
std::uint64_t ajouter_histogramme(std::vector<std::uint64_t>& h, std::span<const std::uint32_t> comptes,
                                  std::uint64_t poids) {
  // Most keys share a few small counts (seen once, twice...): one tally after the other, each
  // increment of a count waited for the one before it through memory. A long list's small counts
  // are tallied in four sets in turn and added in once; the rest go straight in.
  constexpr std::size_t PETITS = 64;
  // Shared by the two loops of the long path, so the second one picks up the zero to three counts
  // left after the groups of four.
  std::size_t i = 0;
  if (comptes.size() >= 4096) {
    std::array<std::array<std::uint64_t, PETITS>, 4> tallies{};
    std::uint32_t plus_grand = 0;
    std::uint64_t grands = 0;
    const auto compter = [&](std::uint32_t c, std::size_t jeu) {
      // c = 0 wraps past every small count.
      if (c - 1 < PETITS) {
        ++tallies[jeu][c - 1];
        // Only small counts raise this maximum, so it stays at 64 or below; larger ones resize h
        // themselves.
        plus_grand = std::max(plus_grand, c);
      } else if (c != 0) {
        if (h.size() < c) h.resize(c, 0);
        h[c - 1] += poids;
        ++grands;
      }
    };
    for (; i + 4 <= comptes.size(); i += 4) {
      for (std::size_t jeu = 0; jeu < 4; ++jeu) compter(comptes[i + jeu], jeu);
    }
    for (; i < comptes.size(); ++i) compter(comptes[i], 0);
    // Growing to the largest small count seen, not to 64, keeps h free of trailing zero cells, as
    // the short path does.
    if (h.size() < plus_grand) h.resize(plus_grand, 0);
    // The large counts were already added to h one by one, so only their number is carried over
    // here; the small ones join it from the four sets.
    std::uint64_t nonnuls = grands;
    for (std::size_t c = 0; c < std::min<std::size_t>(plus_grand, PETITS); ++c) {
      const std::uint64_t n = tallies[0][c] + tallies[1][c] + tallies[2][c] + tallies[3][c];
      h[c] += poids * n;
      nonnuls += n;
    }
    return nonnuls;
  }
  std::uint64_t nonnuls = 0;
  for (std::uint32_t c : comptes) {
    if (c == 0) continue;
    if (h.size() < c) h.resize(c, 0);
    h[c - 1] += poids;
    ++nonnuls;
  }
  return nonnuls;
}

// ---- DepotEnCours ----

std::unique_ptr<DepotEnCours> DepotEnCours::ouvrir(const std::filesystem::path& chemin) {
  // From here on d owns whatever gets opened, and its destructor removes files that were never
  // handed over.
  std::unique_ptr<DepotEnCours> d(new DepotEnCours());
  d->chemin_cles_ = chemin;
  d->chemin_comptes_ = chemin_comptes(chemin);
  // The deposits are read back within the K that writes them, then removed: they stay in memory
  // while the memory limit leaves room for them.
  using core_types::EcrivainFichier;
  d->cles_ = std::make_unique<EcrivainFichier>(chemin, 8 << 20, EcrivainFichier::Mode::remplacer_un_reste,
                                               EcrivainFichier::Stockage::memoire);
  try {
    d->comptes_ = std::make_unique<EcrivainFichier>(
        d->chemin_comptes_, 4 << 20, EcrivainFichier::Mode::remplacer_un_reste, EcrivainFichier::Stockage::memoire);
  } catch (...) {
    // The writer is closed before its file is removed. With cles_ null, the destructor of d then
    // does nothing, so this removal is the one that counts.
    d->cles_.reset();
    core_types::supprimer_silencieux(chemin);
    throw;
  }
  return d;
}

// A non-null cles_ means fermer() did not take the writers, so the half-written pair is closed and
// then deleted. After fermer() the files belong to the two Depot objects and must not be touched
// here.
DepotEnCours::~DepotEnCours() {
  if (cles_ != nullptr) {
    cles_.reset();
    comptes_.reset();
    core_types::supprimer_silencieux(chemin_cles_);
    core_types::supprimer_silencieux(chemin_comptes_);
  }
}

// Appends one key of n words and its count. The two files stay parallel: the count of rank i
// matches the words from i * n on, which is what lets readers seek by rank.
void DepotEnCours::ecrire(const std::uint64_t* mots, std::size_t n, std::uint32_t compte) {
  if (cles_ == nullptr) abandon("depot deja ferme");
  for (std::size_t j = 0; j < n; ++j) cles_->ecrire_u64(mots[j]);
  comptes_->ecrire_u32(compte);
  mots_ecrits_ += n;
  cles_ecrites_ += 1;
}

// Same result as calling ecrire() for each key, with n words per key, but in two bulk writes.
void DepotEnCours::ecrire_lot(std::span<const std::uint64_t> mots, std::size_t n,
                              std::span<const std::uint32_t> comptes) {
  if (cles_ == nullptr) abandon("depot deja ferme");
  if (mots.size() != n * comptes.size()) abandon("assertion failed: mots.len() == n * comptes.len()");
  // The files hold little-endian values, so on such a machine the arrays' memory is already the
  // file's content; elsewhere each value goes through the converting writer.
  if constexpr (std::endian::native == std::endian::little) {
    cles_->ecrire(mots.data(), mots.size() * 8);
    comptes_->ecrire(comptes.data(), comptes.size() * 4);
  } else {
    for (std::uint64_t w : mots) cles_->ecrire_u64(w);
    for (std::uint32_t c : comptes) comptes_->ecrire_u32(c);
  }
  mots_ecrits_ += mots.size();
  cles_ecrites_ += comptes.size();
}

// Moving the writers out leaves cles_ null, which makes a second call or a later write abort and
// turns the destructor into a no-op.
std::pair<std::unique_ptr<Depot>, std::unique_ptr<Depot>> DepotEnCours::fermer() {
  if (cles_ == nullptr) abandon("depot deja ferme");
  auto cles = std::move(cles_);
  auto comptes = std::move(comptes_);
  // Prepared first: an error below destroys them, which removes both files.
  auto d1 = std::make_unique<Depot>(chemin_cles_, mots_ecrits_);
  // Lengths are in elements: the key deposit counts words, not keys, which is why len() divides by
  // mots_, while this one counts keys.
  auto d2 = std::make_unique<Depot>(chemin_comptes_, cles_ecrites_);
  cles->fermer();
  comptes->fermer();
  return {std::move(d1), std::move(d2)};
}

// ---- ConstructeurTrie ----

ConstructeurTrie::ConstructeurTrie(std::size_t k) : bornes_{0}, mots_(core_types::rtseq::mots_utiles(k)), k_(k) {}
ConstructeurTrie::ConstructeurTrie(ConstructeurTrie&&) noexcept = default;
ConstructeurTrie& ConstructeurTrie::operator=(ConstructeurTrie&&) noexcept = default;
ConstructeurTrie::~ConstructeurTrie() = default;

// With depot_ set, the absorbing methods write to the files and leave cles_ and comptes_ empty;
// bounds, totals and histogram are still kept in memory.
ConstructeurTrie ConstructeurTrie::vers_disque(std::size_t k, const std::filesystem::path& chemin) {
  ConstructeurTrie c(k);
  c.depot_ = DepotEnCours::ouvrir(chemin);
  return c;
}

// Empties partitions a to b - 1 of the hash tables into the sorted arrays or the deposit. bornes_
// starts as {0} and gains one entry per partition, so its size minus one is the next partition
// expected, and a must equal it.
void ConstructeurTrie::absorber(TablesPartitions<std::uint32_t>& tables, std::size_t a, std::size_t b) {
  if (bornes_.size() - 1 != a) abandon(fmt::format("plages absorbees hors ordre : {} != {}", bornes_.size() - 1, a));
  std::vector<std::uint64_t> local;
  // The partitions are emptied and sorted by the pool a group at a time, then taken in order.
  constexpr std::size_t GROUPE = 4096;
  std::vector<std::vector<std::pair<CleKmer, std::uint32_t>>> groupe;
  for (std::size_t h = a; h < b; ++h) {
    // At a, a + 4096 and so on, the next group is emptied in parallel. Each task fills its own
    // slot q - h, so only the source table needs its lock.
    if ((h - a) % GROUPE == 0) {
      const std::size_t fin = std::min(b, h + GROUPE);
      groupe.assign(fin - h, {});
      core_types::parallel_for(h, fin, [&](std::size_t q) {
        std::lock_guard<std::mutex> garde(tables[q].verrou);
        groupe[q - h] = tables[q].table.vider_trie();
      });
    }
    // Moved out of the group so that this partition's pairs are freed at the end of the turn, not
    // when the whole group is replaced.
    const std::vector<std::pair<CleKmer, std::uint32_t>> paires = std::move(groupe[(h - a) % GROUPE]);
    const std::uint64_t poids = poids_histogramme();
    local.clear();
    for (const auto& [cle, c] : paires) {
      // A key with count zero is left out of the histogram and of nonnuls_, yet it still enters
      // the table and total_ below.
      if (c == 0) continue;
      ++nonnuls_;
      if (local.size() < c) local.resize(c, 0);
      local[c - 1] += poids;
    }
    if (histogramme_.size() < local.size()) histogramme_.resize(local.size(), 0);
    for (std::size_t i = 0; i < local.size(); ++i) histogramme_[i] += local[i];
    total_ += paires.size();
    for (const auto& [cle, c] : paires) {
      if (depot_ != nullptr) {
        // A write that fails (a full disk, a file-size limit) is no misuse: it travels to the
        // program's entry, which says why and removes the run's files, instead of aborting.
        try {
          depot_->ecrire(cle.mots.data(), mots_, c);
        } catch (const base::Error& e) {
          throw base::Error(std::string("R-mem 28 : ecriture du depot des (k+1)-mers impossible: ") + e.what());
        }
      } else {
        // A CleKmer has room for more words than this k may need; only the first mots_ are stored.
        cles_.insert(cles_.end(), cle.mots.begin(), cle.mots.begin() + mots_);
        comptes_.push_back(c);
      }
    }
    // Pushed after the partition's keys are counted, so entry h + 1 is the end of partition h. An
    // empty partition repeats the previous bound.
    bornes_.push_back(en_u32(total_));
  }
  const std::size_t absorbees = bornes_.size() - 1;
  // Extrapolates the final size from the partitions seen so far, so the arrays grow in one step
  // rather than by repeated reallocation. If NB_PARTITIONS is 65536, 16384 partitions holding
  // 1000000 keys give an estimate of 4000000 and a target of 4400000 with the tenth added. The
  // test for at least one partition protects the division.
  if (depot_ == nullptr && absorbees >= 1 && absorbees < NB_PARTITIONS) {
    const std::uint64_t estimation = sat_mul(comptes_.size(), NB_PARTITIONS) / absorbees;
    const std::uint64_t cible = estimation + estimation / 10;
    if (comptes_.capacity() < cible) comptes_.reserve(cible);
    const std::uint64_t cible_mots = sat_mul(cible, mots_);
    if (cles_.capacity() < cible_mots) cles_.reserve(cible_mots);
  }
}

// Takes partitions that are already sorted and flattened. The given bounds are relative to this
// range and hold b - a + 1 entries, the last being the number of keys.
void ConstructeurTrie::absorber_trie(std::size_t a, std::size_t b, std::span<const std::uint32_t> bornes,
                                     std::span<const std::uint64_t> mots, std::span<const std::uint32_t> comptes) {
  if (bornes_.size() - 1 != a) abandon(fmt::format("plages absorbees hors ordre : {} != {}", bornes_.size() - 1, a));
  // The order of the tests matters: b < a is ruled out before b - a + 1 is computed, and the size
  // test guarantees at least one bound before back() is read.
  if (b < a || bornes.size() != b - a + 1 || bornes.back() != comptes.size() || mots.size() != comptes.size() * mots_)
    abandon("assertion failed: plage triee coherente");
  nonnuls_ += ajouter_histogramme(histogramme_, comptes, poids_histogramme());
  if (depot_ != nullptr) {
    try {
      depot_->ecrire_lot(mots, mots_, comptes);
    } catch (const base::Error& e) {
      throw base::Error(std::string("R-mem 28 : ecriture du depot des (k+1)-mers impossible: ") + e.what());
    }
  } else {
    cles_.insert(cles_.end(), mots.begin(), mots.end());
    comptes_.insert(comptes_.end(), comptes.begin(), comptes.end());
  }
  // total_ still excludes this range, so it serves as the offset and must be raised only
  // afterwards. With total_ at 100 and bounds {0, 3, 3, 7}, the entries pushed are 103, 103 and
  // 107.
  for (std::size_t h = a; h < b; ++h) bornes_.push_back(en_u32(total_ + bornes[h - a + 1]));
  total_ += comptes.size();
}

// Requires one bound per partition plus the initial zero, then moves the arrays out, which leaves
// the builder spent.
ConstructeurTrie::Resultat ConstructeurTrie::finir_avec_comptage() {
  if (bornes_.size() != NB_PARTITIONS + 1) {
    abandon(fmt::format("plages absorbees incompletes : {} sur {}", bornes_.size(), NB_PARTITIONS + 1));
  }
  Resultat r;
  r.histogramme = std::move(histogramme_);
  r.nonnuls = nonnuls_;
  TableTriee& t = r.table;
  t.bornes_ = std::move(bornes_);
  t.mots_ = mots_;
  t.k_ = k_;
  if (depot_ == nullptr) {
    t.cles_ = std::move(cles_);
    t.comptes_ = std::move(comptes_);
    // Done only when the keys are in memory. A table finished on disk has an empty index_, so
    // position_cle() finds nothing until reprendre() loads the keys and builds it.
    t.indexer_sous_partitions();
  } else {
    // Closing is part of writing, so a failure there gets the same message as one met while
    // absorbing.
    try {
      auto [cles, comptes] = depot_->fermer();
      t.depot_cles_ = std::move(cles);
      t.depot_comptes_ = std::move(comptes);
    } catch (const base::Error& e) {
      throw base::Error(std::string("R-mem 28 : ecriture du depot des (k+1)-mers impossible: ") + e.what());
    }
    depot_.reset();
  }
  return r;
}

// For callers that need neither the histogram nor the number of nonzero counts, which are dropped
// with the temporary result.
TableTriee ConstructeurTrie::finir() { return std::move(finir_avec_comptage().table); }

// ---- TableTriee ----

std::size_t TableTriee::len() const {
  if (depot_cles_ != nullptr) return depot_cles_->longueur() / mots_;
  return cles_.size() / mots_;
}

// Chooses how many extra bits b split each partition: the smallest b that brings the average below
// 17 keys, capped at 10 and at the 2k bits of a key. An average of 100 goes 100, 50, 25, 12 and
// gives b = 3.
void TableTriee::indexer_sous_partitions() {
  const std::size_t n = cles_.size() / mots_;
  std::uint32_t b = 0;
  const std::uint32_t plafond = static_cast<std::uint32_t>(std::min<std::size_t>(2 * k_, 10));
  while (b < plafond && ((n / NB_PARTITIONS) >> b) >= 17) ++b;
  // Swapping with an empty vector releases the old index before the new one is built, so the two
  // are not held together.
  std::vector<std::uint32_t>().swap(index_);
  index_ = core_types::rtseq::sous_bornes(bornes_, cles_, mots_, k_, b);
  bits_ = b;
}

// Returns the rank of the key in the whole table, not within its partition. The search covers the
// half-open range [lo, hi) of the key's sub-range, so an empty one ends at once with no result.
std::optional<std::size_t> TableTriee::position_cle(const CleKmer& c) const {
  if (index_.empty()) return std::nullopt;
  const std::uint64_t s = sous_plage(core_types::rtseq::partition_de(c), c.mots[0]);
  std::size_t lo = index_[s], hi = index_[s + 1];
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int cmp = core_types::rtseq::comparer_mots(&cles_[mid * mots_], c.mots.data(), mots_);
    if (cmp == 0) return mid;
    if (cmp < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

// The rank is checked against comptes_ because the counts can be released or moved to a file while
// the keys stay searchable.
std::optional<std::uint32_t> TableTriee::get(const RtSeq& s) const {
  const auto p = position(s);
  if (!p || *p >= comptes_.size()) return std::nullopt;
  return comptes_[*p];
}

// Searches up to eight keys in step, so that the memory fetches of one overlap those of the
// others. Keys past the eighth are ignored, out needs a slot for each key searched, and cles_ and
// index_ must both be filled, since no test is made here.
void TableTriee::positions_lot(std::span<const CleKmer> cles, std::span<std::pair<bool, std::size_t>> out) const {
  const std::size_t n = std::min<std::size_t>(cles.size(), 8);
  std::size_t base[8], reste[8];
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t s = sous_plage(core_types::rtseq::partition_de(cles[i]), cles[i].mots[0]);
    base[i] = index_[s];
    reste[i] = index_[s + 1] - index_[s];
    // Fetches the very key that the first round compares: same base, same half.
    if (reste[i] > 0) __builtin_prefetch(&cles_[(base[i] + reste[i] / 2) * mots_]);
  }
  // Each round halves every unfinished range without an early exit on equality. A range of 5 keys
  // shrinks to 3, 2, then 1.
  for (;;) {
    bool encore = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (reste[i] <= 1) continue;
      const std::size_t moitie = reste[i] / 2;
      // Equality also moves the base forward, so a key that is present is never left behind and
      // ends up exactly at base.
      if (core_types::rtseq::comparer_mots(&cles_[(base[i] + moitie) * mots_], cles[i].mots.data(), mots_) <= 0) {
        base[i] += moitie;
      }
      reste[i] -= moitie;
      if (reste[i] > 1) {
        __builtin_prefetch(&cles_[(base[i] + reste[i] / 2) * mots_]);
        encore = true;
      }
    }
    if (!encore) break;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // One last comparison settles presence. The size is tested first because the base of an empty
    // range may lie past the last key. When the flag is false, the position in out is only where
    // the search stopped.
    const bool trouve =
        reste[i] > 0 && core_types::rtseq::comparer_mots(&cles_[base[i] * mots_], cles[i].mots.data(), mots_) == 0;
    out[i] = {trouve, base[i]};
  }
}

// Compacts keys and counts in place, keeping those whose count garder accepts. Survivors keep
// their relative order, so the partitions stay sorted. Both arrays must be in memory.
void TableTriee::retain(const std::function<bool(std::uint32_t)>& garder) {
  // The new bounds go to a separate vector because the loops still read the old ones to find each
  // partition.
  std::vector<std::uint32_t> nouvelles{0};
  nouvelles.reserve(NB_PARTITIONS + 1);
  std::size_t w = 0;
  for (std::size_t h = 0; h < NB_PARTITIONS; ++h) {
    for (std::size_t i = bornes_[h]; i < bornes_[h + 1]; ++i) {
      if (!garder(comptes_[i])) continue;
      // Until the first removal w equals i and nothing needs moving; afterwards w stays behind i,
      // so no unread key is overwritten.
      if (w != i) {
        std::memmove(&cles_[w * mots_], &cles_[i * mots_], mots_ * 8);
        comptes_[w] = comptes_[i];
      }
      ++w;
    }
    nouvelles.push_back(en_u32(w));
  }
  cles_.resize(w * mots_);
  comptes_.resize(w);
  bornes_ = std::move(nouvelles);
  indexer_sous_partitions();
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
// After this get() returns no value.
void TableTriee::liberer_comptes() { std::vector<std::uint32_t>().swap(comptes_); }

namespace {
// Writes the values in little-endian order, picking the 64-bit or 32-bit writer from the element
// size. The Depot that owns the file is created only once the file is closed.
template <class T>
std::unique_ptr<Depot> deposer_tableau(const std::filesystem::path& chemin, const std::vector<T>& v,
                                       std::size_t tampon) {
  try {
    core_types::EcrivainFichier f(chemin, tampon, core_types::EcrivainFichier::Mode::remplacer_un_reste,
                                  core_types::EcrivainFichier::Stockage::memoire);
    for (std::size_t i = 0; i < v.size(); i += MORCEAU) {
      const std::size_t n = std::min(MORCEAU, v.size() - i);
      if constexpr (sizeof(T) == 8) {
        for (std::size_t j = 0; j < n; ++j) f.ecrire_u64(v[i + j]);
      } else {
        for (std::size_t j = 0; j < n; ++j) f.ecrire_u32(v[i + j]);
      }
    }
    // Closed inside the try block so that an error at this point also removes the partial file.
    f.fermer();
  } catch (...) {
    core_types::supprimer_silencieux(chemin);
    throw;
  }
  return std::make_unique<Depot>(chemin, v.size());
}
}  // namespace

// The keys are freed only after the file is complete, so a failed write leaves the table as it
// was. The bounds stay in memory, and the readers need them to locate partitions in the file.
void TableTriee::deposer(const std::filesystem::path& chemin) {
  if (depot_cles_ != nullptr) abandon("table deja deposee");
  depot_cles_ = deposer_tableau(chemin, cles_, 8 << 20);
  std::vector<std::uint64_t>().swap(cles_);
}

void TableTriee::deposer_comptes(const std::filesystem::path& chemin) {
  if (depot_comptes_ != nullptr) abandon("comptes deja deposes");
  depot_comptes_ = deposer_tableau(chemin, comptes_, 4 << 20);
  std::vector<std::uint32_t>().swap(comptes_);
}

// Brings back the keys only; deposited counts stay in their file. Does nothing when the keys are
// not deposited.
void TableTriee::reprendre() {
  if (depot_cles_ == nullptr) return;
  // Held locally, so the Depot goes away when the function ends, by return or by exception, and
  // its file with it.
  std::unique_ptr<Depot> depot = std::move(depot_cles_);
  std::vector<std::uint64_t> cles;
  {
    core_types::LecteurFichier f(depot->chemin(), 8 << 20);
    cles.reserve(depot->longueur());
    std::vector<char> octets;
    for (std::uint64_t i = 0; i < depot->longueur(); i += MORCEAU) {
      const std::size_t n = std::min<std::uint64_t>(MORCEAU, depot->longueur() - i);
      octets.resize(n * 8);
      f.lire_exact(octets.data(), octets.size());
      for (std::size_t j = 0; j < n; ++j) cles.push_back(core_types::lire_le64(&octets[j * 8]));
    }
    // Asks for one byte past the expected length: getting one means the file does not match the
    // table.
    char extra;
    if (f.lire(&extra, 1) != 0) throw base::Error("R-mem 16 : depot des (k+1)-mers plus long que la table");
  }
  cles_ = std::move(cles);
  indexer_sous_partitions();
}

// Visits the keys in table order, one at a time, from memory or from the file.
void TableTriee::pour_chaque_cle(const std::function<void(const CleKmer&)>& f) const {
  if (depot_cles_ == nullptr) {
    for (std::size_t i = 0; i < cles_.size() / mots_; ++i) {
      f(CleKmer::depuis_mots(std::span<const std::uint64_t>(&cles_[i * mots_], mots_), k_));
    }
    return;
  }
  // 524288 is 65536 keys times 8 bytes, so with mots_ at 2 the buffer takes 1 MiB and holds
  // exactly one turn of the loop below.
  core_types::LecteurFichier lecteur(depot_cles_->chemin(), mots_ * 524288);
  std::vector<char> octets(mots_ * 524288);
  std::uint64_t reste = len();
  // Reused for each key, which limits mots_ to 4 on this path.
  std::uint64_t mots[4] = {0, 0, 0, 0};
  while (reste > 0) {
    const std::size_t n = std::min<std::uint64_t>(reste, 65536);
    lecteur.lire_exact(octets.data(), n * mots_ * 8);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < mots_; ++j) mots[j] = core_types::lire_le64(&octets[(i * mots_ + j) * 8]);
      f(CleKmer::depuis_mots(std::span<const std::uint64_t>(mots, mots_), k_));
    }
    reste -= n;
  }
}

// Hands f the words of up to lot keys at a time, in order: 10 keys with a lot of 4 arrive as 4, 4
// and 2. The span holds only during the call, and a lot of 0 is taken as 1.
void TableTriee::pour_chaque_lot(std::size_t lot, const std::function<void(std::span<const std::uint64_t>)>& f) const {
  lot = std::max<std::size_t>(lot, 1);
  if (depot_cles_ == nullptr) {
    const std::size_t n = cles_.size() / mots_;
    for (std::size_t i = 0; i < n; i += lot) {
      const std::size_t m = std::min(lot, n - i);
      f(std::span<const std::uint64_t>(cles_).subspan(i * mots_, m * mots_));
    }
    return;
  }
  // Each block is a map of its stretch of the file, read where it lies: copied out by reads, the
  // deposit's bytes went through the kernel once per range. Where no map can be made, the block
  // is read straight into its array (no copy through a reader's buffer).
  core_types::LecteurPositionne lecteur(depot_cles_->chemin());
  std::vector<char> octets;
  const std::uint64_t total = len();
  std::uint64_t lus = 0;
  // vue points into either the mapped window or mots, so a block must keep whichever one backs its
  // view for as long as f reads it.
  struct Bloc {
    core_types::FenetreLecture fenetre;
    std::vector<std::uint64_t> mots;
    std::span<const std::uint64_t> vue;
  };
  auto lire_bloc = [&](Bloc& b) {
    const std::size_t n = std::min<std::uint64_t>(total - lus, lot);
    const std::uint64_t position = lus * mots_ * 8;
    const std::size_t m = n * mots_;
    // Drops the previous window before mapping the next, which keeps the number of live maps at
    // two.
    b.fenetre = core_types::FenetreLecture();
    if constexpr (std::endian::native == std::endian::little) {
      b.fenetre = lecteur.projeter(position, m * 8);
      if (!b.fenetre.vide()) {
        b.vue = std::span<const std::uint64_t>(reinterpret_cast<const std::uint64_t*>(b.fenetre.donnees()), m);
      } else {
        b.mots.resize(m);
        lecteur.read_exact_at(std::span<char>(reinterpret_cast<char*>(b.mots.data()), m * 8), position);
        b.vue = b.mots;
      }
    } else {
      b.mots.resize(m);
      octets.resize(m * 8);
      lecteur.read_exact_at(octets, position);
      for (std::size_t i = 0; i < m; ++i) b.mots[i] = core_types::lire_le64(&octets[i * 8]);
      b.vue = b.mots;
    }
    lus += n;
  };
  // The next block is read while `f` works on this one: read in between, the file's copies left
  // the pool idle. The read is a task of the caller's pool, not a thread of its own: beside the
  // pool's threads it took a core from them, and each parallel loop of `f` waited for the thread
  // it had put off. Only one task touches the reader at a time. At most two blocks are mapped or
  // held at once, as the two arrays were.
  Bloc courant, suivant;
  // The first block is read before the loop. With an empty table its view stays empty and f is not
  // called.
  if (lus < total) lire_bloc(courant);
  while (!courant.vue.empty()) {
    tbb::task_group lecture;
    // Decided before the task starts, because the task itself advances lus; this thread reads lus
    // again only after wait().
    const bool lire = lus < total;
    if (lire) {
      lecture.run([&] { lire_bloc(suivant); });
    } else {
      // With nothing left to read, the emptied view is swapped into courant and ends the loop.
      suivant.fenetre = core_types::FenetreLecture();
      suivant.vue = {};
    }
    try {
      f(courant.vue);
    } catch (...) {
      // The task writes into `suivant`: it must end before the blocks go.
      try {
        // An error from the read is swallowed here so that the one thrown by f is the one that
        // reaches the caller.
        lecture.wait();
      } catch (...) {
      }
      throw;
    }
    // Also rethrows an error met by the read, before its block could be used.
    if (lire) lecture.wait();
    std::swap(courant, suivant);
  }
}

void TableTriee::pour_chaque_bloc(
    const std::function<void(std::span<const std::uint32_t>, std::span<const std::uint64_t>,
                             std::span<const std::uint32_t>)>& f) const {
  // One set of arrays serves every block: f has each before the next is read.
  BlocLu bloc;
  lire_chaque_bloc([&]() -> BlocLu& { return bloc; }, [&] { f(bloc.bornes, bloc.mots, bloc.comptes); });
}

// Cuts the table into 256 blocks of 256 consecutive partitions. For each, prochain supplies the
// destination, the block is filled, then pret signals it; a caller may thus reuse one BlocLu or
// supply a different one each time. Keys and counts are fetched independently, each from memory or
// from its file.
void TableTriee::lire_chaque_bloc(const std::function<BlocLu&()>& prochain, const std::function<void()>& pret) const {
  if (!comptes_disponibles()) abandon("R-mem 26 : les comptes ont ete liberes");
  std::unique_ptr<core_types::LecteurPositionne> pc, pn;
  if (depot_cles_ != nullptr) pc = std::make_unique<core_types::LecteurPositionne>(depot_cles_->chemin());
  if (depot_comptes_ != nullptr) pn = std::make_unique<core_types::LecteurPositionne>(depot_comptes_->chemin());
  // The n values from the value `debut` on of one deposited file, in the file's byte order.
  const auto lire = []<class T>(const core_types::LecteurPositionne& lecteur, std::vector<T>& valeurs,
                                std::uint64_t debut, std::size_t n) {
    valeurs.resize(n);
    // A block without keys stops here, with its array already emptied by the resize.
    if (n == 0) return;
    lecteur.read_exact_at(std::span<char>(reinterpret_cast<char*>(valeurs.data()), n * sizeof(T)), debut * sizeof(T));
    if constexpr (std::endian::native != std::endian::little) {
      for (T& v : valeurs) {
        if constexpr (sizeof(T) == 8) {
          v = core_types::lire_le64(reinterpret_cast<const char*>(&v));
        } else {
          v = core_types::lire_le32(reinterpret_cast<const char*>(&v));
        }
      }
    }
  };
  // The blocks span 65536 partitions, so bornes_ must have 65537 entries.
  for (std::size_t q = 0; q < 256; ++q) {
    const std::size_t a = bornes_[256 * q], b = bornes_[256 * q + 256];
    BlocLu& bloc = prochain();
    bloc.bornes.resize(257);
    // Rebased to the block's first key: table bounds 1000, 1004, 1009 become 0, 4, 9. The 257th
    // entry is the block's number of keys.
    for (std::size_t h = 0; h <= 256; ++h) bloc.bornes[h] = bornes_[256 * q + h] - bornes_[256 * q];
    if (pc != nullptr) {
      // Offsets are in elements, so the first key rank is multiplied by mots_ here, while the
      // counts use it as is.
      lire(*pc, bloc.mots, std::uint64_t{a} * mots_, (b - a) * mots_);
    } else {
      bloc.mots.assign(cles_.begin() + static_cast<std::ptrdiff_t>(a * mots_),
                       cles_.begin() + static_cast<std::ptrdiff_t>(b * mots_));
    }
    if (pn != nullptr) {
      lire(*pn, bloc.comptes, a, b - a);
    } else {
      bloc.comptes.assign(comptes_.begin() + static_cast<std::ptrdiff_t>(a),
                          comptes_.begin() + static_cast<std::ptrdiff_t>(b));
    }
    pret();
  }
  // A shorter file failed its last reads above.
  if ((pc != nullptr && pc->taille() > std::uint64_t{len()} * mots_ * 8) ||
      (pn != nullptr && pn->taille() > std::uint64_t{len()} * 4)) {
    // Raised after the last pret(), so the consumer has already received all the blocks when this
    // error arrives.
    throw base::Error("R-mem 26 : depot des (k+1)-mers plus long que la table");
  }
}

}  // namespace orvan::graphasm::core_index
