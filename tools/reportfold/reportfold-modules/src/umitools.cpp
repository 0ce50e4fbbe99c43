// The UMI toolkit's logs: every "name: number" statistic at a line start, per sample named after
// the log's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {

// Collects the statistics with a single multi-line pattern run over the whole text of a log, not
// line by line. run() hands read_folder_texts a callback that builds one record per text, with
// statistic_key given to name the entries, and the results land in data. The ignore rules come
// before the emptiness test, so a run whose samples are all ignored also ends with
// "ModuleNoSamplesFound".
UmitoolsModule::UmitoolsModule()
    : GroupJModule(BaseReportfoldModule("umitools", "UMI-tools", "umitools", "https://github.com/CGATOxford/UMI-tools",
                                        "contains tools for dealing with Unique Molecular Identifiers (UMIs)/(RMTs) "
                                        "and scRNA-Seq barcodes.",
                                        std::nullopt, "10.1101/gr.209601.116")) {}

std::optional<std::string> UmitoolsModule::run() {
  read_folder_texts(base, "umitools", data, [](std::string_view text) {
    Json record = Json::object();
    // With (?m) the ^ matches at each line start. A name may hold only letters, underscores and
    // spaces, so "Reads output: 500" matches, while a line that begins with a digit, such as a
    // time stamp, does not.
    const auto pattern = core::Regex::compile(R"((?m)^([a-zA-Z_ ]+):\s+(\d+))");
    matched_counts(text, *pattern, statistic_key, record);
    return record;
  });
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, data, "UMI-tools", "reportfold_umitools", {}, "UMI-tools Statistics", "umitools-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_umitools() { return std::make_unique<UmitoolsModule>(); }

}  // namespace orvan::reportfold::modules
