#pragma once

// Modules of outside tools' outputs (group I): each holds the shared module state and its own
// per-sample records, and registers at start-up in the group's fixed order.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reportfold/modules/registry.hpp"
#include "reportfold/modules/tool_text.hpp"

namespace orvan::reportfold::core {
class Regex;
}  // namespace orvan::reportfold::core

namespace orvan::reportfold::modules {

// A float cut toward zero as a signed 64-bit integer: not-a-number is 0, values past the range
// the nearest limit.
std::int64_t saturating_trunc(double value);
// For a line starting with `prefix`: the rest, trimmed, as an integer under `key` when it is one.
// True when the prefix matched.
bool take_prefixed_int(std::string_view line, std::string_view prefix, const char* key, Json& record);
// One of the modules' fixed expressions, compiled on first use (a fixed text always compiles).
const core::Regex& fixed_regex(std::string_view expression);

// The shape every module of the group shares: `base`, then its own data.
template <class Derived>
class GroupIModule : public ReportfoldModule {
 public:
  explicit GroupIModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

class SortmernaModule : public GroupIModule<SortmernaModule> {
 public:
  static constexpr std::string_view kId = "sortmerna";
  SortmernaModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class BbdukModule : public GroupIModule<BbdukModule> {
 public:
  static constexpr std::string_view kId = "bbduk";
  BbdukModule();
  std::optional<std::string> run() override;
  SampleData samples;

 private:
  void parse_log(const Json& f);
};

class Bowtie1Module : public GroupIModule<Bowtie1Module> {
 public:
  static constexpr std::string_view kId = "bowtie1";
  Bowtie1Module();
  std::optional<std::string> run() override;
  SampleData samples;

 private:
  void parse_log(const Json& f);
};

class MosdepthModule : public GroupIModule<MosdepthModule> {
 public:
  static constexpr std::string_view kId = "mosdepth";
  MosdepthModule();
  std::optional<std::string> run() override;
  // A distribution file of one scope into that scope's cumulative and General Statistics tables.
  void parse_dist(const Json& f, SampleData& cumulative, SampleData& stats);
  SampleData summary;     // sample -> every metric; the General Statistics rows
  SampleData cumulative;  // sample -> coverage level (text) -> percentage of bases

 private:
  void parse_summary(const Json& f);
};

class FlashModule : public GroupIModule<FlashModule> {
 public:
  static constexpr std::string_view kId = "flash";
  FlashModule();
  std::optional<std::string> run() override;
  // The run blocks of one log, in order.
  static std::vector<std::string> split_log(std::string_view text);
  // The number after "<field>:" and white space; 0 when absent or not of the form.
  static std::int64_t get_field(std::string_view field, std::string_view text);
  static double get_field_float(std::string_view field, std::string_view text);
  SampleData samples;
  SampleData histograms;  // sample -> first column (text) -> second column
};

class CheckqcModule : public GroupIModule<CheckqcModule> {
 public:
  static constexpr std::string_view kId = "checkqc";
  CheckqcModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData rows;  // row name (lane, lane and read, sample and lane, or index) -> findings
};

// The bisulfite aligner's QC table readers: the whole text of one file and its name (for the log);
// nothing when the file gives no sample.
namespace biscuit {
std::optional<Json> parse_align_mapq(std::string_view text, std::string_view fn);
std::optional<Json> parse_align_strand(std::string_view text, std::string_view fn);
std::optional<Json> parse_align_isize(std::string_view text, std::string_view fn);
std::optional<Json> parse_dup_report(std::string_view text, std::string_view fn);
std::optional<Json> parse_qc_cv(std::string_view text, std::string_view fn);
std::optional<Json> parse_covdist(std::string_view text, std::string_view fn);
std::optional<Json> parse_retention_readpos(std::string_view text, std::string_view fn);
std::optional<Json> parse_avg_retention(std::string_view text, std::string_view fn);
}  // namespace biscuit

class BiscuitModule : public GroupIModule<BiscuitModule> {
 public:
  static constexpr std::string_view kId = "biscuit";
  BiscuitModule();
  std::optional<std::string> run() override;
  std::unordered_map<std::string, SampleData> kinds;  // file kind -> sample -> parsed table
};

class DedupModule : public GroupIModule<DedupModule> {
 public:
  static constexpr std::string_view kId = "dedup";
  DedupModule();
  std::optional<std::string> run() override;
  // The metrics as floats with the derived read counts.
  static Json sample_record(const Json& metrics);
  SampleData samples;
};

class NanoqModule : public GroupIModule<NanoqModule> {
 public:
  static constexpr std::string_view kId = "nanoq";
  NanoqModule();
  std::optional<std::string> run() override;
  // One report's metrics; nothing when no line gives one.
  static std::optional<Json> parse_report(std::string_view text);
  void add_table();
  SampleData samples;
};

class MotusModule : public GroupIModule<MotusModule> {
 public:
  static constexpr std::string_view kId = "motus";
  MotusModule();
  std::optional<std::string> run() override;
  void general_stats() const;
  SampleData samples;
};

class SourmashModule : public GroupIModule<SourmashModule> {
 public:
  static constexpr std::string_view kId = "sourmash";
  SourmashModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class BiobloomtoolsModule : public GroupIModule<BiobloomtoolsModule> {
 public:
  static constexpr std::string_view kId = "biobloomtools";
  BiobloomtoolsModule();
  std::optional<std::string> run() override;
  // Filter id -> hit count of one table; nothing when no line after the header has a tab.
  static std::optional<Json> parse_logs(std::string_view text);
  SampleData samples;
};

class XenomeModule : public GroupIModule<XenomeModule> {
 public:
  static constexpr std::string_view kId = "xenome";
  XenomeModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class DisambiguateModule : public GroupIModule<DisambiguateModule> {
 public:
  static constexpr std::string_view kId = "disambiguate";
  DisambiguateModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class FlexbarModule : public GroupIModule<FlexbarModule> {
 public:
  static constexpr std::string_view kId = "flexbar";
  FlexbarModule();
  std::optional<std::string> run() override;
  // Group 1 of the pattern's first match in the line as an integer; 0 without a match or number.
  static std::int64_t parse_int(std::string_view line, std::string_view pattern);
  // A run's counts with the bases removed (absolute and per cent), stored under the sample; an
  // empty row stores nothing.
  void save_data(SampleData& data, const std::string& s_name, const Json& row, const Json& f);
  SampleData samples;
};

class LeehomModule : public GroupIModule<LeehomModule> {
 public:
  static constexpr std::string_view kId = "leehom";
  LeehomModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class ProtscanModule : public GroupIModule<ProtscanModule> {
 public:
  static constexpr std::string_view kId = "protscan";
  ProtscanModule();
  std::optional<std::string> run() override;
  SampleData samples;
};

class ClusterflowModule : public GroupIModule<ClusterflowModule> {
 public:
  static constexpr std::string_view kId = "clusterflow";
  ClusterflowModule();
  std::optional<std::string> run() override;
  void parse_file(const Json& f);
  SampleData general_stats;
  std::map<std::string, std::vector<std::string>> commands;  // pipeline id -> commands, in read order
  SampleData runfiles;                                       // sample -> pipeline_name, pipeline_id, pipeline_start
};

std::unique_ptr<ReportfoldModule> create_sortmerna();
std::unique_ptr<ReportfoldModule> create_bbduk();
std::unique_ptr<ReportfoldModule> create_bowtie1();
std::unique_ptr<ReportfoldModule> create_mosdepth();
std::unique_ptr<ReportfoldModule> create_flash();
std::unique_ptr<ReportfoldModule> create_checkqc();
std::unique_ptr<ReportfoldModule> create_biscuit();
std::unique_ptr<ReportfoldModule> create_dedup();
std::unique_ptr<ReportfoldModule> create_nanoq();
std::unique_ptr<ReportfoldModule> create_motus();
std::unique_ptr<ReportfoldModule> create_sourmash();
std::unique_ptr<ReportfoldModule> create_biobloomtools();
std::unique_ptr<ReportfoldModule> create_xenome();
std::unique_ptr<ReportfoldModule> create_disambiguate();
std::unique_ptr<ReportfoldModule> create_flexbar();
std::unique_ptr<ReportfoldModule> create_leehom();
std::unique_ptr<ReportfoldModule> create_protscan();
std::unique_ptr<ReportfoldModule> create_clusterflow();

}  // namespace orvan::reportfold::modules
