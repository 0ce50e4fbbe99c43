#pragma once

// The module of the read trimmer's JSON reports: per sample the summary numbers, the whole report
// (raw data) and the curves (duplication, insert size, quality, GC and N per position).

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/registry.hpp"
#include "reportfold/report/plots.hpp"

namespace orvan::reportfold::modules {

// position (from 1) -> value
using Curve = std::unordered_map<std::int64_t, double>;
// sample -> curve
using SampleCurves = std::unordered_map<std::string, Curve>;
// read section -> sample -> curve
using SectionCurves = std::unordered_map<std::string, SampleCurves>;

class ReadscrubModule : public ReportfoldModule {
 public:
  ReadscrubModule();
  std::string_view name() const override { return "readscrub"; }
  std::optional<std::string> run() override;
  BaseReportfoldModule into_base() && override { return std::move(base); }

  // One found-file record into the maps below; never fails (problems are logged and skipped).
  void parse_logs(const Json& f);

  BaseReportfoldModule base;
  std::unordered_map<std::string, std::unordered_map<std::string, Json>> sample_stats_unordered;
  Json sample_stats = Json::object();  // sample -> record, first-stored order
  SampleCurves duplication_plot_data;
  SampleCurves insert_size_plot_data;
  SectionCurves quality_plot_data;
  SectionCurves gc_content_plot_data;
  SectionCurves n_content_plot_data;
  Json raw_reports = Json::object();  // sample -> whole report
};

// The ordered record of one parsed report (keys in the order they are added).
Json readscrub_data_1_19(const Json& report);
// The module's seven General Statistics columns.
void readscrub_general_stats_table(ReadscrubModule& module);
// Data labels and data sets, in subplot order, of the read sections that hold a point; nothing
// when none does.
std::optional<std::pair<Json, std::vector<report::linegraph_1_19::Dataset>>> filter_pconfig_pdata_subplots(
    const SectionCurves& data, const std::string& label);

std::unique_ptr<ReportfoldModule> create_readscrub();

}  // namespace orvan::reportfold::modules
