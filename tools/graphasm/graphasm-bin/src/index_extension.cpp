#include "orvan/graphasm/bin/index_extension.hpp"

#include <fmt/format.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/bin/allocateur.hpp"
#include "orvan/graphasm/core_graph/env_flags.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/sonde_memoire.hpp"

namespace orvan::graphasm::bin {

using core_index::DeBruijnExtensionIndex;
using core_index::TableTriee;
using core_types::abandon;
using core_types::duree;
using core_types::NB_PARTITIONS;
using core_types::RtSeq;
using Horloge = std::chrono::steady_clock;

namespace {
void ligne(const std::string& s) {
  std::fputs(s.c_str(), stderr);
  std::fputc('\n', stderr);
}

std::uint64_t puissance_de_deux_au_moins(std::uint64_t n) {
  std::uint64_t p = 1;
  while (p < n) p *= 2;
  return p;
}

// The first partition of each of p ranges, then the end, for m keys spread evenly over the
// partitions and at most `budget` keys a range. The ranges shrink from first to last: a range's
// tables stand above what the ranges before it left in the index, at their fullest about 34 bytes
// a key against 3 kept (K=55, 2 threads: 0.38 GiB at the end of a range of 11 M keys, 133 MiB
// kept of 45 M), so with equal ranges each peaked higher than the one before, the last about
// 100 MiB above the first. In a geometric series of ratio 0.91 (1 - 3 / 34) each range peaks
// about as the first; the ratio rises toward equal ranges as far as the first range's share of
// the budget needs.
std::vector<std::size_t> bornes_des_plages(std::uint64_t p, std::uint64_t m, std::uint64_t budget) {
  std::vector<std::size_t> bornes(p + 1, NB_PARTITIONS);
  bornes[0] = 0;
  if (p < 2) return bornes;
  const double P = static_cast<double>(p);
  const double plafond = m == 0 ? 1.0 : std::min(1.0, static_cast<double>(budget) / static_cast<double>(m));
  auto premiere = [&](double q) { return (1 - q) / (1 - std::pow(q, P)); };
  double q = 0.91;
  while (q < 0.999 && premiere(q) > plafond) q += 0.005;
  if (premiere(q) > plafond) q = 1;
  const double total = q >= 1 ? P : (1 - std::pow(q, P)) / (1 - q);
  double cumul = 0, terme = 1;
  for (std::uint64_t r = 1; r < p; ++r) {
    cumul += terme;
    terme *= q;
    const auto b = static_cast<std::size_t>(std::llround(static_cast<double>(NB_PARTITIONS) * cumul / total));
    // Every range holds at least one partition.
    bornes[r] = std::clamp<std::size_t>(b, bornes[r - 1] + 1, NB_PARTITIONS - (p - r));
  }
  return bornes;
}

struct HacheCle {
  std::size_t operator()(const core_types::CleKmer& c) const { return core_index::hacher(c.mots.data(), 4); }
};

void statistiques_contigs(const Source& source, std::size_t K, std::size_t premier_contig, const TableTriee& table,
                          bool fusionne) {
  std::unordered_map<core_types::CleKmer, std::uint64_t, HacheCle> occurrences;
  auto lecteur = source.lecteur(premier_contig, source.len());
  for (const std::string& s : lecteur.chaines()) {
    if (s.size() <= K) continue;
    for (std::size_t i = 0; i + K + 1 <= s.size(); ++i) {
      const std::string_view fenetre(s.data() + i, K + 1);
      bool valide = true;
      for (char c : fenetre) valide &= core_types::is_acgt(c);
      if (!valide) continue;
      ++occurrences[RtSeq::from_acgt(fenetre).get_minimal().cle()];
    }
  }
  std::uint64_t absents = 0;
  for (const auto& [cle, n] : occurrences) {
    const auto pos = table.position_cle(cle);
    const std::uint32_t compte = pos && *pos < table.len() && table.comptes_disponibles() ? table.compte(*pos) : 0;
    if (fusionne ? (pos && compte == 0) : compte == n) ++absents;
  }
  ligne(fmt::format(
      "  [E041] (k+1)-mers des contigs reinjectes : {} distincts, dont {} ABSENTS des reads ({:.1f} %)",
      occurrences.size(), absents,
      100.0 * static_cast<double>(absents) / static_cast<double>(std::max<std::size_t>(occurrences.size(), 1))));
}
}  // namespace

// The graph store's reading of the switch: a value that is not valid text leaves it off, as "0"
// and "false" do.
bool mode_verbeux() { return core_graph::drapeau("GASM_VERBOSE"); }

IndexConstruit build_extension_index(const Source& source, std::size_t K, std::uint32_t min_cov,
                                     std::size_t premier_contig, const std::filesystem::path& depot, bool fusionne,
                                     std::optional<std::uint64_t> compte_precedent) {
  std::filesystem::path chemin_extension = depot;
  chemin_extension.replace_extension("extension");
  auto creer_index = [&] {
    if (std::getenv("GASM_EXTENSION_KEYS_RAM") != nullptr) return DeBruijnExtensionIndex(K);
    try {
      // The name is the run's own in the output folder: what an earlier run left there goes
      // first (the index itself is made only as a new file).
      core_types::liberer_nom(chemin_extension);
      return DeBruijnExtensionIndex::sur_disque(K, chemin_extension);
    } catch (base::Error& e) {
      // The run ends with its error, its files removed on the way out: an abort left them there.
      throw std::move(e).context("creation du depot de l'index d'extension impossible");
    }
  };
  const std::size_t w = K + 1;
  if (source.len() == 0 || K == 0) {
    // Nothing to count: an empty frozen index and an empty table.
    DeBruijnExtensionIndex index = K == 0 ? DeBruijnExtensionIndex(1) : creer_index();
    index.figer();
    auto compteur = CompteurPartitionne::nouveau(w);
    IndexConstruit r{std::move(index), compteur->figer_trie(), std::nullopt};
    if (fusionne) r.histogramme = Histogramme{};
    return r;
  }
  core_types::verifier_k(w);
  if (fusionne && min_cov > 1) abandon("R-perf 1 : la passe fusionnee suppose min_cov <= 1");
  const bool verbeux = mode_verbeux();
  const auto debut_passe1 = Horloge::now();

  std::optional<core_index::ConstructeurTrie> constructeur;
  if (fusionne && !verbeux) {
    try {
      constructeur.emplace(core_index::ConstructeurTrie::vers_disque(w, depot));
    } catch (const base::Error& e) {
      ligne(fmt::format("  [R-mem 28] depot au fil de la passe 1 impossible ({}) : la table se construit en memoire",
                        e.what()));
    }
  }
  if (!constructeur) constructeur.emplace(w);
  const bool trie_sur_disque = constructeur->sur_disque();

  const auto liste = tranches(source);
  std::uint64_t estimation_passes = 1;
  if (compte_precedent) {
    const std::uint64_t b = budget_kmers(w, 4);
    const std::uint64_t c = *compte_precedent;
    const std::uint64_t estimation = c + c / 4;
    const std::uint64_t n = (estimation + b - 1) / b;
    if (n > 1) {
      estimation_passes = n;
      if (core_types::memoire::limite() == 0) {
        ligne(fmt::format("  [R-perf 5] passe 1 en {} plages d'emblee ({} (k+1)-mers au K precedent)",
                          puissance_de_deux_au_moins(n), c));
      }
    }
  }
  OptionsBalayage options;
  options.extension = true;
  options.fusionne = fusionne;
  options.premier_contig = premier_contig;
  balayer_par_plages(
      w, liste.size(), estimation_passes,
      [&](CompteurPartitionne& c) { balayer_tranches(source, w, liste, options, c); },
      [&](CompteurPartitionne& c, std::size_t a, std::size_t b) {
        if (const PlageTriee* t = c.plage_triee()) {
          constructeur->absorber_trie(a, b, t->bornes, t->mots, t->comptes);
        } else {
          constructeur->absorber(c.tables(), a, b);
        }
      },
      compte_precedent.value_or(0));
  auto fini = constructeur->finir_avec_comptage();
  constructeur.reset();
  TableTriee table = std::move(fini.table);
  ligne(fmt::format("  {} distinct canonical (k+1)-mers [passe 1 en {}]", table.len(),
                    duree(Horloge::now() - debut_passe1)));
  if (trie_sur_disque) ligne("  [R-mem 28] (k+1)-mers et comptes ecrits sur disque au fil de la passe 1");
  std::optional<Histogramme> histogramme;
  if (fusionne) histogramme = Histogramme{std::move(fini.histogramme), table.len()};

  if (verbeux && premier_contig < source.len()) statistiques_contigs(source, K, premier_contig, table, fusionne);

  std::uint64_t passent = table.len();
  if (!fusionne) {
    passent = 0;
    for (std::size_t i = 0; i < table.len(); ++i) passent += table.compte(i) >= min_cov;
  }
  ligne(fmt::format("  {} (k+1)-mers pass min_cov={}", passent, min_cov));
  if (min_cov > 1) {
    const std::size_t avant = table.len();
    table.retain([min_cov](std::uint32_t c) { return c >= min_cov; });
    ligne(fmt::format("[optA] k1_counts after min_cov filter: {} (was {})", table.len(), avant));
  }
  if (!fusionne) table.liberer_comptes();
  if (!trie_sur_disque) {
    const auto t0 = Horloge::now();
    try {
      table.deposer(depot);
      ligne(fmt::format("  [R-mem 18] {} (k+1)-mers deposes sur disque avant la passe 2 (en {})", table.len(),
                        duree(Horloge::now() - t0)));
    } catch (const base::Error& e) {
      ligne(fmt::format("  [R-mem 18] depot des (k+1)-mers impossible ({}) : la table reste en memoire", e.what()));
    }
    if (fusionne) {
      try {
        table.deposer_comptes(core_index::chemin_comptes(depot));
        ligne("  [R-mem 26] comptes des (k+1)-mers deposes : ils feront la couverture");
      } catch (const base::Error& e) {
        ligne(fmt::format("  [R-mem 26] depot des comptes impossible ({}) : ils restent en memoire", e.what()));
      }
    }
  }
  // Pass 1's workers' lists, dropped by other threads, go back before pass 2 builds its tables.
  allocateur::collecter();
  core_types::sonde_memoire::jalon(fmt::format("K={} : (k+1)-mers prets pour la passe 2", K));
  // Made for pass 2, which alone fills it: made before pass 1, its partition tables' headers
  // (15.7 MB) stood beside pass 1's buffers.
  DeBruijnExtensionIndex index = creer_index();
  const auto debut_passe2 = Horloge::now();

  // The partition tables of one range hold about (8 words + 1) bytes per key at 70 % load; a
  // range stays within about 0.35 GiB of them, whatever the memory limit, so that they do not make
  // the run's peak: the keys are read once more per range, which costs less than the tables' memory.
  const std::uint64_t par_cle = 8 * core_types::rtseq::mots_utiles(K) + 1;
  const std::uint64_t b2 = std::min(budget_kmers(K, 1), (std::uint64_t{1} << 30) / 4 / par_cle);
  const std::uint64_t m = table.len();
  std::uint64_t p = 1;
  while ((m + p - 1) / p > b2 && p < NB_PARTITIONS) p *= 2;
  if (p > 1)
    ligne(fmt::format("  [3c] index d'extension construit en {} plages de partitions (budget {} entrees)", p, b2));
  const std::vector<std::size_t> bornes = bornes_des_plages(p, m, b2);
  // With several ranges, the first notes each key's two ranges in a byte a key, kept in a file
  // beside the deposit (page cache, not the process's memory: 45 MB at K=55 would stand above the
  // pass's peak), so that the later ranges pass over the keys outside theirs on that byte alone.
  // When the file cannot be made or written, every range works out every key as before.
  std::filesystem::path chemin_plages = depot;
  chemin_plages.replace_extension("plages");
  std::optional<core_types::EcrivainFichier> notes_ecrites;
  bool notes_creees = false;
  if (p > 1 && index.annoncer_plages(bornes)) {
    try {
      // A file or link an earlier run left at the name goes; a folder there is left alone.
      notes_ecrites.emplace(chemin_plages, 1 << 20, core_types::EcrivainFichier::Mode::remplacer_un_reste,
                            core_types::EcrivainFichier::Stockage::memoire);
      notes_creees = true;
    } catch (const base::Error& e) {
      ligne(fmt::format("  [3c] rangs des cles non notes ({})", e.what()));
    }
  }
  bool notes_completes = false;
  // Two blocks' notes: those the keys are inserted with, and those of the block before, being
  // written, or of the block after, being read, by a task of the pool meanwhile. Copied between
  // blocks on this thread, they left the pool idle a fiftieth of a second a range (K=77, 8
  // threads). The task's write failure is told here, after its wait.
  constexpr std::size_t BLOC = 1 << 18;
  std::vector<std::uint8_t> notes, notes_autres;
  std::optional<std::string> echec_ecriture;
  std::uint64_t visites = 0;
  for (std::uint64_t r = 0; r < p; ++r) {
    const std::size_t lo = bornes[r];
    const std::size_t hi = bornes[r + 1];
    index.preparer_plage(lo, hi);
    // About as many k-mers as (k+1)-mers, spread evenly over the partitions.
    const std::size_t par_partition = static_cast<std::size_t>(m / NB_PARTITIONS);
    index.reserver_plage(par_partition + par_partition / 8 + 8);
    std::optional<core_types::LecteurFichier> notes_lues;
    if (r > 0 && notes_completes) {
      try {
        notes_lues.emplace(chemin_plages, 1 << 20);
        if (notes_lues->taille() != m) notes_lues.reset();
      } catch (const base::Error&) {
        notes_lues.reset();
      }
    }
    // Declared after the reader and writer it uses: it ends before they go, whatever is thrown.
    tbb::task_group tache_notes;
    struct Attente {
      tbb::task_group& tache;
      ~Attente() {
        try {
          tache.wait();
        } catch (...) {
        }
      }
    } attente{tache_notes};
    std::uint64_t notes_lancees = 0;
    auto lire_les_suivantes = [&] {
      const std::size_t a = static_cast<std::size_t>(std::min<std::uint64_t>(BLOC, m - notes_lancees));
      notes_lancees += a;
      tache_notes.run([&notes_autres, &notes_lues, a] {
        notes_autres.resize(a);
        notes_lues->lire_exact(notes_autres.data(), a);
      });
    };
    auto signaler_echec = [&] {
      tache_notes.wait();
      if (!echec_ecriture) return;
      ligne(fmt::format("  [3c] rangs des cles non notes ({})", *echec_ecriture));
      echec_ecriture.reset();
      notes_ecrites.reset();
    };
    if (notes_lues && m > 0) lire_les_suivantes();
    try {
      // Keys are read a block at a time and inserted by the pool; the masks are unions of bits and
      // every partition is sorted when absorbed, so the index does not depend on the threads.
      table.pour_chaque_lot(BLOC, [&](std::span<const std::uint64_t> bloc) {
        const std::size_t n = bloc.size() / table.mots();
        if (r == 0 && notes_ecrites) {
          notes.resize(n);
          index.ajouter_aretes(bloc, notes);
          signaler_echec();
          if (notes_ecrites) {
            notes.swap(notes_autres);
            tache_notes.run([&] {
              try {
                notes_ecrites->ecrire(notes_autres.data(), notes_autres.size());
              } catch (const base::Error& e) {
                echec_ecriture = e.what();
              }
            });
          }
        } else if (notes_lues) {
          tache_notes.wait();
          if (notes_autres.size() != n) abandon("notes des cles hors des blocs de la passe 2");
          notes.swap(notes_autres);
          if (notes_lancees < m) lire_les_suivantes();
          index.ajouter_aretes(bloc, notes);
        } else {
          index.ajouter_aretes(bloc);
        }
        if (r == 0) visites += n;
      });
      tache_notes.wait();
    } catch (const base::Error& e) {
      abandon("R-mem 18 : relecture du depot des (k+1)-mers impossible pendant la passe 2", e.what());
    }
    if (r == 0 && notes_ecrites) {
      signaler_echec();
      if (notes_ecrites) {
        try {
          notes_ecrites->fermer();
          notes_completes = visites == m;
        } catch (const base::Error& e) {
          ligne(fmt::format("  [3c] rangs des cles non notes ({})", e.what()));
        }
      }
      notes_ecrites.reset();
    }
    index.absorber_plage();
  }
  std::vector<std::uint8_t>().swap(notes);
  std::vector<std::uint8_t>().swap(notes_autres);
  if (notes_creees) core_types::supprimer_silencieux(chemin_plages);
  index.figer();
  ligne(fmt::format("  [passe 2 en {} sur {} cles distinctes]", duree(Horloge::now() - debut_passe2), visites));
  return IndexConstruit{std::move(index), std::move(table), std::move(histogramme)};
}

}  // namespace orvan::graphasm::bin
