// The viral clade assigner's semicolon-separated results: a sample per sequence with all its
// columns, the clade in General Statistics.

#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {

namespace {
// Turns delimited text into one record per sample name and hands the records to the report. The
// run reads the found files row by row into the sample_data member, drops ignored samples, then
// writes the raw-data table and a single General Statistics column from what remains. Rows of
// different files share that one map, so a name met again replaces the earlier record.
const ModuleLog kNextcladeLog("nextclade");
}  // namespace

NextcladeModule::NextcladeModule()
    : GroupAModule(
          BaseReportfoldModule("nextclade", "Nextclade", "nextclade", "https://github.com/nextstrain/nextclade",
                               "Viral genome alignment, clade assignment, mutation calling, and quality checks",
                               std::nullopt, "10.21105/joss.03773")) {
  // The module's comment (shown with its introduction), not the text added to the introduction.
  base.comment =
      "Nextclade assigns input sequences to SARS-Cov-2 clades based on differences between the input sequences "
      "\n            and [Nextstrain](https://nextstrain.org) reference sequences. In addition, it judges the "
      "validity of \n            the samples by performing several quality control checks on the input sequences.";
}

std::optional<std::string> NextcladeModule::run() {
  for (const Json& f : base.find_log_files("nextclade")) {
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    // The first line gives the column names, so a file needs a second line before it can hold a
    // sample.
    if (lines.size() < 2) continue;
    const auto header = split_at(lines[0], ';');
    for (std::size_t l = 1; l < lines.size(); ++l) {
      if (lines[l].empty()) continue;
      const auto fields = split_at(lines[l], ';');
      // Cells are matched to column names by position; a row with a different number of cells is
      // dropped whole, since its values could land under the wrong names.
      if (fields.size() != header.size()) continue;
      const std::string s_name = base.clean_s_name(std::string(fields[0]), f);
      if (s_name.empty()) continue;
      if (sample_data.count(s_name) && kNextcladeLog.on(LogLevel::Debug))
        kNextcladeLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      Json record = Json::object();
      for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string_view cell = trim(fields[i]);
        const auto number = strict_float(cell);
        // Names are lowered so that the clade column added in General Statistics is found under
        // Clade as well as clade. A header Name;Clade;Score with the row s1;20A; 3.5 stores clade
        // as the text 20A and score as the number 3.5.
        record[unicode_lower(header[i])] = number ? float_json(*number) : Json(std::string(cell));
      }
      base.add_data_source(f);
      base.note_record(sample_data, s_name, f);
      sample_data[s_name] = std::move(record);
    }
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  // Tested after the ignore filter, so a run whose samples are all ignored also ends as one
  // without samples.
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kNextcladeLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " nextclade reports");
  report::save_raw_data(base.key, "main", "reportfold_nextclade", report::ModuleRawData::from(sample_data));
  Json clade = Json::object();
  clade["title"] = "Clade";
  clade["description"] = "Clade";
  clade["scale"] = false;
  base.general_stats_addcols(sample_values(sample_data), {{"clade", clade}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_nextclade() { return std::make_unique<NextcladeModule>(); }

}  // namespace orvan::reportfold::modules
