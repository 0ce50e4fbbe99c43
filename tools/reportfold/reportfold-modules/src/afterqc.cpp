// The read filter's JSON reports: the summary block of each, one sample per report folder, with
// the share of good bases.

#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {
// Turns each JSON report that the search finds into one record of summary figures, stored under
// the cleaned name of its folder. run() does all the work in one pass: it parses a report, picks
// the summary block, copies its members and derives the share of good bases. A report that cannot
// be parsed or has no summary block is logged and passed over, so the others still count. The
// records gather in sample_data, which is filtered before the table and the General Statistics are
// written from it.
const ModuleLog kAfterqcLog("afterqc");
}  // namespace

AfterqcModule::AfterqcModule()
    : GroupFModule(
          BaseReportfoldModule("afterqc", "AfterQC", "afterqc", "https://github.com/OpenGene/AfterQC",
                               "Automatic filtering, trimming, error removing, and quality control for FastQ data.",
                               std::nullopt, "10.1186/s12859-017-1469-3")) {}

std::optional<std::string> AfterqcModule::run() {
  for (const Json& f : base.find_log_files("afterqc")) {
    // With false as the second argument, a text that does not parse comes back as a discarded
    // value, which the next test catches without an exception handler.
    const Json root = parse_log_json(text_entry(f, "f"), false);
    if (root.is_discarded()) {
      kAfterqcLog(LogLevel::Warn, "Could not parse AfterQC JSON: '" + text_entry(f, "fn") + "'");
      continue;
    }
    // "summary" wins when a report holds both names. A root that is not an object ends with a null
    // key, and so never reaches root[key] below, which needs a member that exists.
    const char* key = root.is_object() && root.contains("summary")                ? "summary"
                      : root.is_object() && root.contains("afterqc_main_summary") ? "afterqc_main_summary"
                                                                                  : nullptr;
    if (!key) {
      kAfterqcLog(LogLevel::Warn, "AfterQC JSON did not have a 'summary' or 'afterqc_main_summary' key");
      continue;
    }
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    base.add_data_source(f);
    Json record = Json::object();
    // A summary that is not an object leaves the record empty, yet the sample is still stored
    // under its name.
    if (const Json& summary = root[key]; summary.is_object())
      for (auto it = summary.begin(); it != summary.end(); ++it) {
        // Texts, true/false and nested values are kept as they are; only numbers go through the
        // finite check below.
        if (!it->is_number()) {
          record[it.key()] = *it;
          continue;
        }
        const double value = it->get<double>();
        record[it.key()] = std::isfinite(value) ? value : 0.0;
      }
    // 90 good bases of 120 give 75.0. A total that is missing, not a JSON number or not above zero
    // leaves the percentage out, while a missing good_bases counts as 0.
    if (!record.empty())
      if (const auto total = number_strict(record.value("total_bases", Json())); total && *total > 0)
        record["pct_good_bases"] = number_strict(record.value("good_bases", Json())).value_or(0.0) / *total * 100;
    // A later report with the same cleaned name replaces the whole earlier record; nothing is
    // merged.
    sample_data[s_name] = std::move(record);
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kAfterqcLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " afterqc reports");
  base.add_software_version("");
  save_sample_table(base, sample_data, "afterqc");
  base.general_stats_addcols(sample_values(sample_data),
                             {{"pct_good_bases", Json{{"title", "% Good Bases"},
                                                      {"description", "Percent Good Bases"},
                                                      {"max", 100},
                                                      {"min", 0},
                                                      {"suffix", "%"},
                                                      {"scale", "BuGn"}}},
                              {"good_reads", Json{{"title", "M Good Reads"},
                                                  {"description", "Good Reads (millions)"},
                                                  {"min", 0},
                                                  {"scale", "GnBu"},
                                                  {"shared_key", "read_count"}}},
                              {"total_reads", Json{{"title", "M Total Reads"},
                                                   {"description", "Total Reads (millions)"},
                                                   {"min", 0},
                                                   {"scale", "Blues"},
                                                   {"shared_key", "read_count"}}},
                              {"readlen", Json{{"title", "Read Length"},
                                               {"description", "Read Length"},
                                               {"min", 0},
                                               {"suffix", " bp"},
                                               {"format", "{:,.0f}"},
                                               {"scale", "YlGn"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_afterqc() { return std::make_unique<AfterqcModule>(); }

}  // namespace orvan::reportfold::modules
