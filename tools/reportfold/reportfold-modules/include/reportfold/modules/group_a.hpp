#pragma once

// Modules of outside tools' outputs (group A): each holds the shared module state and its own
// per-sample data, and registers at start-up (all of the group ahead of the other modules).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::modules {

// The shape every module of the group shares: `base`, then its own data.
template <class Derived>
class GroupAModule : public ReportfoldModule {
 public:
  explicit GroupAModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

class CheckatlasModule : public GroupAModule<CheckatlasModule> {
 public:
  static constexpr std::string_view kId = "checkatlas";
  CheckatlasModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};
// The curve reduced to 1000 evenly spaced points and the last, when longer than 1000.
std::vector<std::pair<std::int64_t, double>> checkatlas_downsample(const std::map<std::int64_t, double>& points);

class Bases2fastqModule : public GroupAModule<Bases2fastqModule> {
 public:
  static constexpr std::string_view kId = "bases2fastq";
  Bases2fastqModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class GatkModule : public GroupAModule<GatkModule> {
 public:
  static constexpr std::string_view kId = "gatk";
  GatkModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData sample_data;
};
Json gatk_parse_analyze_saturation_mutagenesis(std::string_view text);
Json gatk_parse_varianteval(std::string_view text);
Json gatk_parse_base_recalibrator(std::string_view text);

class OdgiModule : public GroupAModule<OdgiModule> {
 public:
  static constexpr std::string_view kId = "odgi";
  OdgiModule();
  std::optional<std::string> run() override;
  // The flat record of one statistics document, or nothing when a required field is missing.
  static std::optional<Json> compress_stats_data(const Json& doc);
  SampleData sample_data;
};
// The first element's value under the key that is a mapping with "path" "all_paths".
const Json* odgi_find_all_paths_entry(const Json& list, const char* entry_key);

class FastqeModule : public GroupAModule<FastqeModule> {
 public:
  static constexpr std::string_view kId = "fastqe";
  FastqeModule();
  std::optional<std::string> run() override;
  SampleData fastqe_data;
};

class GtdbtkModule : public GroupAModule<GtdbtkModule> {
 public:
  static constexpr std::string_view kId = "gtdbtk";
  GtdbtkModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class IsoseqModule : public GroupAModule<IsoseqModule> {
 public:
  static constexpr std::string_view kId = "isoseq";
  IsoseqModule();
  std::optional<std::string> run() override;
  void parse_cluster_files();
  void parse_refine_json_files();
  void parse_refine_files();
  void add_general_stats_cluster();
  SampleData cluster_data;      // sample -> cluster id -> lines naming it
  SampleData refine_json_data;  // sample -> the summary document as parsed
  SampleData refine_csv_data;   // sample -> metric -> values
};

class SeqwhoModule : public GroupAModule<SeqwhoModule> {
 public:
  static constexpr std::string_view kId = "seqwho";
  SeqwhoModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class NanostatModule : public GroupAModule<NanostatModule> {
 public:
  static constexpr std::string_view kId = "nanostat";
  NanostatModule();
  std::optional<std::string> run() override;
  void parse_metrics_report(const Json& f);
  void parse_legacy_nanostat_log(const Json& f);
  // One sample's values filed under their kind; data of no kind is dropped.
  // The file f gives the sample's statistics of one kind of report.
  void save_data(const std::string& s_name, std::unordered_map<std::string, Json> stats, const Json& f);
  void stats_table(const std::string& kind);
  void reads_by_quality_plot();
  SampleData stats_by_sample;
  bool seen_quality_keys = false;
  bool seen_aligned = false;
  bool seen_seq_summary = false;
  bool seen_fastq = false;
  bool seen_fasta = false;
  bool n50_column_added = false;
};

class PorechopModule : public GroupAModule<PorechopModule> {
 public:
  static constexpr std::string_view kId = "porechop";
  PorechopModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class NextcladeModule : public GroupAModule<NextcladeModule> {
 public:
  static constexpr std::string_view kId = "nextclade";
  NextcladeModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class SupernovaModule : public GroupAModule<SupernovaModule> {
 public:
  static constexpr std::string_view kId = "supernova";
  SupernovaModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

std::unique_ptr<ReportfoldModule> create_checkatlas();
std::unique_ptr<ReportfoldModule> create_bases2fastq();
std::unique_ptr<ReportfoldModule> create_gatk();
std::unique_ptr<ReportfoldModule> create_odgi();
std::unique_ptr<ReportfoldModule> create_fastqe();
std::unique_ptr<ReportfoldModule> create_gtdbtk();
std::unique_ptr<ReportfoldModule> create_isoseq();
std::unique_ptr<ReportfoldModule> create_seqwho();
std::unique_ptr<ReportfoldModule> create_nanostat();
std::unique_ptr<ReportfoldModule> create_porechop();
std::unique_ptr<ReportfoldModule> create_nextclade();
std::unique_ptr<ReportfoldModule> create_supernova();

}  // namespace orvan::reportfold::modules
