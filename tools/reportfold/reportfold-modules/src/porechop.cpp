// The nanopore adapter trimmer's logs: the read and trimmed-read counts, one sample per folder.

#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {

namespace {
// Scans each log for two labelled counts, stores them under the cleaned folder name, then filters
// the samples before saving the raw data and filling the general statistics and the table from the
// same values.
const ModuleLog kPorechopLog("porechop");
}  // namespace

PorechopModule::PorechopModule()
    : GroupAModule(BaseReportfoldModule("porechop", "Porechop", "porechop", "https://github.com/rrwick/Porechop",
                                        "a tool for finding and removing adapters from Oxford Nanopore reads.")) {}

std::optional<std::string> PorechopModule::run() {
  for (const Json& f : base.find_log_files("porechop")) {
    const std::string text = text_entry(f, "f");
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json record = Json::object();
    for (std::string_view line : text_lines(text)) {
      // The label must open the line, so an indented one is not seen. The offsets 6 and 14 are the
      // label lengths: "Reads: 1500" leaves " 1500", stored as 1500. A count that does not read as
      // an integer leaves its member unset.
      if (line.starts_with("Reads:")) {
        if (auto n = strict_int(trim(line.substr(6)))) record["reads"] = *n;
      } else if (line.starts_with("Trimmed reads:")) {
        if (auto n = strict_int(trim(line.substr(14)))) record["trimmed_reads"] = *n;
      }
    }
    // A log with neither count leaves no sample and no data source.
    if (record.empty()) continue;
    // A second log with the same cleaned name replaces the whole record, not just the counts it
    // has.
    sample_data[s_name] = std::move(record);
    base.add_data_source(f);
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kPorechopLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " Porechop reports");
  report::save_raw_data(base.key, "main", "reportfold_porechop", report::ModuleRawData::from(sample_data));
  const SampleValues values = sample_values(sample_data);
  base.general_stats_addcols(values, {{"reads", Json::object()}, {"trimmed_reads", Json::object()}});
  base.add_table_section("Porechop Statistics", "porechop-stats", "Parsed statistics from Porechop.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_porechop() { return std::make_unique<PorechopModule>(); }

}  // namespace orvan::reportfold::modules
