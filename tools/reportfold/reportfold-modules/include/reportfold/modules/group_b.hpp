#pragma once

// Modules of outside tools' outputs (group B): each holds the shared module state and its own
// per-sample data, and registers at start-up (the group's order fixed in one place).

#include <array>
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

// The shape every module of the group shares: `base`, then its own data.
template <class Derived>
class GroupBModule : public ReportfoldModule {
 public:
  explicit GroupBModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

class PurpleModule : public GroupBModule<PurpleModule> {
 public:
  static constexpr std::string_view kId = "purple";
  PurpleModule();
  std::optional<std::string> run() override;
  SampleData data;
};
// The metrics of one key-value summary text (metric key -> number), empty when none.
Json purple_parse(std::string_view text);

class GopeaksModule : public GroupBModule<GopeaksModule> {
 public:
  static constexpr std::string_view kId = "gopeaks";
  GopeaksModule();
  std::optional<std::string> run() override;
  SampleData data;
};

class FiltlongModule : public GroupBModule<FiltlongModule> {
 public:
  static constexpr std::string_view kId = "filtlong";
  FiltlongModule();
  std::optional<std::string> run() override;
  SampleData data;
};
// The number of a log line: its second space-separated word without its dots, 0 when that does
// not read as a number (null when it reads as one that is not finite).
Json filtlong_line_number(std::string_view line);

class ConpairModule : public GroupBModule<ConpairModule> {
 public:
  static constexpr std::string_view kId = "conpair";
  ConpairModule();
  std::optional<std::string> run() override;
  SampleData data;
};
// The report's numbers (metric key -> number), empty when none is found.
Json conpair_parse(std::string_view text);

class HostileModule : public GroupBModule<HostileModule> {
 public:
  static constexpr std::string_view kId = "hostile";
  HostileModule();
  std::optional<std::string> run() override;
  // The report's records in array order (an element that is no object as an empty one), or
  // nothing when the text is not a JSON array.
  static std::optional<std::vector<Json>> parse_json(std::string_view text);
  void add_section();
  SampleData data;
};
// The last component of a path (slash or backslash separated, "." skipped), empty when none or "..".
std::string last_path_component(std::string_view path);

class FreyjaModule : public GroupBModule<FreyjaModule> {
 public:
  static constexpr std::string_view kId = "freyja";
  FreyjaModule();
  std::optional<std::string> run() override;
  SampleData data;
};
// The (lineage, abundance) pairs of a summary line's list (lineage -> number, null when not
// finite), empty when none.
Json freyja_parse_summary(std::string_view field);

class XeniumModule : public GroupBModule<XeniumModule> {
 public:
  static constexpr std::string_view kId = "xenium";
  XeniumModule();
  std::optional<std::string> run() override;
  SampleData data;
};
// The metrics summary's first row by its column names (numbers, or texts), empty when the text
// has no such row.
Json xenium_parse_metrics(std::string_view text);
// The experiment object's number and text members added to the record.
void xenium_add_experiment(Json& record, const Json& doc);

class CellrangerModule : public GroupBModule<CellrangerModule> {
 public:
  static constexpr std::string_view kId = "cellranger";
  CellrangerModule();
  std::optional<std::string> run() override;
  SampleData data;
};
// A web summary's metrics (an object), or nothing when the page holds none.
std::optional<Json> parse_cellranger_html(std::string_view page);

class TophatModule : public GroupBModule<TophatModule> {
 public:
  static constexpr std::string_view kId = "tophat";
  TophatModule();
  std::optional<std::string> run() override;
  SampleData data;
};
// An alignment summary's values with the derived counts, or nothing when fewer than four are read.
std::optional<Json> tophat_parse(std::string_view text);

class LongrangerModule : public GroupBModule<LongrangerModule> {
 public:
  static constexpr std::string_view kId = "longranger";
  LongrangerModule();
  std::optional<std::string> run() override;
  SampleData data;
  std::unordered_map<std::string, std::string> invocation_sample_ids;  // run folder -> sample id
};
// The sample id of an _invocation text's first sample_id line, empty when none.
std::string longranger_invocation_sample_id(std::string_view text);
// The summary's value row by its column names (empty when it has fewer than two lines).
Json longranger_parse_summary(std::string_view text);

class AtaqvModule : public GroupBModule<AtaqvModule> {
 public:
  static constexpr std::string_view kId = "ataqv";
  AtaqvModule();
  std::optional<std::string> run() override;
  void general_stats();
  SampleData data;
};
// One report's record from its "metrics" object.
Json ataqv_record(const Json& metrics);
// The array of (key, count) pairs under `key` as an object; numeric keys written in decimal.
Json ataqv_count_map(const Json& metrics, const char* key, bool numeric_keys);

class NgsderiveModule : public GroupBModule<NgsderiveModule> {
 public:
  static constexpr std::string_view kId = "ngsderive";
  NgsderiveModule();
  std::optional<std::string> run() override;
  // One result table's rows into `target`, keyed by the cleaned "File" cells.
  void parse_csv(const Json& f, SampleData& target);
  // Strandedness, instrument, read length, encoding, junction annotation.
  std::array<SampleData, 5> results;
};

class RnaSeqcModule : public GroupBModule<RnaSeqcModule> {
 public:
  static constexpr std::string_view kId = "rna_seqc";
  RnaSeqcModule();
  std::optional<std::string> run() override;
  SampleData data;

 private:
  void store(const std::string& s_name, Json metrics, const Json& f);
};

class GoleftIndexcovModule : public GroupBModule<GoleftIndexcovModule> {
 public:
  static constexpr std::string_view kId = "goleft_indexcov";
  GoleftIndexcovModule();
  std::optional<std::string> run() override;
  void parse_roc();
  void parse_bins();
  std::vector<std::string> zero_bins;               // samples whose bins are all empty, as met
  std::unordered_map<std::string, SampleData> roc;  // chromosome -> sample -> coverage -> fraction
  SampleData bins;                                  // sample -> {"x", "y"}
};

class HicexplorerModule : public GroupBModule<HicexplorerModule> {
 public:
  static constexpr std::string_view kId = "hicexplorer";
  HicexplorerModule();
  std::optional<std::string> run() override;
  static void rename_key(Json& record, const std::string& from, const std::string& to);
  void general_stats() const;
  SampleData data;
};
// A QC log's labelled values (label -> number, null or text; a second value under label + "_pct").
Json hicexplorer_parse(std::string_view text);
// The keys of the "Pairs considered" wording turned into those of the "Sequenced reads" one.
void hicexplorer_convert(Json& record);

class NgsbitsModule : public GroupBModule<NgsbitsModule> {
 public:
  static constexpr std::string_view kId = "ngsbits";
  NgsbitsModule();
  std::optional<std::string> run() override;
  // The quality parameters of a qcML report, its cleaned sample name under "__s_name__"; nothing
  // when the report is cut inside a value.
  std::optional<Json> parse_qcml_content(const Json& f) const;
  SampleData readqc_data;
  SampleData mappingqc_data;
  SampleData samplegender_data;
};

class HomerModule : public GroupBModule<HomerModule> {
 public:
  static constexpr std::string_view kId = "homer";
  HomerModule();
  std::optional<std::string> run() override;
  // The cleaned last component of the folder that holds the file.
  std::string sname_from_root(const Json& f) const;
  // The peak file's header entries, empty when it has none; the last tag directory's value text.
  static Json parse_findpeaks(std::string_view text, std::optional<std::string>* tag_directory = nullptr);
  // Field 1 -> field 3 of a tab-separated table after its header; nothing when a number fails.
  static std::optional<Json> parse_two_col(const Json& f);
  SampleData findpeaks_data;
  SampleData gc_content_data;
  SampleData restriction_dist_data;
  SampleData length_dist_data;
  SampleData chrom_coverage_data;
  SampleData freq_dist_data;
  SampleData taginfo_data;

 private:
  void findpeaks_pass();
  void write_data() const;
  void findpeaks_general_stats() const;
  void taginfo_general_stats() const;
  void add_sections();
};
// The tag-directory file rules: one of "restriction", "length", "frequency", "chromosomes",
// "statistics" on a whole text; nothing when a number that must read does not.
std::optional<Json> homer_parse_tag_file(std::string_view rule, std::string_view text);

std::unique_ptr<ReportfoldModule> create_purple();
std::unique_ptr<ReportfoldModule> create_gopeaks();
std::unique_ptr<ReportfoldModule> create_filtlong();
std::unique_ptr<ReportfoldModule> create_conpair();
std::unique_ptr<ReportfoldModule> create_hostile();
std::unique_ptr<ReportfoldModule> create_freyja();
std::unique_ptr<ReportfoldModule> create_xenium();
std::unique_ptr<ReportfoldModule> create_cellranger();
std::unique_ptr<ReportfoldModule> create_tophat();
std::unique_ptr<ReportfoldModule> create_longranger();
std::unique_ptr<ReportfoldModule> create_ataqv();
std::unique_ptr<ReportfoldModule> create_ngsderive();
std::unique_ptr<ReportfoldModule> create_rna_seqc();
std::unique_ptr<ReportfoldModule> create_goleft_indexcov();
std::unique_ptr<ReportfoldModule> create_hicexplorer();
std::unique_ptr<ReportfoldModule> create_ngsbits();
std::unique_ptr<ReportfoldModule> create_homer();

}  // namespace orvan::reportfold::modules
