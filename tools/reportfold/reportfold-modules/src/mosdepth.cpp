// The depth-of-coverage tool's outputs: summary tables (the whole-genome or target-region total
// line) and cumulative coverage distributions, genome-wide and over target regions; a sample's
// region distribution takes the place of its genome-wide one.

#include <array>
#include <map>
#include <utility>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// The same five levels drive the statistics in parse_dist and the column headers in run. Both
// build their key as the number plus "_x_pc", such as 30_x_pc, so that text must stay alike in
// both places or a column finds no values.
constexpr std::array<int, 5> kMosdepthThresholds = {1, 5, 10, 30, 50};

// A field that is not a number becomes 0.0, so an accepted total line still yields a full record.
Json mosdepth_float(std::string_view field) { return float_json(strict_float(field).value_or(0.0)); }

// Region entries stay; genome-wide entries of samples without one are added.
void merge_global(SampleData& region, const SampleData& global) {
  // emplace does nothing for a name already present, which gives the region entry its precedence.
  // The choice is made per sample and whole: levels from the two scopes are not mixed within one
  // entry.
  for (const auto& [s_name, entry] : global) region.emplace(s_name, entry);
}

}  // namespace

MosdepthModule::MosdepthModule()
    : GroupIModule(BaseReportfoldModule("mosdepth", "Mosdepth", "mosdepth", "https://github.com/brentp/mosdepth",
                                        "Fast BAM/CRAM depth calculation for WGS, exome, or targeted sequencing",
                                        std::nullopt, "10.1093/bioinformatics/btx699")) {}

// Each accepted line builds a complete record and stores it over the one before. The region total
// therefore prevails when its line follows the whole-genome line.
void MosdepthModule::parse_summary(const Json& f) {
  const std::string s_name = base.clean_s_name(text_entry(f, "fn"), f);
  const std::string text = text_entry(f, "f");
  bool noted = false;  // a file's region total replaces its whole total by design
  for (std::string_view line : text_lines(text)) {
    // The tab belongs to the prefix so that only the exact names match; a contig whose name merely
    // begins with "total" is passed over.
    if (!line.starts_with("total\t") && !line.starts_with("total_region\t")) continue;
    const auto fields = split_at(line, '\t');
    // Fields 1 to 5 are read below, so a shorter line has to be dropped first.
    if (fields.size() < 6) continue;
    Json record = Json::object();
    record["mean_coverage"] = mosdepth_float(fields[3]);
    record["min_coverage"] = mosdepth_float(fields[4]);
    record["max_coverage"] = mosdepth_float(fields[5]);
    record["coverage_bases"] = strict_int(fields[2]).value_or(0);
    record["length"] = strict_int(fields[1]).value_or(0);
    base.add_data_source(f);
    // std::exchange hands back the old flag, so note_record runs for the first accepted line of
    // the file and not for its second total. It also runs before the store, while summary still
    // holds what earlier files left there.
    if (!std::exchange(noted, true)) base.note_record(summary, s_name, f);
    summary[s_name] = std::move(record);
  }
}

// The two maps belong to one scope, either genome-wide or region. They are filled together, so a
// sample has an entry in both or in neither, and merge_global later makes the same choice for
// each.
void MosdepthModule::parse_dist(const Json& f, SampleData& scope_cumulative, SampleData& scope_stats) {
  const std::string s_name = base.clean_s_name(text_entry(f, "fn"), f);
  const bool held = scope_cumulative.count(s_name) > 0;  // the first file of a sample in a scope wins
  const std::string text = text_entry(f, "f");
  // The ordering matters: the threshold lookup uses lower_bound and the median search walks from
  // the deepest level down. A level given twice keeps its last fraction.
  std::map<std::int64_t, double> dist;
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    // Rows for single chromosomes have another name in the first column and are left out.
    if (fields.size() < 3 || fields[0] != "total") continue;
    const auto level = strict_int(fields[1]);
    const auto fraction = strict_float(trim_unicode(fields[2]));
    if (level && fraction) dist[*level] = *fraction;
  }
  if (dist.empty()) return;
  // This test waits until the file has been read, so a repeat without usable rows is dropped
  // silently and not noted as left out.
  if (held) {
    base.note_left_out(&scope_cumulative, s_name, f);
    return;
  }
  base.add_data_source(f);
  base.note_record(scope_cumulative, s_name, f);
  Json entry = Json::object();
  // Fractions become percentages under the level's text: level 10 with 0.25 is stored as "10": 25.
  for (const auto& [level, fraction] : dist) entry[std::to_string(level)] = float_json(100 * fraction);
  scope_cumulative[s_name] = std::move(entry);
  Json stats = Json::object();
  for (const int t : kMosdepthThresholds) {
    // Takes the first listed level at or above the threshold. With levels 1, 4 and 12, the 5X
    // value is the fraction at 12, while 30X and 50X lie past the end and become 0.
    const auto at = dist.lower_bound(t);
    stats[std::to_string(t) + "_x_pc"] = at == dist.end() ? Json(0.0) : float_json(100 * at->second);
  }
  // The median is the deepest level still reached by half of the bases: with 0.4 at 30 and 0.55 at
  // 20 it is 20. If no fraction reaches 0.5 the key stays absent.
  for (auto it = dist.rbegin(); it != dist.rend(); ++it) {
    if (it->second >= 0.5) {
      stats["median_coverage"] = static_cast<double>(it->first);
      break;
    }
  }
  scope_stats[s_name] = std::move(stats);
}

std::optional<std::string> MosdepthModule::run() {
  for (const Json& f : base.find_log_files("mosdepth/summary")) parse_summary(f);
  // Separate maps per scope keep the first-file-wins rule within a scope, so a sample's region
  // file is not taken for a repeat of its genome-wide one.
  SampleData global_cumulative, global_stats, region_cumulative, region_stats;
  for (const Json& f : base.find_log_files("mosdepth/global_dist")) parse_dist(f, global_cumulative, global_stats);
  for (const Json& f : base.find_log_files("mosdepth/region_dist")) parse_dist(f, region_cumulative, region_stats);
  merge_global(region_cumulative, global_cumulative);
  merge_global(region_stats, global_stats);
  cumulative = std::move(region_cumulative);
  for (const auto& [s_name, stats] : region_stats) {
    Json& row = summary[s_name];
    // A sample with a distribution but no summary line gets a fresh null row from the lookup
    // above, which must become an object before keys are added.
    if (!row.is_object()) row = Json::object();
    for (const auto& [key, value] : stats.items()) row[key] = value;
  }
  summary = base.ignore_samples(std::move(summary));
  cumulative = base.ignore_samples(std::move(cumulative));
  if (summary.empty() && cumulative.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(summary.size()) + " mosdepth reports");
  base.add_software_version("");
  if (!cumulative.empty()) save_sample_table(base, cumulative, "mosdepth_cumcov_dist");
  if (!summary.empty()) {
    std::map<std::string, Json> headers;
    for (const int t : kMosdepthThresholds) {
      Json h = Json::object();
      h["title"] = "≥ " + std::to_string(t) + "X";
      h["description"] = "Fraction of genome with at least " + std::to_string(t) + "X coverage";
      h["max"] = 100;
      h["min"] = 0;
      h["suffix"] = "%";
      h["scale"] = "RdYlGn";
      // Of the threshold columns, 30X alone starts out visible.
      h["hidden"] = t != 30;
      headers[std::to_string(t) + "_x_pc"] = std::move(h);
    }
    auto coverage = [&](const char* key, const char* title, const char* description, bool hidden) {
      Json h = Json::object();
      h["title"] = title;
      h["description"] = description;
      h["min"] = 0;
      h["suffix"] = "X";
      h["scale"] = "BuPu";
      if (hidden) h["hidden"] = true;
      headers[key] = std::move(h);
    };
    coverage("max_coverage", "Max Cov.", "Maximum coverage", true);
    coverage("mean_coverage", "Mean Cov.", "Mean coverage", false);
    coverage("median_coverage", "Median", "Median coverage", false);
    coverage("min_coverage", "Min Cov.", "Minimum coverage", true);
    base.general_stats_addcols(sample_values(summary), std::move(headers));
  }
  if (!cumulative.empty()) {
    Section section("Cumulative coverage distribution", "mosdepth-cumcoverage-dist", "mosdepth-cumcoverage-dist-id",
                    "mosdepth");
    section.description = "Proportion of bases in the reference genome with, at least, a given depth of coverage.";
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_mosdepth() { return std::make_unique<MosdepthModule>(); }

}  // namespace orvan::reportfold::modules
