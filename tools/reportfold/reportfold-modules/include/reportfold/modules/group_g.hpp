#pragma once

// Modules of outside tools' outputs (group G): each holds the shared module state and its own
// per-sample tables, and registers at start-up in the group's fixed order.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::modules {

// The shape every module of the group shares: `base`, then its own tables.
template <class Derived>
class GroupGModule : public ReportfoldModule {
 public:
  explicit GroupGModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

class StarModule : public GroupGModule<StarModule> {
 public:
  static constexpr std::string_view kId = "star";
  StarModule();
  std::optional<std::string> run() override;
  void parse_alignment_summary(const Json& f);
  void parse_gene_counts(const Json& f);
  SampleData alignment;
  SampleData unstranded;
  SampleData first_strand;
  SampleData second_strand;

 private:
  void add_general_stats() const;
  void add_alignment_section();
};

std::unique_ptr<ReportfoldModule> create_star();

// One metrics table of the toolkit's files: the header and the rows as long as it.
struct PicardTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};
// The tables of a metrics file in file order: each opens after a metrics-class marker line and
// ends at a line of another length; tables without rows are left out.
std::vector<PicardTable> parse_picard_tsv(std::string_view text);
// The file stem of a command line's INPUT= path, or nothing.
std::optional<std::string> extract_sample_from_cmdline(std::string_view line);

class PicardModule : public GroupGModule<PicardModule> {
 public:
  static constexpr std::string_view kId = "picard";
  PicardModule();
  std::optional<std::string> run() override;
  SampleData general_data;
  SampleData dups_data;
  SampleData align_data;

 private:
  void read_general(const Json& f);
  void read_markdups(const Json& f);
  void read_alignment(const Json& f);
  void add_dups_content();
  void add_align_content();
};

std::unique_ptr<ReportfoldModule> create_picard();

enum class RseqcKind {
  kBamStat,
  kTin,
  kGeneBody,
  kInnerDistance,
  kReadGc,
  kReadDups,
  kJunctionAnnotation,
  kJunctionSaturation,
  kInferExperiment,
  kReadDistribution,
};

class RseqcModule : public GroupGModule<RseqcModule> {
 public:
  static constexpr std::string_view kId = "rseqc";
  RseqcModule();
  std::optional<std::string> run() override;
  SampleData bam_stat_data;
  SampleData tin_data;
  SampleData gene_body_coverage_data;
  SampleData inner_distance_data;
  SampleData read_gc_data;
  SampleData read_dups_data;
  SampleData junction_annotation_data;
  SampleData junction_saturation_data;
  SampleData infer_experiment_data;
  SampleData read_distribution_data;

 private:
  // Each found file of the key through the kind's parser into the table, the last file winning.
  void read_kind(const char* sp_key, SampleData& table, RseqcKind kind);
  void add_table(const SampleData& table, const char* name, const char* id, const char* description);
};

std::unique_ptr<ReportfoldModule> create_rseqc();

class VcftoolsModule : public GroupGModule<VcftoolsModule> {
 public:
  static constexpr std::string_view kId = "vcftools";
  VcftoolsModule();
  std::optional<std::string> run() override;
  // sample -> point key -> value, per kind.
  SampleData tstv_by_count;
  SampleData tstv_by_qual;
  SampleData tstv_summary;
};

std::unique_ptr<ReportfoldModule> create_vcftools();

class PeddyModule : public GroupGModule<PeddyModule> {
 public:
  static constexpr std::string_view kId = "peddy";
  PeddyModule();
  std::optional<std::string> run() override;
  void parse_summary(const Json& f);
  // A check file; its columns are stored under "<column>_<suffix>".
  void parse_csv(const Json& f, const std::string& suffix);
  // sample -> column -> value; the background PCA under "background_pca".
  SampleData samples;

 private:
  void parse_background(const Json& f);
  // The sample's record, made empty when it has none, into which each file puts its values.
  Json& sample(const std::string& s_name);
};

std::unique_ptr<ReportfoldModule> create_peddy();

class SylphtaxModule : public GroupGModule<SylphtaxModule> {
 public:
  static constexpr std::string_view kId = "sylphtax";
  SylphtaxModule();
  std::optional<std::string> run() override;
  void add_taxa_plot();
  // sample -> {"top_species_pct", "top_n_sum"}.
  SampleData stats;
  // sample -> (clade, abundance) in file order.
  std::unordered_map<std::string, std::vector<std::pair<std::string, double>>> taxa;

 private:
  void parse_profile(const Json& f);
};

std::unique_ptr<ReportfoldModule> create_sylphtax();

class CellrangerArcModule : public GroupGModule<CellrangerArcModule> {
 public:
  static constexpr std::string_view kId = "cellranger_arc";
  CellrangerArcModule();
  std::optional<std::string> run() override;
  SampleData sample_metrics;

 private:
  void parse_summary(const Json& f);
};

std::unique_ptr<ReportfoldModule> create_cellranger_arc();

class SomalierModule : public GroupGModule<SomalierModule> {
 public:
  static constexpr std::string_view kId = "somalier";
  SomalierModule();
  std::optional<std::string> run() override;
  void parse_samples(const Json& f);
  void parse_pairs(const Json& f);
  // sample or "a*b" pair -> column -> value.
  SampleData somalier_data;
};

std::unique_ptr<ReportfoldModule> create_somalier();

}  // namespace orvan::reportfold::modules
