// The adapter trimmer's logs: the summary's read counts (processed, available, trimmed, untrimmed,
// filtered) and two shares, one sample per log folder, named by the folder as the search found it:
// of two logs in one folder the later one's record stands (told as a replacement).

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kSkewerLog("skewer");

// The counts derive their shares only from an available count.
void skewer_shares(Json& record) {
  if (record.empty()) return;
  const auto avail = json_int(record, "r_avail");
  if (!avail) return;
  if (const auto processed = json_int(record, "r_processed"); processed && *processed > 0)
    record["pct_avail"] = float_json(static_cast<double>(*avail) * 100 / static_cast<double>(*processed));
  if (const auto trimmed = json_int(record, "r_trimmed"); trimmed && *avail > 0)
    record["pct_trimmed"] = float_json(static_cast<double>(*trimmed) * 100 / static_cast<double>(*avail));
}

}  // namespace

SkewerModule::SkewerModule()
    : GroupFModule(BaseReportfoldModule("skewer", "Skewer", "skewer", "https://github.com/relipmoc/skewer",
                                        "Adapter trimming tool for NGS paired-end sequences.", std::nullopt,
                                        "10.1186/1471-2105-15-182")) {}

std::optional<std::string> SkewerModule::run() {
  static const core::Regex version = *core::Regex::compile(R"(skewer v([\d\.]+) \[.+\])");
  // The "." within each share is any character, as the log's own layout needs no more.
  static const std::array<std::pair<const char*, core::Regex>, 6> kCounts = {{
      // "10000 read pairs processed" or, single-ended, "10000 reads processed" (and the literal
      // "read|reads" that this pattern used to ask for).
      {"r_processed", *core::Regex::compile(R"((\d+) (?:read\|reads|reads?)(?: pairs?)? processed)")},
      {"r_short_filtered", *core::Regex::compile(R"((\d+) \(\s*\d+.\d+%\) short read)")},
      {"r_empty_filtered", *core::Regex::compile(R"((\d+) \(\s*\d+.\d+%\) empty read)")},
      {"r_avail", *core::Regex::compile(R"((\d+) \(\s*\d+.\d+%\) read)")},
      {"r_trimmed", *core::Regex::compile(R"((\d+) \(\s*\d+.\d+%\) trimmed read)")},
      {"r_untrimmed", *core::Regex::compile(R"((\d+) \(\s*\d+.\d+%\) untrimmed read)")},
  }};
  FolderRecords how;
  how.log = &kSkewerLog;
  how.clean_names = false;
  how.finish = skewer_shares;
  read_folder_records(
      base, "skewer", sample_data,
      [&](std::string_view line, Json& record, const std::string& s_name) {
        if (const auto found = version.captures(line)) base.add_software_version((*found)[1], s_name);
        for (const auto& [key, pattern] : kCounts)
          if (const auto found = pattern.captures(line))
            if (const auto count = strict_int((*found)[1])) record[key] = *count;
      },
      how);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kSkewerLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " Skewer reports");
  save_sample_table(base, sample_data, "reportfold_skewer");
  base.general_stats_addcols(sample_values(sample_data), {{"pct_trimmed", Json{{"title", "% Trimmed"},
                                                                               {"description", "% of reads trimmed"},
                                                                               {"scale", "RdYlGn-rev"},
                                                                               {"max", 100},
                                                                               {"min", 0},
                                                                               {"suffix", "%"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_skewer() { return std::make_unique<SkewerModule>(); }

}  // namespace orvan::reportfold::modules
