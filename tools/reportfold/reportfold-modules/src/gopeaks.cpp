// The CUT&Tag/CUT&RUN peak caller's JSON summaries: each summary's top-level members are the
// sample's record; the peak count goes to the General Statistics.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads each found summary as JSON and keeps the whole top-level object as the sample's record,
// keyed by the name the search gave. The records gather in the member data, are filtered once
// after the last file, and only then are counted, saved and shown. A file that does not parse, or
// whose top level is not an object, leaves no trace in the report.
const ModuleLog kGopeaksLog("gopeaks");

}  // namespace

GopeaksModule::GopeaksModule()
    : GroupBModule(BaseReportfoldModule("gopeaks", "GoPeaks", "gopeaks", "https://github.com/maxsonBraunLab/gopeaks",
                                        "Calls peaks in CUT&TAG/CUT&RUN datasets.", std::nullopt,
                                        "10.1186/s13059-022-02707-w")) {
  base.comment =
      "Gopeaks uses a binomial distribution to model the read counts in sliding windows across \n"
      "            the genome and calculate peak regions that are enriched over the background.";
}

std::optional<std::string> GopeaksModule::run() {
  for (const Json& f : base.find_log_files("gopeaks")) {
    // The search has cleaned the name already.
    const std::string s_name = text_entry(f, "s_name");
    Json record;
    try {
      // The record is declared outside the try block because it is used after it; only a parse
      // failure leads to the skip.
      record = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception&) {
      continue;  // not a summary: passed over quietly
    }
    // Text such as a list or a bare number is valid JSON and does not throw, so it has to be
    // turned away here.
    if (!record.is_object()) continue;
    // Read before the record is moved into the table. A version that is not a string is not
    // reported but stays in the record.
    if (auto it = record.find("gopeaks_version"); it != record.end() && it->is_string())
      base.add_software_version(it->get<std::string>(), s_name);
    if (data.count(s_name)) kGopeaksLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    // Has to come before the assignment, while an earlier record of this name can still be
    // compared.
    base.note_record(data, s_name, f);
    data[s_name] = std::move(record);
  }
  // The emptiness test follows the filter, so a run with only ignored samples counts as having
  // found none.
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kGopeaksLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " gopeaks reports");
  // The saved data holds the full records, while the General Statistics below get a header for
  // peak_counts alone.
  report::save_raw_data(base.key, "main", "reportfold_gopeaks", report::ModuleRawData::from(data));
  base.general_stats_addcols(sample_values(data), {{"peak_counts", Json{{"title", "Peak Counts"},
                                                                        {"description", "Number of peaks per sample"},
                                                                        {"min", 0},
                                                                        {"scale", "YlGnBu"},
                                                                        {"format", "{:,.0f}"}}}});
  types::Section section("GoPeaks", "gopeaks_bargraph", "gopeaks_bar_graph", "gopeaks");
  section.description = "Number of peaks called by GoPeaks.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_gopeaks() { return std::make_unique<GopeaksModule>(); }

}  // namespace orvan::reportfold::modules
