// The mixed-species read separator's filtering summaries: total and classified sequence counts,
// per sample named after the summary's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

SargassoModule::SargassoModule()
    : GroupK2Module(
          BaseReportfoldModule("sargasso", "Sargasso", "sargasso", "http://statbio.github.io/Sargasso/",
                               "is a tool to separate mixed-species RNA-seq readsaccording to their species of origin.",
                               std::nullopt, "10.1038/s41596-018-0029-2")) {}

std::optional<std::string> SargassoModule::run() {
  static constexpr std::pair<std::string_view, const char*> kLabels[] = {{"total_sequences:", "total_sequences"},
                                                                         {"classified:", "classified"}};
  // The label at the very start of the line; the rest trimmed of every white space, the no-break
  // and wide spaces included.
  read_folder_records(
      base, "sargasso", samples,
      [](std::string_view line, Json& record, const std::string&) {
        for (const auto& [label, key] : kLabels) {
          if (!line.starts_with(label)) continue;
          if (const auto value = strict_int(trim_unicode(line.substr(label.size())))) record[key] = *value;
          return;
        }
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "Sargasso", "reportfold_sargasso",
                   {{"classified", Json::object()}, {"total_sequences", Json::object()}}, "Sargasso Statistics",
                   "sargasso-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sargasso() { return std::make_unique<SargassoModule>(); }

}  // namespace orvan::reportfold::modules
