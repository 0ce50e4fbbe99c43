/*
 * Builds the ranked extenders that grow paths from one library, together with the gap analyzers
 * that correct scaffolding joins. make_basic_extenders sorts the extenders into three lists and
 * joins them at the end, and that order decides which is tried first. An unsupported setting comes
 * back as a text refusal, while a broken precondition abandons the run. Weight counters, choosers
 * and providers are built from the inside out, each handed to the next by shared pointer.
 */
#include "orvan/graphasm/repeat_resolution/extender_assembly.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/paired_info/statistiques.hpp"
#include "orvan/graphasm/repeat_resolution/gap_analyzer.hpp"
#include "orvan/graphasm/repeat_resolution/unique_edge_analyzer.hpp"

namespace orvan::graphasm::repeat_resolution {

namespace {
bool type_de_lectures_longues(TypeDeBibliotheque t) {
  return t == 1 || t == 2 || t == 3 || t == 7 || t == 8 || t == 9 || t == 10 || t == 11;
}
bool est_ancien_pe(std::uint8_t sm) { return sm == 0 || sm == 2 || sm == 3; }
std::string refus(std::size_t lib, std::string_view mode) {
  return fmt::format("library {}: {} is not supported", lib, mode);
}
}  // namespace

std::unique_ptr<GapAnalyzer> make_gap_analyzer(const PathGraph& g, std::uint64_t k, std::uint64_t max_read_length,
                                               double is_var, const ExtensionParams& params) {
  // Order matters: the composite keeps the first valid answer, so the alignment-based analyzer,
  // when enabled, is consulted before the Hamming one.
  std::vector<std::unique_ptr<GapAnalyzer>> liste;
  if (params.use_la_gap_analyzer)
    liste.push_back(std::make_unique<LAGapAnalyzer>(g, k, params.la_min_length, params.la_flank_coeff,
                                                    params.la_flank_add));
  // The factor is taken as a whole number, as the record gives it.
  const auto facteur = static_cast<std::int32_t>(params.hamming_overlap_factor);
  liste.push_back(std::make_unique<HammingGapAnalyzer>(
      g, k, params.hamming_min_score, static_cast<std::uint64_t>(params.hamming_short_overlap),
      static_cast<std::uint64_t>(facteur) * max_read_length));
  // The two thresholds scale with the insert-size variation, and the second is negated because
  // overlaps are negative distances. A scaffolding_var_coeff of 3 with an is_var of 20 gives -60.
  // Rounding comes before saturation, so extreme values are clamped instead of overflowing.
  return std::make_unique<CompositeGapAnalyzer>(
      std::move(liste), paired_info::sature_u64(paired_info::math_round(params.gap_var_coeff * is_var)),
      params.gap_fixed, paired_info::sature_i32(paired_info::math_round(-params.scaffolding_var_coeff * is_var)));
}

CorrecteurDeJonction correcteur_de(std::shared_ptr<const GapAnalyzer> analyseur) {
  // The closure shares ownership of the analyzer, so it stays valid after the caller has let go of
  // its own pointer. An invalid gap description becomes an empty optional, which tells the caller
  // that the join was rejected.
  return [analyseur = std::move(analyseur)](const DescriptionJonction& d) -> std::optional<DescriptionJonction> {
    const GapDescription r =
        analyseur->fix_gap(GapDescription::with_trims(d.gauche, d.droite, d.distance, d.trim_gauche, d.trim_droit));
    if (r.is_invalid()) return std::nullopt;
    return DescriptionJonction{r.left(), r.right(), static_cast<std::uint32_t>(r.left_trim),
                               static_cast<std::uint32_t>(r.right_trim), r.estimated_dist()};
  };
}

ExtenseurPE make_pe_extender(const Graphe& g, std::uint64_t k, const DatasetInfo& dataset, std::size_t library,
                             const StatistiquesBibliotheque& stats, const paired_info::BufferClusterise& index,
                             const ExtensionParams& params, bool pc_flag, bool local_ideal_info,
                             std::shared_ptr<const FlankingCoverageInfo> couverture,
                             std::shared_ptr<UsedUniqueStorage> used, bool allow_loop_entry) {
  auto lib = make_new_lib(g, k, stats, index);
  // Checked on the library object itself, as soon as it exists and before anything is built on it.
  if (lib->is_mate_pairs()) core_types::abandon("Tried to create PE extender for MP library");
  ExtenseurPE r;
  std::shared_ptr<IdealInfoProvider> fournisseur;
  if (local_ideal_info) {
    fournisseur = std::make_shared<CoverageAwareIdealInfoProvider>(lib, g, lib->read_length(), k);
  } else {
    // Estimates this library's share of the average coverage from its share of the reads, counting
    // only the three listed types in the sum. An average of 50 with 300 of 400 reads gives 37.5.
    double somme = 0;
    for (const auto& l : dataset.reads)
      if (l.type == 0 || l.type == 4 || l.type == 5) somme += static_cast<double>(l.reads);
    const double c = dataset.average_coverage * (static_cast<double>(dataset.reads.at(library).reads) / somme);
    fournisseur = std::make_shared<GlobalCoverageAwareIdealInfoProvider>(lib, g, lib->read_length(), k, c);
    // Recorded so that the caller can report which provider was chosen and with what coverage;
    // both fields are left untouched when local ideal information is used.
    r.global_provider = true;
    r.global_coverage = c;
  }
  // The counter needs a strictly positive threshold, so zero is treated as a value nobody set.
  if (!gr(params.pc_threshold, 0)) core_types::abandon("Threshold value not initialized");
  auto wc = std::make_shared<PathCoverWeightCounter>(g, lib, fournisseur, pc_flag, params.pc_threshold);
  auto choix = std::make_shared<SimpleExtensionChooser>(g, wc, params.weight_threshold, params.priority_coeff);
  r.extender = std::make_unique<SimpleExtender>(k, lib->is_max(), std::move(couverture), std::move(used),
                                                std::move(choix), allow_loop_entry, false, params.weight_threshold);
  r.index_size = lib->size();
  return r;
}

std::variant<Extenseurs, std::string> make_basic_extenders(
    const Graphe& g, std::uint64_t k, std::uint64_t longest_read, const DatasetInfo& dataset,
    const BiblioDeCroissance& library, const paired_info::BufferClusterise& paired_index,
    const paired_info::BufferClusterise& scaffolding_index, const ExtensionParams& params,
    std::shared_ptr<const FlankingCoverageInfo> couverture, std::shared_ptr<UsedUniqueStorage> used,
    const FabriqueDeCorrecteur& correcteur) {
  // The rest of the function reads entry 0 only, so a dataset with none or several is stopped
  // here.
  if (dataset.reads.size() != 1) core_types::abandon("assertion failed: one library in the dataset");
  const std::size_t numero = 0;
  const TypeDeBibliotheque t = dataset.reads[0].type;
  const StatistiquesBibliotheque& stats = library.stats;
  // A library of the paired type without a positive mean insert size gets no paired-read extender.
  const bool pe = t == 4 && stats.mean_insert_size > 0;
  // a is tried first, then c, then b; the final loop relies on this.
  std::vector<std::unique_ptr<PathExtender>> a, b, c;
  Extenseurs r;

  // Either switch turns this extender off. Otherwise it is built when single reads were mapped or
  // the library type is in the long-read list, and it goes to the front of a, ahead of the
  // paired-read extenders.
  if ((library.single_reads_mapped || type_de_lectures_longues(t)) && !params.no_single_read_extender &&
      !params.no_single_read_extender_bis) {
    if (params.multi_path_extend) return refus(numero, "multi-path extension of single reads");
    if (!library.single_paths || !library.single_coverage)
      core_types::abandon("assertion failed: single-read paths of a mapped library");
    if (t == 7) return refus(numero, "a library of assembled contigs");
    // These two flags go to the extender as its last options. Type 0 sets both only when its reads
    // were mapped, the listed long-read types set just the loop-entry one, and mate pairs of type
    // 5 set both.
    bool d_abord = t == 0 && library.single_reads_mapped;
    bool entree = d_abord || t == 1 || t == 2 || t == 3 || t == 8 || t == 9 || t == 10 || t == 11;
    if (stats.is_mate_pairs && stats.mean_insert_size > 0 && t == 5) d_abord = entree = true;
    // The bound is at least 10000: a read length of 250 gives 10000 and one of 15000 gives 15000,
    // except that types 9 and 10 stay at 10000.
    const std::uint64_t repetition = (t == 9 || t == 10) ? 10000 : std::max<std::uint64_t>(stats.read_length, 10000);
    const LongReadsUniqueEdgeAnalyzer analyse(g, library.single_coverage, library.single_paths, params.lr_min_weight,
                                              params.lr_ratio_bound, params.unique_edge_length,
                                              params.local_ideal_info);
    auto choix = std::make_shared<LongReadsExtensionChooser>(g, -1.0, params.lr_min_weight, params.lr_coeff_b,
                                                             params.lr_extra, library.single_coverage,
                                                             library.single_paths, analyse.unique_edges());
    a.push_back(
        std::make_unique<SimpleExtender>(k, repetition, couverture, used, std::move(choix), entree, d_abord, 0));
    r.lectures_seules.push_back({numero, repetition});
  }
  if (pe) {
    if (params.sm == 1) return refus(numero, "scaffolding mode sm_2015");
    if (params.moleculo) return refus(numero, "the moleculo mode");
    if (params.multi_path_extend) return refus(numero, "multi-path extension of paired reads");
    if (params.sm <= 3 && est_ancien_pe(params.sm)) {
      // Two extenders differing only in loop entry. The one that may not enter loops goes to a,
      // the other to b, so loops are entered only after everything else has failed, scaffolding
      // included.
      for (const bool entree : {false, true}) {
        auto x = make_pe_extender(g, k, dataset, numero, stats, paired_index, params, params.pc_flag,
                                  params.local_ideal_info, couverture, used, entree);
        r.pe.push_back({x.global_provider, x.global_coverage, numero, x.index_size, entree});
        (entree ? b : a).push_back(std::move(x.extender));
      }
    }
  }
  if (params.use_scaffolder && params.use_scaffolding_extender) {
    if (params.rna) return refus(numero, "the rna mode for scaffolding");
    auto lib = make_new_lib(g, k, stats, scaffolding_index);
    auto fournisseur = std::make_shared<BasicIdealInfoProvider>(lib);
    auto wc = std::make_shared<ReadCountWeightCounter>(g, lib, fournisseur, true);
    auto choix = std::make_shared<ScaffoldingExtensionChooser>(g, wc, -1.0, 0.0, params.scaffolding_min,
                                                               params.scaffolding_var_coeff, 0, k);
    c.push_back(std::make_unique<ScaffoldingPathExtender>(
        g, lib->is_max(), used, std::move(choix),
        correcteur ? correcteur(*lib) : correcteur_de(make_gap_analyzer(g, k, longest_read, lib->is_var(), params)),
        static_cast<std::int32_t>(k), params.scaffolding_flag, true));
    // Mode 2 is refused only when scaffolding is active, and the extenders already built are
    // discarded with the return.
    if (params.sm == 2) return refus(numero, "scaffolding mode sm_combined");
  }
  for (auto* l : {&a, &c, &b})
    for (auto& x : *l) r.extenders.push_back(std::move(x));
  return r;
}

}  // namespace orvan::graphasm::repeat_resolution
