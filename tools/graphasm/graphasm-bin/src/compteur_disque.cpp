#include "orvan/graphasm/bin/compteur_disque.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/graphasm/bin/allocateur.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"
#include "orvan/graphasm/core_types/fil_ordonne.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::bin {

using core_types::abandon;
using core_types::EcrivainFichier;

namespace {

std::atomic<std::uint64_t> g_sequence{0};
constexpr std::uint64_t MARQUE = std::uint64_t{1} << 63;

struct Sortie {
  std::unique_ptr<EcrivainFichier> cles;
  std::unique_ptr<EcrivainFichier> index;
};

// The workers' records go in blocks taken from one store that all of them share, and the buffers
// are flushed when the store is spent, whatever each worker's share of it. With a buffer of its own
// per worker and bucket, the first one full flushed them all, and the workers do not keep one pace
// (at 2 threads one had 60 to 100 % of the other's records at a flush; at 8 threads the flushes came
// with the buffers about two thirds full): more and shorter runs were written and merged.
template <std::size_t W>
class ParFil final : public Tampons {
 public:
  using Enreg = std::array<std::uint64_t, W>;
  // Records of one or two words (8 or 16 bytes, a line holding a whole number of them) have their
  // flush's slices counted as they are added and their blocks prefetched in the flush; for longer
  // ones (K = 77) both measured slower in whole runs (4 of 5 side-by-side pairs) and they go as
  // before: their flush counts its slices itself.
  static constexpr bool EN_ROUTE = W <= 2;
  // A bucket's buffer of one worker: its blocks in the order they were filled, the last one
  // holding `dernier` records.
  struct Tampon {
    std::vector<Enreg*> blocs;
    std::size_t dernier = 0;
    // How many of its records fall in each of the 256 slices cut by the top 8 used bits of word 0,
    // counted as they are added: the flush's spread takes its slices from these, so it does not
    // read the whole store once more only to count them (a miss every few records).
    std::array<std::uint32_t, EN_ROUTE ? 256 : 1> par_tranche{};
    std::size_t taille(std::size_t bloc) const { return blocs.empty() ? 0 : (blocs.size() - 1) * bloc + dernier; }
  };
  // A line of its own: each worker writes its lock on every batch.
  struct alignas(64) Fil {
    std::mutex verrou;
    std::vector<Tampon> seaux;
    // Blocks taken past the store's end, by keys that came after it was spent.
    std::vector<std::unique_ptr<Enreg[]>> secours;
  };

  ParFil(std::size_t fils, std::size_t n, std::size_t cellules, std::size_t k, std::size_t mots,
         std::vector<Sortie> sorties)
      : par_fil_(fils),
        sorties_(std::move(sorties)),
        k_(k),
        mots_(mots),
        n_(n),
        haut_(static_cast<unsigned>(std::min<std::size_t>(2 * k, 64))) {
    for (auto& f : par_fil_) f.seaux.resize(n);
    // The store holds as many records as the buffers did, cellules per worker and bucket.
    bloc_ = std::min<std::size_t>(cellules, 256);
    const std::size_t utiles = fils * n * cellules;
    nb_blocs_ = (utiles + bloc_ - 1) / bloc_;
    stock_ = std::make_unique_for_overwrite<Enreg[]>(nb_blocs_ * bloc_);
    // Once it is spent the workers still add the rest of a read and of a batch, a new block for
    // each bucket at most: the flush is called for that many blocks before the end.
    reserve_ = std::min<std::size_t>(nb_blocs_, fils * std::min<std::size_t>(n, 192));
  }

  bool ajouter(std::size_t fil, std::span<const CleKmer> cles, bool compter) override {
    if (mots_ > W || mots_ > 4) abandon("assertion failed: mots <= W");
    Fil& f = par_fil_[fil];
    std::lock_guard<std::mutex> garde(f.verrou);
    bool atteint = false;
    // The record is built in registers, every word chosen: copied word by word up to a count known
    // only at run time, then read back whole, it would stall on every key (a store that cannot
    // forward to the load).
    const std::uint64_t marque = compter ? MARQUE : 0;
    // Keys shorter than 8 bases have fewer than 16 used bits: their flushes count their slices
    // themselves (see ranger_et_ecrire).
    const unsigned decalage = haut_ >= 16 ? haut_ - 8 : 0;
    for (const CleKmer& c : cles) {
      Enreg a;
      for (std::size_t j = 0; j < W; ++j) a[j] = j < c.mots.size() && j < mots_ ? c.mots[j] : 0;
      a[W - 1] |= marque;
      Tampon& tampon = f.seaux[seau_de(core_types::rtseq::partition_de(c), n_)];
      if constexpr (EN_ROUTE) ++tampon.par_tranche[(premier(a) >> decalage) & 255];
      if (tampon.blocs.empty() || tampon.dernier == bloc_) {
        tampon.blocs.push_back(prendre(f, atteint));
        tampon.dernier = 0;
      }
      tampon.blocs.back()[tampon.dernier++] = a;
    }
    return atteint;
  }

  void vider() override {
    groupes_.store(0, std::memory_order_relaxed);
    core_types::parallel_for(std::size_t{0}, n_, [&](std::size_t p) {
      std::size_t total = 0;
      for (auto& f : par_fil_) total += f.seaux[p].taille(bloc_);
      if (total == 0) return;
      Brouillon& br = brouillons_.local();
      Enreg* run = br.au_moins(total);
      ranger_et_ecrire(p, run, total, br);
      for (auto& f : par_fil_) {
        f.seaux[p].blocs.clear();
        f.seaux[p].par_tranche.fill(0);
      }
    });
    for (auto& f : par_fil_) f.secours.clear();
    pris_.store(0, std::memory_order_relaxed);
  }

  std::uint64_t cles_du_dernier_vidage() const override { return groupes_.load(std::memory_order_relaxed); }

  void sceller() override {
    vider();
    std::vector<Fil>().swap(par_fil_);
    stock_.reset();
    brouillons_.clear();
    for (auto& s : sorties_) {
      s.cles->fermer();
      s.index->fermer();
    }
    sorties_.clear();
  }

 private:
  // A worker's run array, kept from flush to flush: every flush overwrites it, so it is neither
  // zeroed nor faulted in again.
  struct Brouillon {
    std::unique_ptr<Enreg[]> run;
    std::size_t capacite = 0;
    std::vector<std::uint32_t> debuts, places;             // the slices' bounds and write places
    std::vector<std::uint32_t> debuts_fins, places_fines;  // the same within one slice
    std::unique_ptr<Enreg[]> fine;                         // one slice spread again
    std::size_t capacite_fine = 0;
    std::vector<char> octets;  // the run's records as written, a writer's buffer at a time
    Enreg* fine_au_moins(std::size_t n) { return agrandir(fine, capacite_fine, n); }
    Enreg* au_moins(std::size_t n) { return agrandir(run, capacite, n); }
    // Room for n records in b (its records are not kept when it grows), a quarter more each time.
    static Enreg* agrandir(std::unique_ptr<Enreg[]>& b, std::size_t& capacite_b, std::size_t n) {
      return core_types::memoire::place_sans_garder(b, capacite_b, n, capacite_b + capacite_b / 4);
    }
  };

  // A free block of the store, or of the heap once the store is spent; `atteint` is set from the
  // reserve on.
  Enreg* prendre(Fil& f, bool& atteint) {
    const std::size_t i = pris_.fetch_add(1, std::memory_order_relaxed);
    if (i + reserve_ >= nb_blocs_) atteint = true;
    if (i < nb_blocs_) return stock_.get() + i * bloc_;
    f.secours.push_back(std::make_unique_for_overwrite<Enreg[]>(bloc_));
    return f.secours.back().get();
  }
  // Every record of bucket p's buffers, worker after worker, each in the order it was added.
  // A bucket's blocks lie apart in the store, and the hardware's prefetch learns each one anew
  // after a few misses: while a block is read, the same line of the next one is asked for.
  template <class F>
  void pour_chaque(std::size_t p, F&& f) const {
    constexpr std::size_t L = std::max<std::size_t>(1, 64 / sizeof(Enreg));
    for (const auto& fil : par_fil_) {
      const Tampon& t = fil.seaux[p];
      for (std::size_t b = 0; b < t.blocs.size(); ++b) {
        const Enreg* const bloc = t.blocs[b];
        if (!EN_ROUTE || b + 1 == t.blocs.size()) {
          const std::size_t m = b + 1 == t.blocs.size() ? t.dernier : bloc_;
          for (std::size_t i = 0; i < m; ++i) f(bloc[i]);
          continue;
        }
        const Enreg* const apres = t.blocs[b + 1];
        for (std::size_t i = 0; i < bloc_; i += L) {
          __builtin_prefetch(apres + i);
          const std::size_t fin = std::min(i + L, bloc_);
          for (std::size_t j = i; j < fin; ++j) f(bloc[j]);
        }
      }
    }
  }

  static std::uint64_t sans_marque(std::uint64_t w) { return w & ~MARQUE; }
  // Word 0 as the order reads it (a one-word record carries the mark in it).
  static std::uint64_t premier(const Enreg& e) { return W == 1 ? sans_marque(e[0]) : e[0]; }
  static bool inferieur(const Enreg& a, const Enreg& b) {
    for (std::size_t j = 0; j + 1 < W; ++j) {
      if (a[j] != b[j]) return a[j] < b[j];
    }
    return sans_marque(a[W - 1]) < sans_marque(b[W - 1]);
  }
  // inferieur without branches: the keys of a slice come in any order, so a branch on their
  // comparison went either way.
  static bool avant(const Enreg& a, const Enreg& b) {
    bool moins = sans_marque(a[W - 1]) < sans_marque(b[W - 1]);
#pragma GCC unroll 4
    for (std::size_t t = 1; t < W; ++t) {
      const std::size_t j = W - 1 - t;
      moins = (a[j] < b[j]) | ((a[j] == b[j]) & moins);
    }
    return moins;
  }
  // a and b in order, swapped through a mask.
  static void ordonner(Enreg& a, Enreg& b) {
    const std::uint64_t m = 0 - static_cast<std::uint64_t>(avant(b, a));
#pragma GCC unroll 4
    for (std::size_t j = 0; j < W; ++j) {
      const std::uint64_t x = (a[j] ^ b[j]) & m;
      a[j] ^= x;
      b[j] ^= x;
    }
  }
  // A final slice in order. Most hold two to four records: for keys of one or two words they are
  // sorted by a fixed network of compare-and-swaps, with no branch on the keys (the library's sort
  // branched on every comparison of keys that come in any order: these sorts were about a third of
  // a flush's time in BM_VidageSeau); longer slices go to the library's sort (a network up to 8
  // records took 13 % more instructions in a flush of reads, where slices hold repeats). Records of
  // three words and more go to it too: there the networks' wider compares and swaps measured
  // slower (the 1 Mb disk count at K = 78, 3 to 4 % side by side).
  static void trier_tranche_fine(Enreg* t, std::size_t m) {
    if constexpr (W > 2) {
      if (m > 1) std::sort(t, t + m, [](const Enreg& a, const Enreg& b) { return inferieur(a, b); });
      return;
    }
    switch (m) {
      case 0:
      case 1:
        return;
      case 2:
        ordonner(t[0], t[1]);
        return;
      case 3:
        ordonner(t[1], t[2]);
        ordonner(t[0], t[2]);
        ordonner(t[0], t[1]);
        return;
      case 4:
        ordonner(t[0], t[1]);
        ordonner(t[2], t[3]);
        ordonner(t[0], t[2]);
        ordonner(t[1], t[3]);
        ordonner(t[1], t[2]);
        return;
      default:
        std::sort(t, t + m, [](const Enreg& a, const Enreg& b) { return inferieur(a, b); });
    }
  }
  // Equal but for the mark, every word compared at once.
  static bool meme_cle(const Enreg& a, const Enreg& b) {
    std::uint64_t x = (a[W - 1] ^ b[W - 1]) & ~MARQUE;
    for (std::size_t j = 0; j + 1 < W; ++j) x |= a[j] ^ b[j];
    return x == 0;
  }

  // A run's groups as they are written: the records go into the worker's byte buffer through a
  // pointer held in a register, and the buffer to the file when full (a block of the writer's
  // size is written as it is). Written word by word through the file writer, every word reloaded
  // the writer's fill and bounds.
  class Ecriture {
   public:
    // The byte buffer holds the writer's size and a record more: handed over once it has no room
    // for a record, it holds at least the writer's size and goes to the file without a copy.
    Ecriture(Sortie& s, std::vector<char>& octets, std::size_t mots) : s_(s), octets_(octets), mots_(mots) {
      octets_.resize(s.cles->capacite() + 8 * mots_ + 4);
      p_ = octets_.data();
    }
    // The groups of m sorted records: each key once (its last word without the mark), then how
    // many of its records were marked.
    // Each record rewrites its group's key and count in place, and the place moves on where a key
    // starts, with no branch on it: whether a record repeats the one before goes either way in a
    // flush (a genome's k-mer comes about twice, a read error's once), and the branch missed often.
    void groupes(const Enreg* run, std::size_t m) {
      if (m == 0) return;
      const std::size_t r = 8 * mots_ + 4;
      char* p = p_;
      char* const fin = octets_.data() + octets_.size();
      const auto poser = [&](const Enreg& e, std::uint32_t marques) {
        char* q = p;
        for (std::size_t w = 0; w < mots_; ++w) {
          const std::uint64_t v = w == W - 1 ? sans_marque(e[w]) : e[w];
          std::memcpy(q, &v, 8);
          q += 8;
        }
        std::memcpy(q, &marques, 4);
      };
      // The buffer goes to the file when the group that starts has no room (the place moves only
      // there, so the test holds for the groups' first records alone).
      const auto place = [&] {
        if (static_cast<std::size_t>(fin - p) < r) {
          s_.cles->ecrire(octets_.data(), static_cast<std::size_t>(p - octets_.data()));
          p = octets_.data();
        }
      };
      place();
      std::uint32_t marques = (run[0][W - 1] & MARQUE) != 0;
      poser(run[0], marques);
      std::uint64_t groupes = 1;
      for (std::size_t i = 1; i < m; ++i) {
        const std::uint32_t nouvelle = !meme_cle(run[i - 1], run[i]);
        p += r * nouvelle;
        place();
        marques = (marques & (nouvelle - 1)) + ((run[i][W - 1] & MARQUE) != 0);
        groupes += nouvelle;
        poser(run[i], marques);
      }
      p_ = p + r;
      groupes_ += groupes;
    }
    // The run's end; returns how many groups it holds.
    std::uint64_t finir() {
      s_.cles->ecrire(octets_.data(), static_cast<std::size_t>(p_ - octets_.data()));
      p_ = octets_.data();
      s_.index->ecrire_u64(groupes_);
      return groupes_;
    }

   private:
    Sortie& s_;
    std::vector<char>& octets_;
    std::size_t mots_;
    char* p_ = nullptr;
    std::uint64_t groupes_ = 0;
  };

  // Bucket p's private buffers, in thread order, sorted by the comparison above and written as
  // one run. Large runs are spread straight from the buffers by the top B used bits of word 0 (the
  // most significant word of the order; the keys of a bucket are spread evenly by the partition
  // hash), so that each final slice holds a few records to sort. The spread takes two steps: by
  // the upper bits of the B into `run`, a few hundred write streams whose lines stay in cache,
  // then each of those slices by the lower bits into a scratch array that fits in cache, where its
  // small slices are sorted and from which they are written. Spread at once to 2^16 places over
  // the whole run, nearly every record was a cache miss. Records equal but for the mark may end in
  // any order; they are counted as one group.
  void ranger_et_ecrire(std::size_t p, Enreg* run, std::size_t n, Brouillon& br) {
    static_assert(std::endian::native == std::endian::little, "records are written as they lie in memory");
    const auto moins = [](const Enreg& a, const Enreg& b) { return inferieur(a, b); };
    Ecriture ecriture(sorties_[p], br.octets, mots_);
    if (n < 8192) {
      std::size_t i = 0;
      for (const auto& f : par_fil_) {
        const Tampon& t = f.seaux[p];
        for (std::size_t b = 0; b < t.blocs.size(); ++b) {
          const std::size_t m = b + 1 == t.blocs.size() ? t.dernier : bloc_;
          std::copy(t.blocs[b], t.blocs[b] + m, run + i);
          i += m;
        }
      }
      std::sort(run, run + n, moins);
      ecriture.groupes(run, n);
      groupes_.fetch_add(ecriture.finir(), std::memory_order_relaxed);
      return;
    }
    // Two to four records a final slice, between 2^11 and 2^18 slices, cut from the used bits of
    // word 0 that the key length gives (past 2^16 only as far as those bits go). The upper step
    // takes at most 8 of the bits, the ones counted as the records came; past 16 the lower step
    // takes the rest: its slices stay within cache, and capped at 2^16 slices a flush of 2^19
    // records or more left a dozen records or more a slice to the comparison sort.
    const unsigned haut = haut_;
    const unsigned B =
        std::clamp(static_cast<unsigned>(std::bit_width(n)) - 2u, 11u, std::max(16u, std::min(haut, 18u)));
    const unsigned decalage = haut > B ? haut - B : 0;
    const unsigned B1 = std::min(B - B / 2, 8u), B2 = B - B1;
    const std::uint64_t masque1 = (std::uint64_t{1} << B1) - 1, masque2 = (std::uint64_t{1} << B2) - 1;
    const auto tranche = [&](const Enreg& e) {
      return static_cast<std::size_t>((premier(e) >> (decalage + B2)) & masque1);
    };
    const auto fine = [&](const Enreg& e) { return static_cast<std::size_t>((premier(e) >> decalage) & masque2); };
    const std::size_t nb = std::size_t{1} << B1, nb_fines = std::size_t{1} << B2;
    std::vector<std::uint32_t>& debuts = br.debuts;
    std::vector<std::uint32_t>& places = br.places;
    debuts.assign(nb + 1, 0);
    if (EN_ROUTE && haut >= 16) {
      // The upper slices are the top B1 (6 to 8) of the 8 bits counted as the records came.
      const unsigned grossir = 8 - B1;
      for (const auto& f : par_fil_) {
        const auto& c = f.seaux[p].par_tranche;
        for (std::size_t u = 0; u < c.size(); ++u) debuts[(u >> grossir) + 1] += c[u];
      }
    } else {
      pour_chaque(p, [&](const Enreg& e) { ++debuts[tranche(e) + 1]; });
    }
    std::size_t plus_grande = 0;
    for (std::size_t t = 1; t <= nb; ++t) {
      plus_grande = std::max<std::size_t>(plus_grande, debuts[t]);
      debuts[t] += debuts[t - 1];
    }
    places.assign(debuts.begin(), debuts.end() - 1);
    pour_chaque(p, [&](const Enreg& e) { run[places[tranche(e)]++] = e; });
    Enreg* const tampon = br.fine_au_moins(plus_grande);
    std::vector<std::uint32_t>& fins = br.debuts_fins;
    std::vector<std::uint32_t>& places_fines = br.places_fines;
    for (std::size_t t = 0; t < nb; ++t) {
      const Enreg* const tr = run + debuts[t];
      const std::size_t m = debuts[t + 1] - debuts[t];
      if (m < 2) {
        ecriture.groupes(tr, m);
        continue;
      }
      fins.assign(nb_fines + 1, 0);
      for (std::size_t i = 0; i < m; ++i) ++fins[fine(tr[i]) + 1];
      for (std::size_t u = 1; u <= nb_fines; ++u) fins[u] += fins[u - 1];
      places_fines.assign(fins.begin(), fins.end() - 1);
      for (std::size_t i = 0; i < m; ++i) tampon[places_fines[fine(tr[i])]++] = tr[i];
      for (std::size_t u = 0; u < nb_fines; ++u) trier_tranche_fine(tampon + fins[u], fins[u + 1] - fins[u]);
      ecriture.groupes(tampon, m);
    }
    groupes_.fetch_add(ecriture.finir(), std::memory_order_relaxed);
  }

  std::vector<Fil> par_fil_;
  tbb::enumerable_thread_specific<Brouillon> brouillons_;
  std::vector<Sortie> sorties_;
  std::size_t k_, mots_, n_;
  unsigned haut_;  // the used bits of word 0
  std::size_t bloc_ = 1, nb_blocs_ = 0, reserve_ = 0;
  std::unique_ptr<Enreg[]> stock_;
  std::atomic<std::size_t> pris_{0};
  std::atomic<std::uint64_t> groupes_{0};
};

// The thread that removes spent files, in the order they were handed over; it runs what is left
// when the program ends.
core_types::FilOrdonne& nettoyeur() {
  static core_types::FilOrdonne fil;
  return fil;
}

constexpr std::size_t NETTOYAGES_EN_ATTENTE = 1 << 20;

std::size_t taille_pool() { return static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())); }

}  // namespace

std::unique_ptr<Seaux> Seaux::nouveau(std::size_t k, bool annoncer) {
  const std::size_t fils = taille_pool();
  return avec_budget(k, 10 * fils, core_types::memoire::tampon_par_fil_pour(fils) * fils, annoncer);
}

void Seaux::annoncer() const {
  if (core_types::memoire::limite() == 0) return;
  const std::size_t W = k_ / 32 + 1;
  std::fprintf(stderr,
               "  [CPP-memory] tampons privés : %llu octets utiles, %zu fils, %zu seaux, %zu cellules/fil/seau\n",
               static_cast<unsigned long long>(8 * W * cellules_ * fils_ * nb_seaux_), fils_, nb_seaux_, cellules_);
}

std::unique_ptr<Seaux> Seaux::avec_budget(std::size_t k, std::size_t n, std::uint64_t budget, bool annoncer) {
  if (n == 0) abandon("assertion failed: n > 0");
  std::unique_ptr<Seaux> s(new Seaux());
  const std::filesystem::path tmp = base::temp_folder();
  // A new folder, private to the run: a name already taken, whatever is there (a link included),
  // is passed over for the next.
  for (;;) {
    const std::uint64_t seq = g_sequence.fetch_add(1);
    s->dossier_ = tmp / fmt::format("graphasm_kmer_splitter_{}_{}", ::getpid(), seq);
    if (base::make_new_folder(s->dossier_) == 0) break;
    if (errno != EEXIST)
      throw base::Error(fmt::format("création de {} : {}", s->dossier_.string(), std::strerror(errno)));
  }
  try {
    s->mots_ = core_types::rtseq::mots_utiles(k);
    const std::size_t W = k / 32 + 1;
    s->k_ = k;
    s->fils_ = taille_pool();
    s->nb_seaux_ = n;
    s->cellules_ = std::max<std::uint64_t>(1, ((budget / s->fils_) / n) / (8 * W));
    std::vector<Sortie> sorties(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The runs are read back by the merge of this count and removed with the folder: they stay
      // in memory while the memory limit leaves room for them.
      sorties[i].cles = std::make_unique<EcrivainFichier>(s->path(i), 65536, EcrivainFichier::Mode::creer_nouveau,
                                                          EcrivainFichier::Stockage::memoire);
      sorties[i].index = std::make_unique<EcrivainFichier>(s->idx(i), 8192, EcrivainFichier::Mode::creer_nouveau,
                                                           EcrivainFichier::Stockage::memoire);
    }
    switch (W) {
      case 1:
        s->tampons_ = std::make_unique<ParFil<1>>(s->fils_, n, s->cellules_, k, s->mots_, std::move(sorties));
        break;
      case 2:
        s->tampons_ = std::make_unique<ParFil<2>>(s->fils_, n, s->cellules_, k, s->mots_, std::move(sorties));
        break;
      case 3:
        s->tampons_ = std::make_unique<ParFil<3>>(s->fils_, n, s->cellules_, k, s->mots_, std::move(sorties));
        break;
      case 4:
        s->tampons_ = std::make_unique<ParFil<4>>(s->fils_, n, s->cellules_, k, s->mots_, std::move(sorties));
        break;
      case 5:
        s->tampons_ = std::make_unique<ParFil<5>>(s->fils_, n, s->cellules_, k, s->mots_, std::move(sorties));
        break;
      default:
        abandon(fmt::format("largeur d'enregistrement hors limites : {}", W));
    }
    if (annoncer) s->annoncer();
  } catch (...) {
    s->tampons_.reset();
    core_types::supprimer_dossier_silencieux(s->dossier_);
    s->dossier_.clear();
    throw;
  }
  s->verrous_ = std::make_unique<std::mutex[]>(n);
  s->fusionnes_.assign(n, 0);
  return s;
}

Seaux::~Seaux() {
  tampons_.reset();
  if (!dossier_.empty()) core_types::supprimer_dossier_silencieux(dossier_);
}

void Seaux::avec_curseurs(std::size_t t) {
  curseurs_ = std::make_unique<Curseur[]>(t);
  for (std::size_t i = 0; i < t; ++i) curseurs_[i].position.store(0);
}

void Seaux::ajouter(std::size_t fil, std::span<const CleKmer> cles, bool compter) {
  if (fil >= fils_) abandon("assertion failed: fil < self.fils");
  if (tampons_->ajouter(fil, cles, compter)) plein_.store(true, std::memory_order_relaxed);
}

void Seaux::vider() {
  tampons_->vider();
  plein_.store(false);
}

void Seaux::sceller() {
  tampons_->sceller();
  allocateur::collecter();
}

void Seaux::jeter(std::size_t i) const {
  nettoyeur().confier(
      [donnees = path(i), index = idx(i)] {
        core_types::supprimer_silencieux(donnees);
        core_types::supprimer_silencieux(index);
      },
      NETTOYAGES_EN_ATTENTE);
}

void Seaux::confier_au_nettoyage() {
  tampons_.reset();
  if (dossier_.empty()) return;
  nettoyeur().confier([d = dossier_] { core_types::supprimer_dossier_silencieux(d); }, NETTOYAGES_EN_ATTENTE);
  dossier_.clear();
}

void attendre_nettoyage() { nettoyeur().attendre(); }

std::filesystem::path Seaux::path(std::size_t i) const { return dossier_ / fmt::format("bucket_{}", i); }
std::filesystem::path Seaux::idx(std::size_t i) const { return dossier_ / fmt::format("bucket_{}.idx", i); }

std::uint64_t Seaux::octets_de_tri(std::size_t i) const { return core_types::taille_fichier(path(i)); }

std::pair<std::size_t, std::size_t> Seaux::bornes(std::size_t i) const {
  auto plafond = [&](std::size_t j) { return (j * core_types::NB_PARTITIONS + nb_seaux_ - 1) / nb_seaux_; };
  return {plafond(i), plafond(i + 1)};
}

std::unique_ptr<Fusion> Seaux::trier(std::size_t i) {
  std::lock_guard<std::mutex> garde(verrous_[i]);
  const auto fusionne = dossier_ / fmt::format("merged_{}", i);
  const auto fusionne_idx = dossier_ / fmt::format("merged_{}.idx", i);
  if (!fusionnes_[i]) {
    Fusion f(path(i), idx(i), k_, mots_);
    EcrivainFichier sortie(fusionne, 65536, EcrivainFichier::Mode::creer_nouveau, EcrivainFichier::Stockage::memoire);
    std::uint64_t n = 0;
    while (auto e = f.next()) {
      for (std::size_t j = 0; j < mots_; ++j) sortie.ecrire_u64(e->first.mots[j]);
      sortie.ecrire_u32(e->second);
      ++n;
    }
    sortie.fermer();
    EcrivainFichier index(fusionne_idx, 8, EcrivainFichier::Mode::creer_nouveau, EcrivainFichier::Stockage::memoire);
    index.ecrire_u64(n);
    index.fermer();
    fusionnes_[i] = 1;
  }
  return std::make_unique<Fusion>(fusionne, fusionne_idx, k_, mots_);
}

std::unique_ptr<Fusion> Seaux::fusion(std::size_t i, std::uint64_t mot0_min, std::uint64_t mot0_max) const {
  return std::make_unique<Fusion>(path(i), idx(i), k_, mots_, mot0_min, mot0_max);
}

// ---- Fusion ----

Fusion::Fusion(const std::filesystem::path& donnees, const std::filesystem::path& index, std::size_t k,
               std::size_t mots, std::uint64_t mot0_min, std::uint64_t mot0_max)
    : k_(k), mots_(mots) {
  if (mots_ > 4) abandon("assertion failed: mots <= 4");
  fd_ = core_types::ouvrir_en_lecture(donnees, part_);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    ::close(fd_);
    throw base::Error(fmt::format("taille de {} : {}", donnees.string(), std::strerror(err)));
  }
  longueur_ = static_cast<std::uint64_t>(st.st_size);
  if (longueur_ > 0) {
    void* p = ::mmap(nullptr, longueur_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) {
      const int err = errno;
      ::close(fd_);
      throw base::Error(fmt::format("projection de {} : {}", donnees.string(), std::strerror(err)));
    }
    carte_ = static_cast<const char*>(p);
  }
  try {
    core_types::LecteurFichier idx(index, 8192);
    const std::uint64_t taille = idx.taille();
    if (taille % 8 != 0) throw base::Error("index de runs tronqué");
    const std::uint64_t r = 8 * mots_ + 4;
    std::uint64_t debut = 0;
    for (std::uint64_t m = 0; m < taille / 8; ++m) {
      char o[8];
      idx.lire_exact(o, 8);
      const std::uint64_t c = core_types::lire_le64(o);
      if (c != 0 && r > (std::numeric_limits<std::uint64_t>::max() - debut) / c) {
        throw base::Error("run hors plateforme");
      }
      const std::uint64_t fin = debut + c * r;
      if (fin > longueur_) throw base::Error("run k-mer tronqué");
      runs_.emplace_back(debut, fin);
      debut = fin;
    }
    if (debut != longueur_) throw base::Error("index de runs incomplet");
    masque_ = core_types::rtseq::masque_dernier(k_);
    if (mot0_min != 0 || mot0_max != ~std::uint64_t{0}) {
      for (auto& [a, b] : runs_) {
        const std::uint64_t fin = mot0_max == ~std::uint64_t{0} ? b : premier_au_moins(a, b, mot0_max + 1);
        a = mot0_min == 0 ? a : premier_au_moins(a, fin, mot0_min);
        b = fin;
      }
      // The bisections' pages go back: the merge maps again only what it reads.
      if (longueur_ > 0) core_types::memoire::rendre_au_systeme(carte_, carte_ + longueur_);
    }
    for (const auto& [a, b] : runs_) enregistrements_ += (b - a) / r;
    const std::size_t n = runs_.size();
    rendus_.reserve(n);
    for (const auto& run : runs_) rendus_.push_back(run.first);
    while (feuilles_ < n) feuilles_ *= 2;
    // The leaves past the runs are spent runs from the start.
    tetes_.assign(feuilles_, {});
    comptes_.assign(feuilles_, 0);
    rangs_.resize(feuilles_);
    for (std::size_t r = 0; r < feuilles_; ++r) {
      rangs_[r] = static_cast<std::uint32_t>(r);
      if (r < n) {
        avancer(r, mots_);
      } else {
        tetes_[r].fill(~std::uint64_t{0});
        rangs_[r] = static_cast<std::uint32_t>(feuilles_ + r);
      }
    }
    // Each node's match played bottom-up: its loser stays there, its winner goes up.
    std::vector<std::uint32_t> gagnants(2 * feuilles_);
    for (std::size_t r = 0; r < feuilles_; ++r) gagnants[feuilles_ + r] = static_cast<std::uint32_t>(r);
    arbre_.assign(feuilles_, 0);
    for (std::size_t i = feuilles_ - 1; i >= 1; --i) {
      const std::uint32_t g = gagnants[2 * i], d = gagnants[2 * i + 1];
      const bool gauche = avant(g, d, mots_);
      gagnants[i] = gauche ? g : d;
      arbre_[i] = gauche ? d : g;
    }
    arbre_[0] = gagnants[1];
  } catch (...) {
    if (carte_ != nullptr) ::munmap(const_cast<char*>(carte_), longueur_);
    ::close(fd_);
    throw;
  }
}

Fusion::~Fusion() {
  if (carte_ != nullptr) ::munmap(const_cast<char*>(carte_), longueur_);
  if (fd_ >= 0) ::close(fd_);
}

void Fusion::rendre_lu(std::size_t run) {
  // The whole pages read since the last hand-back go back to the system (the page at either end
  // stays mapped: it may still be read by this run or its neighbour).
  std::uint64_t& rendu = rendus_[run];
  const std::uint64_t position = runs_[run].first;
  core_types::memoire::rendre_au_systeme(carte_ + rendu, carte_ + position);
  rendu = position;
}

std::uint64_t Fusion::premier_au_moins(std::uint64_t debut, std::uint64_t fin, std::uint64_t m) const {
  const std::uint64_t r = 8 * mots_ + 4;
  std::uint64_t bas = 0, haut = (fin - debut) / r;
  while (bas < haut) {
    const std::uint64_t milieu = bas + (haut - bas) / 2;
    std::uint64_t mot0 = core_types::lire_le64(carte_ + debut + milieu * r);
    if (mots_ == 1) mot0 &= masque_;
    if (mot0 < m)
      bas = milieu + 1;
    else
      haut = milieu;
  }
  return debut + bas * r;
}

namespace {
// The arrays' equality in registers: compared with ==, the four words went through a call to the
// library's memcmp at every step of the merge.
inline bool memes_mots(const std::array<std::uint64_t, 4>& a, const std::array<std::uint64_t, 4>& b) {
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
}
}  // namespace

std::optional<std::pair<CleKmer, std::uint32_t>> Fusion::next() {
  if (runs_.empty() || epuise(arbre_[0])) return std::nullopt;
  std::uint32_t run = arbre_[0];
  CleKmer cle;
  cle.mots = tetes_[run];
  std::uint32_t total = 0;
  // Equal keys come out in ascending run order; their counts add up.
  do {
    total += comptes_[run];
    avancer(run, mots_);
    rejouer(run, mots_);
    run = arbre_[0];
  } while (!epuise(run) && memes_mots(tetes_[run], cle.mots));
  return std::make_pair(cle, total);
}

}  // namespace orvan::graphasm::bin
