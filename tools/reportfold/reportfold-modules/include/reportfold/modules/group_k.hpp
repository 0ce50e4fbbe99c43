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

std::unique_ptr<ReportfoldModule> create_bclconvert();
std::unique_ptr<ReportfoldModule> create_multivcfanalyzer();
std::unique_ptr<ReportfoldModule> create_metaphlan();
std::unique_ptr<ReportfoldModule> create_biobambam2();

}  // namespace orvan::reportfold::modules
