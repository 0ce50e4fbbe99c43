// The Hi-C pipeline's statistics logs (the run's statistics as a dictionary on the last line) and
// its distance-law tables (contact probability by genomic distance, per chromosome).

#include <algorithm>
#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Collects two independent kinds of input: pipeline logs, whose closing dictionary becomes one
// record per sample in stats, and distance-law tables, which become chromosome-to-points objects
// in distance_law. HicstuffModule::run reads both, and either one is enough for the module to
// report something. Dictionaries pass through parse_python_dict, which rewrites them as JSON text
// before parsing. stats_table then turns the filtered stats into percentages, and sections are
// added for the kinds of input that were found.
const ModuleLog kHicstuffLog("hicstuff");

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would match at each position and the loop
// would not end.
std::string replace_every(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The dictionary as JSON: single quotes as double, the literal words as JSON's; nothing when the
// result is no JSON object.
std::optional<Json> parse_python_dict(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  // The leading colon and space limit the change to bare dictionary values: 'x': True becomes
  // true, while the string 'True' has a quote after the space and stays as it is.
  text = replace_every(std::move(text), ": True", ": true");
  text = replace_every(std::move(text), ": False", ": false");
  text = replace_every(std::move(text), ": None", ": null");
  // With false as second argument, bad input is recognised by the discarded value tested below, so
  // no exception handling is needed here.
  Json parsed = parse_log_json(text, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// Leaves the meaning of a missing or non-numeric entry to the caller: stats_table drops the sample
// when the total is missing but takes zero for the other counts.
std::optional<double> number_of(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Range checks come before the cast, which is undefined for values an int64 cannot hold. The upper
// literal is 2^63, one above the largest int64, so it is excluded with >=; -2^63 fits and passes.
std::int64_t truncated(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(x));
}

// Fixes the scale to 0 to 100 for all three percentage columns, so that their colours compare
// across runs, and shows one decimal.
Json percent_column(const char* title, const char* description, const char* scale) {
  Json h = Json::object();
  h["title"] = title;
  h["description"] = description;
  h["suffix"] = "%";
  h["max"] = 100;
  h["min"] = 0;
  h["scale"] = scale;
  h["format"] = "{:,.1f}";
  return h;
}

// Lines after the first indented by twelve spaces, empty lines left empty.
std::string help_text(std::initializer_list<const char*> lines) {
  std::string out;
  bool first = true;
  for (const char* line : lines) {
    if (!first) out += '\n';
    if (!first && *line) out += std::string(12, ' ');
    out += line;
    first = false;
  }
  return out;
}

// The section is completed before it is moved into the base; the local object must not be used
// after that.
void add_hicstuff_section(BaseReportfoldModule& base, const char* name, const char* anchor, const char* id,
                          const char* description, std::string helptext) {
  types::Section section(name, anchor, id, "hicstuff");
  section.description = description;
  section.helptext = std::move(helptext);
  base.add_section(std::move(section));
}

}  // namespace

HicstuffModule::HicstuffModule()
    : GroupDModule(BaseReportfoldModule("hicstuff", "hicstuff", "hicstuff", "https://github.com/koszullab/hicstuff",
                                        "Hi-C pipeline that generates contact maps from sequencing reads.",
                                        std::nullopt, "10.5281/zenodo.4066363")) {}

// Builds fresh rows and leaves stats unchanged. For 1000 pairs, 1800 mapped reads, 800 recovered
// contacts, 80 duplicates and 600 final contacts, the row has 90 percent mapped, 10 percent
// duplicates and 60 percent final.
void HicstuffModule::stats_table() const {
  SampleValues rows;
  for (const auto& [sample, record] : stats) {
    if (record.empty()) continue;
    const auto total = number_of(record, "Total read pairs");
    // The total divides two of the percentages, so a sample without one, or with zero, gets no row
    // at all.
    if (!total || *total == 0) continue;
    const double mapped = number_of(record, "Mapped reads").value_or(0);
    const double contacts = number_of(record, "Recovered contacts").value_or(0);
    const double duplicates = number_of(record, "PCR duplicates").value_or(0);
    const double final_contacts = number_of(record, "Final contacts").value_or(0);
    auto& row = rows[sample];
    row["total_read_pairs"] = float_json(*total);
    // Mapped reads are counted singly and the total in pairs, hence the factor of two.
    row["pct_mapped"] = float_json(mapped / (2 * *total) * 100);
    // Duplicates are measured against recovered contacts, not the total; without contacts the
    // share is set to 0 to avoid a division by zero.
    row["pct_pcr_dups"] = float_json(contacts > 0 ? duplicates / contacts * 100 : 0.0);
    row["pct_final"] = float_json(final_contacts / *total * 100);
  }
  // Written out by hand since percent_column would give this count a percent suffix and a limit of
  // 100.
  Json reads = Json::object();
  reads["title"] = "Read pairs";
  reads["description"] = "Total number of read pairs sequenced";
  reads["scale"] = "Blues";
  reads["shared_key"] = "read_count";
  reads["hidden"] = true;
  base.general_stats_addcols(
      rows,
      {{"total_read_pairs", reads},
       {"pct_mapped", percent_column("% Mapped", "Percentage of single-end reads mapped (Q \u2265 30)", "RdYlGn")},
       {"pct_pcr_dups",
        percent_column("% PCR dups", "Percentage of recovered contacts identified as PCR duplicates", "OrRd")},
       {"pct_final", percent_column("% Final", "Percentage of read pairs retained as final Hi-C contacts", "RdYlGn")}});
}

std::optional<std::string> HicstuffModule::run() {
  static const std::optional<core::Regex> kVersion = core::Regex::compile(R"(^## hicstuff:\s+(v[\d.]+))");
  // The dictionary is recognised by 'Sample' in single quotes as its first key; a log without such
  // a match is skipped and adds no sample.
  static const std::optional<core::Regex> kDict = core::Regex::compile(R"((\{'Sample':.*\})\s*$)");
  for (const Json& f : base.find_log_files("hicstuff/pipeline_stats")) {
    const std::string text = text_member(f, "f");
    Json record = Json::object();
    if (kVersion)
      if (auto groups = kVersion->captures(text)) record["version"] = (*groups)[1];
    const auto dict = kDict ? kDict->captures(text) : std::nullopt;
    if (!dict) continue;
    auto parsed = parse_python_dict((*dict)[1]);
    if (!parsed) continue;
    // Copied over the record, so a "version" key in the dictionary takes the place of the one from
    // the header line.
    for (auto it = parsed->begin(); it != parsed->end(); ++it) record[it.key()] = *it;
    // The sample is named by the dictionary's own entry, not by the file.
    const std::string s_name = base.clean_s_name(text_member(record, "Sample"), f);
    base.add_data_source(f);
    // Must stay ahead of the move into stats below, which empties record.
    if (auto it = record.find("version"); it != record.end() && it->is_string())
      base.add_software_version(it->get<std::string>(), s_name);
    // A later log for the same sample replaces the whole record; nothing is merged.
    stats[s_name] = std::move(record);
  }
  base.add_software_version("");
  stats = base.ignore_samples(std::move(stats));

  for (const Json& f : base.find_log_files("hicstuff/distancelaw")) {
    const std::string text = text_member(f, "f");
    Json table = Json::object();
    for (std::string_view raw : text_lines(text)) {
      const std::string_view line = trim(raw);
      if (line.empty() || line.front() == '#') continue;
      const auto fields = split_at(line, '\t');
      if (fields.size() < 2) continue;
      // Rows whose first two fields are not both numbers, such as column titles, are passed over
      // without rejecting the file.
      const auto distance = strict_float(fields[0]);
      const auto probability = strict_float(fields[1]);
      if (!distance || !probability) continue;
      // Two-column tables have no chromosome, so their points all go under "genome"; otherwise the
      // third field names the curve.
      const std::string chromosome = fields.size() == 2 ? "genome" : std::string(trim(fields[2]));
      Json& points = table[chromosome];
      // Subscripting a new chromosome creates a null value, which is turned into an object before
      // points are added.
      if (!points.is_object()) points = Json::object();
      // Points are keyed by the whole-number distance as text, so 1500.2 and 1500.9 both land on
      // "1500" and the later one stays.
      points[std::to_string(truncated(*distance))] = float_json(*probability);
    }
    // A file without a usable row is left out before it is recorded as a data source.
    if (table.empty()) continue;
    const std::string s_name = base.clean_s_name(text_member(f, "s_name"), f);
    base.add_data_source(f);
    distance_law[s_name] = std::move(table);
  }

  if (stats.empty() && distance_law.empty()) return "ModuleNoSamplesFound";
  // From here on each kind of input is handled on its own, as one of the two maps may be empty.
  if (!stats.empty()) {
    kHicstuffLog(LogLevel::Info, "Found " + std::to_string(stats.size()) + " hicstuff pipeline reports");
    stats_table();
  }
  if (!distance_law.empty()) {
    kHicstuffLog(LogLevel::Info, "Found " + std::to_string(distance_law.size()) + " hicstuff distance-law files");
    add_hicstuff_section(
        base, "Distance law P(s)", "hicstuff-distance-law-ps", "hicstuff_distance_law_ps",
        "Contact probability P(s) as a function of genomic distance s. Each curve represents one sample (or "
        "chromosome within a sample). Chromosomes from the same sample share the same colour.",
        help_text({"The distance law (also called P(s) curve) describes how the contact",
                   "probability between two genomic loci decreases as the distance between",
                   "them increases. For a typical mammalian genome, P(s) follows a power law",
                   "with a slope of approximately -1 at intermediate distances.", "",
                   "When a file contains data for multiple chromosomes, each chromosome is",
                   "shown as a separate line but all lines for the same sample share the same",
                   "colour so they can be visually grouped."}));
    add_hicstuff_section(
        base, "Distance law Slope", "hicstuff-distance-law-slope", "hicstuff_distance_law_slope",
        "Power-law slope (derivative in log-log space) of the distance law. A slope near -1 indicates a typical "
        "power law.",
        help_text({"The slope is calculated as dlog(P)/dlog(s) in log-log space.",
                   "A slope of approximately -1 is typical for mammalian genomes at",
                   "intermediate genomic distances. Steeper slopes (more negative) indicate",
                   "faster decay of contact probability with distance."}));
  }
  if (!stats.empty()) {
    add_hicstuff_section(
        base, "Read fate", "hicstuff-read-fate", "hicstuff_read_fate",
        "Breakdown of read pairs by fate in the Hi-C pipeline. Values are expressed as read-pair equivalents and sum "
        "to the total read pairs.",
        help_text({"- Unmapped reads: single-end reads that failed to align to the reference genome",
                   "(divided by 2 to give read-pair equivalents).",
                   "- Unpaired reads: mapped reads that could not be paired into a valid contact.",
                   "- PCR duplicates: contact pairs removed as PCR duplicates.",
                   "- Loops: pairs where both ends map to the same restriction fragment.",
                   "- Uncuts: pairs from adjacent fragments that were not digested.",
                   "- Weirds: pairs with an unexpected read orientation.",
                   "- Final contacts: pairs retained for the Hi-C contact map."}));
    // The saved table holds the pipeline statistics; the distance-law points are not part of it.
    save_sample_table(base, stats, "reportfold_hicstuff");
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_hicstuff() { return std::make_unique<HicstuffModule>(); }

}  // namespace orvan::reportfold::modules
