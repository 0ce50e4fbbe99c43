// The nanopore run summaries: every "name: value" line from the first section header ("pycoqc:",
// "All Reads:", "Pass Reads:") on, in one flat record per folder as it stands.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {
// Reads run summaries line by line into sample records, saves them as a table and adds two of
// their values to the General Statistics. run() hands a line callback to read_folder_records,
// which fills sample_data. The callback and the finish hook share one flag, which keeps text ahead
// of the first section header out of the record. The ignore lists are applied before the emptiness
// check, so the table and the columns see only samples that are kept.
const ModuleLog kPycoqcLog("pycoqc");
}  // namespace

PycoqcModule::PycoqcModule()
    : GroupCModule(BaseReportfoldModule("pycoqc", "pycoQC", "pycoqc", "https://github.com/a-slide/pycoQC",
                                        "Computes metrics and generates interactive QC plots for Oxford Nanopore "
                                        "technologies sequencing data",
                                        std::nullopt, "10.21105/joss.01236")) {}

std::optional<std::string> PycoqcModule::run() {
  bool started = false;  // set by the first section header
  FolderRecords how;
  how.log = &kPycoqcLog;
  how.clean_names = false;
  how.duplicate_message = "Duplicate sample name! Overwriting: ";
  // The flag lives outside the callback, so it has to be cleared when a record is finished;
  // otherwise the next one would start with its preamble already accepted.
  how.finish = [&started](Json&) { started = false; };
  read_folder_records(
      base, "pycoqc", sample_data,
      [&started](std::string_view raw, Json& record, const std::string&) {
        const std::string_view line = trim_unicode(raw);
        const bool header =
            line.starts_with("pycoqc:") || line.starts_with("All Reads:") || line.starts_with("Pass Reads:");
        // A header line is not skipped but falls through to the parsing below: a bare "All Reads:"
        // has an empty value and stores nothing.
        if (!header && !started) return;
        started = true;
        // Only the first colon separates, so a value may contain colons itself: "start: 10:30"
        // gives the name "start" and the value "10:30".
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string name(trim_unicode(line.substr(0, colon)));
        const std::string_view value = trim_unicode(line.substr(colon + 1));
        if (const auto number = strict_float(value)) {
          // Names carry no section prefix, so a name that comes back in a later section replaces
          // the value stored before.
          record[name] = finite_or_zero(*number);
        } else if (!value.empty() && value != "{}" && value != "[]") {
          // Text is kept as it stands, except for an empty value and the empty containers {} and
          // [], which leave no entry.
          record[name] = std::string(value);
        }
      },
      how);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kPycoqcLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " pycoQC reports");
  save_sample_table(base, sample_data, "pycoqc");
  base.general_stats_addcols(sample_values(sample_data),
                             {{"passed_median_read_length", Json{{"title", "Read Length - Pass (bp)"},
                                                                 {"description", "Median Read Length - passing reads"},
                                                                 {"scale", "BuPu"},
                                                                 {"shared_key", "median_read_len"},
                                                                 {"format", "{:,.0f}"}}},
                              {"passed_reads", Json{{"title", "Reads - Pass"},
                                                    {"description", "Number of reads - passing reads"},
                                                    {"scale", "BuGn"},
                                                    {"shared_key", "long_read_count"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_pycoqc() { return std::make_unique<PycoqcModule>(); }

}  // namespace orvan::reportfold::modules
