// The xenograft sorter's classification logs: host, graft and unclassified read counts, per sample
// named after the log's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {

// Searches each classification log as one text for its read counts and shows them as a table with
// a row per sample. run() keeps the records in the inherited member data, filters them by the
// ignore settings and only then decides between the table and ModuleNoSamplesFound.
XengsortModule::XengsortModule()
    : GroupJModule(BaseReportfoldModule("xengsort", "Xengsort", "xengsort",
                                        "https://gitlab.com/genomeinformatics/xengsort",
                                        "is a fast xenograft read sorter based on space-efficient k-mer hashing",
                                        std::nullopt, "doi.org/10.4230/LIPIcs.WABI.2020.4")) {}

std::optional<std::string> XengsortModule::run() {
  read_folder_texts(base, "xengsort", data, [](std::string_view text) {
    Json record = Json::object();
    // The pattern is not tied to a line start, so a count is also found after other text on its
    // line.
    const auto pattern = core::Regex::compile(R"((?i)(host|graft|unclassified)_reads:\s+(\d+))");
    // Because the match ignores case, names are lowered before they become keys: "Graft_reads: 12"
    // is stored as graft_reads, the spelling the table headers use.
    matched_counts(
        text, *pattern, [](const std::string& name) { return unicode_lower(name) + "_reads"; }, record);
    return record;
  });
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  add_sample_table(
      base, data, "Xengsort", "reportfold_xengsort",
      {{"graft_reads", Json::object()}, {"host_reads", Json::object()}, {"unclassified_reads", Json::object()}},
      "Xengsort Statistics", "xengsort-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_xengsort() { return std::make_unique<XengsortModule>(); }

}  // namespace orvan::reportfold::modules
