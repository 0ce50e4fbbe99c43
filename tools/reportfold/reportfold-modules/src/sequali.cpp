// The sequencing quality reports, read line by line rather than as documents: every "name": value
// pair, numbers as floats and the rest as texts, in one flat record per sample named after the
// file's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns report text into sample records one line at a time and hands the result to the report. The
// run passes sequali_line to read_folder_records, which fills the module's samples; the line
// reader keeps no state between lines, so nesting in the report is lost and names from different
// blocks share one record. Ignored samples are dropped before the emptiness test, the saved table
// and the general statistics, so these see the same set.
const ModuleLog kSequaliLog("sequali");

// Splits at the first colon, so further colons stay in the value. A line without a colon, or with
// an empty name or value, adds nothing. When a name comes again in the same record, the later
// value replaces the earlier.
void sequali_line(std::string_view raw, Json& record, const std::string&) {
  const std::string_view line = trim_unicode(raw);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = trim_unicode(strip_ends(trim_unicode(line.substr(0, colon)), '"'));
  // The comma has to go before the quotes, because it stands outside them: "abc", first becomes
  // "abc" in quotes and then plain abc. In the other order the closing quote would be shielded by
  // the comma and stay in the value.
  const std::string_view value = trim_unicode(strip_ends(strip_ends(trim_unicode(line.substr(colon + 1)), ','), '"'));
  if (name.empty() || value.empty()) return;
  if (const auto number = strict_float(value)) {
    // The quotes are already gone here, so a quoted number such as "41.5" is stored as the number
    // 41.5 too.
    record[std::string(name)] = finite_or_zero(*number);
  } else {
    record[std::string(name)] = std::string(value);
  }
}

}  // namespace

SequaliModule::SequaliModule()
    : GroupCModule(BaseReportfoldModule("sequali", "Sequali", "sequali", "https://github.com/rhpvorderman/sequali",
                                        "Sequencing quality control for both long-read and short-read data",
                                        "Features adapter search, overrepresented sequence analysis and duplication "
                                        "analysis and supports FASTQ and uBAM inputs.",
                                        "10.1093/bioadv/vbaf010")) {}

std::optional<std::string> SequaliModule::run() {
  FolderRecords how;
  how.log = &kSequaliLog;
  read_folder_records(base, "sequali", samples, sequali_line, how);
  // Filtering comes before the emptiness test, so a run whose samples are all ignored ends like
  // one that found none.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kSequaliLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " Sequali reports");
  save_sample_table(base, samples, "reportfold_sequali");
  base.general_stats_addcols(sample_values(samples),
                             {{"sequali_gc_percentage", Json{{"title", "GC %"},
                                                             {"description", "Average GC content %"},
                                                             {"max", 100},
                                                             {"min", 0},
                                                             {"suffix", "%"},
                                                             {"format", "{:.2f}"},
                                                             {"scale", "PuOr"}}},
                              {"sequali_mean_sequence_length", Json{{"title", "Mean length"},
                                                                    {"description", "Geometric mean of all lengths"},
                                                                    {"min", 0},
                                                                    {"suffix", " bp"},
                                                                    {"format", "{:,.1f}"},
                                                                    {"scale", "Greens"}}},
                              {"sequali_total_reads", Json{{"title", "Total reads"},
                                                           {"description", "Total Sequences"},
                                                           {"shared_key", "read_count"},
                                                           {"scale", "Purples"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sequali() { return std::make_unique<SequaliModule>(); }

}  // namespace orvan::reportfold::modules
