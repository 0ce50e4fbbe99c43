// The UMI deduplicator's logs: the processed and collapsed read counts, one sample per log folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns each log the "umicollapse" search finds into a record of at most two counts, recognised by
// a fixed-width label at the start of a line. run() does the work in one pass: it fills samples,
// applies the ignore rules, and stops early when nothing is left. What remains is saved as raw
// data and shown twice from the same converted values, as general statistics columns and as a
// table section.
const ModuleLog kUmicollapseLog("umicollapse");

}  // namespace

UmicollapseModule::UmicollapseModule()
    : GroupEModule(BaseReportfoldModule("umicollapse", "UMIcollapse", "umicollapse",
                                        "https://github.com/Daniel-Liu-c0deb0t/UMICollapse",
                                        "Deduplicates reads using UMI information.")) {}

std::optional<std::string> UmicollapseModule::run() {
  for (const Json& f : base.find_log_files("umicollapse")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    const std::string text = text_entry(f, "f");
    Json record = Json::object();
    for (std::string_view line : text_lines(text)) {
      // Both labels are exactly 16 characters long, so a shorter line cannot hold one, and
      // substr(16) below stays in range.
      if (line.size() < 16) continue;
      const std::string_view prefix = line.substr(0, 16);
      const char* key = prefix == "Reads processed:"   ? "reads_processed"
                        : prefix == "Collapsed reads:" ? "collapsed_reads"
                                                       : nullptr;
      if (!key) continue;
      // "Reads processed: 1200" leaves " 1200", stored as 1200. Text that is no whole number
      // leaves the key unset, and a repeated label keeps its last readable value.
      if (const auto n = strict_int(trim_unicode(line.substr(16)))) record[key] = *n;
    }
    if (record.empty()) continue;
    // A later log with the same cleaned name replaces the earlier record whole; the two are not
    // merged.
    samples[s_name] = std::move(record);
    base.add_data_source(f);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kUmicollapseLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " UMIcollapse reports");
  report::save_raw_data("umicollapse", "main", "reportfold_umicollapse", report::ModuleRawData::from(samples));
  const SampleValues values = sample_values(samples);
  base.general_stats_addcols(values, {{"collapsed_reads", Json::object()}, {"reads_processed", Json::object()}});
  base.add_table_section("UMICollapse Statistics", "umicollapse-stats", "Parsed statistics from UMICollapse.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_umicollapse() { return std::make_unique<UmicollapseModule>(); }

}  // namespace orvan::reportfold::modules
