// The xenograft read classifier's summaries: total, host, graft and ambiguous read counts, one
// sample per folder.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {

// Reads the summaries line by line, takes four labelled integers and shows them as a table with a
// row per sample. The one list in run() drives both the parsing and the table's columns, so the
// two cannot drift apart. The records pass through the member samples, where ignored names are
// removed before the test for an empty result.
XenomeModule::XenomeModule()
    : GroupIModule(BaseReportfoldModule("xenome", "Xenome", "xenome",
                                        "https://github.com/data61/gossamer/blob/master/docs/xenome.md",
                                        "is a tool for classifying reads from xenograft sources.", std::nullopt,
                                        "doi.org/10.1093/bioinformatics/bts236")) {}

std::optional<std::string> XenomeModule::run() {
  // Each label is paired with its record key; static storage lets the captureless lambda read the
  // list.
  static constexpr std::array<std::pair<const char*, const char*>, 4> kCounts{
      {{"total_reads:", "total_reads"},
       {"host_reads:", "host_reads"},
       {"graft_reads:", "graft_reads"},
       {"ambiguous_reads:", "ambiguous_reads"}}};
  read_folder_records(
      base, "xenome", samples,
      [](std::string_view line, Json& record, const std::string&) {
        // The first label that take_prefixed_int accepts ends the work on that line, so a line
        // gives at most one count.
        for (const auto& [prefix, key] : kCounts)
          if (take_prefixed_int(line, prefix, key, record)) return;
      },
      untold_records());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  std::map<std::string, Json> headers;
  for (const auto& [prefix, key] : kCounts) headers[key] = Json::object();
  add_sample_table(base, samples, "Xenome", "reportfold_xenome", std::move(headers), "Xenome Statistics",
                   "xenome-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_xenome() { return std::make_unique<XenomeModule>(); }

}  // namespace orvan::reportfold::modules
