// The cytoprofiling run statistics (JSON): every top-level field of a run, per sample named by the
// run's name (a repeated run told apart by the end of its analysis id).

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {

Cells2statsModule::Cells2statsModule()
    : GroupJModule(BaseReportfoldModule(
          "cells2stats", "cells2stats", "cells2stats", "https://docs.elembio.io/docs/cells2stats/",
          "Generate output files and statistics from Element Biosciences Teton cytoprofiling assays")) {}

std::optional<std::string> Cells2statsModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named as its files write them
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("cells2stats")) {
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception& e) {
      log(LogLevel::Warn, std::string("Could not parse cells2stats JSON: ") + e.what());
      continue;
    }
    if (!doc.is_object()) continue;
    const std::string run_name = text_entry(doc, "RunName");
    if (run_name.empty()) continue;
    std::string s_name = run_name;
    if (!run_names.insert(run_name).second) {
      const std::string id = text_entry(doc, "AnalysisID");
      // The last five bytes, moved back to a character's start so that no character is cut.
      std::size_t from = id.size() > 5 ? id.size() - 5 : 0;
      while (from > 0 && (static_cast<unsigned char>(id[from]) & 0xC0) == 0x80) --from;
      s_name = run_name + " " + id.substr(from);
    }
    base.add_data_source(f);
    if (const auto v = doc.find("AnalysisVersion"); v != doc.end() && v->is_string())
      base.add_software_version(v->get<std::string>(), s_name);
    if (data.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.note_record(data, s_name, f);
    data[s_name] = std::move(doc);
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(data.size()) + " cells2stats reports");
  save_sample_table(base, data, "cells2stats");
  const SampleValues values = sample_values(data);
  base.general_stats_addcols(values, {});
  base.add_table_section("Cells2Stats Statistics", "cells2stats-stats", "Parsed statistics from Cells2Stats.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_cells2stats() { return std::make_unique<Cells2statsModule>(); }

}  // namespace orvan::reportfold::modules
