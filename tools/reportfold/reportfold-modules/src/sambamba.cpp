// The duplicate marker's logs: four counts, the duplication rate and the read totals they give.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {

// Turns duplicate-marking logs into one record of counts per sample, then reports those records as
// a saved table, a General Statistics column and a bar graph. parse_markdup reads a single log and
// stores its result in markdup_data under the sample name; run calls it for each file found,
// filters the map and builds its output from what is left. All parsing therefore has to finish
// before the first output step, and each record must hold every key that the graph later reads.
SambambaModule::SambambaModule()
    : GroupLModule(BaseReportfoldModule("sambamba", "Sambamba", "sambamba", "https://lomereiter.github.io/sambamba/",
                                        "Toolkit for interacting with BAM/CRAM files.",
                                        "It is functionally similar to Samtools, but the source code is written in "
                                        "the D Language. It allows for faster performance while still being easy to "
                                        "use.",
                                        "10.1093/bioinformatics/btv098")) {}

// All or nothing: the four counts must all be found before anything is stored, so a partial log
// leaves markdup_data, the versions and the data sources untouched.
void SambambaModule::parse_markdup(const Json& f) {
  // Compiled once, on the first call. The order here fixes the meaning of n[0] to n[3], so it must
  // stay in step with the unpacking into s, e, u and d below.
  static const core::Regex patterns[] = {
      *core::Regex::compile(R"(sorted (\d+) end pairs)"), *core::Regex::compile(R"(and (\d+) single ends)"),
      *core::Regex::compile(R"(among them (\d+) unmatched)"), *core::Regex::compile(R"(found (\d+) duplicates)")};
  static const core::Regex version = *core::Regex::compile(R"(sambamba ([\d\.]+))");
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  const std::string text = text_entry(f, "f");
  std::int64_t n[4];
  for (int i = 0; i < 4; ++i) {
    const auto g = patterns[i].captures(text);
    // A pattern that does not match and digits that strict_int refuses are handled alike: v is
    // empty and the whole log is skipped.
    const auto v = g ? strict_int((*g)[1]) : std::nullopt;
    if (!v) {
      ModuleLog(base.key)(LogLevel::Debug,
                          "Could not find all markdup fields for '" + text_entry(f, "fn") + "' - skipping");
      return;
    }
    n[i] = *v;
  }
  const std::int64_t s = n[0], e = n[1], u = n[2], d = n[3];
  // Stays 0 when neither branch has a positive divisor, which also keeps out a division by zero.
  double rate = 0;
  if (s > 0) {
    // A pair counts as two reads. With s = 100, e = 50, u = 10 and d = 24 the divisor is 200 + 50
    // - 10 = 240 and the rate is 10 per cent. The sum is done in doubles, so doubling a large s
    // cannot overflow an integer.
    const double denominator = 2.0 * static_cast<double>(s) + static_cast<double>(e) - static_cast<double>(u);
    if (denominator > 0) rate = static_cast<double>(d) / denominator * 100;
  } else if (e > 0) {
    rate = static_cast<double>(d) / static_cast<double>(e) * 100;
  }
  const std::int64_t twice_u = add_count(u, u);
  Json record = Json::object();
  record["sorted_end_pairs"] = s;
  record["single_ends"] = e;
  record["single_unmatched_pairs"] = u;
  record["duplicate_reads"] = d;
  record["duplicate_rate"] = rate;
  // The three totals and the duplicates split up the reads without overlap. For s = 100, e = 50, u
  // = 10 and d = 24 they are 176, 30, 20 and 24, which add up to 2 * 100 + 50 = 250. Without
  // sorted pairs the duplicates come off the single ends instead, and the other two totals are 0,
  // so the sum is e.
  record["total_sorted_paired_end_reads"] = s > 0 ? sub_count(add_count(s, s), d) : 0;
  record["total_single_end_reads"] = s > 0 ? sub_count(e, twice_u) : sub_count(e, d);
  record["total_single_unmatched_reads"] = s > 0 ? twice_u : 0;
  if (const auto g = version.captures(text)) base.add_software_version((*g)[1], s_name);
  const ModuleLog log(base.key);
  // The level is asked first so that the message is only built when it will be used.
  if (markdup_data.count(s_name) && log.on(LogLevel::Debug))
    log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.add_data_source(f);
  base.note_record(markdup_data, s_name, f);
  // A later log with the same sample name replaces the earlier record in full; counts are not
  // added together.
  markdup_data[s_name] = std::move(record);
}

std::optional<std::string> SambambaModule::run() {
  for (const Json& f : base.find_log_files("sambamba/markdup")) parse_markdup(f);
  markdup_data = base.ignore_samples(std::move(markdup_data));
  // Checked after the filter, so a run whose samples were all ignored ends the same way as one
  // that found no logs.
  if (markdup_data.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(markdup_data.size()) + " sambamba markdup reports");
  save_sample_table(base, markdup_data, "sambamba_markdup");
  base.general_stats_addcols(sample_values(markdup_data),
                             {{"duplicate_rate", Json{{"title", "% Dups"},
                                                      {"description", "Rate of Duplication per Sample"},
                                                      {"scale", "RdYlGn-rev"},
                                                      {"format", "{:,.0f}"},
                                                      {"suffix", "%"}}}});
  Section section("Sambamba Markdup", "sambamba", "SambambaMarkdup", "sambamba");
  section.description =
      "Number of reads, categorised by duplication state. **Pair counts are doubled** - see help text for details.";
  section.helptext =
      "The table in the Picard metrics file contains some columns referring read pairs and some to single reads.\n\n"
      "To make the numbers in this plot sum correctly, values referring to pairs are doubled according to the "
      "scheme below:\n\n"
      "* `Total Sorted Paired End Reads = (Sorted End Pairs * 2) - Duplicate Reads`\n"
      "* `Total Single End Reads = Single Ends - (2 * Single Unmatched Pairs)`\n"
      "* `Total Single Unmatched Reads = 2 * Single Unmatched Pairs`";
  static constexpr const char* kCategories[] = {"total_sorted_paired_end_reads", "total_single_end_reads",
                                                "total_single_unmatched_reads", "duplicate_reads"};
  Json samples = Json::object();
  // parse_markdup writes all four of these keys into every record, so the lookups need no check
  // for a missing one. The rate is a percentage and not a count, so it is left out of the rows.
  for (const auto& [s_name, r] : markdup_data) {
    Json row = Json::object();
    for (const char* c : kCategories) row[c] = r[c];
    samples[s_name] = std::move(row);
  }
  // These keys have to match the row keys from kCategories, since they tie each count to its
  // display name.
  Json categories = Json::object();
  categories["total_sorted_paired_end_reads"] = {{"name", "Total Sorted Paired End Reads"}};
  categories["total_single_end_reads"] = {{"name", "Total Single End Reads"}};
  categories["total_single_unmatched_reads"] = {{"name", "Total Single Unmatched Reads"}};
  categories["duplicate_reads"] = {{"name", "Total Duplicate Reads"}};
  Json config = Json::object();
  config["id"] = "SambambaMarkdupBargraph";
  config["title"] = "Sambamba: markdup: Duplicate Counts";
  config["ylab"] = "# Reads";
  config["cpswitch_c_active"] = false;
  config["categories"] = std::move(categories);
  section.plot = plot_spec("bar_graph", "samples", std::move(samples), std::move(config));
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sambamba() { return std::make_unique<SambambaModule>(); }

}  // namespace orvan::reportfold::modules
