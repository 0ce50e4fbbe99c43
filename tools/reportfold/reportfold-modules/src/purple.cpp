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

Json purple_parse_table(std::string_view text) {
  Json metrics = Json::object();
  std::vector<std::string_view> names;
  for (std::string_view line : text_lines(text)) {
    if (base::utf8::trim(line).empty()) continue;
    if (names.empty()) {
      names = split_at(line, '\t');
      continue;
    }
    const auto cells = split_at(line, '\t');
    for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
      const auto value = strict_float(cells[i]);
      if (!value) continue;  // a word such as NORMAL or true
      metrics[purple_metric_key(names[i])] = std::isfinite(*value) ? Json(*value) : Json(0);
    }
    break;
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
  // The tool writes a key-value QC file and a purity table per tumour, which the built-in patterns
  // find under their own keys: the two of one folder make one sample. A user's pattern under the
  // module's key reads key-value files, a later one of a folder replacing the earlier.
  struct Source {
    const char* key;
    Json (*parse)(std::string_view);
    bool merge;
  };
  for (const Source& source : {Source{"purple", purple_parse, false}, Source{"purple/qc", purple_parse, true},
                               Source{"purple/purity", purple_parse_table, true}}) {
    for (const Json& f : base.find_log_files(source.key)) {
      // The sample is the folder: the tool names its files after the run, not the sample.
      const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
      Json metrics = source.parse(text_entry(f, "f"));
      if (metrics.empty()) {
        kPurpleLog(LogLevel::Warn, "No metric in " + text_entry(f, "fn") + ", skipping");
        continue;
      }
      if (source.merge)
        base.note_merge(data, s_name, metrics, f);
      else
        base.note_record(data, s_name, f);
      if (source.merge && data.count(s_name))
        data[s_name].update(metrics);
      else
        data[s_name] = std::move(metrics);
      base.add_data_source(f);
    }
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
