// The genome-quality tool's tab-separated reports: a "Name" header, then one genome (sample) per
// row, its cells under their column names.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {
const ModuleLog kCheckm2Log("checkm2");
}  // namespace

Checkm2Module::Checkm2Module()
    : GroupFModule(BaseReportfoldModule("checkm2", "CheckM2", "checkm2", "https://github.com/chklovski/CheckM2",
                                        "Assesses microbial genome quality using machine learning.")) {}

// Every file adds its rows to one map keyed by cleaned name. What is left after the ignore filter
// is logged, saved and sent to the general statistics. With nothing left it returns the error name
// before any output.
std::optional<std::string> Checkm2Module::run() {
  for (const Json& f : base.find_log_files("checkm2")) {
    const std::string text = text_entry(f, "f");
    const std::vector<std::string_view> lines = text_lines(text);
    if (lines.size() < 2) continue;
    const std::vector<std::string_view> header = split_at(lines[0], '\t');
    // Only the first header cell is checked, and it must match exactly. The other columns are
    // free, because their names are taken from the file itself.
    if (header.front() != "Name") {
      // The level is tested first so that the cell list is not built for nothing.
      if (kCheckm2Log.on(LogLevel::Debug)) {
        std::string cells;
        // The separator depends on whether anything was written yet: cells a and b give "a", "b"
        // with no leading comma.
        for (const std::string_view c : header) cells += (cells.empty() ? "\"" : ", \"") + std::string(c) + "\"";
        kCheckm2Log(LogLevel::Debug, "checkm2: unexpected header: [" + cells + "]");
      }
      continue;
    }
    for (std::size_t n = 1; n < lines.size(); ++n) {
      const std::vector<std::string_view> cells = split_at(lines[n], '\t');
      // This also passes over a blank last line, which splits into fewer than two cells.
      if (cells.size() < 2) continue;
      const std::string s_name = base.clean_s_name(std::string(cells[0]), f);
      // A genome listed twice, in one file or in two, ends with the later row alone. The
      // assignment below replaces the record and does not merge it.
      if (sample_data.count(s_name))
        kCheckm2Log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      Json record = Json::object();
      // Cell 0 is already the sample name. The loop stops at the shorter of row and header, so a
      // surplus cell with no column name is dropped.
      for (std::size_t i = 1; i < cells.size() && i < header.size(); ++i) {
        // None marks a value the tool did not give. Leaving the key out keeps the word from
        // appearing as text in a numeric column.
        if (cells[i] == "None") continue;
        const auto number = strict_float(cells[i]);
        record[std::string(header[i])] = number ? float_json(*number) : Json(std::string(cells[i]));
      }
      base.add_data_source(f);
      base.note_record(sample_data, s_name, f);
      sample_data[s_name] = std::move(record);
    }
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kCheckm2Log(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " checkm2 reports");
  save_sample_table(base, sample_data, "checkm2");
  // The settings are matched to the data by key, so these must be the report's own column names,
  // underscore included, while the titles are free text.
  base.general_stats_addcols(
      sample_values(sample_data),
      {{"Completeness", Json{{"title", "Predicted Completeness"},
                             {"description", "The percentage of MAG length relative to predicted total MAG length."},
                             {"min", 0},
                             {"max", 100},
                             {"suffix", "%"},
                             {"scale", "YlGn"}}},
       {"Contamination",
        Json{{"title", "Predicted Contamination"},
             {"description", "The length of the contaminating portion relative to the expected genome length."},
             {"min", 0},
             {"suffix", "%"},
             {"format", "{:,.2f}"},
             {"scale", "YlOrRd"}}},
       {"Genome_Size", Json{{"title", "Genome Size"},
                            {"description", "The predicted size of the genome"},
                            {"scale", "YlGn"},
                            {"hidden", true}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_checkm2() { return std::make_unique<Checkm2Module>(); }

}  // namespace orvan::reportfold::modules
