#pragma once

// Modules of outside tools' outputs (group D): each holds the shared module state and its own
// per-sample records, and registers at start-up in the group's fixed order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::modules {

// The shape every module of the group shares: `base`, then its own data.
template <class Derived>
class GroupDModule : public ReportfoldModule {
 public:
  explicit GroupDModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

// A found file's sample name as the search made it: its "s_name" when that is text, else "unknown".
std::string found_sample_name(const Json& f);
// A value's key and the expression whose first group gives it.
struct KeyedPattern {
  const char* key;
  const char* expression;
};

// Without every `c` at either end.
std::string_view strip_both(std::string_view text, char c);

class SamtoolsModule : public GroupDModule<SamtoolsModule> {
 public:
  static constexpr std::string_view kId = "samtools";
  SamtoolsModule();
  std::optional<std::string> run() override;
  void parse_flagstat(const Json& f);
  void parse_stats(const Json& f);
  void add_stats_general_stats() const;
  SampleData flagstat;
  SampleData stats;
  // sample -> insert size -> pair count; only whether a sample has one matters.
  std::unordered_map<std::string, std::unordered_map<std::int64_t, double>> insert_sizes;

 private:
  void write_flagstat();
  void write_stats();
};

class FeaturecountsModule : public GroupDModule<FeaturecountsModule> {
 public:
  static constexpr std::string_view kId = "featurecounts";
  FeaturecountsModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class BismarkModule : public GroupDModule<BismarkModule> {
 public:
  static constexpr std::string_view kId = "bismark";
  BismarkModule();
  std::optional<std::string> run() override;
  // kind ("alignment", "dedup", "methextract", "bam2nuc") -> sample -> values.
  std::unordered_map<std::string, SampleData> bismark_data;
  // series ("CpG_R1", ...) -> sample -> "meth_<pos>" and "cov_<pos>" values.
  std::unordered_map<std::string, SampleData> mbias_data;

 private:
  void read_mbias(const Json& f);
  void read_bam2nuc(const Json& f);
};

std::unique_ptr<ReportfoldModule> create_bismark();
class DeeptoolsModule : public GroupDModule<DeeptoolsModule> {
 public:
  static constexpr std::string_view kId = "deeptools";
  DeeptoolsModule();
  std::optional<std::string> run() override;
  SampleData data;

 private:
  // Each reads one found file into `data` and says whether it stored anything from it.
  bool parse_plot_correlation(const Json& f);
  bool parse_plot_pca(const Json& f);
  bool parse_plot_enrichment(const Json& f);
  bool parse_plot_fingerprint(const Json& f);
  bool parse_bam_pe_frag_size_distribution(const Json& f);
  bool parse_bam_pe_frag_size_table(const Json& f);
  bool parse_plot_profile(const Json& f);
  bool parse_plot_coverage_stdout(const Json& f);
  bool parse_plot_coverage(const Json& f);
  bool parse_estimate_read_filtering(const Json& f);
  // The sample's record, made empty when it has none, into which each file puts its values.
  Json& values(const std::string& sample);
};

std::unique_ptr<ReportfoldModule> create_deeptools();
class QortsModule : public GroupDModule<QortsModule> {
 public:
  static constexpr std::string_view kId = "qorts";
  QortsModule();
  std::optional<std::string> run() override;
  SampleData data;
};

std::unique_ptr<ReportfoldModule> create_qorts();
class HicstuffModule : public GroupDModule<HicstuffModule> {
 public:
  static constexpr std::string_view kId = "hicstuff";
  HicstuffModule();
  std::optional<std::string> run() override;
  void stats_table() const;
  SampleData stats;
  // sample -> chromosome -> distance -> contact probability, in first-met order.
  SampleData distance_law;
};

std::unique_ptr<ReportfoldModule> create_hicstuff();
class Macs2Module : public GroupDModule<Macs2Module> {
 public:
  static constexpr std::string_view kId = "macs2";
  Macs2Module();
  std::optional<std::string> run() override;
  void parse_macs(const Json& f);
  SampleData data;
};

std::unique_ptr<ReportfoldModule> create_macs2();
class SnpEffModule : public GroupDModule<SnpEffModule> {
 public:
  static constexpr std::string_view kId = "snpeff";
  SnpEffModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

std::unique_ptr<ReportfoldModule> create_snpeff();
class SamblasterModule : public GroupDModule<SamblasterModule> {
 public:
  static constexpr std::string_view kId = "samblaster";
  SamblasterModule();
  std::optional<std::string> run() override;
  SampleData samblaster_data;
};

class SickleModule : public GroupDModule<SickleModule> {
 public:
  static constexpr std::string_view kId = "sickle";
  SickleModule();
  std::optional<std::string> run() override;
  SampleData sickle_data;
};

std::unique_ptr<ReportfoldModule> create_samblaster();
std::unique_ptr<ReportfoldModule> create_sickle();
class DragenReadlensModule : public GroupDModule<DragenReadlensModule> {
 public:
  static constexpr std::string_view kId = "dragen_readlens";
  DragenReadlensModule();
  std::optional<std::string> run() override;
  // sample -> read ("Read1", "Read2") -> metric group -> metric -> value
  SampleData dragen_readlens_data;
  std::unordered_set<std::string> dragen_readlens_samples;
};

std::unique_ptr<ReportfoldModule> create_dragen_readlens();
class AnglerfishModule : public GroupDModule<AnglerfishModule> {
 public:
  static constexpr std::string_view kId = "anglerfish";
  AnglerfishModule();
  std::optional<std::string> run() override;
  // The General Statistics rows: one per library the reports name, and "undetermined".
  void general_stats() const;
  SampleData data;
};

class JcviModule : public GroupDModule<JcviModule> {
 public:
  static constexpr std::string_view kId = "jcvi";
  JcviModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData data;
};

class StacksModule : public GroupDModule<StacksModule> {
 public:
  static constexpr std::string_view kId = "stacks";
  StacksModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

std::unique_ptr<ReportfoldModule> create_anglerfish();
std::unique_ptr<ReportfoldModule> create_jcvi();
std::unique_ptr<ReportfoldModule> create_stacks();
std::unique_ptr<ReportfoldModule> create_samtools();
std::unique_ptr<ReportfoldModule> create_featurecounts();

}  // namespace orvan::reportfold::modules
