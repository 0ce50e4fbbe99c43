// The sex-determination tool's results, read line by line rather than as a document: every
// "name": value line from the first brace or quoted line on, in one flat record per sample named
// after the file's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {
// Feeds the report's lines through a small stateful reader and then publishes the saved table and
// two general statistics columns. The only state shared between lines is a flag that tells whether
// the data has begun; it lives in the run, the line callback sets it and the finish callback
// clears it. Blocks inside the report are not told apart, so a name that comes again in one file
// keeps its last value.
const ModuleLog kSexdetLog("sexdeterrmine");
}  // namespace

SexdeterrmineModule::SexdeterrmineModule()
    : GroupCModule(BaseReportfoldModule("sexdeterrmine", "SexDetErrmine", "sexdeterrmine",
                                        "https://github.com/TCLamnidis/Sex.DetERRmine",
                                        "Calculates relative coverage of X and Y chromosomes and their associated "
                                        "error bars from the depth of coverage at specified SNPs.",
                                        std::nullopt, "10.1038/s41467-018-07483-5")) {}

std::optional<std::string> SexdeterrmineModule::run() {
  bool started = false;  // set by the first line that opens an object or begins with a quote
  FolderRecords how;
  how.log = &kSexdetLog;
  // Without this reset the flag would stay set after the first file, and text ahead of the data in
  // the next file would be read as entries.
  how.finish = [&started](Json&) { started = false; };
  read_folder_records(
      base, "sexdeterrmine", sample_data,
      [&started](std::string_view raw, Json& record, const std::string&) {
        const std::string_view line = trim_unicode(raw);
        if (line.empty()) return;
        // The whole line is skipped, so entries are expected on the lines after the opening brace.
        if (line.starts_with('{')) {
          started = true;
          return;
        }
        // Text before the data, such as a message with a colon in it, is passed over here. Once
        // the data has begun, a line no longer needs to start with a quote.
        if (!started && !line.starts_with('"')) return;
        started = true;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.starts_with('}')) return;
        const std::string_view name = trim_unicode(strip_ends(line.substr(0, colon), '"'));
        // The trailing comma is taken off before the quotes, since it follows the closing quote.
        // For "RateErrX": 0.01, the value becomes 0.01 and parses as a number.
        const std::string_view value =
            trim_unicode(strip_ends(strip_ends(trim_unicode(line.substr(colon + 1)), ','), '"'));
        // Only the line that names the Metadata block is dropped; lines inside that block are read
        // like the others. An empty value is not refused and is stored as empty text.
        if (name.empty() || name == "Metadata") return;
        if (const auto number = strict_float(value)) {
          record[std::string(name)] = finite_or_zero(*number);
        } else {
          record[std::string(name)] = std::string(value);
        }
      },
      how);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kSexdetLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " SexDetErrmine reports");
  save_sample_table(base, sample_data, "reportfold_sexdeter_metrics");
  // Both error rate columns differ only in their texts. They start hidden and carry the same
  // shared key.
  auto header = [](const char* title, const char* description) {
    return Json{{"title", title},
                {"description", description},
                {"scale", "OrRd"},
                {"hidden", true},
                {"shared_key", "snp_err_rate"}};
  };
  base.general_stats_addcols(sample_values(sample_data),
                             {{"RateErrX", header("Err Rate X", "Rate of Error for Chr X")},
                              {"RateErrY", header("Err Rate Y", "Rate of Error for Chr Y")}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sexdeterrmine() { return std::make_unique<SexdeterrmineModule>(); }

}  // namespace orvan::reportfold::modules
