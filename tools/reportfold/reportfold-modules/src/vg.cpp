// The variation-graph toolkit's statistics: every "label: number" at a line start, per sample
// named after the report's folder, each label a General Statistics column.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

VgModule::VgModule()
    : GroupK2Module(BaseReportfoldModule("vg", "vg", "vg", "https://github.com/vgteam/vg",
                                         "Tools for working with variation graphs.")) {}

std::optional<std::string> VgModule::run() {
  read_folder_texts(base, "vg", samples, [](std::string_view text) {
    Json record = Json::object();
    // The white space after the colon may span a line break: a label's number may start the next line.
    const auto pattern = core::Regex::compile(R"((?m)^([a-zA-Z_ ]+):\s+(\d+\.?\d*))");
    matched_floats(text, *pattern, statistic_key, record);
    return record;
  });
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  add_sample_table(base, samples, "vg", "reportfold_vg", {}, "vg Statistics", "vg-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_vg() { return std::make_unique<VgModule>(); }

}  // namespace orvan::reportfold::modules
