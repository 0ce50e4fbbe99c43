// The rRNA detector's logs: the total and rRNA read counts, per sample named after the log's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {

RibodetectorModule::RibodetectorModule()
    : GroupJModule(BaseReportfoldModule("ribodetector", "RiboDetector", "ribodetector",
                                        "https://github.com/hzi-bifo/RiboDetector",
                                        "Detects and removes ribosomal RNA from sequencing data.")) {}

// Fills samples from the logs, drops the ignored ones, then adds the table. Returns nullopt on
// success and "ModuleNoSamplesFound" when nothing is left, so the emptiness test has to follow the
// filter.
std::optional<std::string> RibodetectorModule::run() {
  // Pairs the label in the log with the key it is stored under. Being static, the list can be used
  // by the lambda below without a capture.
  static const std::vector<CountLabel> labels = {{"Total reads:", "total_reads"}, {"rRNA reads:", "rrna_reads"}};
  read_folder_records(
      base, "ribodetector", samples,
      [](std::string_view line, Json& record, const std::string&) { labelled_count(line, labels, record); },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  // The column keys must equal the keys in labels; the empty objects set no options for a column.
  add_sample_table(base, samples, "RiboDetector", "reportfold_ribodetector",
                   {{"rrna_reads", Json::object()}, {"total_reads", Json::object()}}, "RiboDetector Statistics",
                   "ribodetector-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_ribodetector() { return std::make_unique<RibodetectorModule>(); }

}  // namespace orvan::reportfold::modules
