// The in-situ expression pipeline's metrics summary (a header line and one row of comma-separated
// cells) and experiment description (a JSON object), merged into one record per sample.

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kXeniumLog("xenium");

}  // namespace

Json xenium_parse_metrics(std::string_view text) {
  Json record = Json::object();
  const auto lines = text_lines(text);
  if (lines.size() < 2) return record;
  const auto names = split_at(lines[0], ',');
  const auto cells = split_at(lines[1], ',');
  if (names.size() != cells.size()) return record;
  record = typed_row(names, cells);
  return record;
}

void xenium_add_experiment(Json& record, const Json& doc) {
  if (!doc.is_object()) return;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it->is_number()) {
      record[it.key()] = float_json(it->get<double>());
    } else if (it->is_string()) {
      record[it.key()] = *it;
    }
  }
}

XeniumModule::XeniumModule()
    : GroupBModule(BaseReportfoldModule("xenium", "Xenium", "xenium", "https://www.10xgenomics.com/platforms/xenium",
                                        "10x Genomics Xenium In Situ gene expression analysis")) {}

std::optional<std::string> XeniumModule::run() {
  for (const Json& f : base.find_log_files("xenium/metrics")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    Json record = xenium_parse_metrics(text_entry(f, "f"));
    if (record.empty()) continue;  // no row that fits: skipped quietly
    // A later metrics file of the sample replaces its record, as the file list orders them.
    base.add_data_source(f);
    data[s_name] = std::move(record);
  }
  for (const Json& f : base.find_log_files("xenium/experiment")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception&) {
      kXeniumLog(LogLevel::Debug, "Could not parse experiment JSON for '" + text_entry(f, "fn") + "'");
      continue;
    }
    // A sample with only an experiment document still counts, with what the document gives; its
    // values merge into the sample's record (replacing metrics of the same name by design), as a
    // second document of the sample merges into the first: nothing is told.
    Json& record = data[s_name];
    if (!record.is_object()) record = Json::object();
    xenium_add_experiment(record, doc);
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kXeniumLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " xenium reports");
  report::save_raw_data(base.key, "main", "xenium", report::ModuleRawData::from(data));
  auto header = [](const char* title, const char* description, const char* scale, const char* format) {
    return Json{{"title", title}, {"description", description}, {"scale", scale}, {"format", format}};
  };
  Json total = header("Total Transcripts", "Total number of transcripts detected", "Greens", "{:,.0f}");
  total["shared_key"] = "read_count";
  Json assigned = header("Transcripts Assigned", "Fraction of transcripts assigned to cells", "Greens", "{:.1%}");
  assigned["min"] = 0;
  assigned["max"] = 1;
  Json per_cell = header("Transcripts/Cell", "Median transcripts per cell", "Purples", "{:,.0f}");
  per_cell["hidden"] = true;
  Json neg_ctrl = header("Neg Ctrl Rate", "Adjusted negative control probe rate", "OrRd-rev", "{:.2f}");
  neg_ctrl["hidden"] = true;
  base.general_stats_addcols(
      sample_values(data),
      {{"total_transcripts", std::move(total)},
       {"num_cells_detected", header("Cells", "Number of cells detected", "Blues", "{:,.0f}")},
       {"fraction_transcripts_assigned", std::move(assigned)},
       {"median_genes_per_cell", header("Genes/Cell", "Median genes per cell", "Purples", "{:,.0f}")},
       {"median_transcripts_per_cell", std::move(per_cell)},
       {"adjusted_neg_ctrl_probe_rate", std::move(neg_ctrl)}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_xenium() { return std::make_unique<XeniumModule>(); }

}  // namespace orvan::reportfold::modules
