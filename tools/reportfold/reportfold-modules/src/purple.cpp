// The tumour purity and ploidy estimator's key-value summaries: every numeric metric of a sample,
// named after the folder that holds the file; ploidy and purity in the General Statistics, all
// metrics in one table.

#include <cmath>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kPurpleLog("purple");

std::string purple_metric_key(std::string_view field) {
  std::string key = unicode_lower(base::utf8::trim(field));
  for (char& c : key)
    if (c == ' ') c = '_';
  return key;
}

}  // namespace

Json purple_parse(std::string_view text) {
  Json metrics = Json::object();
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (fields.size() < 2) continue;
    const auto value = strict_float(fields[1]);
    if (!value) continue;  // a status word such as PASS
    // A value that is not finite is stored as 0, which the table shows as a number.
    metrics[purple_metric_key(fields[0])] = std::isfinite(*value) ? Json(*value) : Json(0);
  }
  return metrics;
}

PurpleModule::PurpleModule()
    : GroupBModule(BaseReportfoldModule(
          "purple", "PURPLE", "purple", "https://github.com/hartwigmedical/hmftools/tree/master/purple",
          "combines B-allele frequency (BAF), read depth ratios, somatic variants and\n"
          "                    structural variant breakpoints to estimate the purity and copy number profile\n"
          "                    of a tumor sample, and also predicts gender, the MSI status, tumor mutational\n"
          "                    load and burden, clonality and the whole genome duplication status.",
          std::nullopt, "10.1038/s41586-019-1689-y")) {}

std::optional<std::string> PurpleModule::run() {
  // Only a user's pattern fills this key: the built-in rows of the tool's QC file and purity
  // table are filed under keys of their own that this module does not read.
  for (const Json& f : base.find_log_files("purple")) {
    // The sample is the folder: the tool names its files after the run, not the sample.
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json metrics = purple_parse(text_entry(f, "f"));
    if (metrics.empty()) continue;  // no metric: the file is dropped quietly
    data[s_name] = std::move(metrics);
    base.add_data_source(f);
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kPurpleLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " Purple reports");
  report::save_raw_data(base.key, "main", "reportfold_purple", report::ModuleRawData::from(data));
  const SampleValues rows = sample_values(data);
  base.general_stats_addcols(
      rows, {{"ploidy", Json{{"title", "Ploidy"},
                             {"description", "Average ploidy of the tumor sample after adjusting for purity"},
                             {"scale", "RdYlGn"},
                             {"min", 0}}},
             {"purity", Json{{"title", "Purity"},
                             {"description", "Purity of tumor in the sample"},
                             {"scale", "RdYlGn"},
                             {"min", 0},
                             {"max", 100},
                             {"suffix", "%"}}}});
  base.add_table_section("Purple Statistics", "purple-stats", "Parsed statistics from Purple.", rows);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_purple() { return std::make_unique<PurpleModule>(); }

}  // namespace orvan::reportfold::modules
