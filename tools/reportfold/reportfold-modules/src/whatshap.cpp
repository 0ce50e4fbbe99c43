// The phasing tool's statistics text: variants, phased variants and blocks, per sample named after
// the file's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {

// Pulls three labelled counts out of each phasing statistics text and shows them as one table row
// per sample. The constructor only sets the module's identity; run() does the work in a fixed
// order: fill the inherited member data, drop the ignored samples, then build the table. If
// nothing is left after the filter, it returns ModuleNoSamplesFound and writes no table.
WhatshapModule::WhatshapModule()
    : GroupJModule(BaseReportfoldModule("whatshap", "WhatsHap", "whatshap", "https://whatshap.readthedocs.io/",
                                        "is a program for phasing genomic variants using DNA sequencing\n"
                                        "                    reads, also called read-based phasing or haplotype "
                                        "assembly. It\n"
                                        "                    is especially suitable for long reads, but also works "
                                        "well with\n"
                                        "                    short reads.\n"
                                        "                    ",
                                        std::nullopt, "10.1101/085050")) {}

std::optional<std::string> WhatshapModule::run() {
  // Static storage lets the captureless lambda below use the list; a plain local vector would have
  // to be captured.
  static const std::vector<CountLabel> labels = {
      {"variants:", "variants"}, {"phased variants:", "phased_variants"}, {"blocks:", "blocks"}};
  read_folder_records(
      base, "whatshap", data,
      [](std::string_view line, Json& record, const std::string&) { labelled_count(line, labels, record); },
      untold_records());
  // Filtering comes before the emptiness test, so a run whose samples are all ignored also ends as
  // ModuleNoSamplesFound.
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, data, "WhatsHap", "reportfold_whatshap",
                   {{"blocks", Json::object()}, {"phased_variants", Json::object()}, {"variants", Json::object()}},
                   "WhatsHap Statistics", "whatshap-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_whatshap() { return std::make_unique<WhatshapModule>(); }

}  // namespace orvan::reportfold::modules
