// The peptide re-scorer's logs: the peptide, PSM and protein counts accepted at a false-discovery
// threshold, per sample named after the log's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

PercolatorModule::PercolatorModule()
    : GroupK2Module(BaseReportfoldModule("percolator", "Percolator", "percolator", "http://percolator.ms/",
                                         "Post-processing of peptide and protein identification results.")) {}

std::optional<std::string> PercolatorModule::run() {
  read_folder_texts(base, "percolator", samples, [](std::string_view text) {
    Json record = Json::object();
    // The threshold is matched but not kept: the later line of an entity wins whatever its rate.
    const auto pattern = core::Regex::compile(R"((?i)(peptides|psms|proteins)\s+at\s+\d+\.?\d*%\s+FDR:\s+(\d+))");
    matched_counts(text, *pattern, unicode_lower, record);
    return record;
  });
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "Percolator", "reportfold_percolator",
                   {{"peptides", Json::object()}, {"proteins", Json::object()}, {"psms", Json::object()}},
                   "Percolator Statistics", "percolator-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_percolator() { return std::make_unique<PercolatorModule>(); }

}  // namespace orvan::reportfold::modules
