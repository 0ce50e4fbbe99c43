// The primer trimmer's logs: four read counts and a count per primer, per sample named after the
// log's folder.

#include <algorithm>
#include <array>
#include <utility>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {
namespace {

// The percentage before each count is written with decimals ("5.50% (4)") or, by some versions,
// whole ("75% (3)"): either way the count in brackets is taken.
constexpr std::array<std::pair<const char*, const char*>, 4> kIvarMetrics = {{
    {"mapped_reads", R"((?:Found\s)(\d+)(?:\smapped))"},
    {"trimmed_reads", R"((?:Trimmed primers from )(?:\d+(?:\.\d+)?\% \()?(\d+))"},
    {"reads_outside_primer_region", R"(^(?:\d+(?:\.\d+)?\% \()?(\d+)(?:\))?(?:.*[of]?)reads\s(?:that\s)?started)"},
    {"reads_too_short_after_trimming",
     R"(^(?:\d+(?:\.\d+)?\% \()?(\d+)(?:\))?(?:.*[of]?)reads\swere(?: quality trimmed | shortened))"},
}};

}  // namespace

IvarModule::IvarModule()
    : GroupJModule(BaseReportfoldModule("ivar", "iVar", "iVar", "https://github.com/andersen-lab/ivar",
                                        "Functions for viral amplicon-based sequencing.", std::nullopt,
                                        "10.1101/383513")) {}

// Each log is scanned once, and every line is tried against the four metric patterns and the
// primer pattern. The results go into two separate maps, summaries and primers, which are
// filtered, saved and shown independently. The returned string tells the caller that no samples
// were found, while nullopt means the report parts were added.
std::optional<std::string> IvarModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("ivar/trim")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    std::vector<core::Regex> metrics;
    // The compiled patterns keep the order of kIvarMetrics, because the index is used below to
    // look up the key again. The result is dereferenced unchecked, so a pattern added to the table
    // has to compile.
    for (const auto& [key, pattern] : kIvarMetrics) metrics.push_back(*core::Regex::compile(pattern));
    // A primer line is any text, then a tab, then digits up to the end of the line:
    // "primer_7_LEFT", a tab and "250" gives the key "primer_7_LEFT" with 250. A column heading
    // line does not match, as it does not end in digits.
    const auto primer_re = core::Regex::compile(R"(^(.*)(?:\t+)(\d+$))");
    Json summary = Json::object();
    Json primer_counts = Json::object();
    const std::string text = text_entry(f, "f");
    for (std::string_view line : text_lines(text)) {
      for (std::size_t i = 0; i < metrics.size(); ++i) {
        const auto groups = metrics[i].captures(line);
        if (!groups) continue;
        // When several lines match the same metric, the last readable one wins. A number that does
        // not read leaves the metric unset rather than zero.
        if (const auto value = strict_int((*groups)[1])) summary[kIvarMetrics[i].first] = *value;
      }
      if (const auto groups = primer_re->captures(line))
        primer_counts[(*groups)[1]] = strict_int((*groups)[2]).value_or(0);
    }
    // The summary and the primer counts are stored separately, so a log that holds just one of the
    // two still contributes that one.
    if (!summary.empty()) {
      // The check has to come before the assignment below, which creates the key and would make
      // every sample look like a duplicate.
      if (summaries.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.note_record(summaries, s_name, f);
      summaries[s_name] = std::move(summary);
      base.add_data_source(f);
    }
    // A later log of the same sample without primer lines leaves the primer counts stored earlier
    // in place.
    if (primer_counts.empty()) continue;
    primers[s_name] = std::move(primer_counts);
  }
  summaries = base.ignore_samples(std::move(summaries));
  primers = base.ignore_samples(std::move(primers));
  // A sample usually has an entry in both maps, so the larger size is taken instead of the sum: 3
  // summaries and 2 primer tables are reported as 3.
  const std::size_t n = std::max(summaries.size(), primers.size());
  if (n == 0) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(n) + " ivar reports");
  save_sample_table(base, summaries, "reportfold_ivar_summary");
  save_sample_table(base, primers, "reportfold_ivar_primers");
  auto header = [](const char* title, const char* description, const char* scale) {
    return Json{{"title", title}, {"description", description}, {"scale", scale}, {"shared_key", "read_count"}};
  };
  base.general_stats_addcols(
      sample_values(summaries),
      {{"reads_too_short_after_trimming",
        header("Too short", "Number of reads too short (<30bp) after primer trimming", "OrRd")},
       {"reads_outside_primer_region", header("Outside primer", "Number of reads outside the primer region", "YlOrBr")},
       {"trimmed_reads",
        header("Primer trimmed", "Total number of reads where primer trimming was performed", "Purples")},
       {"mapped_reads", header("Mapped", "Total number of mapped reads in iVar input", "PuBu")}});
  if (!primers.empty()) {
    Section s("iVar Primer Counts", "ivar-primers-heatmap", "ivar-primer-count-heatmap", base.key);
    s.description = "Counts observed for each primer per sample.";
    s.helptext = "This lists the number of times a specific primer was found in the respective sample.";
    base.add_section(std::move(s));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_ivar() { return std::make_unique<IvarModule>(); }

}  // namespace orvan::reportfold::modules
