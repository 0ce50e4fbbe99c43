// The windowed quality trimmer's run summaries: paired and single records kept and discarded, per
// sample named after the file's folder.

#include <algorithm>
#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Matches each log line against four count patterns, derives totals and a discarded percentage per
// file, and publishes the records. The pattern table and its compiled form are used side by side
// by index. Totals are worked out only after a file's last line, since the counts may come in any
// order. Samples are then filtered before the table and the two general statistics columns are
// made.
const ModuleLog kSickleLog("sickle");

// The single patterns cannot take a paired line: "paired" is allowed only when "single" follows
// it. So "FastQ paired records kept: 9,000" sets the paired count alone, and no record is added
// twice to the totals.
constexpr std::array<KeyedPattern, 4> kSickleCounts{{
    {"reads_paired_kept", R"(FastQ paired records kept: ([\d,]+))"},
    // A single-end run writes "FastQ records kept: 9400", a paired one "FastQ single records kept".
    {"reads_single_kept", R"(FastQ(?:(?: paired)? single)? records kept: ([\d,]+))"},
    {"reads_paired_discarded", R"(FastQ paired records discarded: ([\d,]+))"},
    {"reads_single_discarded", R"(FastQ(?:(?: paired)? single)? records discarded: ([\d,]+))"},
}};

// A missing count reads as 0, which lets single-end logs without paired lines go through the same
// sums.
std::int64_t count_or_zero(const Json& values, const char* key) { return values.value(key, std::int64_t{0}); }

}  // namespace

SickleModule::SickleModule()
    : GroupDModule(BaseReportfoldModule("sickle", "Sickle", "sickle", "https://github.com/najoshi/sickle",
                                        "A windowed adaptive trimming tool for FASTQ files using quality.")) {}

std::optional<std::string> SickleModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named by their folders as they stand
  // Compiled once, on the first run, and reused later. An expression that fails to compile still
  // takes its place as an empty entry, so index k keeps meaning the same row in both arrays.
  static const std::vector<std::optional<core::Regex>> kCompiled = [] {
    std::vector<std::optional<core::Regex>> out;
    for (const KeyedPattern& p : kSickleCounts) out.push_back(core::Regex::compile(p.expression));
    return out;
  }();
  for (const Json& f : base.find_log_files("sickle")) {
    const std::string text = text_member(f, "f");
    // The folder as found, its parent folders kept: runs that name their sample folders alike
    // stay apart.
    const std::string s_name = text_member(f, "root");
    Json values = Json::object();
    for (std::string_view line : text_lines(text)) {
      for (std::size_t k = 0; k < kSickleCounts.size(); ++k) {
        if (!kCompiled[k]) continue;
        const auto g = kCompiled[k]->captures(line);
        if (!g) continue;
        std::string digits = (*g)[1];
        // The patterns accept thousands separators, so "9,400" is reduced to "9400" before
        // parsing. Text that still does not parse leaves the count unset, and a later matching
        // line replaces an earlier count.
        std::erase(digits, ',');
        if (const auto n = strict_int(digits)) values[kSickleCounts[k].key] = *n;
      }
    }
    // Worked example: 9000 paired and 400 single kept, 500 paired and 100 single discarded, give
    // 9400 kept, 600 discarded and 10000 in all, so 6 percent discarded. Both totals are set even
    // when no line matched, and are then 0.
    const std::int64_t kept =
        add_count(count_or_zero(values, "reads_single_kept"), count_or_zero(values, "reads_paired_kept"));
    const std::int64_t discarded =
        add_count(count_or_zero(values, "reads_paired_discarded"), count_or_zero(values, "reads_single_discarded"));
    values["reads_total_kept"] = kept;
    values["reads_total_discarded"] = discarded;
    const std::int64_t all = add_count(kept, discarded);
    // With no records at all the share would be 0 divided by 0, so the key is left out instead.
    if (all > 0)
      values["percentage_discarded"] =
          finite_or_zero(static_cast<double>(discarded) / static_cast<double>(all) * 100.0);
    if (sickle_data.count(s_name)) kSickleLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    // Called before the assignment below, while the map still holds any earlier record of this
    // name.
    base.note_record(sickle_data, s_name, f);
    sickle_data[s_name] = std::move(values);
    base.add_data_source(f);
  }
  sickle_data = base.ignore_samples(std::move(sickle_data));
  if (sickle_data.empty()) return "ModuleNoSamplesFound";
  kSickleLog(LogLevel::Info, "Found " + std::to_string(sickle_data.size()) + " Sickle reports");
  save_sample_table(base, sickle_data, "reportfold_sickle");
  Json pct = Json::object();
  pct["title"] = "% Reads discarded";
  pct["description"] = "Percentage of reads discarded";
  pct["min"] = 0;
  pct["max"] = 100;
  pct["suffix"] = "%";
  pct["scale"] = "OrRd";
  Json kept = Json::object();
  kept["title"] = "Reads kept";
  kept["description"] = "Number of reads kept";
  kept["scale"] = "BuGn";
  // Only the share and the kept total become columns here; the single counts reach the report
  // through the saved table.
  base.general_stats_addcols(sample_values(sickle_data), {{"percentage_discarded", pct}, {"reads_total_kept", kept}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sickle() { return std::make_unique<SickleModule>(); }

}  // namespace orvan::reportfold::modules
