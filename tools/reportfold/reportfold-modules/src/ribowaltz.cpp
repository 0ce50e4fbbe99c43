// The ribosome-profiling analysis reports: total, unique and deduplicated read counts, per sample
// named after the report's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

RibowaltzModule::RibowaltzModule()
    : GroupK2Module(BaseReportfoldModule("ribowaltz", "RiboWaltz", "ribowaltz",
                                         "https://github.com/LabTranslationalArchitectomics/riboWaltz",
                                         "Ribo-seq analysis tool for translation efficiency.")) {}

// Builds one record from the whole text of a report, then filters the samples before testing
// whether any are left. Returns nullopt once the table is added.
std::optional<std::string> RibowaltzModule::run() {
  read_folder_texts(base, "ribowaltz", samples, [](std::string_view text) {
    Json record = Json::object();
    // Only the word before "_reads" is captured, in any letter case, along with the digits after
    // the colon and whitespace.
    const auto pattern = core::Regex::compile(R"((?i)(total|unique|deduplicated)_reads:\s+(\d+))");
    // Lowercasing is needed because the pattern ignores case while the column keys do not:
    // "Total_reads: 500" is captured as "Total" and becomes total_reads.
    matched_counts(
        text, *pattern, [](const std::string& name) { return unicode_lower(name) + "_reads"; }, record);
    return record;
  });
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  // Each column key is one of the pattern's three words with "_reads" added, so a new word needs a
  // column here as well.
  add_sample_table(
      base, samples, "RiboWaltz", "reportfold_ribowaltz",
      {{"deduplicated_reads", Json::object()}, {"total_reads", Json::object()}, {"unique_reads", Json::object()}},
      "RiboWaltz Statistics", "ribowaltz-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_ribowaltz() { return std::make_unique<RibowaltzModule>(); }

}  // namespace orvan::reportfold::modules
