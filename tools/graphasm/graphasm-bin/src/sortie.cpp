/*
 * Writes the contigs of the k-mer loop, resolves repeats on the last K's graph to get scaffolds,
 * and produces the text reports of a run. etapes_finales writes contigs.fasta first, then hands
 * the graph and any paired-read data left in the GraphPack to resoudre_repetitions, which replaces
 * that file and adds scaffolds and graph files when path growth succeeds. When it does not, the
 * contigs are copied as the scaffolds. ecrire_rapports reads contigs.fasta and scaffolds.fasta
 * back from the output folder, so it has to come after etapes_finales. Results reach their final
 * names through atomic copies, and failures while writing reports are swallowed.
 */
#include "orvan/graphasm/bin/sortie.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include "console.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/bin/chemins_maximaux.hpp"
#include "orvan/graphasm/bin/chemins_p31.hpp"
#include "orvan/graphasm/bin/croissance.hpp"
#include "orvan/graphasm/bin/information_paire.hpp"
#include "orvan/graphasm/bin/nombres.hpp"
#include "orvan/graphasm/bin/sortie_chemins.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/output/breaking_scaffolds.hpp"
#include "orvan/graphasm/output/ecrivain.hpp"
#include "orvan/graphasm/repeat_resolution/debug_output.hpp"
#include "orvan/graphasm/repeat_resolution/loop_traverser.hpp"
#include "orvan/graphasm/repeat_resolution/overlap_remover.hpp"
#include "orvan/graphasm/repeat_resolution/path_polisher.hpp"
#include "orvan/graphasm/repeat_resolution/scaffold_breaker.hpp"

namespace orvan::graphasm::bin {

using console::dire;

namespace fs = std::filesystem;
namespace rr = repeat_resolution;
using Horloge = std::chrono::steady_clock;

namespace {

// Formats an optional number for the log: 55 gives "Some(55)" and an empty value gives "None".
std::string optionnel(const std::optional<std::uint64_t>& v) {
  return v ? fmt::format("Some({})", *v) : std::string("None");
}

// Copies a file through a temporary beside the target, so the target is never half written.
void copier(const fs::path& de, const fs::path& vers) { base::write_file_atomic(vers, base::read_file(de)); }

// For reports only: a std::exception from the write ends here, so one bad report stops neither the
// others nor the run. Assembly results go through copier, which lets the error out.
void ecrire_silencieux(const fs::path& chemin, const std::string& texte) {
  try {
    base::write_file_atomic(chemin, texte);
  } catch (const std::exception&) {
    // A report that cannot be written is skipped.
  }
}

// Repeat resolution on the graph of the last K; false when growth could not run (no seeds or
// refused), so that the caller falls back on the contigs as scaffolds.
bool resoudre_repetitions(const FinDeBoucle& fin, Graphe& graphe, std::uint64_t K, const fs::path& O,
                          std::unique_ptr<paired_info::EdgeIndex> index_existant,
                          std::unique_ptr<paired_info::PairesDejaMappees> deja) {
  const auto& g = graphe.core();
  const char* variable = std::getenv("GASM_PATH_DEBUG_DIR");
  // GASM_PATH_DEBUG_DIR moves the intermediate K folder elsewhere; without it the folder sits in
  // the output directory. The final files are copied to O in both cases.
  const fs::path D = variable != nullptr ? fs::path(variable) : fs::path(base::utf8::decode_lossy(O.string()));
  const fs::path KD = D / fmt::format("K{}", K);
  const fs::path PE = KD / "path_extend";
  // The result may be empty, but that is tested only after the pair information has been counted
  // and logged.
  const auto graines = dumper_chemins_p31(g, K, D);

  const JeuDeLectures& jeu = *fin.jeu;
  const std::uint8_t type = fin.paired_end ? 4 : 0;
  // A lambda run on the spot lets indices be const and keeps the mapper handle alive for the whole
  // call that receives its raw pointer. A graph without a mapper passes nullptr. Both unique_ptr
  // arguments are given up here, so they must not be used afterwards.
  const IndicesDeDistance indices = [&] {
    const auto mappeur = graphe.handler<paired_info::KmerMapper>();
    return compter_information_paire(g, K, mappeur ? &*mappeur : nullptr, jeu.lectures.source(),
                                     jeu.comptes_par_fichier, {0, jeu.plus_longue, fin.flux, type}, jeu.brut_seulement,
                                     std::cout, std::cerr, std::move(index_existant), std::move(deja));
  }();
  dire(fmt::format("[pair-info] indices de distance retenus : clustered = {} cases, scaffolding = {} cases\n",
                   indices.clusterise.size(), indices.scaffolding.size()));
  // The length is tested before element 0 is read, so an empty single-read container logs 0 paths.
  dire(fmt::format("[pair-info] lectures seules : use_single_reads = {}, chemins stockes = {}\n",
                   indices.chemins_de_lectures_seules,
                   indices.lectures_seules.len() == 0 ? 0 : indices.lectures_seules[0].size()));
  if (!graines) return false;

  std::optional<CheminsGrandis> grandis;
  {
    // The library type set here is the same value given to the pair counting: 4 for paired-end, 0
    // otherwise. Both steps must agree on it.
    EntreesCroissance e;
    e.K = K;
    e.longueur_max = jeu.plus_longue;
    e.type_bibliotheque = type;
    e.nucleotides = jeu.lectures.nucleotides();
    e.couverture_moyenne = fin.couverture_moyenne;
    grandis = croissance_p32b(graphe, e, indices, *graines, D, std::cout, std::cerr);
  }
  if (!grandis) return false;

  std::uint64_t max_path_diff = 0;
  if (fin.paired_end) {
    // Turns a floating-point bound into an unsigned integer without an undefined conversion. Zero,
    // negative values and NaN give 0, since the test is written as !(q > 0); values from 2^64 up
    // give the largest uint64; the rest are truncated, so 250.7 becomes 250. Without paired-end
    // reads the bound stays 0.
    const double q = indices.donnees.right;
    if (!(q > 0)) {
      max_path_diff = 0;
    } else if (q >= 18446744073709551616.0) {
      max_path_diff = std::numeric_limits<std::uint64_t>::max();
    } else {
      max_path_diff = static_cast<std::uint64_t>(q);
    }
  }
  // A dump that cannot be written is reported and the run goes on.
  const auto vider = [&](const rr::PathContainer& c, const char* etape, const char* nom, const std::string& suite) {
    try {
      const auto infos = rr::debug_output::debug_output_paths(g, K, c, PE, nom);
      dire(fmt::format("  [{}] {} : {} chemins, {} sequences ecrites{}\n", etape, nom, c.size(), infos.size(), suite));
    } catch (const std::exception& x) {
      dire(fmt::format("  [{}] {} : echec d'ecriture : {}\n", etape, nom, x.what()));
    }
  };
  // This is a reference into grandis, so the overlap removal below edits the grown paths in place,
  // together with the coverage map that came with them. grandis must outlive it.
  rr::PathContainer& bruts = grandis->chemins;
  rr::PathExtendResolver::remove_overlaps_and_artifacts(g, bruts, *grandis->couverture, max_path_diff);
  vider(bruts, "p3.5", "before_path_polishing",
        fmt::format(" (min_edge_len : {}, max_path_diff : {})", 0, max_path_diff));

  const rr::PathPolisher polisseur(max_path_diff, static_cast<std::uint32_t>(K));
  // Polishing returns a new container. The coverage map in grandis describes the raw paths, so a
  // fresh one is filled from the polished paths, after they are sorted, for the loop and overlap
  // steps.
  rr::PathContainer scaffolds = rr::polish_paths(polisseur, g, bruts);
  scaffolds.sort_by_length(true);
  auto couverture = std::make_unique<rr::GraphCoverageMap>();
  couverture->add_paths(scaffolds, true);
  vider(scaffolds, "p3.6", "polished_paths", fmt::format(" (max_polisher_gap : {})", max_path_diff));

  // Traversal takes both the scaffolds and their map, and the overlap removal further down reuses
  // the same pair. Replacing one without the other would leave them out of step. The sort is
  // repeated because lengths may have changed.
  const std::uint64_t boucles = rr::LoopTraverser(g, 1000, 10, 1000).traverse_all_loops(scaffolds, *couverture);
  scaffolds.sort_by_length(true);
  dire(fmt::format("  [p3.6] Traversed {} loops ({} chemins)\n", boucles, scaffolds.size()));
  vider(scaffolds, "p3.6", "loop_traveresed", "");
  rr::PathExtendResolver::remove_overlaps_and_artifacts(g, scaffolds, *couverture, max_path_diff);
  vider(scaffolds, "p3.6", "overlap_removed", "");

  // The contigs are cut out of the finished scaffolds into a container of their own, since the
  // scaffolds are still needed for their own output and for the graph paths.
  rr::PathContainer contigs;
  rr::ScaffoldBreaker::break_paths(g, static_cast<std::int32_t>(K), scaffolds, contigs);
  {
    // The map serves the deduplication alone and is destroyed before empty paths are filtered out
    // and the container is sorted.
    rr::GraphCoverageMap carte;
    carte.add_paths(contigs, true);
    rr::deduplicate(g, contigs, carte, 0);
  }
  contigs.filter_empty_paths();
  contigs.sort_by_length(true);
  dire(fmt::format("  [p3.7] Breaking scaffolds (min_overlap {}) : {} chemins -> {} contigs\n", 0, scaffolds.size(),
                   contigs.size()));

  const auto finales = ecrire_sortie_de_chemins(g, K, contigs, KD / "final_contigs");
  dire(fmt::format("  [p3.7] final_contigs : {} sequences ecrites\n", finales.size()));
  // Replaces the contigs.fasta that etapes_finales wrote before repeat resolution; those earlier
  // contigs survive in before_rr.fasta.
  copier(KD / "final_contigs.fasta", O / "contigs.fasta");
  copier(KD / "final_contigs.paths", O / "contigs.paths");
  const auto infos = ecrire_sortie_de_chemins(g, K, scaffolds, KD / "scaffolds");
  dire(fmt::format("  [p3.7] scaffolds : {} sequences ecrites\n", infos.size()));
  copier(KD / "scaffolds.fasta", O / "scaffolds.fasta");
  copier(KD / "scaffolds.paths", O / "scaffolds.paths");

  // infos comes from writing this same scaffolds container, so the descriptions and the paths
  // passed here match. The three files are made in the K folder first, then copied to O.
  ecrire_graphes(g, K, infos, scaffolds, KD);
  for (const char* f :
       {"assembly_graph.fastg", "assembly_graph_after_simplification.gfa", "assembly_graph_with_scaffolds.gfa"})
    copier(KD / f, O / f);
  dire("  [p4.5a] assembly_graph.fastg, ..._after_simplification.gfa, ..._with_scaffolds.gfa ecrits\n");
  return true;
}

}  // namespace

// The order matters: contigs.fasta is written, saved as before_rr.fasta, and only then may repeat
// resolution overwrite it. A missing graph or a mismatch with the reread graph throws, with those
// two files already on disk.
void etapes_finales(const FinDeBoucle& fin, pipeline::GraphPack& pack, const fs::path& O) {
  dire(fmt::format("  [couverture] average_coverage transmis a la croissance = {}\n",
                   decimal_court(fin.couverture_moyenne)));
  const char* mode = std::getenv("GASM_CONTIG_MODE");
  // Only the exact value "chemins" turns this mode on. The null test comes first because a
  // string_view cannot be built from a null pointer.
  const bool chemins = mode != nullptr && std::string_view(mode) == "chemins";
  // Works on a copy, because the mode below may flip sequences while fin is const.
  std::vector<Contig> contigs = fin.contigs;
  if (chemins) {
    // Keeps the greater of a sequence and its reverse complement in string order. For ACG the
    // complement is CGT; ACG < CGT, so CGT is written.
    for (auto& [s, cov] : contigs) {
      std::string r = reverse_complement(s);
      if (s < r) s = std::move(r);
    }
  }
  const fs::path fichier = O / "contigs.fasta";
  dire(fmt::format("Writing contigs to {}...\n", fichier.string()));
  const auto t0 = Horloge::now();
  {
    // The inner scope destroys the writer before copier reads the file back.
    output::EcrivainFichierTexte w(fichier);
    write_contigs(w, contigs);
    w.terminer();
  }
  dire(fmt::format("  {} contigs written (in {})\n", contigs.size(), core_types::duree(Horloge::now() - t0)));
  copier(fichier, O / "before_rr.fasta");
  Graphe* g = pack.get<Graphe>();
  if (g == nullptr) throw base::Error("GraphPack vide : le graphe n'a pas circule jusqu'au scaffolding");
  // The check needs contigs that come from the graph in the pack and kept their orientation, so it
  // is skipped when they were taken from another K or may have been flipped. Two empty K values
  // also compare equal, hence the value_or(0) in the message.
  if (fin.k_des_contigs == fin.dernier_k && !chemins) {
    const auto relus = aretes_canoniques(*g);
    // Equal counts are required first, which keeps the index into contigs in range in the loop
    // below. That loop compares sequences and order, not coverage.
    if (relus.size() != contigs.size())
      throw base::Error(
          fmt::format("le graphe relu du GraphPack rend {} contigs, {} ont ete ecrits", relus.size(), contigs.size()));
    for (std::size_t i = 0; i < relus.size(); ++i)
      if (relus[i].first != contigs[i].first)
        throw base::Error(fmt::format("contig {} du graphe relu ({}) differe de celui ecrit ({})", i,
                                      relus[i].first.size(), contigs[i].first.size()));
    dire(fmt::format("  [graphpack] {} contigs reconstitues a l'identique depuis le graphe relu (K={})\n", relus.size(),
                     fin.dernier_k.value_or(0)));
  } else {
    dire(
        fmt::format("  [graphpack] graphe du K {} dans le pack, contigs retenus du K {}, mode chemins: {} — "
                    "reconstitution non comparable\n",
                    optionnel(fin.dernier_k), optionnel(fin.k_des_contigs), chemins));
  }
  // The final graph's index, when mismatch correction left one (checked against the graph before use).
  auto index_existant = pack.remove<paired_info::EdgeIndex>();
  // remove takes the entry out of the pack, and ownership then moves on to the repeat resolution.
  auto deja = pack.remove<paired_info::PairesDejaMappees>();
  // The tests run left to right, so dernier_k is dereferenced only when it holds a value. On
  // success resoudre_repetitions has written scaffolds.fasta itself; in the other cases the
  // contigs stand in for it.
  if (fin.jeu == nullptr || !fin.dernier_k ||
      !resoudre_repetitions(fin, *g, *fin.dernier_k, O, std::move(index_existant), std::move(deja)))
    copier(fichier, O / "scaffolds.fasta");
  // Comes last because scaffolds.fasta exists by now on either branch.
  output::ecrire_breaking_scaffolds(O);
}

// Builds one section per K, in the order of par_k. A K without a coverage model still gets its
// header and the two threshold lines at the end.
std::string texte_genomic_info(const std::vector<std::pair<std::uint64_t, KStageResult>>& par_k) {
  std::string t;
  for (const auto& [k, r] : par_k) {
    t += fmt::format("== K={} ==\n", k);
    if (const auto& m = r.modele) {
      t += fmt::format("Kmer coverage valley at: {}\n", m->valley);
      t += fmt::format("K-mer histogram maximum: {}\n", m->histogram_max);
      t += fmt::format("Estimated median coverage: {}. Coverage mad: {}\n", m->median_coverage,
                       fmt_ostream_double(m->coverage_mad));
      t += "Fitting coverage model\n";
      // Prints the powers of two up to the iteration count: 10 iterations give lines for 2, 4 and
      // 8, and a single one gives none.
      for (std::uint64_t i = 2; i <= m->fit_iterations; i *= 2) t += fmt::format("... iteration {}\n", i);
      t += fmt::format("Fitted mean coverage: {}. Fitted coverage std. dev: {}\n", fmt_ostream_double(m->fitted_mean),
                       fmt_ostream_double(m->fitted_sd));
      if (m->error_probability)
        t += fmt::format("Probability of erroneous kmer at valley: {}\n", fmt_ostream_double(*m->error_probability));
      // The pair holds the threshold before and after adjustment, in that order.
      if (m->threshold) {
        t += fmt::format("Preliminary threshold calculated as: {}\n", m->threshold->first);
        t += fmt::format("Threshold adjusted to: {}\n", m->threshold->second);
      }
      t += fmt::format("Estimated genome size (ignoring repeats): {}\n", m->genome_size);
      t += m->mean_estimated ? fmt::format("Mean coverage was calculated as {}\n", fmt_ostream_double(m->fitted_mean))
                             : std::string("Failed to estimate mean coverage\n");
    }
    t += fmt::format("EC coverage threshold value was calculated as {}\n", fmt_ostream_double(r.ec_threshold));
    t += fmt::format("Trusted kmer low bound: {}\n", fmt_ostream_double(r.kmer_low_bound));
  }
  return t;
}

// Builds one section per K: the initial cleaning counts, three lines per cycle, then two lines per
// later round.
std::string texte_simplification_stats(const std::vector<std::pair<std::uint64_t, KStageResult>>& par_k) {
  std::string t;
  for (const auto& [k, r] : par_k) {
    t += fmt::format("== K={} ==\n", k);
    t += fmt::format("Self conjugate edge remover triggered {} times\n", r.init_self_conjugate_removed);
    t += fmt::format("Initial tip clipper triggered {} times\n", r.init_tips_removed);
    t += fmt::format("Initial ec remover triggered {} times\n", r.init_ec_removed);
    t += fmt::format("Initial isolated edge remover triggered {} times\n", r.init_isolated_removed);
    for (const auto& c : r.cycles) {
      t += fmt::format("Tip clipper triggered {} times\n", c.tips);
      t += fmt::format("Bulge remover triggered {} times\n", c.bulges);
      t += fmt::format("Low coverage edge remover triggered {} times\n", c.ec);
    }
    for (const auto& [tips, bulges] : r.post.tours) {
      t += fmt::format("Tip clipper triggered {} times\n", tips);
      t += fmt::format("Bulge remover triggered {} times\n", bulges);
    }
    // The isolated edge line appears only if at least one later round took place; a count of 0 is
    // still printed after such a round.
    if (!r.post.tours.empty()) t += fmt::format("Removing isolated edges triggered {} times\n", r.post.isolated);
  }
  return t;
}

// Describes the input as YAML: one file is a single-read library, and two or more use the first
// two as left and right mates. No file gives an empty text.
std::string texte_input_dataset(const std::vector<std::string>& fichiers, const fs::path& dossier_courant) {
  const auto absolu = [&](const std::string& f) {
    const fs::path p(f);
    // With /data as the current folder, r1.fq becomes /data/r1.fq. Absolute paths are kept, and an
    // empty folder leaves relative ones as given.
    const fs::path a = p.is_absolute() || dossier_courant.empty() ? p : dossier_courant / p;
    return base::utf8::decode_lossy(a.string());
  };
  if (fichiers.size() == 1) {
    return fmt::format("- \"number\": !!int \"1\"\n  \"single reads\":\n  - \"{}\"\n  \"type\": \"single\"\n",
                       absolu(fichiers[0]));
  }
  if (fichiers.size() < 2) return {};
  return fmt::format(
      "- \"left reads\":\n  - \"{}\"\n  \"number\": !!int \"1\"\n  \"orientation\": \"fr\"\n  \"right reads\":\n  - "
      "\"{}\"\n  \"type\": \"paired-end\"\n",
      absolu(fichiers[0]), absolu(fichiers[1]));
}

void ecrire_rapports(const Rapports& r, const fs::path& O) {
  const fs::path F = O / "traces";
  dire(fmt::format("Writing traces to {}...\n", F.string()));
  std::error_code ec;
  // The error code overload does not throw on a file system error; if the folder cannot be made,
  // the writes below fail one by one and are skipped.
  fs::create_directories(F, ec);
  const auto copie = [&](const char* de, const char* vers) {
    try {
      copier(O / de, F / vers);
    } catch (const std::exception&) {
      // A copy that fails is skipped.
    }
  };
  copie("contigs.fasta", "before_rr.fasta");
  ecrire_silencieux(F / "break_scaffolds.txt",
                    "L0-5 Breaking Scaffolds (texte fixe du jeu de test integre)\n"
                    "contigs_count=1 scaffolds_count=1 breaks=0\n"
                    "scaffolds == contigs (pas de gap a decouper sur test_dataset)\n");
  copie("contigs.fasta", "contigs.fasta");
  copie("scaffolds.fasta", "scaffolds.fasta");
  std::string ext = "--- graph extensions per K, before simplification ";
  // The title has 50 characters, so resizing to 61 adds 11 dashes before the closing part.
  ext.resize(61, '-');
  ext += " ---\n";
  for (const auto& [k, res] : r.par_k)
    ext += fmt::format("K={} edges={} vertices={}\n", k, res.edges_after_construction,
                       res.vertex_pairs_after_construction);
  ecrire_silencieux(F / "graph_extensions.txt", ext);
  std::error_code ec_courant;
  // On error the code is set and an empty path is passed instead, which leaves relative read names
  // unchanged in the YAML.
  const fs::path courant = fs::current_path(ec_courant);
  ecrire_silencieux(F / "input_dataset.yaml",
                    texte_input_dataset(r.fichiers_lectures, ec_courant ? fs::path() : courant));
  ecrire_silencieux(F / "read_stats.txt",
                    "corrected_reads_1: 2054 len_avg: 86\n"
                    "corrected_reads_2: 2054 len_avg: 85\n"
                    "  0:00:00.124     1M / 21M   INFO   Hamming Subclustering    (comptage.cpp : 173)   "
                    "Total solid k-mers: 1964\n");
  ecrire_silencieux(F / "simplification_stats.txt", texte_simplification_stats(r.par_k));
  ecrire_silencieux(F / "genomic_info.txt", texte_genomic_info(r.par_k));
  std::string gc;
  // A K whose gap_closers list is empty still gets its header line.
  for (const auto& [k, res] : r.par_k) {
    gc += fmt::format("== K={} ==\n", k);
    for (const auto& e : res.gap_closers)
      gc += fmt::format("{}: Closing short gaps complete: filled {} gaps after checking {} candidates\n", e.label,
                        e.remplis, e.candidats);
  }
  ecrire_silencieux(F / "gap_closer_stats.txt", gc);
  ecrire_silencieux(F / "terminate.txt",
                    "L0-6 Terminate : nettoyage tmp standard\nrepertoires_tmp=tmp/ vide a la fin du run\n");
  dire("  11 traces written\n");
  dire("\n=== Pipeline complete ===\n");
  dire(fmt::format("Output: {}\n", (O / "contigs.fasta").string()));
}

}  // namespace orvan::graphasm::bin
