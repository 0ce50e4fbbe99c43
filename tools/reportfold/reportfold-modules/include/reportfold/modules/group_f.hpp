#pragma once

// Modules of outside tools' outputs (group F): each holds the shared module state and its own
// per-sample records, and registers at start-up with the rest of the group.

#include <cstdint>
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
class GroupFModule : public ReportfoldModule {
 public:
  explicit GroupFModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

// The version after `lead`, any one character and a blank: digits and points, followed by `close`
// when it is given ("AdapterRemoval ver. 2.3.3", "ClipAndMerge (v. 1.7.8)"). The first match
// counts; digits and white space are those of Unicode, as in the other expressions.
std::optional<std::string> version_after(std::string_view text, std::string_view lead, char close = '\0');
// The first `label`, white space, then the value: digits (`decimal`: digits, a point and digits),
// or the run of characters that are no white space when `word`. The first match counts, even
// when its digits (of another script) then read as no number.
enum class Labelled { Digits, Decimal, Word };
std::optional<std::string> labelled_value(std::string_view text, std::string_view label, Labelled kind);
// A table cell as stored: the number when the whole text reads as one (null when not finite),
// else the text.
Json number_or_text(std::string_view cell);
// Header names and a row's cells paired from the second position on, up to the shorter list,
// each cell by `number_or_text` (trimmed first when `trim_cells`); a repeated name keeps the later.
Json cells_by_name(const std::vector<std::string_view>& names, const std::vector<std::string_view>& cells,
                   bool trim_cells);

class MethuratorModule : public GroupFModule<MethuratorModule> {
 public:
  static constexpr std::string_view kId = "methurator";
  MethuratorModule();
  std::optional<std::string> run() override;
  // One sample's record from the file's read series, coverage and fit maps (sample -> value).
  static Json extract_sample_data(const std::string& s_name, const Json& reads, const Json& cpgs, const Json& fits);
  SampleData sample_data;
};

class AdapterremovalModule : public GroupFModule<AdapterremovalModule> {
 public:
  static constexpr std::string_view kId = "adapterremoval";
  AdapterremovalModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f, const std::string& s_name);
  SampleData sample_data;
  // The mode travels from file to file: a settings file without a length-table header row is read
  // in the mode of the file before it.
  std::string read_type;
  bool collapsed = false;
  bool collapsed_seen = false;
};

class MaltModule : public GroupFModule<MaltModule> {
 public:
  static constexpr std::string_view kId = "malt";
  MaltModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class HopsModule : public GroupFModule<HopsModule> {
 public:
  static constexpr std::string_view kId = "hops";
  HopsModule();
  std::optional<std::string> run() override;
  // The raw-data table: every record as an object.
  SampleData data_json() const { return sample_data; }
  SampleData sample_data;
};

class ClipandmergeModule : public GroupFModule<ClipandmergeModule> {
 public:
  static constexpr std::string_view kId = "clipandmerge";
  ClipandmergeModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class RockhopperModule : public GroupFModule<RockhopperModule> {
 public:
  static constexpr std::string_view kId = "rockhopper";
  RockhopperModule();
  std::optional<std::string> run() override;
  // sample -> counter -> count, the first block under each name.
  std::unordered_map<std::string, std::unordered_map<std::string, std::int64_t>> parse_rockhopper_summary(
      const std::string& text, const Json& f) const;
  SampleData sample_data;
};

class Checkm2Module : public GroupFModule<Checkm2Module> {
 public:
  static constexpr std::string_view kId = "checkm2";
  Checkm2Module();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class KatModule : public GroupFModule<KatModule> {
 public:
  static constexpr std::string_view kId = "kat";
  KatModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData sample_data;
};

class FastqScreenModule : public GroupFModule<FastqScreenModule> {
 public:
  static constexpr std::string_view kId = "fastq_screen";
  FastqScreenModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData sample_data;
};

class TrimmomaticModule : public GroupFModule<TrimmomaticModule> {
 public:
  static constexpr std::string_view kId = "trimmomatic";
  TrimmomaticModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData sample_data;
};

class SkewerModule : public GroupFModule<SkewerModule> {
 public:
  static constexpr std::string_view kId = "skewer";
  SkewerModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class HicupModule : public GroupFModule<HicupModule> {
 public:
  static constexpr std::string_view kId = "hicup";
  HicupModule();
  std::optional<std::string> run() override;
  void parse_hicup_logs(const Json& f);
  void stats_table() const;
  SampleData sample_data;
};

class SompyModule : public GroupFModule<SompyModule> {
 public:
  static constexpr std::string_view kId = "sompy";
  SompyModule();
  std::optional<std::string> run() override;
  void parse_csv(const Json& f);
  void add_tables();
  SampleData combined;
  SampleData indel;
  SampleData snv;
};

class AfterqcModule : public GroupFModule<AfterqcModule> {
 public:
  static constexpr std::string_view kId = "afterqc";
  AfterqcModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class OptitypeModule : public GroupFModule<OptitypeModule> {
 public:
  static constexpr std::string_view kId = "optitype";
  OptitypeModule();
  std::optional<std::string> run() override;
  SampleData sample_data;
};

class HifiasmModule : public GroupFModule<HifiasmModule> {
 public:
  static constexpr std::string_view kId = "hifiasm";
  HifiasmModule();
  std::optional<std::string> run() override;
  void parse_logs(const Json& f);
  SampleData sample_data;
};

std::unique_ptr<ReportfoldModule> create_methurator();
std::unique_ptr<ReportfoldModule> create_adapterremoval();
std::unique_ptr<ReportfoldModule> create_malt();
std::unique_ptr<ReportfoldModule> create_hops();
std::unique_ptr<ReportfoldModule> create_clipandmerge();
std::unique_ptr<ReportfoldModule> create_rockhopper();
std::unique_ptr<ReportfoldModule> create_checkm2();
std::unique_ptr<ReportfoldModule> create_kat();
std::unique_ptr<ReportfoldModule> create_fastq_screen();
std::unique_ptr<ReportfoldModule> create_trimmomatic();
std::unique_ptr<ReportfoldModule> create_skewer();
std::unique_ptr<ReportfoldModule> create_hicup();
std::unique_ptr<ReportfoldModule> create_sompy();
std::unique_ptr<ReportfoldModule> create_afterqc();
std::unique_ptr<ReportfoldModule> create_optitype();
std::unique_ptr<ReportfoldModule> create_hifiasm();

}  // namespace orvan::reportfold::modules
