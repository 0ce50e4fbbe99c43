// The list of path extenders for the run's read library, in the order path growth asks them:
// the single-read extender when single reads were mapped, the paired-end extender without loop
// entry, the scaffolding extender, and the paired-end extender that may enter loops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "orvan/graphasm/paired_info/buffer_apparie.hpp"
#include "orvan/graphasm/repeat_resolution/paired_library.hpp"
#include "orvan/graphasm/repeat_resolution/path_extender.hpp"
#include "orvan/graphasm/repeat_resolution/requetes_graphe.hpp"

namespace orvan::graphasm::repeat_resolution {

// Settings of path extension; path growth uses them as they stand here.
struct ExtensionParams {
  double pc_threshold = 0.1;
  double weight_threshold = 0.5;
  double priority_coeff = 1.5;
  std::uint64_t unique_edge_length = 8000;
  double lr_min_weight = 1.25;
  double lr_coeff_b = 5.0;
  double lr_ratio_bound = 10000.0;
  std::uint64_t lr_extra = 0;
  double scaffolding_min = 0.0;
  double hamming_min_score = 0.7;
  double gap_var_coeff = 1.0;
  std::uint64_t gap_fixed = 10;
  double scaffolding_var_coeff = 3.0;
  double hamming_overlap_factor = 2.0;
  std::uint64_t la_min_length = 10;
  double la_flank_coeff = 0.5;
  std::int32_t hamming_short_overlap = 6;
  std::int32_t la_flank_add = 5;
  bool use_scaffolder = true;
  bool use_scaffolding_extender = true;
  bool use_la_gap_analyzer = true;
  std::uint8_t sm = 3;  // 0 and 3: paired-end and scaffolding extenders; 1 and 2 refused
  bool multi_path_extend = false;
  bool moleculo = false;
  bool rna = false;
  bool no_single_read_extender = false;
  bool no_single_read_extender_bis = false;
  bool local_ideal_info = false;
  bool pc_flag = true;
  bool scaffolding_flag = true;
};

// Library kinds: 0 single reads, 4 paired ends, 5 and 6 mate pairs, 7 assembled contigs.
using TypeDeBibliotheque = std::uint8_t;

struct LibCoverageInfo {
  std::uint64_t reads = 0;
  TypeDeBibliotheque type = 0;
};

struct DatasetInfo {
  std::vector<LibCoverageInfo> reads;
  double average_coverage = 0;
};

struct BiblioDeCroissance {
  StatistiquesBibliotheque stats;
  std::shared_ptr<const PathContainer> single_paths;
  std::shared_ptr<const GraphCoverageMap> single_coverage;
  bool single_reads_mapped = false;
};

struct TemoinDePEExtender {
  bool global_provider = false;
  double global_coverage = 0;
  std::size_t library = 0;
  std::uint64_t index_size = 0;
  bool allow_loop_entry = false;
};

struct TemoinDeLecturesSeules {
  std::size_t library = 0;
  std::uint64_t max_repeat_length = 0;
};

struct Extenseurs {
  std::vector<std::unique_ptr<PathExtender>> extenders;
  std::vector<TemoinDePEExtender> pe;
  std::vector<TemoinDeLecturesSeules> lectures_seules;
};

// The junction check of the scaffolding extender, built from the scaffolding library (the gap
// analyzers with their bounds from the library's insert-size deviation).
using FabriqueDeCorrecteur = std::function<CorrecteurDeJonction(const PairedInfoLibrary& scaffolding)>;

class GapAnalyzer;
// The junction check of a gap analyzer: a fixed description, none when it answers invalid.
CorrecteurDeJonction correcteur_de(std::shared_ptr<const GapAnalyzer> analyseur);

// The scaffolding step's analyzer, from the record's gap settings: alignment first when asked,
// then Hamming, within the library's insert-size variation (`is_var`).
std::unique_ptr<GapAnalyzer> make_gap_analyzer(const PathGraph& g, std::uint64_t k, std::uint64_t max_read_length,
                                               double is_var, const ExtensionParams& params = {});

struct ExtenseurPE {
  bool global_provider = false;
  double global_coverage = 0;
  std::unique_ptr<SimpleExtender> extender;
  std::uint64_t index_size = 0;
};

ExtenseurPE make_pe_extender(const Graphe& g, std::uint64_t k, const DatasetInfo& dataset, std::size_t library,
                             const StatistiquesBibliotheque& stats, const paired_info::BufferClusterise& index,
                             const ExtensionParams& params, bool pc_flag, bool local_ideal_info,
                             std::shared_ptr<const FlankingCoverageInfo> couverture,
                             std::shared_ptr<UsedUniqueStorage> used, bool allow_loop_entry);

// The extenders in order, or the text of a refused mode. Without a factory the scaffolding
// extender checks its junctions with the standard gap analyzers (alignment, then mismatch count).
std::variant<Extenseurs, std::string> make_basic_extenders(
    const Graphe& g, std::uint64_t k, std::uint64_t longest_read, const DatasetInfo& dataset,
    const BiblioDeCroissance& library, const paired_info::BufferClusterise& paired_index,
    const paired_info::BufferClusterise& scaffolding_index, const ExtensionParams& params,
    std::shared_ptr<const FlankingCoverageInfo> couverture, std::shared_ptr<UsedUniqueStorage> used,
    const FabriqueDeCorrecteur& correcteur = {});

}  // namespace orvan::graphasm::repeat_resolution
