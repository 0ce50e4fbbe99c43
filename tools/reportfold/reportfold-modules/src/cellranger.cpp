// The single-cell pipeline's HTML web summaries (expression and immune profiling): the page's
// embedded data object when it is written on one line, else its label/value table cells, as one
// sample's record; four metrics in the General Statistics.

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kCellrangerLog("cellranger");

}  // namespace

std::optional<Json> parse_cellranger_html(std::string_view page) {
  static const core::Regex data_object = *core::Regex::compile(R"(const\s+data\s*=\s*(\{.+?\});)");
  static const core::Regex cell_pair = *core::Regex::compile(R"(<td[^>]*>([^<]+)</td>\s*<td[^>]*>([^<]+)</td>)");
  if (auto groups = data_object.captures(page)) {
    try {
      Json object = parse_log_json((*groups)[1]);
      if (object.is_object()) return object;
    } catch (const Json::exception&) {
      // Not JSON: the table cells are read instead.
    }
  }
  Json record = Json::object();
  for (const auto& groups : cell_pair.captures_all(page)) {
    std::string key = unicode_lower(base::utf8::trim(groups[1]));
    for (char& c : key)
      if (c == ' ') c = '_';
    const std::string_view value = base::utf8::trim(groups[2]);
    std::string digits(value);
    std::erase(digits, ',');
    if (auto number = strict_float(digits)) {
      record[key] = float_json(*number);
    } else {
      record[key] = std::string(value);
    }
  }
  if (record.empty()) return std::nullopt;
  return record;
}

CellrangerModule::CellrangerModule()
    : GroupBModule(BaseReportfoldModule("cellranger", "Cell Ranger", "cellranger",
                                        "https://www.10xgenomics.com/support/software/cell-ranger",
                                        "Analyzes single cell expression or VDJ data produced by 10X Genomics.",
                                        std::nullopt, "10.1038/ncomms14049")) {}

std::optional<std::string> CellrangerModule::run() {
  // Only the user's patterns fill these keys (the built-in rows are filed under other keys); the
  // immune-profiling pages come second, so their record of a sample stands.
  for (const char* key : {"cellranger/count", "cellranger/vdj"}) {
    for (const Json& f : base.find_log_files(key)) {
      const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
      auto record = parse_cellranger_html(text_entry(f, "f"));
      if (!record) continue;  // a page with no metrics is passed over quietly
      base.add_data_source(f);
      data[s_name] = std::move(*record);
    }
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kCellrangerLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " cellranger reports");
  report::save_raw_data(base.key, "main", "cellranger", report::ModuleRawData::from(data));
  auto header = [](const char* title, const char* description, const char* scale) {
    return Json{{"title", title}, {"description", description}, {"min", 0}, {"scale", scale}};
  };
  base.general_stats_addcols(sample_values(data),
                             {{"estimated_number_of_cells", header("Est. cells", "Estimated number of cells", "YlGn")},
                              {"mean_reads_per_cell", header("Mean reads/cell", "Mean reads per cell", "Blues")},
                              {"median_genes_per_cell", header("Median genes/cell", "Median genes per cell", "PuRd")},
                              {"total_genes_detected", header("Total genes", "Total genes detected", "BuGn")}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_cellranger() { return std::make_unique<CellrangerModule>(); }

}  // namespace orvan::reportfold::modules
