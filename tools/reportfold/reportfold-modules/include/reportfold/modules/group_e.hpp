#pragma once

// Modules of outside tools' outputs (group E): each holds the shared module state and its own
// per-sample stores, and registers at start-up in the group's fixed order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// The compact text of a plot specification: "plot_type", the data under `data_key`, then "config".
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
};

std::unique_ptr<ReportfoldModule> create_cutadapt();

}  // namespace orvan::reportfold::modules
