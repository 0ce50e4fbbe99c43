#pragma once

// Modules of outside tools' outputs (group E): each holds the shared module state and its own
// per-sample stores, and registers at start-up in the group's fixed order.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::modules {

// The shape every module of the group shares: `base`, then its own stores.
template <class Derived>
class GroupEModule : public ReportfoldModule {
 public:
  explicit GroupEModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

// The compact text of a plot description: "plot_type", the data under `data_key`, then "config".
std::string plot_spec(std::string_view plot_type, std::string_view data_key, Json data, Json config);

class CutadaptModule : public GroupEModule<CutadaptModule> {
 public:
  static constexpr std::string_view kId = "cutadapt";
  CutadaptModule();
  std::optional<std::string> run() override;
  void parse_log(const Json& f);
  void parse_json(const Json& f);
  SampleData sample_data;
  // end label ("default", "5", "3") -> plot sample name -> trimmed length -> read count.
  std::unordered_map<std::string, std::unordered_map<std::string, std::unordered_map<std::int64_t, std::int64_t>>>
      trimmed_length_counts;

 private:
  void derive_values();
  void add_filtered_reads_section();
  void add_trimmed_length_sections();
  // A sample's record is stored: the trimmed lengths its earlier record gave leave the plots.
  void store_record(const std::string& s_name, Json record, const Json& f);
  // The lengths of one of the sample's series, kept with the sample's record.
  std::unordered_map<std::int64_t, std::int64_t>& series(const std::string& s_name, const std::string& label,
                                                         const std::string& plot_name);
  // Per sample, the series (end label, plot sample name) its record's report gave.
  std::unordered_map<std::string, std::set<std::pair<std::string, std::string>>> series_of_;
};

// Label = value texts: plain, or sectioned (lines count only under a ">>>>>>>" header, and the
// mapped-read count of the "Globals inside" section gets a label of its own).
enum class KeyValueMode { Plain, Sectioned };
std::unordered_map<std::string, std::string> qualimap_key_values(std::string_view text, KeyValueMode mode);
// (label, field key) pairs read as integers (digits only), floats and percentages.
using LabelPairs = std::vector<std::pair<const char*, const char*>>;
SampleData::mapped_type qualimap_numerals(const std::unordered_map<std::string, std::string>& labels,
                                          const LabelPairs& ints, const LabelPairs& floats,
                                          const LabelPairs& percentages);
// The version of the tool's stamp in a text, if any.
std::optional<std::string> qualimap_version(const Json& f);

class MinionqcModule : public GroupEModule<MinionqcModule> {
 public:
  static constexpr std::string_view kId = "minionqc";
  MinionqcModule();
  std::optional<std::string> run() override;
  void general_stats() const;
  // A group's statistics, one level of nested mappings opened as "outer inner" keys.
  static Json flatten_reads_data(const Json& group);
  std::vector<std::string> quality_thresholds;
  SampleData all_reads_data;
};

class QualimapModule : public GroupEModule<QualimapModule> {
 public:
  static constexpr std::string_view kId = "qualimap";
  QualimapModule();
  std::optional<std::string> run() override;
  void bamqc_general_stats() const;
  // The sample named after the folder above the found file's folder.
  std::string get_s_name(const Json& f) const;
  SampleData bamqc_genome_results;
  SampleData rnaseq_genome_results;

 private:
  void read_bamqc();
  void read_rnaseq();
  void read_versions(const std::string& sp_key);
  void bamqc_outputs();
  void rnaseq_outputs();
};

class UmicollapseModule : public GroupEModule<UmicollapseModule> {
 public:
  static constexpr std::string_view kId = "umicollapse";
  UmicollapseModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class GanonModule : public GroupEModule<GanonModule> {
 public:
  static constexpr std::string_view kId = "ganon";
  GanonModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  void general_stats() const;
  SampleData samples;
};

class SeqfuModule : public GroupEModule<SeqfuModule> {
 public:
  static constexpr std::string_view kId = "seqfu";
  SeqfuModule();
  std::optional<std::string> run() override;
  void add_general_stats() const;
  void add_sequence_lengths_section();
  SampleData stats;

 private:
  void read_file(const Json& f);
};

class SalmonModule : public GroupEModule<SalmonModule> {
 public:
  static constexpr std::string_view kId = "salmon";
  SalmonModule();
  std::optional<std::string> run() override;
  void general_stats_meta() const;
  SampleData meta_samples;
  SampleData fld_samples;
  SampleData lfc_samples;

 private:
  void read_meta();
  void read_fld();
  void read_lfc();
};

class PreseqModule : public GroupEModule<PreseqModule> {
 public:
  static constexpr std::string_view kId = "preseq";
  PreseqModule();
  std::optional<std::string> run() override;
  void add_library_complexity_section();
  // sample -> total count (as its shortest text) -> expected distinct count.
  SampleData reads_data;
  SampleData bases_data;
};

class KallistoModule : public GroupEModule<KallistoModule> {
 public:
  static constexpr std::string_view kId = "kallisto";
  KallistoModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class SnpsplitModule : public GroupEModule<SnpsplitModule> {
 public:
  static constexpr std::string_view kId = "snpsplit";
  SnpsplitModule();
  std::optional<std::string> run() override;
  void parse_report(const Json& f);
  SampleData samples;
};

std::unique_ptr<ReportfoldModule> create_umicollapse();
std::unique_ptr<ReportfoldModule> create_ganon();
std::unique_ptr<ReportfoldModule> create_seqfu();
std::unique_ptr<ReportfoldModule> create_preseq();
std::unique_ptr<ReportfoldModule> create_salmon();
std::unique_ptr<ReportfoldModule> create_cutadapt();
std::unique_ptr<ReportfoldModule> create_kallisto();
std::unique_ptr<ReportfoldModule> create_minionqc();
std::unique_ptr<ReportfoldModule> create_qualimap();
std::unique_ptr<ReportfoldModule> create_snpsplit();

}  // namespace orvan::reportfold::modules
