// The rRNA filter's logs: the total and aligned read counts, per sample named after the log's
// folder; a later file of the same name replaces the earlier one whole.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {

SortmernaModule::SortmernaModule()
    : GroupIModule(BaseReportfoldModule(
          "sortmerna", "SortMeRNA", "sortmerna", "https://github.com/sortmerna/sortmerna",
          "is a program for filtering, mapping and OTU-picking NGS reads in metatranscriptomic and metagenomic data.",
          std::nullopt, "10.1093/bioinformatics/bts611")) {}

std::optional<std::string> SortmernaModule::run() {
  read_folder_records(
      base, "sortmerna", samples,
      [](std::string_view line, Json& record, const std::string&) {
        take_prefixed_int(line, "Total reads:", "total_reads", record);
        take_prefixed_int(line, "Total reads aligned:", "aligned", record);
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "SortMeRNA", "reportfold_sortmerna",
                   {{"aligned", Json::object()}, {"total_reads", Json::object()}}, "SortMeRNA Statistics",
                   "sortmerna-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sortmerna() { return std::make_unique<SortmernaModule>(); }

}  // namespace orvan::reportfold::modules
