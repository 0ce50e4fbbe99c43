// The metagenomic framework's summaries: the "total_reads:" and "classified_reads:" lines of the
// sample named after the file's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {

RikerModule::RikerModule()
    : GroupCModule(BaseReportfoldModule("riker", "Riker", "riker", std::nullopt, "Metagenomic analysis framework")) {}

// Reads the counts line by line into samples, filters them, and adds the table only if a sample is
// left.
std::optional<std::string> RikerModule::run() {
  read_folder_records(
      base, "riker", samples,
      [](std::string_view line, Json& record, const std::string&) {
        for (std::string_view field : {std::string_view("total_reads:"), std::string_view("classified_reads:")}) {
          // The field must open the line; an indented or prefixed one is not counted.
          if (!line.starts_with(field)) continue;
          // Drops the colon to form the key, so "total_reads: 5000" stores 5000 under total_reads.
          // Text that is not a whole number leaves the key unset, and a later line with the same
          // field replaces the earlier value.
          if (auto n = strict_int(trim_unicode(line.substr(field.size()))))
            record[std::string(field.substr(0, field.size() - 1))] = *n;
        }
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "Riker", "reportfold_riker",
                   {{"classified_reads", Json::object()}, {"total_reads", Json::object()}}, "Riker Statistics",
                   "riker-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_riker() { return std::make_unique<RikerModule>(); }

}  // namespace orvan::reportfold::modules
