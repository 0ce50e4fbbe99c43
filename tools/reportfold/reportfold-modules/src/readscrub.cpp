// The read trimmer's JSON reports: one report per trimming run, named by the first input of the
// recorded command; summary numbers to the General Statistics, the whole report to the raw data,
// the curves to the sections' plots.

#include "reportfold/modules/readscrub.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/tool_text.hpp"
#include "reportfold/modules/values.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

constexpr std::string_view kReadscrubTarget = "reportfold_modules::readscrub";

// These names serve both as members of the report and as the outer keys of the three per-position
// curve maps, so they must match the report's spelling exactly.
const char* const kReadSections[] = {"read1_before_filtering", "read2_before_filtering", "read1_after_filtering",
                                     "read2_after_filtering", "merged_and_filtered"};

// One selectable data set of a per-position plot: key finds the section in a SectionCurves map,
// name labels the data set, and prefix starts its y-axis title.
struct SubplotLabel {
  const char* key;
  const char* name;
  const char* prefix;
};
// The order here is the order of the data sets in the plot, and a section is drawn only if it has
// a row here.
const SubplotLabel kSubplotLabels[] = {
    {"read1_before_filtering", "Read 1: Before filtering", "R1 Before filtering"},
    {"read1_after_filtering", "Read 1: After filtering", "R1 After filtering"},
    {"read2_before_filtering", "Read 2: Before filtering", "R2 Before filtering"},
    {"read2_after_filtering", "Read 2: After filtering", "R2 After filtering"},
};

void rs_log(LogLevel level, const std::string& message) {
  if (log_enabled(level)) log(level, kReadscrubTarget, message);
}

// Sum of the entries that are numbers; when not above 0, that of the integer entries within the
// signed 64-bit range (a larger unsigned count is left out of that second sum).
double histogram_total(const Json& histogram) {
  double total = 0;
  for (const Json& e : histogram)
    if (e.is_number()) total += e.get<double>();
  if (total > 0) return total;
  // For [-2.5, 1, 1] the first sum is -0.5, so this pass counts the integers alone and gives 2.
  // The result can still be 0 or less, which is why callers test it before dividing.
  total = 0;
  for (const Json& e : histogram) {
    if (!e.is_number_integer()) continue;
    // The unsigned test comes first, so that the 64-bit read is done only on a value stored as
    // unsigned.
    if (e.is_number_unsigned() &&
        e.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      continue;
    total += e.get<double>();
  }
  return total;
}

// The histogram as percent of its total, positions from 1, up to `last` (inclusive).
Curve percent_curve(const Json& histogram, double total, std::size_t last) {
  Curve curve;
  for (std::size_t i = 0; i <= last && i < histogram.size(); ++i) {
    // An entry that is not a number is drawn as 0 rather than left out, so the curve has a point
    // at each position up to last. position_curve leaves a gap instead.
    const double v = histogram[i].is_number() ? histogram[i].get<double>() : 0.0;
    curve[static_cast<std::int64_t>(i) + 1] = v / total * 100.0;
  }
  return curve;
}

// Entries that are numbers, times `scale`, at their position from 1.
Curve position_curve(const Json& values, double scale) {
  Curve curve;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].is_number()) curve[static_cast<std::int64_t>(i) + 1] = values[i].get<double>() * scale;
  return curve;
}

// A record value counts only as a JSON number (null is absent).
std::optional<double> record_number(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Copies the members of block that number_loose accepts into record under prefix + name, so
// "passed_filter_reads" with the prefix "filtering_result_" becomes
// "filtering_result_passed_filter_reads". The percentages, table headers and bar categories look
// values up by these joined names, so a changed prefix must be changed there too. A null warning
// means that other members are skipped silently.
void add_numbers(Json& record, const Json& block, const std::string& prefix, const char* warning) {
  for (auto it = block.begin(); it != block.end(); ++it) {
    if (auto n = number_loose(*it)) {
      record[prefix + it.key()] = stored_number(*it, *n);
    } else if (warning != nullptr) {
      rs_log(LogLevel::Warn, std::string("readscrub: ") + warning + "." + it.key() + " is not a number");
    }
  }
}

// Works on the record, not the report, so add_numbers must have stored both counts first. With
// part 900 and whole 1000 it stores 90. If either is missing or not a number, or whole is 0, the
// key is left out and no false 0% appears.
void add_percent(Json& record, const char* key, const char* part, const char* whole) {
  const auto p = record_number(record, part), w = record_number(record, whole);
  if (p && w && *w != 0) record[key] = stored_number(Json(), *p / *w * 100.0);
}

// The path is group 2, after the flag. The lazy match runs to the next whitespace followed by a
// hyphen, or to the end, so a path with spaces stays whole: "-i my reads.fq -o out.fq" gives "my
// reads.fq". The pattern is compiled once, on first use.
const core::Regex& in1_expression() {
  static const core::Regex r = *core::Regex::compile(R"((-i|--in1)\s(.+?)(?:\s-|$))");
  return r;
}

// Ends the path by the same rule as in1_expression, but the flag is not captured here, so the path
// is group 1.
const core::Regex& in2_expression() {
  static const core::Regex r = *core::Regex::compile(R"(--in2\s(.+?)(?:\s-|$))");
  return r;
}

}  // namespace

ReadscrubModule::ReadscrubModule()
    : base(BaseReportfoldModule("readscrub", "readscrub", "readscrub", std::nullopt,
                                "Read trimming, filtering and quality control of FASTQ files: adapters, quality, "
                                "length, duplication and splitting.")) {}

std::unique_ptr<ReportfoldModule> create_readscrub() { return std::make_unique<ReadscrubModule>(); }

// Flattens the report into one record of numbers. Blocks that are absent add nothing, so the
// result may be an empty object, which parse_logs tests for. The two percentages depend on counts
// copied earlier in this function, so the order of the steps matters.
Json readscrub_data_1_19(const Json& report) {
  Json record = Json::object();
  if (const Json* fr = object_member(report, "filtering_result"))
    add_numbers(record, *fr, "filtering_result_", "filtering_result");
  if (const Json* dup = object_member(report, "duplication")) {
    auto rate = dup->find("rate");
    // The report gives the rate as a fraction, so 0.12 is stored as 12. No source value exists for
    // the product, hence the null Json handed to stored_number.
    if (rate != dup->end() && rate->is_number())
      record["pct_duplication"] = stored_number(Json(), rate->get<double>() * 100.0);
  }
  const Json* summary = object_member(report, "summary");
  if (summary) {
    if (const Json* after = object_member(*summary, "after_filtering"))
      add_numbers(record, *after, "after_filtering_", "summary.after_filtering");
    // Only the read total is taken from the block before filtering; it is the denominator of both
    // percentages.
    if (const Json* before = object_member(*summary, "before_filtering")) {
      auto total = before->find("total_reads");
      if (total != before->end())
        if (auto n = number_loose(*total)) record["before_filtering_total_reads"] = stored_number(*total, *n);
    }
  }
  // Needs the passed-filter count from filtering_result and the total from summary, both stored
  // above.
  add_percent(record, "pct_surviving", "filtering_result_passed_filter_reads", "before_filtering_total_reads");
  // The null warning lets non-numeric members of adapter_cutting pass without a log line.
  if (const Json* ac = object_member(report, "adapter_cutting")) add_numbers(record, *ac, "adapter_cutting_", nullptr);
  // Must follow the adapter_cutting copy in the line above, which supplies its numerator.
  add_percent(record, "pct_adapter", "adapter_cutting_adapter_trimmed_reads", "before_filtering_total_reads");
  return record;
}

// Takes one report from text to stored data: it parses the JSON, finds the sample name, clears
// what an earlier report of that name left in the plots, then stores the raw report, the curves,
// the version and last the numeric record. A report that is not valid JSON, is not an object or
// has no command is dropped before anything is stored.
void ReadscrubModule::parse_logs(const Json& f) {
  Json report;
  try {
    report = parse_log_json(text_member(f, "f"));
  } catch (const std::exception& e) {
    // A report cut short (a run stopped, a copy broken off) is named, as the other tools' reports
    // are: skipped in silence, its sample would only be missing from the tables.
    rs_log(LogLevel::Warn, "Could not parse readscrub report: " + text_member(f, "fn"));
    rs_log(LogLevel::Debug, std::string("Could not parse readscrub JSON: ") + e.what());
    return;
  }
  if (!report.is_object()) return;
  auto command_it = report.find("command");
  // Only a missing command drops the report. One that is present but not a string is read as empty
  // text, matches no input flag and so takes the file-name fallback below.
  if (command_it == report.end()) {
    rs_log(LogLevel::Debug, "Missing 'command' field in readscrub JSON");
    return;
  }
  // The conditional yields a temporary string that ends with this statement, so the trimmed text
  // is copied into a string of its own.
  const std::string command(
      orvan::base::utf8::trim(command_it->is_string() ? command_it->get_ref<const std::string&>() : std::string()));
  std::string s_name;
  // The second input is looked for only when the first was found. Both paths then go to
  // clean_s_names together, so that a pair of files gives one sample name.
  if (auto in1 = in1_expression().captures(command)) {
    std::vector<std::string> names{(*in1)[2]};
    if (auto in2 = in2_expression().captures(command)) names.push_back((*in2)[1]);
    s_name = base.clean_s_names(names, f);
  } else {
    s_name = text_member(f, "s_name");
    rs_log(LogLevel::Warn, "Could not parse sample name from the readscrub command:\n" + command +
                               "\nFalling back to extracting it from the file name: \"" + text_member(f, "fn") +
                               "\" -> \"" + s_name + "\"");
  }
  // This map gains a name only when its report gave at least one number, so an earlier report
  // without numbers is not logged as a duplicate.
  if (sample_stats_unordered.count(s_name))
    rs_log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.add_data_source_named(f, s_name);
  base.note_record(raw_reports, s_name, f);
  // A report that replaces the sample's earlier one replaces its curves too: those it lacks (a
  // single-read run's after a pair's read 2) leave the plots with the record they came from.
  if (raw_reports.contains(s_name)) {
    // Erasing a name that is not there does nothing, so samples without these curves need no test.
    duplication_plot_data.erase(s_name);
    insert_size_plot_data.erase(s_name);
    // Only the sample's curve is removed, so a section may stay behind with no samples in it.
    // filter_pconfig_pdata_subplots therefore counts points and does not rely on the section being
    // present.
    for (SectionCurves* curves : {&quality_plot_data, &gc_content_plot_data, &n_content_plot_data})
      for (auto& [section, samples] : *curves) samples.erase(s_name);
  }
  raw_reports[s_name] = report;

  if (const Json* dup = object_member(report, "duplication")) {
    const Json* h = array_member(*dup, "histogram");
    if (h && !h->empty()) {
      const double total = histogram_total(*h);
      // The whole histogram is drawn here, zeros at the end included. The empty test above
      // matters: size() - 1 on an empty array would wrap to a huge value.
      if (total > 0) duplication_plot_data[s_name] = percent_curve(*h, total, h->size() - 1);
    }
  }
  if (const Json* ins = object_member(report, "insert_size")) {
    const Json* h = array_member(*ins, "histogram");
    if (h && !h->empty()) {
      const double total = histogram_total(*h);
      if (total > 0) {
        // Finds the last entry above 0, so that the empty tail is not drawn. For [0, 5, 3, 0, 0]
        // last is 2 and the total 8, which gives 1: 0, 2: 62.5, 3: 37.5. Zeros before last are
        // kept.
        std::size_t last = 0;
        for (std::size_t i = 0; i < h->size(); ++i)
          if ((*h)[i].is_number() && (*h)[i].get<double>() > 0) last = i;
        insert_size_plot_data[s_name] = percent_curve(*h, total, last);
      }
    }
  }
  // Sections the report lacks are skipped, so a single-read run adds no read 2 curves. Mean
  // quality is kept as it is, while the GC and N contents are fractions and are scaled by 100 to
  // fit the percent axes.
  for (const char* k : kReadSections) {
    const Json* section = object_member(report, k);
    if (!section) continue;
    if (const Json* q = object_member(*section, "quality_curves"))
      if (const Json* mean = array_member(*q, "mean")) quality_plot_data[k][s_name] = position_curve(*mean, 1.0);
    if (const Json* c = object_member(*section, "content_curves")) {
      if (const Json* gc = array_member(*c, "GC")) gc_content_plot_data[k][s_name] = position_curve(*gc, 100.0);
      if (const Json* n = array_member(*c, "N")) n_content_plot_data[k][s_name] = position_curve(*n, 100.0);
    }
  }
  if (const Json* summary = object_member(report, "summary")) {
    // The turboscrub_version member wins when both are strings; the other is read only in its
    // absence.
    const Json* version = string_member(*summary, "turboscrub_version");
    if (!version) version = string_member(*summary, "readscrub_version");
    if (version) base.add_software_version(version->get<std::string>(), s_name);
  }
  Json record = readscrub_data_1_19(report);
  // The raw report and curves are already stored at this point, but a report without a single
  // number adds no row to the statistics.
  if (record.empty()) return;
  // The numbers are kept twice: this map goes through ignore_samples and decides which samples
  // count, while sample_stats holds the Json records that the table and bars are built from.
  // Clearing first removes values that only an earlier report of the sample had.
  auto& unordered = sample_stats_unordered[s_name];
  unordered.clear();
  for (auto it = record.begin(); it != record.end(); ++it) unordered[it.key()] = *it;
  // The record is moved, so this has to come after the loop that copies from it.
  sample_stats[s_name] = std::move(record);
}

// Must run after run() has filtered sample_stats_unordered, because the rows are chosen by that
// map. The header keys are names that readscrub_data_1_19 writes into the record, so renaming one
// there empties its column here.
void readscrub_general_stats_table(ReadscrubModule& m) {
  const auto [rc_prefix, rc_desc, rc_mult] = read_count_settings();
  const auto [bc_prefix, bc_desc, bc_mult] = base_count_settings();
  Json headers = Json::object();
  headers["pct_duplication"] = {{"title", "% Duplication"},
                                {"description", "Duplication rate before filtering"},
                                {"max", 100},
                                {"min", 0},
                                {"suffix", "%"},
                                {"scale", "RdYlGn-rev"}};
  // The stored rate is a fraction, so modify brings 0.93 to 93 for the percent column. The GC
  // content column does the same, while the pct_ columns were already multiplied in the record and
  // would be scaled twice.
  headers["after_filtering_q30_rate"] = {
      {"title", "% > Q30"}, {"description", "Percentage of reads > Q30 after filtering"},
      {"min", 0},           {"max", 100},
      {"modify", 100.0},    {"scale", "GnBu"},
      {"suffix", "%"},      {"hidden", true}};
  // The title, description and multiplier come from the same settings call, so the unit shown and
  // the scaling stay in step.
  headers["after_filtering_q30_bases"] = {{"title", bc_prefix + " Q30 bases"},
                                          {"description", "Bases > Q30 after filtering (" + bc_desc + ")"},
                                          {"min", 0},
                                          {"modify", bc_mult},
                                          {"scale", "GnBu"},
                                          {"shared_key", "base_count"},
                                          {"hidden", true}};
  headers["filtering_result_passed_filter_reads"] = {{"title", rc_prefix + " Reads After Filtering"},
                                                     {"description", "Total reads after filtering (" + rc_desc + ")"},
                                                     {"min", 0},
                                                     {"scale", "Blues"},
                                                     {"modify", rc_mult},
                                                     {"shared_key", "read_count"}};
  headers["after_filtering_gc_content"] = {{"title", "GC content"},
                                           {"description", "GC content after filtering"},
                                           {"max", 100},
                                           {"min", 0},
                                           {"suffix", "%"},
                                           {"scale", "Blues"},
                                           {"modify", 100.0}};
  headers["pct_surviving"] = {{"title", "% PF"}, {"description", "Percent reads passing filter"},
                              {"max", 100},      {"min", 0},
                              {"suffix", "%"},   {"scale", "BuGn"}};
  headers["pct_adapter"] = {{"title", "% Adapter"}, {"description", "Percentage adapter-trimmed reads"},
                            {"max", 100},           {"min", 0},
                            {"suffix", "%"},        {"scale", "RdYlGn-rev"}};
  // Walks sample_stats for its records and order, but keeps just the names that ignore_samples
  // left in the other map.
  Json data = Json::object();
  for (auto it = m.sample_stats.begin(); it != m.sample_stats.end(); ++it)
    if (m.sample_stats_unordered.count(it.key())) data[it.key()] = *it;
  m.base.general_stats_addcols_ordered(data, std::move(headers));
}

// Builds the labels and data sets of one per-position plot. The two lists run in parallel, entry
// for entry, so a section must be added to both or to neither. Without a drawable section the
// result is nullopt, and run() then leaves out the whole report section.
std::optional<std::pair<Json, std::vector<report::linegraph_1_19::Dataset>>> filter_pconfig_pdata_subplots(
    const SectionCurves& data, const std::string& label) {
  if (data.empty()) return std::nullopt;
  Json labels = Json::array();
  std::vector<report::linegraph_1_19::Dataset> sets;
  for (const auto& row : kSubplotLabels) {
    auto it = data.find(row.key);
    if (it == data.end()) continue;
    // A section can be present without a point, when its samples were erased or their arrays held
    // no numbers. Counting points across the samples keeps such a section from becoming an empty
    // choice in the plot.
    std::size_t points = 0;
    for (const auto& [sample, curve] : it->second) points += curve.size();
    if (points == 0) continue;
    labels.push_back({{"name", row.name}, {"ylab", std::string(row.prefix) + ": " + label}});
    sets.push_back(curve_dataset(it->second));
  }
  if (sets.empty()) return std::nullopt;
  return std::make_pair(std::move(labels), std::move(sets));
}

// Parses all reports first, since a later one may replace an earlier one, then filters, saves and
// draws. Returns nullopt on success and the text "ModuleNoSamplesFound" when no sample is left;
// nothing is saved or added to the report in that case.
std::optional<std::string> ReadscrubModule::run() {
  for (const Json& f : base.find_log_files("readscrub")) parse_logs(f);
  sample_stats_unordered = base.ignore_samples(std::move(sample_stats_unordered));
  // The map holds only samples with numbers, so reports that gave none at all end here too, even
  // if they had curves.
  if (sample_stats_unordered.empty()) return std::string("ModuleNoSamplesFound");
  rs_log(LogLevel::Info, "Found " + std::to_string(sample_stats_unordered.size()) + " readscrub reports");
  report::save_raw_data(base.key, "main", "reportfold_readscrub", report::ModuleRawData::from_ordered(raw_reports));
  readscrub_general_stats_table(*this);

  {
    Json bars = Json::object();
    for (auto it = sample_stats.begin(); it != sample_stats.end(); ++it) {
      Json row = Json::object();
      // Copies all numeric values of the sample, percentages included; the category list handed to
      // the plot names the six read counts that make up the bar.
      for (auto v = it->begin(); v != it->end(); ++v)
        if (v->is_number()) row[v.key()] = v->get<double>();
      bars[it.key()] = std::move(row);
    }
    Json config = {{"id", "readscrub_filtered_reads_plot"},
                   {"title", "Readscrub: Filtered Reads"},
                   {"ylab", "# Reads"},
                   {"cpswitch_counts_label", "Number of Reads"},
                   {"hide_zero_cats", false}};
    Section s("Filtered Reads", "readscrub-filtered-reads-chart", "readscrub_filtered_reads_plot", base.key);
    s.description = "Filtering statistics of sampled reads.";
    s.plot = report::save_plot(report::bargraph_1_19::plot(bars,
                                                           {{"filtering_result_passed_filter_reads", "Passed Filter"},
                                                            {"filtering_result_low_quality_reads", "Low Quality"},
                                                            {"filtering_result_too_many_N_reads", "Too Many N"},
                                                            {"filtering_result_low_complexity_reads", "Low Complexity"},
                                                            {"filtering_result_too_short_reads", "Too Short"},
                                                            {"filtering_result_too_long_reads", "Too Long"}},
                                                           std::move(config)));
    base.add_section(std::move(s));
  }
  // parse_logs adds a curve only for a histogram with a total above 0, so without one there is no
  // section at all.
  if (!duplication_plot_data.empty()) {
    // The duplication levels drawn like the insert sizes: percent of reads per level.
    Section s("Duplication Rates", "readscrub-duprates", "readscrub_duprates_plot", base.key);
    s.description = "Duplication rates of sampled reads.";
    Json config = {{"id", "readscrub-duprates-plot"},
                   {"title", "Readscrub: Duplication Rate"},
                   {"xlab", "Duplication level"},
                   {"ylab", "Read percent"},
                   {"yCeiling", 100},
                   {"ymin", 0},
                   {"yLabelFormat", "{value}%"},
                   {"tt_label", "{point.x}: {point.y:.2f}%"},
                   {"xDecimals", false}};
    s.plot = report::save_plot(report::linegraph_1_19::plot({curve_dataset(duplication_plot_data)}, std::move(config)));
    base.add_section(std::move(s));
  }
  // These curves were cut after their last entry above 0, so samples may end at different insert
  // sizes.
  if (!insert_size_plot_data.empty()) {
    Json config = {{"id", "readscrub-insert-size-plot"},
                   {"title", "Readscrub: Insert Size Distribution"},
                   {"xlab", "Insert size"},
                   {"ylab", "Read percent"},
                   {"yCeiling", 100},
                   {"ymin", 0},
                   {"yLabelFormat", "{value}%"},
                   {"tt_label", "{point.x}: {point.y:.2f}%"},
                   {"xDecimals", false},
                   {"smooth_points", 300},
                   {"smooth_points_sumcounts", false}};
    Section s("Insert Sizes", "readscrub-insert-size", "readscrub_insert_size_plot", base.key);
    s.description = "Insert size estimation of sampled reads.";
    s.plot = report::save_plot(report::linegraph_1_19::plot({curve_dataset(insert_size_plot_data)}, std::move(config)));
    base.add_section(std::move(s));
  }
  // One row per position-based section, so that the loop below can treat quality, GC and N alike.
  // data points at the module's own map and copies nothing. label goes into the y-axis titles,
  // while name is the heading of the section.
  struct Positional {
    const SectionCurves* data;
    const char* label;
    const char* name;
    const char* anchor;
    const char* id;
    const char* description;
    Json config;
  };
  // The ylab values repeat what filter_pconfig_pdata_subplots builds for the first row of
  // kSubplotLabels: prefix, colon, label. A change of wording has to be made in both places.
  Positional per_position[] = {
      {&quality_plot_data, "Sequence Quality", "Sequence Quality", "readscrub-seq-quality",
       "readscrub_seq_quality_plot", "Average sequencing quality over each base of all reads.",
       Json{{"id", "readscrub-seq-quality-plot"},
            {"title", "Readscrub: Sequence Quality"},
            {"xlab", "Read Position"},
            {"ylab", "R1 Before filtering: Sequence Quality"},
            {"ymin", 0},
            {"xDecimals", false}}},
      {&gc_content_plot_data, "Base Content Percent", "GC Content", "readscrub-seq-content-gc",
       "readscrub_seq_content_gc_plot", "Average GC content over each base of all reads.",
       Json{{"id", "readscrub-seq-content-gc-plot"},
            {"title", "Readscrub: Read GC Content"},
            {"xlab", "Read Position"},
            {"ylab", "R1 Before filtering: Base Content Percent"},
            {"ymax", 100},
            {"ymin", 0},
            {"xDecimals", false},
            {"yLabelFormat", "{value}%"},
            {"tt_label", "{point.x}: {point.y:.2f}%"}}},
      {&n_content_plot_data, "Base Content Percent", "N content", "readscrub-seq-content-n",
       "readscrub_seq_content_n_plot", "Average N content over each base of all reads.",
       Json{{"id", "readscrub-seq-content-n-plot"},
            {"title", "Readscrub: Read N Content"},
            {"xlab", "Read Position"},
            {"ylab", "R1 Before filtering: Base Content Percent"},
            {"yCeiling", 100},
            {"yMinRange", 5},
            {"ymin", 0},
            {"xDecimals", false},
            {"yLabelFormat", "{value}%"},
            {"tt_label", "{point.x}: {point.y:.2f}%"}}},
  };
  // Taken by non-const reference because the loop adds to each config and then moves it away, so a
  // row can be used only once.
  for (auto& p : per_position) {
    auto found = filter_pconfig_pdata_subplots(*p.data, p.label);
    if (!found) continue;
    // The labels have to be in the config before it is moved into the plot call, and they match
    // found->second position by position.
    p.config["data_labels"] = std::move(found->first);
    Section s(p.name, p.anchor, p.id, base.key);
    s.description = p.description;
    s.plot = report::save_plot(report::linegraph_1_19::plot(found->second, std::move(p.config)));
    base.add_section(std::move(s));
  }
  return std::nullopt;
}

}  // namespace orvan::reportfold::modules
