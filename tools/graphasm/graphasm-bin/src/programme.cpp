// The assembler program as a function: run set-up, read loading, the K loop, the final stages
// and the run reports, in that order, on the calling thread.
#include "orvan/graphasm/bin/programme.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/graphasm/bin/chargement.hpp"
#include "orvan/graphasm/bin/ligne_commande.hpp"
#include "orvan/graphasm/bin/run_k.hpp"
#include "orvan/graphasm/bin/sortie.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/sequence.hpp"

#ifndef GRAPHASM_DATASET_ROOT
#define GRAPHASM_DATASET_ROOT "/usr/share/graphasm"
#endif

namespace orvan::graphasm::bin {

using console::dire;

namespace ct = core_types;
namespace fs = std::filesystem;

namespace {

// The contigs of the last K that gave some, the run's should no later K give any. They stand
// beside the whole of every later K (its graph, its gap closers' indexes), so they wait packed,
// two bits a base (5.3 MB of text at K=55, 1.3 MB packed); a list with a letter other than A, C,
// G and T waits as it is.
class ContigsEnAttente {
 public:
  void garder(std::vector<Contig> contigs) {
    paquets_.clear();
    texte_.clear();
    const bool acgt = std::ranges::all_of(contigs, [](const Contig& c) {
      return std::ranges::all_of(c.first, [](char x) { return x == 'A' || x == 'C' || x == 'G' || x == 'T'; });
    });
    if (!acgt) {
      texte_ = std::move(contigs);
      return;
    }
    paquets_.reserve(contigs.size());
    for (auto& [s, couverture] : contigs) {
      paquets_.emplace_back(ct::Sequence::depuis_texte(s), couverture);
      std::string().swap(s);
    }
  }
  std::vector<Contig> rendre() {
    if (paquets_.empty()) return std::move(texte_);
    std::vector<Contig> r;
    r.reserve(paquets_.size());
    for (const auto& [s, couverture] : paquets_) r.emplace_back(s.to_string_seq(), couverture);
    paquets_.clear();
    return r;
  }

 private:
  std::vector<std::pair<ct::Sequence, double>> paquets_;
  std::vector<Contig> texte_;
};

// Every file the run writes, in every folder, checked against the reads before anything is
// written: the final files by name, the files of each K's index in the output folder (any file
// there named as one of them: what is found at those names is removed before they are made), and
// the folders whose files the run names as it goes (per K, the reads on disk, the reports)
// wholly, a read file found anywhere in them being refused.
void refuser_sorties_sur_entrees(const fs::path& sortie, const RunSettings& reglages) {
  std::vector<fs::path> entrees(reglages.lectures.begin(), reglages.lectures.end());
  entrees.insert(entrees.end(), reglages.corriges.begin(), reglages.corriges.end());
  std::vector<fs::path> sorties;
  for (const char* nom :
       {"contigs.fasta", "scaffolds.fasta", "contigs.paths", "scaffolds.paths", "before_rr.fasta",
        "assembly_graph.fastg", "assembly_graph_after_simplification.gfa", "assembly_graph_with_scaffolds.gfa"})
    sorties.push_back(sortie / nom);
  std::vector<fs::path> dossiers{sortie / "misc", sortie / "traces", sortie / "binary_reads"};
  const char* debogage = std::getenv("GASM_PATH_DEBUG_DIR");
  for (const fs::path& racine : {sortie, debogage != nullptr ? fs::path(debogage) : fs::path()}) {
    std::error_code ec;
    if (racine.empty()) continue;
    for (fs::directory_iterator it(racine, ec), fin; !ec && it != fin; it.increment(ec)) {
      const std::string nom = it->path().filename().string();
      if (nom.size() > 1 && nom[0] == 'K' && nom.find_first_not_of("0123456789", 1) == std::string::npos)
        dossiers.push_back(it->path());
      if (racine == sortie && nom.starts_with("k1mers_K")) sorties.push_back(it->path());
    }
  }
  base::refuse_outputs_over_inputs(entrees, sorties);
  base::refuse_inputs_in_folders(entrees, dossiers);
}

int executer_sans_garde(const std::vector<std::string>& args) {
  if (auto fin = verifier_debut(args)) {
    std::fputs(fin->sortie_standard.c_str(), stdout);
    dire(fin->sortie_erreur);
    return fin->code;
  }
  // Its progress goes to the standard output as it assembles: refused before the output folder is
  // made when that was closed at the start.
  base::claim_standard_output("the progress");
  const fs::path sortie = args[0];
  std::error_code ec;
  fs::create_directories(sortie, ec);
  if (ec) throw base::Error(fmt::format("création de {} : {}", sortie.string(), ec.message()));
  bool isolate = false;
  for (std::size_t i = 1; i < args.size(); ++i) isolate |= args[i] == "--isolate";
  if (isolate) dire("Mode isolate : careful_mode.info (bulles 0.5, init_clean réduit)\n");
  const std::uint64_t defaut = ct::memoire::defaut_gib();
  auto lu = lire_options(args);
  if (auto* fin = std::get_if<FinImmediate>(&lu)) {
    std::fputs(fin->sortie_standard.c_str(), stdout);
    dire(fin->sortie_erreur);
    return fin->code;
  }
  RunSettings reglages = std::get<RunSettings>(std::move(lu));
  const std::uint64_t gib = reglages.memoire_gib.value_or(defaut);
  ct::memoire::configurer(gib);
  dire(
      fmt::format("[memory] plafond d'engagement privé par processus : {:.2f} Gio ; tampons à partir de la marge "
                  "disponible\n",
                  static_cast<double>(gib)));

  if (reglages.lectures.empty()) {
    if (!reglages.corriges.empty()) {
      dire(
          "[info] aucun read positionnel : les fichiers --corrected servent aussi de source pour l'index et la "
          "longueur de read.\n");
      reglages.lectures = reglages.corriges;
    } else {
      const char* racine = std::getenv("GRAPHASM_DIR");
      const fs::path dossier =
          fs::path(racine != nullptr ? racine : GRAPHASM_DATASET_ROOT) / "src/projects/graphasm/test_dataset";
      const std::string barre(72, '=');
      dire(
          fmt::format("{}\nATTENTION : aucun fichier de reads fourni.\n  Repli sur le test_dataset intégré (smoke "
                      "test) :\n    {}\n  Ce n'est PAS un run sur vos données. Pour un vrai run :\n    graphasm-bin "
                      "<output_dir> <r1.fq.gz> <r2.fq.gz> [--corrected <c1> <c2>]\n{}\n",
                      barre, dossier.string(), barre));
      reglages.lectures = {(dossier / "ecoli_1K_1.fq.gz").string(), (dossier / "ecoli_1K_2.fq.gz").string()};
    }
  }
  if (reglages.lectures.size() > 2)
    throw base::Error(fmt::format(
        "{} fichiers de lectures : la forme appariee attend deux fichiers (gauche, droite) et aucune autre famille de "
        "bibliotheque n'est prise en charge",
        reglages.lectures.size()));
  const bool paired_end = reglages.lectures.size() == 2;
  dire(fmt::format("Bibliothèque : {} fichier(s) de lecture → type `{}`\n", reglages.lectures.size(),
                   paired_end ? "paired-end" : "single"));
  dire("=== graphasm-bin : assemblage complet, K par K ===\n");

  refuser_sorties_sur_entrees(sortie, reglages);
  auto jeu = charger_lectures(reglages.lectures, reglages.corriges, sortie, paired_end);
  if (!jeu) return 1;
  const std::vector<std::uint64_t> ks = selectionner_k(reglages.k, jeu->plus_longue);
  dire(fmt::format("Selected K values: {}\n", liste_k(ks)));

  pipeline::GraphPack pack;
  FinDeBoucle fin;
  Rapports rapports;
  rapports.fichiers_lectures = reglages.lectures;
  std::vector<std::string> precedents;
  ContigsEnAttente contigs;
  std::optional<std::uint64_t> indice;
  for (std::size_t i = 0; i < ks.size(); ++i) {
    const std::uint64_t K = ks[i];
    dire(fmt::format("\n=== K={} ===\n", K));
    EntreesK e;
    e.lectures = &jeu->lectures;
    e.contigs_precedents = std::move(precedents);
    e.K = K;
    e.L = jeu->plus_longue;
    e.brut_seulement = jeu->brut_seulement;
    e.dernier = i + 1 == ks.size();
    e.paires = jeu->paires;
    e.lectures_appariees = jeu->lectures_appariees;
    e.paired_end = paired_end;
    e.comptes_par_fichier = jeu->comptes_par_fichier;
    e.isolate = reglages.isolate;
    e.reglages = {reglages.cov_cutoff, jeu->longueur_moyenne, jeu->plus_longue};
    e.sortie = sortie;
    e.indice_extension = indice;
    KStageResult r = run_k(std::move(e), pack);
    fin.dernier_k = K;
    const auto t0 = std::chrono::steady_clock::now();
    precedents = std::move(r.next_k_sequences);
    dire(fmt::format("  {} contigs handed over to next K (in {})\n", precedents.size(),
                     ct::duree(std::chrono::steady_clock::now() - t0)));
    dire(fmt::format(
        "  [K={}] post-construction: {} vertices / {} edges ; post-simplification: {} edges ; {} "
        "contig(s)\n",
        K, r.vertices_after_construction, r.edges_after_construction, r.edges_after_main, r.contigs.size()));
    if (!r.contigs.empty()) {
      contigs.garder(std::move(r.contigs));
      fin.k_des_contigs = K;
    }
    // The reports read only the figures of each K: its texts would stay through every later K.
    std::vector<std::string>().swap(r.next_k_sequences);
    std::vector<Contig>().swap(r.contigs);
    fin.couverture_moyenne = r.average_coverage;
    indice = r.extension_hint;
    rapports.par_k.emplace_back(K, std::move(r));
  }
  // No scratch file is written after the last K: the spent memory files kept for reuse go.
  ct::magasin::fermer_reserve();
  fin.contigs = contigs.rendre();
  fin.jeu = &*jeu;
  fin.flux = reglages.flux;
  fin.paired_end = paired_end;
  etapes_finales(fin, pack, sortie);
  ecrire_rapports(rapports, sortie);
  return 0;
}

}  // namespace

int executer(const std::vector<std::string>& args) {
  try {
    return executer_sans_garde(args);
  } catch (const base::Error& e) {
    dire(fmt::format("Error: {}\n", e.chain()));
  } catch (const std::exception& e) {
    dire(fmt::format("Error: {}\n", e.what()));
  }
  return 1;
}

}  // namespace orvan::graphasm::bin
