#pragma once

// Modules of outside tools' outputs (group K): each holds the shared module state and its own
// per-sample records, and registers at start-up in the group's fixed order.

#include <cstdint>
#include <functional>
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

// A constant expression of a module, compiled (it cannot fail to compile).
core::Regex constant_regex(std::string_view expression);
// Decimal digits with one optional leading "+", within the unsigned 64-bit range; else nothing.
std::optional<std::uint64_t> plain_unsigned(std::string_view text);

// One data line of the PacBio tools' text reports: the label's name, its "(X)" letter when its
// last word is one, and the words after the first colon. Nothing for a line without a colon or
// without a label.
struct PacbioLine {
  std::string name;
  std::optional<char> letter;
  std::vector<std::string> tokens;
};
std::optional<PacbioLine> pacbio_line(std::string_view line);
// The letter of a section header line ("... for (X):" at its very end).
std::optional<char> pacbio_header_letter(std::string_view line);
// A float's integer part, held at the signed 64-bit limits; NaN gives 0.
std::int64_t saturating_int(double value);

namespace ccs {
// The consensus tool's text report: each top-level line's record ("count", "percentage"), the
// sections attached to the line that carries their letter; nothing when no line gives a record.
std::optional<Json> parse_pacbio_log(std::string_view text);
}  // namespace ccs

namespace lima {
// The barcode demultiplexer's summary: records of lines that carry a letter, and each section's
// lines under their name and the section's letter; empty when no line gives one.
Json parse_pacbio_log(std::string_view text);
}  // namespace lima

namespace pairtools {
// One statistics file's record: the eight core counts, their five percentages (null when not
// finite; the duplicates' of the mapped pairs), the pair types, the cis pairs by distance band; nothing when a core
// count is missing.
std::optional<Json> read_stats_from_file(std::string_view text);
}  // namespace pairtools

// The shape every module of the group shares: `base`, then its own data.
template <class Derived>
class GroupKModule : public ReportfoldModule {
 public:
  explicit GroupKModule(BaseReportfoldModule b) : base(std::move(b)) {}
  std::string_view name() const override { return Derived::kId; }
  BaseReportfoldModule into_base() && override { return std::move(base); }
  BaseReportfoldModule base;
};

class MetaphlanModule : public GroupKModule<MetaphlanModule> {
 public:
  static constexpr std::string_view kId = "metaphlan";
  MetaphlanModule();
  std::optional<std::string> run() override;
  // The rows {"tax_rank", "taxonomy", "rel_abundance"} of one profile, in file order.
  static Json parse_profile(std::string_view text);
  void general_stats() const;
  std::unordered_map<std::string, Json> sample_rows;  // sample -> array of rows
  std::unordered_map<std::string, std::unordered_map<std::string, double>> taxon_totals;
};

class Biobambam2Module : public GroupKModule<Biobambam2Module> {
 public:
  static constexpr std::string_view kId = "biobambam2";
  Biobambam2Module();
  std::optional<std::string> run() override;
  void parse_metrics(const Json& f);
  SampleData metrics;
};

class BclconvertModule : public GroupKModule<BclconvertModule> {
 public:
  static constexpr std::string_view kId = "bclconvert";
  BclconvertModule();
  std::optional<std::string> run() override;
  void general_stats() const;
  // Each data row (after the header) with at least `min_fields` trimmed fields, not of the
  // undetermined reads, added to its sample's metrics; the file a data source per row.
  void read_rows(const Json& f, std::size_t min_fields,
                 const std::function<void(const std::vector<std::string_view>&, Json&)>& add);
  SampleData metrics;
};

class MultivcfanalyzerModule : public GroupKModule<MultivcfanalyzerModule> {
 public:
  static constexpr std::string_view kId = "multivcfanalyzer";
  MultivcfanalyzerModule();
  std::optional<std::string> run() override;
  void parse_json(const Json& f);
  SampleData samples;
};

class SlamdunkModule : public GroupKModule<SlamdunkModule> {
 public:
  static constexpr std::string_view kId = "slamdunk";
  SlamdunkModule();
  std::optional<std::string> run() override;
  void parse_summary(const Json& f);
  SampleData samples;
};

class CcsModule : public GroupKModule<CcsModule> {
 public:
  static constexpr std::string_view kId = "ccs";
  CcsModule();
  std::optional<std::string> run() override;
  static Json make_v5_entry(const std::string& label, std::int64_t value);
  // The JSON report's processing record {"id", "attributes"} of a read text report.
  static Json record_from_text(const Json& parsed);
  SampleData samples;
};

class LimaModule : public GroupKModule<LimaModule> {
 public:
  static constexpr std::string_view kId = "lima";
  LimaModule();
  std::optional<std::string> run() override;
  void parse_counts(const Json& f);
  SampleData summaries;
  SampleData counts;
};

class FgbioModule : public GroupKModule<FgbioModule> {
 public:
  static constexpr std::string_view kId = "fgbio";
  FgbioModule();
  std::optional<std::string> run() override;
  void parse_family_sizes(const Json& f);
  // The errors over all bases of an error-rate table's positions, in percent; nothing for a file
  // that is not such a table or has no bases.
  static std::optional<double> error_percentage(std::string_view text);
  SampleData family_counts;
  SampleData error_rates;
};

class Varscan2Module : public GroupKModule<Varscan2Module> {
 public:
  static constexpr std::string_view kId = "varscan2";
  Varscan2Module();
  std::optional<std::string> run() override;
  void parse_varscan(const Json& f);
  SampleData samples;
};

class PairtoolsModule : public GroupKModule<PairtoolsModule> {
 public:
  static constexpr std::string_view kId = "pairtools";
  PairtoolsModule();
  std::optional<std::string> run() override;
  void general_stats() const;
  SampleData samples;
};

class HappyModule : public GroupKModule<HappyModule> {
 public:
  static constexpr std::string_view kId = "happy";
  HappyModule();
  std::optional<std::string> run() override;
  void parse_summary(const Json& f);
  SampleData indel;  // row id (sample_type_filter) -> cells
  SampleData snp;
};

class EigenstratdatabasetoolsModule : public GroupKModule<EigenstratdatabasetoolsModule> {
 public:
  static constexpr std::string_view kId = "eigenstratdatabasetools";
  EigenstratdatabasetoolsModule();
  std::optional<std::string> run() override;
  void parse_coverage(const Json& f);
  SampleData data;
};

std::unique_ptr<ReportfoldModule> create_happy();
std::unique_ptr<ReportfoldModule> create_eigenstratdatabasetools();
std::unique_ptr<ReportfoldModule> create_varscan2();
std::unique_ptr<ReportfoldModule> create_pairtools();
std::unique_ptr<ReportfoldModule> create_lima();
std::unique_ptr<ReportfoldModule> create_fgbio();
std::unique_ptr<ReportfoldModule> create_slamdunk();
std::unique_ptr<ReportfoldModule> create_ccs();
std::unique_ptr<ReportfoldModule> create_bclconvert();
std::unique_ptr<ReportfoldModule> create_multivcfanalyzer();
std::unique_ptr<ReportfoldModule> create_metaphlan();
std::unique_ptr<ReportfoldModule> create_biobambam2();

}  // namespace orvan::reportfold::modules
