#include "orvan/graphasm/bin/compteur_partitionne.hpp"

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <stack>
#include <string_view>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::bin {

using core_types::abandon;
using core_types::NB_PARTITIONS;
namespace memoire = core_types::memoire;

std::uint64_t budget_kmers(std::size_t k, std::uint64_t v) {
  std::uint64_t budget = 64000000;
  if (memoire::limite() != 0) {
    const std::uint64_t B =
        std::min<std::uint64_t>(std::max<std::uint64_t>(memoire::marge() / 3, 8192), std::uint64_t{1} << 31);
    budget = std::max<std::uint64_t>(1, B / (16 * core_types::rtseq::mots_utiles(k) + 2 * v + 2));
  }
  if (const char* e = std::getenv("GASM_BUDGET_KMERS")) {
    // Digits only after an optional "+", leading zeros included; a value past 64 bits is no number.
    std::string_view s(e);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::uint64_t n = 0;
    const bool chiffres = !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (chiffres && ec == std::errc() && fin == s.data() + s.size() && n != 0 && n <= budget) budget = n;
  }
  return budget;
}

std::unique_ptr<CompteurPartitionne> CompteurPartitionne::sur_plage(std::size_t k, std::size_t debut, std::size_t fin,
                                                                    std::uint64_t limite) {
  const std::size_t mots = core_types::rtseq::mots_utiles(k);
  if (k == 0 || mots >= 5) abandon(fmt::format("taille de clé hors limites : {}", k));
  return std::unique_ptr<CompteurPartitionne>(new CompteurPartitionne(k, debut, fin, limite));
}

std::unique_ptr<CompteurPartitionne> CompteurPartitionne::nouveau(std::size_t k) {
  return sur_plage(k, 0, NB_PARTITIONS, std::numeric_limits<std::uint64_t>::max());
}

void CompteurPartitionne::ajouter(std::span<const CleKmer> cles, bool compter) {
  if (seaux_ != nullptr) {
    const int fil = tbb::this_task_arena::current_thread_index();
    seaux_->ajouter(fil < 0 ? 0 : static_cast<std::size_t>(fil), cles, compter);
    return;
  }
  // Eight keys at a time: their tables are prefetched before the first lock.
  std::uint64_t nouvelles = 0;
  for (std::size_t d = 0; d < cles.size(); d += 8) {
    std::uint32_t h[8];
    const std::size_t n = std::min<std::size_t>(cles.size() - d, 8);
    for (std::size_t i = 0; i < n; ++i) {
      h[i] = core_types::rtseq::partition_de(cles[d + i]);
      if (h[i] >= debut_ && h[i] < fin_) __builtin_prefetch(&tables_[h[i]]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (h[i] < debut_ || h[i] >= fin_) continue;
      auto& t = tables_[h[i]];
      std::lock_guard<std::mutex> garde(t.verrou);
      auto [v, insere] = t.table.obtenir_ou_inserer(cles[d + i], 0);
      if (compter) *v += 1;
      nouvelles += insere;
    }
  }
  if (nouvelles != 0) {
    const std::uint64_t total = distincts_.fetch_add(nouvelles, std::memory_order_relaxed) + nouvelles;
    if (total > limite_) deborde_.store(true, std::memory_order_relaxed);
  }
}

bool CompteurPartitionne::deborde() const {
  if (seaux_ != nullptr) return seaux_->plein();
  return deborde_.load(std::memory_order_relaxed);
}

std::uint64_t CompteurPartitionne::debut_reprise(std::size_t tache, std::uint64_t premier) const {
  if (seaux_ == nullptr) return premier;
  return std::max(premier, seaux_->debut(tache));
}

void CompteurPartitionne::avancer(std::size_t tache, std::uint64_t position) {
  if (seaux_ != nullptr) seaux_->avancer(tache, position);
}

core_index::TableTriee CompteurPartitionne::figer_trie() {
  core_index::ConstructeurTrie c(k_);
  c.absorber(tables_, debut_, fin_);
  return c.finir();
}

namespace {

void balayer_en_memoire(std::size_t k, std::uint64_t p, const Balayage& balayer, const Consommation& consommer) {
  const std::uint64_t budget = budget_kmers(k, 4);
  std::stack<std::pair<std::size_t, std::size_t>> pile;
  pile.emplace(0, NB_PARTITIONS);
  std::uint64_t plages = 0, abandons = 0;
  std::size_t P = 1;
  while (P < std::min<std::uint64_t>(p, NB_PARTITIONS)) P *= 2;
  std::size_t largeur = p < 2 ? NB_PARTITIONS : NB_PARTITIONS / P;
  auto couper = [&](std::size_t a, std::size_t b) {
    const std::size_t m = a + (b - a) / 2;
    pile.emplace(m, b);
    pile.emplace(a, m);
  };
  while (!pile.empty()) {
    const auto [a, b] = pile.top();
    pile.pop();
    if (b - a > largeur) {
      couper(a, b);
      continue;
    }
    auto compteur = CompteurPartitionne::sur_plage(k, a, b, budget);
    balayer(*compteur);
    if (compteur->deborde()) {
      if (b - a >= 2) {
        compteur.reset();
        couper(a, b);
        ++abandons;
        continue;
      }
      std::fprintf(stderr, "  [3a] AVERTISSEMENT : la partition %zu depasse a elle seule le budget de %llu entrees\n",
                   a, static_cast<unsigned long long>(budget));
    }
    ++plages;
    consommer(*compteur, a, b);
    largeur = b - a;
  }
  if (plages > 1) {
    std::fprintf(stderr,
                 "  [3a] %llu plages de partitions absorbees, %llu balayage(s) abandonne(s) (budget %llu entrees)\n",
                 static_cast<unsigned long long>(plages), static_cast<unsigned long long>(abandons),
                 static_cast<unsigned long long>(budget));
  }
}

// A bucket's scratch for its merged stream, reused from bucket to bucket: each piece's keys and
// counts at its own place, and its keys' count in each partition of the bucket.
struct Brouillon {
  std::unique_ptr<std::uint64_t[]> mots;
  std::unique_ptr<std::uint32_t[]> comptes;
  std::size_t capacite = 0;  // in keys
  std::vector<std::uint32_t> par_partition;
  std::vector<std::size_t> debuts, tailles;
};

// Word 0's used bits (the key's first 32 bases at most), cut into p intervals of equal width.
std::uint64_t borne_mot0(std::size_t k, std::size_t q, std::size_t p) {
  const unsigned bits = static_cast<unsigned>(std::min<std::size_t>(2 * k, 64));
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(q) << bits) / p);
}

// The key words are copied M at a time, M fixed: copies of a length known only at run time went
// through the library's memmove for every key, twice.
//
// The bucket's key order is cut into `morceaux` pieces by word 0 (the order's first word), each
// merged on its own: put one after the other they are the bucket's stream, and the spread by
// partition takes each piece's keys after those of the pieces before it, so the range is the one
// the whole stream gives. Workers with no bucket to merge (those that wait for the in-order
// hand-over, and all but one at the pass's end) take the pieces of the buckets still merging.
template <std::size_t M>
void trier_seau_mots(Seaux& s, std::size_t j, std::size_t morceaux, PlageTriee& pt, Brouillon& br) {
  const auto [a, b] = s.bornes(j);
  const std::size_t np = b - a;
  // No more pieces than word 0 has values, and a small bucket in one.
  if (s.octets_de_tri(j) < (std::uint64_t{1} << 15)) morceaux = 1;
  morceaux = std::min(morceaux, std::size_t{1} << std::min<std::size_t>(2 * s.k(), 16));
  pt.debut = a;
  pt.fin = b;
  std::vector<std::unique_ptr<Fusion>> fusions(morceaux);
  br.debuts.assign(morceaux + 1, 0);
  br.tailles.assign(morceaux, 0);
  br.par_partition.assign(morceaux * np, 0);
  try {
    for (std::size_t q = 0; q < morceaux; ++q) {
      fusions[q] = s.fusion(j, borne_mot0(s.k(), q, morceaux),
                            q + 1 == morceaux ? ~std::uint64_t{0} : borne_mot0(s.k(), q + 1, morceaux) - 1);
      // Each key of a piece is at least one of its records (key words and a count): the piece
      // gets that room, so that nothing grows by copying (a copy held the old list beside the new
      // one, tens of MB for a moment on every worker, at the pass's top). Room not filled is
      // never touched.
      br.debuts[q + 1] = br.debuts[q] + fusions[q]->enregistrements();
    }
  } catch (const base::Error& e) {
    abandon("tri du seau k-mer", e.what());
  }
  const std::size_t borne = br.debuts[morceaux];
  if (br.capacite < borne) {
    br.mots.reset();
    br.comptes.reset();
    br.mots = std::make_unique_for_overwrite<std::uint64_t[]>(borne * M);
    br.comptes = std::make_unique_for_overwrite<std::uint32_t[]>(borne);
    br.capacite = borne;
  }
  // Isolated: a worker waiting here for a piece taken by another runs only this bucket's pieces,
  // never a bucket of its own beside this one (its scratch would be this one's).
  const auto sur_les_morceaux = [morceaux](const auto& f) {
    tbb::this_task_arena::isolate([&] {
      if (morceaux == 1) {
        f(0);
      } else {
        tbb::parallel_for(std::size_t{0}, morceaux, f, tbb::simple_partitioner());
      }
    });
  };
  auto fusionner = [&](std::size_t q) {
    std::uint64_t* mots = br.mots.get() + br.debuts[q] * M;
    std::uint32_t* comptes = br.comptes.get() + br.debuts[q];
    std::uint32_t* const compte = br.par_partition.data() + q * np;
    std::size_t n = 0;
    try {
      fusions[q]->pour_chaque<M>([&](const std::uint64_t* cle, std::uint32_t c) {
        const std::uint32_t h = core_types::rtseq::partition_du_mot(cle[0]);
        if (h < a || h >= b) abandon("tri du seau k-mer", "cle hors des partitions du seau");
        for (std::size_t m = 0; m < M; ++m) mots[n * M + m] = cle[m];
        comptes[n] = c;
        ++n;
        ++compte[h - a];
      });
    } catch (const base::Error& e) {
      abandon("tri du seau k-mer", e.what());
    }
    fusions[q].reset();
    br.tailles[q] = n;
  };
  sur_les_morceaux(fusionner);
  // Partition h of piece q starts after partition h of the pieces before it.
  pt.bornes.assign(np + 1, 0);
  for (std::size_t h = 0; h < np; ++h) {
    std::uint32_t x = pt.bornes[h];
    for (std::size_t q = 0; q < morceaux; ++q) {
      const std::uint32_t c = br.par_partition[q * np + h];
      br.par_partition[q * np + h] = x;
      x += c;
    }
    pt.bornes[h + 1] = x;
  }
  // Spread by partition, stably: each partition keeps the stream's key order. A range's list too
  // short for this bucket is given back before the longer one is made (growing it in place held
  // both, the new one filled, for a moment).
  const std::size_t n = pt.bornes[np];
  if (pt.mots.capacity() < n * M) std::vector<std::uint64_t>().swap(pt.mots);
  if (pt.comptes.capacity() < n) std::vector<std::uint32_t>().swap(pt.comptes);
  pt.mots.resize(n * M);
  pt.comptes.resize(n);
  auto ranger = [&](std::size_t q) {
    const std::uint64_t* const mots = br.mots.get() + br.debuts[q] * M;
    const std::uint32_t* const comptes = br.comptes.get() + br.debuts[q];
    std::uint32_t* const prochain = br.par_partition.data() + q * np;
    for (std::size_t i = 0, fin = br.tailles[q]; i < fin; ++i) {
      const std::uint32_t d =
          prochain[core_types::rtseq::partition_du_mot(mots[i * M]) - static_cast<std::uint32_t>(a)]++;
      for (std::size_t m = 0; m < M; ++m) pt.mots[std::size_t{d} * M + m] = mots[i * M + m];
      pt.comptes[d] = comptes[i];
    }
  };
  sur_les_morceaux(ranger);
}

void trier_seau(Seaux& s, std::size_t j, std::size_t mots, std::size_t morceaux, PlageTriee& pt, Brouillon& br) {
  switch (mots) {
    case 1:
      return trier_seau_mots<1>(s, j, morceaux, pt, br);
    case 2:
      return trier_seau_mots<2>(s, j, morceaux, pt, br);
    case 3:
      return trier_seau_mots<3>(s, j, morceaux, pt, br);
    case 4:
      return trier_seau_mots<4>(s, j, morceaux, pt, br);
    default:
      abandon(fmt::format("taille de clé hors limites : {} mots", mots));
  }
}

// The most buckets of the disk road in memory at once (see balayer_sur_disque).
constexpr std::size_t JETONS_MAX = 4;

// The disk road. With `essai` non-zero it first proves that an in-memory count of at most
// `essai` keys would overflow: its first flush (of the whole count, or of the keys seen until the
// buffers first filled) holds more distinct keys than that, and a count only grows. Without that
// proof it gives up before anything is consumed or logged, and returns false.
bool balayer_sur_disque(std::size_t k, std::size_t taches, const Balayage& balayer, const Consommation& consommer,
                        std::uint64_t essai = 0) {
  auto compteur = CompteurPartitionne::nouveau(k);
  std::unique_ptr<Seaux> seaux;
  try {
    seaux = Seaux::nouveau(k, essai == 0);
  } catch (const base::Error& e) {
    abandon("création des seaux k-mer", e.what());
  }
  seaux->avec_curseurs(taches);
  compteur->attacher(std::move(seaux));
  Seaux& s = *compteur->seaux();
  std::uint64_t passes = 0;
  for (;;) {
    balayer(*compteur);
    const bool plein = s.plein();
    try {
      s.vider();
    } catch (const base::Error& e) {
      abandon("tri des tampons privés", e.what());
    }
    ++passes;
    if (passes == 1 && essai != 0) {
      if (s.cles_du_dernier_vidage() <= essai) return false;
      s.annoncer();
    }
    if (!plein) break;
  }
  try {
    s.sceller();
  } catch (const base::Error& e) {
    abandon("fermeture des seaux k-mer", e.what());
  }
  const std::size_t fils = s.fils();
  const std::uint64_t budget_vague = memoire::travail(fils);
  const std::size_t mots = core_types::rtseq::mots_utiles(k);
  const std::size_t n = s.nb_seaux();
  std::uint64_t plus_grand = 0;
  for (std::size_t j = 0; j < n; ++j) {
    std::uint64_t taille = 0;
    try {
      taille = s.octets_de_tri(j);
    } catch (const base::Error& e) {
      abandon("taille du seau", e.what());
    }
    if (taille > memoire::marge() / 2) {
      abandon(fmt::format(
          "--memory : le seau {} demande {} octets pour le tri ; augmenter --memory ou le nombre de fils", j, taille));
    }
    plus_grand = std::max(plus_grand, taille);
  }
  // Each bucket holds its own partitions: the pool merges the buckets straight from their runs
  // into sorted ranges, and each range is handed on in bucket order as soon as it and those before
  // it are ready, while the next buckets merge. A bucket is read once, so no merged copy is
  // written, and its keys need no table: they come out of the merge in key order. At most one
  // bucket per thread is in memory, within the budget of a wave: a range waiting to be handed on
  // holds its token, so that a thread does not start one more bucket beside it (one more range of
  // a bucket, 65 MB at K=77 on two threads, stood at the pass's top). Nor more than four tokens:
  // the hand-over is serial (the deposit's write, about 80 % of the merges' stretch at 8 threads)
  // and a bucket is merged in pieces by every idle worker, so with one range being handed on and
  // three merging the hand-over does not wait; further tokens only held merged ranges waiting
  // their turn, and their workers' scratch, at the pass's top (K=77 at 8 threads).
  std::size_t jetons = std::min<std::size_t>(fils, JETONS_MAX);
  if (plus_grand > 0)
    jetons = static_cast<std::size_t>(std::clamp<std::uint64_t>(budget_vague / plus_grand, 1, jetons));
  std::vector<PlageTriee> plages(jetons);
  std::vector<std::size_t> libres(jetons);
  for (std::size_t i = 0; i < jetons; ++i) libres[i] = jetons - 1 - i;
  std::mutex verrou_libres;
  // A bucket's scratch goes with its token's place, not with the thread that merges it: a thread
  // that has merged a bucket once kept its scratch (one stream's copy) for the rest of the pass,
  // beside the ranges, whether or not it merged again.
  std::vector<Brouillon> brouillons(jetons);
  const std::size_t morceaux = fils;
  struct Seau {
    std::size_t j = 0, place = 0;
  };
  std::size_t suivant = 0;
  tbb::parallel_pipeline(jetons,
                         tbb::make_filter<void, Seau>(tbb::filter_mode::serial_in_order, [&](tbb::flow_control& fc) {
                           if (suivant == n) {
                             fc.stop();
                             return Seau{};
                           }
                           // A token is free, so a place is too: each token holds one.
                           const std::lock_guard<std::mutex> garde(verrou_libres);
                           Seau t{suivant++, libres.back()};
                           libres.pop_back();
                           return t;
                         }) & tbb::make_filter<Seau, Seau>(tbb::filter_mode::parallel, [&](Seau t) {
                           trier_seau(s, t.j, mots, morceaux, plages[t.place], brouillons[t.place]);
                           s.jeter(t.j);
                           return t;
                         }) & tbb::make_filter<Seau, void>(tbb::filter_mode::serial_in_order, [&](Seau t) {
                           const auto [a, b] = s.bornes(t.j);
                           compteur->poser_plage_triee(&plages[t.place]);
                           consommer(*compteur, a, b);
                           compteur->poser_plage_triee(nullptr);
                           const std::lock_guard<std::mutex> garde(verrou_libres);
                           libres.push_back(t.place);
                         }));
  s.confier_au_nettoyage();
  std::fprintf(stderr,
               "  [CPP-memory] occurrences triées et dédupliquées dans %zu seaux ; %llu dumps des tampons privés, "
               "reprise des curseurs sans recomptage\n",
               n, static_cast<unsigned long long>(passes));
  return true;
}

}  // namespace

void balayer_par_plages(std::size_t k, std::size_t taches, std::uint64_t p, const Balayage& balayer,
                        const Consommation& consommer, std::uint64_t attendues) {
  if (memoire::limite() == 0) {
    balayer_en_memoire(k, p, balayer, consommer);
    return;
  }
  // Under a memory limit a small count still stays in memory when all of its keys fit the budget
  // in one range (no estimate says otherwise): one scan, no bucket files, no merge. Beyond a few
  // million keys the locked tables fall out of cache and the sort-based disk road is faster (about
  // 2x at 14 M keys), so the attempt stops there too. A scan that overflows stops early and
  // nothing has been consumed yet, so the disk road starts afresh. When more keys than that are
  // expected (the previous K's count), the attempt is skipped: it would only be thrown away.
  constexpr std::uint64_t kClesEnMemoireMax = 4000000;
  if (p <= 1 && attendues <= kClesEnMemoireMax) {
    const std::uint64_t limite = std::min(budget_kmers(k, 4), kClesEnMemoireMax);
    // With no count to go by, a large input (the first K's reads) starts on the disk road: its
    // first flush most often shows that the attempt would overflow, and the attempt, which costs
    // several times the disk road's scan for the keys it takes (about a second of the first K at
    // 2 threads), is skipped. Without that proof the disk road gives way to the attempt as before.
    if (attendues == 0 && taches >= TACHES_DISQUE_D_ABORD && balayer_sur_disque(k, taches, balayer, consommer, limite))
      return;
    auto compteur = CompteurPartitionne::sur_plage(k, 0, NB_PARTITIONS, limite);
    balayer(*compteur);
    if (!compteur->deborde()) {
      consommer(*compteur, 0, NB_PARTITIONS);
      return;
    }
  }
  balayer_sur_disque(k, taches, balayer, consommer);
}

}  // namespace orvan::graphasm::bin
