// The single-cell multiome pipeline's summaries: the JSON document its summary page carries on a
// "const data = {...};" line, with the sample name, the pipeline version and the metric rows of
// its joint, ATAC and gene-expression tables.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_g.hpp"

namespace orvan::reportfold::modules {
namespace {

// Extracts the JSON embedded in each summary page and flattens its metric tables into one record
// per sample. run() hands each file to parse_summary, which locates tables through at_pointer,
// builds keys from the prefixes in kMetricTables and converts cells with metric_value. The records
// gather in sample_metrics, which run() filters, saves and shows. The column keys in run() must
// match the keys parse_summary builds.
const ModuleLog kCellrangerArcLog("cellranger_arc");

// The value at a JSON pointer, if the document has one there.
const Json* at_pointer(const Json& doc, const char* pointer) {
  try {
    // The checked at() throws when a step of the path is missing, which becomes nullptr here. The
    // returned pointer refers into doc and is valid only while doc lives unchanged.
    return &doc.at(Json::json_pointer(pointer));
  } catch (const Json::exception&) {
    return nullptr;
  }
}

struct MetricTable {
  const char* pointer;
  const char* prefix;
};

// The prefixes keep equally named ATAC and GEX metrics apart. Tables with the same prefix share
// their keys, so a name repeated among them takes the value from the later table.
constexpr MetricTable kMetricTables[] = {
    {"/joint_metrics_table/rows", ""},       {"/atac_sequencing_table/rows", "ATAC_"},
    {"/atac_cells_table/rows", "ATAC_"},     {"/atac_mapping_table/rows", "ATAC_"},
    {"/atac_targeting_table/rows", "ATAC_"}, {"/gex_sequencing_table/rows", "GEX_"},
    {"/gex_cells_table/rows", "GEX_"},       {"/gex_mapping_table/rows", "GEX_"},
};

// A value as the page shows it: the number without its thousands separators and "%" signs (a
// percentage stays a percentage), else the text as it stands.
Json metric_value(const std::string& shown) {
  std::string digits;
  for (char c : shown)
    if (c != ',' && c != '%') digits += c;
  if (const auto value = strict_float(digits)) return float_json(*value);
  // Text that is not a number comes back untouched, with its commas and percent signs.
  return Json(shown);
}

}  // namespace

CellrangerArcModule::CellrangerArcModule()
    : GroupGModule(
          BaseReportfoldModule("cellranger_arc", "Cell Ranger ARC", "cellranger-arc",
                               "https://www.10xgenomics.com/support/software/cell-ranger-arc/latest",
                               "Analyzes single-cell multiome ATAC and gene expression data produced by 10X Genomics.",
                               std::nullopt, "10.1038/ncomms14049")) {}

// Adds at most one record for a page; a page with no data line, or one that does not parse, leaves
// no sample and no data source.
void CellrangerArcModule::parse_summary(const Json& f) {
  static const core::Regex kData = *core::Regex::compile(R"(const data = (\{.+?\});)");
  static const core::Regex kVersion = *core::Regex::compile(R"(cellranger-arc-([\d\.]+))");
  const auto m = kData.captures(text_entry(f, "f"));
  if (!m) return;
  Json doc;
  try {
    doc = parse_log_json((*m)[1]);
  } catch (const Json::exception&) {
    return;
  }
  // The id inside the document is preferred; the name derived from the file is used only when that
  // id is missing or not a string.
  const Json* id = at_pointer(doc, "/sample/id");
  const std::string s_name =
      base.clean_s_name(id && id->is_string() ? id->get<std::string>() : text_entry(f, "s_name"), f);
  // The version is read from the second cell of the third row, where "cellranger-arc-2.0.2" gives
  // "2.0.2". Without it the metrics are still read.
  if (const Json* row = at_pointer(doc, "/joint_pipeline_info_table/rows/2");
      row && row->is_array() && row->size() >= 2 && (*row)[1].is_string())
    if (const auto v = kVersion.captures((*row)[1].get<std::string>())) base.add_software_version((*v)[1], s_name);
  Json record = Json::object();
  for (const MetricTable& table : kMetricTables) {
    const Json* rows = at_pointer(doc, table.pointer);
    if (!rows || !rows->is_array()) continue;
    for (const Json& row : *rows) {
      // A usable row starts with two strings, the name and the shown value; further cells are
      // ignored.
      if (!row.is_array() || row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
      std::string key = table.prefix + row[0].get<std::string>();
      // "Estimated number of cells" from the ATAC cells table becomes
      // "ATAC_Estimated_number_of_cells". Only spaces change, so the hyphen in "high-quality"
      // stays in the key.
      std::replace(key.begin(), key.end(), ' ', '_');
      record[key] = metric_value(row[1].get<std::string>());
    }
  }
  // Stored even when no table gave a row, so such a page still counts as a report. A later page
  // with the same sample name replaces the record.
  sample_metrics[s_name] = std::move(record);
  base.add_data_source(f);
}

std::optional<std::string> CellrangerArcModule::run() {
  for (const Json& f : base.find_log_files("cellranger_arc")) parse_summary(f);
  sample_metrics = base.ignore_samples(std::move(sample_metrics));
  if (sample_metrics.empty()) return "ModuleNoSamplesFound";
  kCellrangerArcLog(LogLevel::Info, "Found " + std::to_string(sample_metrics.size()) + " cellranger_arc reports");
  save_sample_table(base, sample_metrics, "cellranger_arc");
  std::map<std::string, Json> headers;
  // These keys repeat the prefix and underscores made in parse_summary; a change to either side
  // has to be made in both.
  for (const auto& [key, title] :
       {std::pair{"ATAC_Estimated_number_of_cells", "ATAC est. cells"},
        std::pair{"ATAC_Fraction_of_high-quality_fragments_in_cells", "ATAC high-qual fragments"},
        std::pair{"GEX_Median_genes_per_cell", "GEX median genes per cell"}})
    headers[key] = Json{{"title", title}, {"min", 0}, {"scale", "YlGn"}};
  base.general_stats_addcols(sample_values(sample_metrics), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_cellranger_arc() { return std::make_unique<CellrangerArcModule>(); }

}  // namespace orvan::reportfold::modules
