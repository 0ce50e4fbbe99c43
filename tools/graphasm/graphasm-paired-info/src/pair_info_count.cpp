/*
 * Turns the read pairs of a library into weighted distance points between graph edges. Both mates
 * of a pair are mapped on the thread pool, then the mapped paths go to listeners in input order on
 * the calling thread. The paths can be kept in a compact form, so that a later pass replays them
 * without mapping again. Up to three passes follow one another for a library: insert-size
 * statistics, an optional counting filter sized from the estimated number of edge pairs, and the
 * filling of the point buffer, which needs the mean insert size and consults the filter.
 */
#include "orvan/graphasm/paired_info/pair_info_count.hpp"

#include <fmt/format.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/lectures_binaires.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/sonde_memoire.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::paired_info {

namespace {
using core_graph::EdgeId;
namespace sonde = core_types::sonde_memoire;

// Keeps the low 32 bits and reads them as signed, so a value out of range wraps instead of
// saturating: 3000000000 becomes -1294967296.
std::int32_t enveloppe(std::int64_t x) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(x)); }

// The pairs of one portion, mapped: for each, the second mate's length, then both paths as their
// entry count and (edge, read start, read end, edge start, edge end) per entry. Flat words, whose
// room is kept from batch to batch, so that no pair allocates.
struct PortionMappee {
  // A pair whose two paths have one entry each takes 1 + 6 + 6 = 13 words.
  std::vector<std::uint64_t> mots;
  std::size_t paires = 0;
  void ecrire(const MappingPath& p) {
    mots.push_back(p.edges.size());
    for (std::size_t j = 0; j < p.edges.size(); ++j) {
      const MappingRange& r = p.ranges[j];
      mots.insert(mots.end(), {p.edges[j].id, r.read_range.start_pos, r.read_range.end_pos, r.edge_range.start_pos,
                               r.edge_range.end_pos});
    }
  }
  // Reads the path that starts at word i into p and returns the index just after it, which is
  // where the next path or pair begins.
  std::size_t lire(std::size_t i, MappingPath& p) const { return lire_chemin(mots, i, p); }
};
}  // namespace

// ---- Listeners ----

void InsertSizeCounter::record(const GrapheAssemblage& g, const MappingPath& p1, const MappingPath& p2,
                               const MesureDePaire& m) {
  // Counted before any test, so total covers the unusable pairs too and the reported percentage is
  // relative to all pairs.
  ++total;
  // Only a pair whose mates each map to one entry, on the same sufficiently long edge, gives a
  // size that can be read directly from edge positions.
  if (p1.len() != 1 || p2.len() != 1) return;
  if (p1.edges[0] != p2.edges[0]) return;
  if (g.length_edge(p1.edges[0]) < min_edge_len) return;
  const MappingRange& r1 = p1.ranges[0];
  const MappingRange& r2 = p2.ranges[0];
  const auto u = [](std::uint64_t x) { return static_cast<std::uint32_t>(x); };
  // Each difference is where the read's first base would fall on the edge. With mate 1 at 1000,
  // mate 2 at 1300, a second length of 100 and no trimming, the size is 1300 - 1000 + 100 = 400.
  // The arithmetic is unsigned so that it wraps modulo 2^32, and the cast below restores the sign.
  const std::uint32_t taille = (u(r2.edge_range.start_pos) - u(r2.read_range.start_pos)) -
                               (u(r1.edge_range.start_pos) - u(r1.read_range.start_pos)) +
                               static_cast<std::uint32_t>(m.longueur_lecture2) + static_cast<std::uint32_t>(m.rognage);
  const auto s = static_cast<std::int32_t>(taille);
  if (s > 0 || garder_non_positifs) {
    ++histogram[s];
    ++counted;
  } else {
    ++negative;
  }
}

void EcouteurCompteurDePaires::paire(const MappingPath& p1, const MappingPath& p2, const MesureDePaire&) {
  // Every edge of the first path is combined with every edge of the second: paths of 3 and 2 edges
  // give 6 hashes. A repeated pair gives the same hash, so it does not raise the estimate of
  // distinct pairs.
  for (const EdgeId a : p1.edges)
    for (const EdgeId c : p2.edges) hll_->ajouter(edge_pair_hash(a.id, c.id));
}

CountingBloomFilter CountingBloomFilter::nouveau_filtre(std::uint64_t paires_estimees) {
  // Twelve cells per expected pair, 2 bits per cell, 3 hashes. A cell therefore counts from 0 to
  // 3, and lookup can't return more than 3, whatever the real count.
  return CountingBloomFilter(12 * paires_estimees, 2, 3);
}

CountingBloomFilter::CountingBloomFilter(std::uint64_t cellules, unsigned bits, unsigned hachages)
    : m_(cellules), b_(bits), k_(hachages) {
  if (b_ == 0 || b_ > 64) core_types::abandon("assertion failed: 0 < bits par cellule <= 64");
  // Cells never straddle two words. With 2 bits there are 32 cells per word, so cell 70 is in word
  // 2 at bit 12, and 100 cells need 4 words.
  par_mot_ = 64 / b_;
  // A shift by 64 is undefined, hence the separate case for cells as wide as a word.
  max_ = b_ == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << b_) - 1;
  mots_.assign((m_ + par_mot_ - 1) / par_mot_, 0);
}

template <class F>
void CountingBloomFilter::pour_chaque_cellule(std::uint64_t a, std::uint64_t c, F&& f) const {
  // Derives the k_ cells of a pair from two seeded hashes, in an order that matters: (a, c) and
  // (c, a) are different keys. The callback returns false to stop early.
  const std::uint64_t h1 = edge_pair_hash_with_seed({a, c}, 0xDEAD);
  const std::uint64_t h2 = edge_pair_hash_with_seed({a, c}, 0xBEEF);
  for (std::uint64_t i = 0; i < k_; ++i) {
    const std::uint64_t h = h1 + i * (h2 + i);
    // The high half of the 128-bit product scales the hash into 0..m_-1 without a division; a hash
    // of 2^63 lands on cell m_/2.
    const auto cellule = static_cast<std::uint64_t>((static_cast<unsigned __int128>(h) * m_) >> 64);
    if (!f(cellule)) return;
  }
}

std::uint64_t CountingBloomFilter::lire(std::uint64_t cellule) const {
  return (mots_[cellule / par_mot_] >> (b_ * (cellule % par_mot_))) & max_;
}

void CountingBloomFilter::add(std::uint64_t a, std::uint64_t c) {
  if (m_ == 0) return;
  pour_chaque_cellule(a, c, [&](std::uint64_t cellule) {
    // A full cell stays at max_. One more increment would carry into the neighbouring cell of the
    // same word and corrupt its count.
    if (lire(cellule) < max_) mots_[cellule / par_mot_] += std::uint64_t{1} << (b_ * (cellule % par_mot_));
    return true;
  });
}

std::uint64_t CountingBloomFilter::lookup(std::uint64_t a, std::uint64_t c) const {
  if (m_ == 0) return 0;
  // Other pairs can only raise a shared cell, so the smallest cell is the closest estimate. It may
  // be too high, but it is not below the number of additions, up to max_.
  std::uint64_t moindre = max_;
  pour_chaque_cellule(a, c, [&](std::uint64_t cellule) {
    moindre = std::min(moindre, lire(cellule));
    // Zero can't get any lower, so the remaining cells need no reading.
    return moindre != 0;
  });
  return moindre;
}

void EcouteurFiltreDePaires::paire(const MappingPath& p1, const MappingPath& p2, const MesureDePaire&) {
  const auto conj = [&](EdgeId e) {
    if (e.id >= conj_->size()) core_types::abandon("assertion failed: arete dans la table de conjugaison");
    return (*conj_)[e.id];
  };
  for (const EdgeId a : p1.edges)
    for (const EdgeId c : p2.edges) {
      f_->add(a.id, c.id);
      // The same pair seen from the opposite strand swaps the mates and conjugates both edges.
      // Counting it as well lets a lookup find the support from either orientation.
      f_->add(conj(c).id, conj(a).id);
    }
}

std::int32_t shrink(std::int32_t d, std::uint32_t pas) {
  // Steps 0 and 1 mean no rounding; 0 is what seuil_d_arrondi returns without a filter.
  if (pas < 2) return d;
  const double q = std::round(static_cast<double>(d) / static_cast<double>(pas));  // halves away from zero
  const std::int32_t qi = sature_i32(q);
  // Gives the nearest multiple of the step: with step 10, 25 becomes 30 and -25 becomes -30. The
  // product is unsigned because signed overflow would be undefined.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(qi) * pas);
}

void EcouteurIndexApparie::paire(const MappingPath& p1, const MappingPath& p2, const MesureDePaire& m) {
  const std::uint64_t n = ++f_->paires;
  if (n % (std::uint64_t{1} << 21) == 0)
    sonde::jalon_avec([&] { return fmt::format("remplissage apparie, {} paires : {}", n, f_->buffer.bilan()); });
  for (std::size_t i = 0; i < p1.len(); ++i) {
    const EdgeId a = p1.edges[i];
    const MappingRange& r1 = p1.ranges[i];
    for (std::size_t j = 0; j < p2.len(); ++j) {
      const EdgeId c = p2.edges[j];
      const MappingRange& r2 = p2.ranges[j];
      float poids = 1.0f;
      // A pair of edges must be seen strictly more than seuil_ times to keep weight 1. Without a
      // filter every combination has weight 1.
      if (filtre_ != nullptr) poids = filtre_->lookup(a.id, c.id) > seuil_ ? 1.0f : 0.0f;
      if (!xmath::gr_f32(poids, 0.0f)) continue;
      // Moves the distance between the reads to the starts of the two edges. With a distance of
      // 300, read start 10 and edge start 500 for the first, read end 90 and edge end 200 for the
      // second, d = 300 - 10 + 90 + 500 - 200 = 680.
      std::int32_t d = enveloppe(std::int64_t{m.distance} - static_cast<std::int64_t>(r1.read_range.start_pos) +
                                 static_cast<std::int64_t>(r2.read_range.end_pos) +
                                 static_cast<std::int64_t>(r1.edge_range.start_pos) -
                                 static_cast<std::int64_t>(r2.edge_range.end_pos));
      d = shrink(d, f_->arrondi);
      f_->buffer.add(a, c, RawPoint{static_cast<float>(d), poids}, g_->length_edge(a));
    }
  }
}

// ---- The pass engine ----

// ---- Mapped pairs kept between passes ----

void PairesGardees::abandonner() {
  abandonnee_ = true;
  // Swapping with an empty vector gives the memory back at once; clear() would keep the capacity.
  std::vector<std::uint32_t>().swap(mots_);
}

// Same layout as PortionMappee, but in 32-bit words, which halves the memory. On false, words of
// the unfinished path may remain in mots, so the caller must discard or truncate them.
bool ecrire_chemin(std::vector<std::uint32_t>& mots, const MappingPath& p) {
  constexpr std::uint64_t M = std::numeric_limits<std::uint32_t>::max();
  if (p.edges.size() > M || p.ranges.size() != p.edges.size()) return false;
  mots.push_back(static_cast<std::uint32_t>(p.edges.size()));
  for (std::size_t j = 0; j < p.edges.size(); ++j) {
    const MappingRange& r = p.ranges[j];
    const std::uint64_t v[5] = {p.edges[j].id, r.read_range.start_pos, r.read_range.end_pos, r.edge_range.start_pos,
                                r.edge_range.end_pos};
    for (const std::uint64_t x : v) {
      if (x > M) return false;
      mots.push_back(static_cast<std::uint32_t>(x));
    }
  }
  return true;
}

bool PairesGardees::ecrire(const MappingPath& p) { return ecrire_chemin(mots_, p); }

std::size_t PairesGardees::lire(std::size_t i, MappingPath& p) const { return lire_chemin(mots_, i, p); }

void PairesGardees::ajouter(const MappingPath& p1, const MappingPath& p2, std::uint64_t longueur2) {
  // After giving up or completing, calls do nothing. A later pass that maps again can thus pass
  // the same object without storing pairs twice.
  if (abandonnee_ || complete_) return;
  if (longueur2 > std::numeric_limits<std::uint32_t>::max()) return abandonner();
  mots_.push_back(static_cast<std::uint32_t>(longueur2));
  // The budget is in bytes, at 4 per word, and is checked after the writing, so one pair may
  // exceed it briefly. Any failure drops all the pairs, never just this one: a partial set would
  // not match the library on replay.
  if (!ecrire(p1) || !ecrire(p2) || 4 * mots_.size() > budget_) return abandonner();
  ++paires_;
}

// Gives every pair to every listener in input order, from the calling thread alone, so listeners
// need no locking between pairs. The mapper and the source's portions, however, are used by
// several tasks at once and must allow it.
void traiter_bibliotheque(const SourceDePaires& flux, const std::vector<EcouteurDePaires*>& ecouteurs,
                          const Mappeur& mappeur, std::uint64_t insert, PairesGardees* gardees) {
  if (gardees != nullptr && gardees->complete()) {
    // A complete set replaces the mapping entirely, so its count must match the source before any
    // listener starts.
    if (gardees->len() != flux.n) core_types::abandon("les paires gardees sont celles de la bibliotheque");
    for (EcouteurDePaires* e : ecouteurs) e->debut_de_bibliotheque();
    std::size_t i = 0;
    gardees->pour_chaque([&](const MappingPath& p1, const MappingPath& p2, std::uint64_t longueur2) {
      if (i % 2000000 == 0) sonde::jalon_avec([&] { return fmt::format("paires : {} traitees sur {}", i, flux.n); });
      const MesureDePaire m = MesureDePaire::avec_rognage(longueur2, insert);
      for (EcouteurDePaires* e : ecouteurs) e->paire(p1, p2, m);
      ++i;
    });
    for (EcouteurDePaires* e : ecouteurs) e->fin_de_bibliotheque();
    return;
  }
  const bool garder = gardees != nullptr;
  // At least one pair per batch: with zero, debut would not advance and the loop below would not
  // end.
  const std::size_t lot = static_cast<std::size_t>(std::max<std::uint64_t>(1, core_types::memoire::lot_paires()));
  const auto fils = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const std::size_t N = flux.n;
  // One batch mapped by portions, each portion in order by one task, joined in portion order.
  // Reads with errors take many more lookups than the others: four portions a thread let the
  // threads that finish first take the rest, and a thread held up elsewhere delays little.
  const auto mapper_lot = [&](std::size_t debut, std::size_t fin, std::vector<PortionMappee>& parts) {
    const auto portions = core_types::lectures_binaires::portions(fin - debut, 4 * fils);
    // Also drops surplus portions of an earlier, larger batch, whose pairs would otherwise be
    // delivered again.
    parts.resize(portions.size());
    core_types::parallel_for(std::size_t{0}, portions.size(), [&](std::size_t i) {
      auto lecteur = flux.portion(debut + portions[i].first, debut + portions[i].second);
      // Each task writes only its own slot, which makes a lock unnecessary.
      PortionMappee& sortie = parts[i];
      sortie.mots.clear();
      sortie.paires = 0;
      MappingPath p1, p2;
      while (lecteur.suivante()) {
        mappeur(lecteur.premiere(), p1);
        mappeur(lecteur.seconde(), p2);
        sortie.mots.push_back(lecteur.seconde().size());
        sortie.ecrire(p1);
        sortie.ecrire(p2);
        ++sortie.paires;
      }
    });
    std::size_t total = 0;
    for (const auto& p : parts) total += p.paires;
    if (total != fin - debut) core_types::abandon("chaque portion fournit toutes ses paires");
  };

  for (EcouteurDePaires* e : ecouteurs) e->debut_de_bibliotheque();
  std::vector<PortionMappee> courant, suivant;
  MappingPath p1, p2;
  if (N > 0) mapper_lot(0, std::min(lot, N), courant);
  // With N = 25 and batches of 10, the ranges are 0-10, 10-20 and 20-25. Two buffers alternate, so
  // at most two batches are in memory.
  for (std::size_t debut = 0; debut < N;) {
    const std::size_t fin = std::min(debut + lot, N);
    // The next batch is mapped on the pool while this one goes through the listeners here.
    tbb::task_group suite;
    if (fin < N) suite.run([&, fin] { mapper_lot(fin, std::min(fin + lot, N), suivant); });
    std::size_t i = debut;
    for (const PortionMappee& part : courant) {
      for (std::size_t x = 0; x < part.mots.size();) {
        if (i % 2000000 == 0) sonde::jalon_avec([&] { return fmt::format("paires : {} traitees sur {}", i, N); });
        const std::uint64_t longueur2 = part.mots[x++];
        // The words are read in the order they were written; one-entry paths move x from 1 to 7,
        // then to 13, the start of the next pair.
        x = part.lire(x, p1);
        x = part.lire(x, p2);
        const MesureDePaire m = MesureDePaire::avec_rognage(longueur2, insert);
        for (EcouteurDePaires* e : ecouteurs) e->paire(p1, p2, m);
        if (garder) gardees->ajouter(p1, p2, longueur2);
        ++i;
      }
    }
    // The task writes to suivant, so it must finish before the swap. After the last batch no task
    // has run and suivant holds old pairs, but the loop ends there.
    suite.wait();
    std::swap(courant, suivant);
    debut = fin;
  }
  if (garder) gardees->terminer();
  for (EcouteurDePaires* e : ecouteurs) e->fin_de_bibliotheque();
}

// ---- Library statistics ----

std::optional<InformationBibliotheque> collecter_information_bibliotheque(const GrapheAssemblage& g,
                                                                          const SourceDePaires& flux,
                                                                          const Mappeur& mappeur,
                                                                          std::uint64_t min_edge_len, std::uint64_t k,
                                                                          PairesGardees* gardees) {
  InsertSizeCounter compteur(min_edge_len);
  auto hll = std::make_unique<Hll>();  // 16 MiB, released with the pass
  {
    EcouteurInsertSize tailles(compteur, g);
    EcouteurCompteurDePaires couples(*hll);
    // The insert size is passed as 0, since this pass is the one that estimates it. It is also the
    // pass that fills gardees when the set is not complete yet.
    traiter_bibliotheque(flux, {&tailles, &couples}, mappeur, 0, gardees);
  }
  const auto stats = statistiques_insert_size(compteur.histogram, k);
  if (!stats) return std::nullopt;
  InformationBibliotheque r;
  r.edge_pairs = sature_u64(hll->cardinality());  // only a successful pass reports it
  hll.reset();
  r.total = compteur.total;
  r.counted = compteur.counted;
  r.negative = compteur.negative;
  r.mean = stats->mean;
  r.deviation = stats->deviation;
  r.median = stats->median;
  r.mad = stats->mad;
  r.histogram = stats->histogram;
  r.left = stats->left;
  r.right = stats->right;
  return r;
}

// ---- One paired library ----

int choisir_mappeur(const Bibliotheque& bib, std::uint64_t k) {
  // Mate pairs come first, whatever their read length. In traiter_bibliotheque_appariee the result
  // only selects a log line; the mapping itself uses the mappeur argument, so the two choices must
  // agree.
  if (est_mate_pairs(bib.type)) return 0;
  if (bib.type == 4 && bib.longueur_max < k) return 1;
  return 2;
}

std::string trace_du_mappeur(int choix) {
  switch (choix) {
    case 0:
      return "Mapping mate-pairs using the alignment mapper";
    case 1:
      return "Mapping PE reads shorter than K with the alignment mapper";
    default:
      return "Selecting usual mapper";
  }
}

std::uint32_t seuil_d_arrondi(bool filtre, double deviation, const ReglagesDeComptage& r) {
  if (!filtre) return 0;
  const double x = deviation * r.arrondi_a * r.arrondi_b;
  // Tested apart because std::max(0.0, NaN) yields 0.0, which would turn rounding off instead of
  // using the ceiling.
  if (std::isnan(x)) return r.plafond_arrondi;
  // A deviation of 50 with both factors at 0.5 gives 12.5, so 12, or 10 if the ceiling is 10.
  return std::min(r.plafond_arrondi, sature_u32(std::floor(std::max(0.0, x))));
}

// On failure the result holds the log lines but no information, and cible is left as it was.
ResultatDeBibliotheque traiter_bibliotheque_appariee(const Bibliotheque& bib, const ReglagesDeComptage& reglages,
                                                     std::uint64_t min_edge_len, const GrapheAssemblage& g,
                                                     const std::vector<EdgeId>& conjuguees, const SourceDePaires& flux,
                                                     const Mappeur& mappeur, BufferBrut& cible, PairesGardees* deja) {
  ResultatDeBibliotheque res;
  auto& l = res.lignes;
  const std::uint64_t K = reglages.k;
  const auto ligne_mappeur = [&] { l.push_back(trace_du_mappeur(choisir_mappeur(bib, K))); };
  l.push_back(fmt::format("Estimating insert size for library #{}", bib.numero));
  ligne_mappeur();
  l.push_back("Estimating insert size (takes a while)");
  // The three passes map the same pairs with the same mapper: the first one's paths serve the others.
  // Pairs mapped ahead for this library serve every pass; otherwise the first pass keeps its own.
  const bool reprises = deja != nullptr && deja->complete() && deja->len() == flux.n;
  PairesGardees propres(BUDGET_PAIRES_GARDEES);
  // If the set exceeds its budget, the later passes map the reads again, more slowly but with the
  // same listeners.
  PairesGardees& gardees = reprises ? *deja : propres;
  auto info = collecter_information_bibliotheque(g, flux, mappeur, min_edge_len, K, &gardees);
  if (!info) {
    l.push_back(fmt::format("Unable to estimate insert size for paired library #{}", bib.numero));
    if (bib.longueur_max <= K) {
      l.push_back(fmt::format("Maximum read length ({}) should be greater than K ({})", bib.longueur_max, K));
    } else if (bib.longueur_max <= 11 * K / 10) {
      l.push_back(fmt::format("Maximum read length ({}) is probably too close to K ({})", bib.longueur_max, K));
    } else {
      l.push_back("None of paired reads aligned properly. Please, check orientation of your read pairs.");
    }
    return res;
  }
  const InformationBibliotheque& i = *info;
  l.push_back(fmt::format("Edge pairs: {}", i.edge_pairs));
  l.push_back(
      fmt::format("{} paired reads ({}% of all) aligned to long edges", i.counted,
                  six_chiffres_significatifs(static_cast<double>(i.counted) * 100.0 / static_cast<double>(i.total))));
  if (i.negative > 3 * i.counted)
    l.push_back("Too much reads aligned with negative insert size. Is the library orientation set properly?");
  l.push_back(
      fmt::format("  Insert size = {}, deviation = {}, left quantile = {}, right quantile = {}, read length = {}",
                  six_chiffres_significatifs(i.mean), six_chiffres_significatifs(i.deviation),
                  six_chiffres_significatifs(i.left), six_chiffres_significatifs(i.right), bib.longueur_max));
  if (static_cast<double>(bib.longueur_max) * 1.1 > i.mean)
    l.push_back(fmt::format("Estimated mean insert size {} is very small compared to read length {}",
                            six_chiffres_significatifs(i.mean), bib.longueur_max));

  const auto conj = [&conjuguees](EdgeId e) {
    if (e.id >= conjuguees.size()) core_types::abandon("assertion failed: arete dans la table de conjugaison");
    return conjuguees[e.id];
  };
  std::optional<CountingBloomFilter> filtre;
  // Otherwise filtre stays empty, which gives every edge pair weight 1 and turns rounding off.
  if (bib.type == 4 && reglages.seuil_filtre != 0) {
    l.push_back(fmt::format("Filtering data for library #{}", bib.numero));
    ligne_mappeur();
    filtre = CountingBloomFilter::nouveau_filtre(i.edge_pairs);
    EcouteurFiltreDePaires ef(*filtre, conjuguees);
    traiter_bibliotheque(flux, {&ef}, mappeur, 0, &gardees);
  }
  l.push_back(fmt::format("Mapping library #{}", bib.numero));
  l.push_back("Mapping paired reads (takes a while)");
  const std::uint32_t arrondi = seuil_d_arrondi(filtre.has_value(), i.deviation, reglages);
  ligne_mappeur();
  l.push_back(
      fmt::format("Left insert size quantile {}, right insert size quantile {}, filtering threshold {}, rounding "
                  "threshold {}",
                  i.left, i.right, reglages.seuil_filtre, arrondi));
  {
    LatePairedIndexFiller remplisseur(conj, arrondi);
    EcouteurIndexApparie ei(remplisseur, g, filtre ? &*filtre : nullptr, reglages.seuil_filtre);
    // Only this pass receives the estimated mean, from which the distance of each pair is
    // measured.
    traiter_bibliotheque(flux, {&ei}, mappeur, sature_u64(i.mean), &gardees);
    // The filter's memory is released before the buffer changes hands; the listener still points
    // to it, so no pair may be sent to ei after this.
    filtre.reset();
    // The target takes exactly this library's points in one step.
    std::swap(remplisseur.buffer, cible);
    // After the swap this buffer holds what cible contained before, which is discarded.
    remplisseur.buffer.clear();
  }
  sonde::jalon_avec([&] { return fmt::format("index apparie rempli : {}", cible.bilan()); });
  // Done last because i refers to the contents of info.
  res.information = std::move(info);
  return res;
}

}  // namespace orvan::graphasm::paired_info
