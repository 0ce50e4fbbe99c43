// The duplicate marker's run logs: its version, the sample (from a read-group ID or the input
// file's name, else the folder) and the duplicate counts.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads run logs line by line and keeps one record of duplicate counts per sample, then saves the
// table and adds a percentage column to General Statistics. All the work is in run, which carries
// the sample name and the values from line to line within a file and stores them in
// samblaster_data once the file has been read. The name starts as the file's root entry and may be
// replaced along the way, so the record can only be stored after the last line.
const ModuleLog kSamblasterLog("samblaster");

}  // namespace

SamblasterModule::SamblasterModule()
    : GroupDModule(BaseReportfoldModule("samblaster", "Samblaster", "samblaster",
                                        "https://github.com/GregoryFaust/samblaster",
                                        "Marks duplicates and extracts discordant and split reads from sam files.",
                                        std::nullopt, "10.1093/bioinformatics/btu314")) {}

// Later lines win: each read-group or input line that matches replaces s_name, and a further count
// line replaces the values of the one before.
std::optional<std::string> SamblasterModule::run() {
  static const std::optional<core::Regex> kVersion = core::Regex::compile(R"(Version\ (\d{1}.\d+.\d+))");
  // In this raw string each doubled backslash matches one literal backslash, so the pattern looks
  // for two backslashes and the letter t as written in the log, not for a tab character.
  static const std::optional<core::Regex> kReadGroup = core::Regex::compile(R"(\\\\tID:(\S*?)\\\\t)");
  static const std::optional<core::Regex> kInput = core::Regex::compile(R"(samblaster: Opening (\S+) for read.)");
  static const std::optional<core::Regex> kCounts =
      core::Regex::compile(R"(samblaster: (Removed|Marked)\s+(\d+)\s+of\s+(\d+) \((\d+.\d+)%\))");
  for (const Json& f : base.find_log_files("samblaster")) {
    const std::string text = text_member(f, "f");
    std::string s_name = text_member(f, "root");
    Json values = Json::object();
    for (std::string_view line : text_lines(text)) {
      if (kVersion)
        if (auto g = kVersion->captures(line)) base.add_software_version((*g)[1], s_name);
      if (kReadGroup)
        if (auto g = kReadGroup->captures(line)) s_name = base.clean_s_name((*g)[1], f);
      if (kInput) {
        if (auto g = kInput->captures(line)) {
          std::string name = (*g)[1];
          // Drops the folders, then everything from the first point on: "/data/run1.sorted.bam"
          // gives "run1". A name without a point is kept whole, as find then returns npos.
          if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
          name = name.substr(0, name.find('.'));
          // Piped input has no file name to offer, so the name found so far stays.
          if (name != "stdin") s_name = base.clean_s_name(name, f);
        }
      }
      if (kCounts) {
        if (auto g = kCounts->captures(line)) {
          const std::int64_t dups = strict_int((*g)[2]).value_or(0);
          const std::int64_t total = strict_int((*g)[3]).value_or(0);
          std::int64_t nondups = 0;
          // 25 duplicates of 100 reads give 75; a difference that does not fit in 64 bits becomes
          // 0.
          if (__builtin_sub_overflow(total, dups, &nondups)) nondups = 0;
          values["n_dups"] = dups;
          values["n_tot"] = total;
          values["n_nondups"] = nondups;
          // The percentage is taken as the log prints it and not worked out again from the two
          // counts.
          values["pct_dups"] = finite_or_zero(strict_float((*g)[4]).value_or(0.0));
        }
      }
    }
    // Without a count line there is nothing to report, so the file adds no sample and no data
    // source.
    if (values.empty()) continue;
    if (samblaster_data.count(s_name))
      kSamblasterLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(samblaster_data, s_name, f);
    samblaster_data[s_name] = std::move(values);
  }
  samblaster_data = base.ignore_samples(std::move(samblaster_data));
  if (samblaster_data.empty()) return "ModuleNoSamplesFound";
  kSamblasterLog(LogLevel::Info, "Found " + std::to_string(samblaster_data.size()) + " Samblaster reports");
  save_sample_table(base, samblaster_data, "reportfold_samblaster");
  Json pct = Json::object();
  pct["title"] = "% Dups";
  pct["description"] = "Percent Duplication";
  pct["max"] = 100;
  pct["min"] = 0;
  pct["suffix"] = "%";
  pct["scale"] = "OrRd";
  base.general_stats_addcols(sample_values(samblaster_data), {{"pct_dups", pct}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_samblaster() { return std::make_unique<SamblasterModule>(); }

}  // namespace orvan::reportfold::modules
