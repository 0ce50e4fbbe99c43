// One K step of the assembly (counting, extension index, coverage model and early tip clipping,
// graph construction, coverage fill, cleaning and simplification, contigs for the next K) and
// the stages it is made of, each callable on its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/bin/ligne_commande.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_index/debruijn_extension_index.hpp"
#include "orvan/graphasm/core_index/table_triee.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/core_types/sequence.hpp"
#include "orvan/graphasm/pipeline/graph_pack.hpp"

namespace orvan::graphasm::bin {

using Graphe = core_graph::ObservableGraph<core_graph::TM>;
using Contig = std::pair<std::string, double>;

struct KStepSettings {
  CovCutoff cov_cutoff;
  double longueur_moyenne = 0.0;
  std::uint64_t longueur_max = 0;
};

struct CompteursCycle {
  std::uint64_t tips = 0, bulges = 0, ec = 0;
};

struct CompteursPostSimpl {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tours;  // (tips, bulges) per pass
  std::uint64_t self_conjugate = 0, isolated = 0, low_coverage = 0;
};

// What the statistics files say of the coverage model of one K.
struct ResumeModele {
  std::uint64_t valley = 0, histogram_max = 0, median_coverage = 0;
  double coverage_mad = 0.0;
  std::uint32_t fit_iterations = 0;
  double fitted_mean = 0.0, fitted_sd = 0.0;
  std::optional<double> error_probability;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> threshold;  // preliminary, adjusted
  std::uint64_t genome_size = 0;
  bool mean_estimated = false;
};

struct GapCloserEntree {
  std::string label;
  std::uint64_t remplis = 0, candidats = 0;
};

struct KStageResult {
  std::vector<Contig> contigs;
  std::vector<std::string> next_k_sequences;
  std::uint64_t extension_hint = 0;
  std::uint64_t vertices_after_construction = 0, vertex_pairs_after_construction = 0, edges_after_construction = 0;
  std::uint64_t edges_after_main = 0;
  double average_coverage = 0.0;
  std::optional<ResumeModele> modele;
  double ec_threshold = 0.0;
  double kmer_low_bound = 0.0;
  std::uint64_t init_self_conjugate_removed = 0, init_tips_removed = 0, init_ec_removed = 0, init_isolated_removed = 0;
  std::vector<CompteursCycle> cycles;
  CompteursPostSimpl post;
  std::vector<GapCloserEntree> gap_closers;
};

struct EntreesK {
  const core_types::Lectures* lectures = nullptr;
  std::vector<std::string> contigs_precedents;
  std::uint64_t K = 0;
  std::uint64_t L = 0;  // longest read
  bool brut_seulement = true;
  bool dernier = false;
  std::uint64_t paires = 0, lectures_appariees = 0;
  bool paired_end = false;
  std::vector<std::uint64_t> comptes_par_fichier;  // reads of each input file, in source order
  bool isolate = false;
  KStepSettings reglages;
  std::filesystem::path sortie;
  std::optional<std::uint64_t> indice_extension;
};

// Takes the inputs whole: the previous K's contigs are handed on to the counting and go after it.
KStageResult run_k(EntreesK entrees, pipeline::GraphPack& pack);

// Drops inactive handlers and, unless GASM_CLEAR_STATE is "0", lets the id distributors hand
// out the smallest free ids again.
void debut_etape(Graphe& g);

// Coverage cutoff of the post-simplification, in k-mer coverage units.
double trusted_bound(const CovCutoff& c, std::optional<std::uint64_t> borne_basse_modele, std::uint64_t K,
                     double longueur_moyenne, std::uint64_t longueur_max);

// Early tip clipping in the extension index; returns (removed K-mers, tipped junctions, cleared links).
struct BilanTipsPrecoces {
  std::uint64_t kmers_retires = 0, jonctions = 0, liens = 0;
};
BilanTipsPrecoces early_tip_clipper(core_index::DeBruijnExtensionIndex& index, std::uint64_t K, std::uint64_t borne);

// Graph construction from the unbranching paths (sorted, deduplicated, ids fixed by the order).
// `debut` is when the construction began: the size line's time counts from it, the extraction of
// the paths included.
struct GrapheConstruit {
  std::unique_ptr<Graphe> graphe;
  std::uint64_t sommets = 0, paires_de_sommets = 0, aretes = 0;
};
GrapheConstruit construire_graphe(std::vector<core_types::Sequence> chemins, std::uint64_t K,
                                  std::chrono::steady_clock::time_point debut = std::chrono::steady_clock::now());

// Raw and flanking coverage of every edge from the counted (K+1)-mers: straight from the table's
// counts, or by counting the reads again (counts released).
void remplir_couverture(Graphe& g, std::uint64_t K, core_index::TableTriee& table, bool comptes_de_la_table,
                        const core_types::Source& lectures, std::uint32_t min_cov);

// One (sequence, mean coverage) per conjugate pair, in ascending id order, empty sequences skipped.
std::vector<Contig> aretes_canoniques(const Graphe& g);

}  // namespace orvan::graphasm::bin
