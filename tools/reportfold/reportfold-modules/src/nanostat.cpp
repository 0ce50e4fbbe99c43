// The long-read statistics tool's summaries, in its tab-separated form and its older colon form:
// values per sample filed under the kind of data they came from (aligned reads, a sequencing
// summary, FASTQ or FASTA), a section per kind, the N50 column and the read-quality check.

#include <algorithm>
#include <set>

#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kNanostatLog("nanostat");

// Pairs the key of the tab-separated form with the label of the older form. The first parser looks
// up the left side and stores the right, the second matches the right side directly, so save_data
// meets a single set of names.
const std::pair<const char*, const char*> kNanostatKeyNames[] = {
    {"number_of_reads", "Number of reads"},
    {"number_of_bases", "Total bases"},
    {"number_of_bases_aligned", "Total bases aligned"},
    {"fraction_bases_aligned", "Fraction of bases aligned"},
    {"median_read_length", "Median read length"},
    {"mean_read_length", "Mean read length"},
    {"read_length_stdev", "STDEV read length"},
    {"n50", "Read length N50"},
    {"average_identity", "Average percent identity"},
    {"median_identity", "Median percent identity"},
    {"active_channels", "Active channels"},
    {"mean_qual", "Mean read quality"},
    {"median_qual", "Median read quality"},
};

// The order must follow the seen array in run, which is read by the same index. The strings also
// end the stored keys, as in "Mean read length_fastq".
const char* const kNanostatKinds[] = {"aligned", "seq summary", "fastq", "fasta"};

std::string nanostat_label(const std::string& kind) {
  if (kind == "aligned") return "Aligned";
  if (kind == "seq summary") return "Sequencing summary";
  if (kind == "fastq") return "FASTQ";
  if (kind == "fasta") return "FASTA";
  return kind;
}

// Used for section ids only: "seq summary" becomes "seq_summary" there, while the stored keys keep
// the space.
std::string nanostat_underscored(std::string kind) {
  std::replace(kind.begin(), kind.end(), ' ', '_');
  return kind;
}

// The file's lines, trimmed, without the empty ones.
std::vector<std::string_view> nanostat_lines(std::string_view text) {
  // The result holds views into the caller's text, so that text must outlive it. Both parsers keep
  // theirs in a local string for this reason.
  std::vector<std::string_view> out;
  for (std::string_view line : text_lines(text))
    if (!(line = trim(line)).empty()) out.push_back(line);
  return out;
}

// The text before the first space.
std::string_view nanostat_first_word(std::string_view value) { return value.substr(0, value.find(' ')); }

// name -> values; a name enters with its first value.
struct NanostatFileValues {
  std::vector<std::string> order;
  std::unordered_map<std::string, std::unordered_map<std::string, Json>> values;
  void put(const std::string& name, const std::string& key, Json value) {
    auto [it, created] = values.try_emplace(name);
    if (created) order.push_back(name);
    // A key given twice for the same name keeps its last value.
    it->second[key] = std::move(value);
  }
};

}  // namespace

NanostatModule::NanostatModule()
    : GroupAModule(BaseReportfoldModule("nanostat", "NanoStat", "nanostat", "https://github.com/wdecoster/nanostat/",
                                        "reports various statistics from a long read sequencing dataset in FASTQ, "
                                        "BAM or sequencing summary format.",
                                        std::nullopt, "10.1093/bioinformatics/bty149")) {}

// Handles the tab-separated form, where a file describes one sample. The values are gathered under
// the common labels and passed to save_data, which decides what kind of data they are.
void NanostatModule::parse_metrics_report(const Json& f) {
  const std::string text = text_entry(f, "f");
  const std::string s_name =
      f.contains("s_name") && f["s_name"].is_string() ? f["s_name"].get<std::string>() : "unknown";
  std::unordered_map<std::string, Json> stats;
  for (std::string_view line : nanostat_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (fields.size() < 2) continue;
    std::string_view key = trim(fields[0]);
    const std::string_view value = trim(fields[1]);
    // Skips the row of column titles.
    if (key == "Metrics") continue;
    auto named = std::find_if(std::begin(kNanostatKeyNames), std::end(kNanostatKeyNames),
                              [&](const auto& p) { return key == p.first; });
    if (named != std::end(kNanostatKeyNames)) {
      // An unreadable statistic is left out and not set to zero. This matters because save_data
      // judges the kind of data by which labels are present.
      if (auto v = strict_float(value)) stats[named->second] = float_json(*v);
      continue;
    }
    while (key.starts_with("Reads ")) key.remove_prefix(6);
    while (key.ends_with(':')) key.remove_suffix(1);
    // "Reads >Q10:" has been cut to ">Q10" by now, the same shape the older form uses. Any other
    // unknown key is ignored.
    if (key.empty() || key.front() != '>') continue;
    // The value may carry a share after the count: from "1200 (80.0%)" only 1200 is kept. A first
    // word that is not an integer counts as 0.
    stats[std::string(key)] = strict_int(nanostat_first_word(value)).value_or(0);
  }
  if (!stats.empty()) save_data(s_name, std::move(stats), f);
}

// Handles the older colon form, in which one file can hold several samples side by side. Column i
// of a value belongs to names[i], so a line is used only if it has as many values as there are
// names.
void NanostatModule::parse_legacy_nanostat_log(const Json& f) {
  const std::string text = text_entry(f, "f");
  const std::string file_name = f.contains("s_name") && f["s_name"].is_string() ? f["s_name"].get<std::string>() : "";
  // Until a "General summary" line says otherwise, the file is taken to hold one sample under its
  // own name or "unknown".
  std::vector<std::string> names{f.contains("s_name") && f["s_name"].is_string() ? file_name : "unknown"};
  NanostatFileValues found;
  for (std::string_view line : nanostat_lines(text)) {
    const std::size_t colon = line.find(':');
    if (colon == line.npos) continue;
    const std::string_view key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    if (key == "General summary") {
      const auto words = split_words(value);
      // The words after "General summary:" replace the names for the lines that follow, so the
      // heading has to come before its statistics. With no words after it the current names stay.
      if (!words.empty()) names.assign(words.begin(), words.end());
      continue;
    }
    const bool statistic = std::any_of(std::begin(kNanostatKeyNames), std::end(kNanostatKeyNames),
                                       [&](const auto& p) { return key == p.second; });
    if (statistic) {
      const auto pieces = split_words(value);
      // With a different number of values there is no telling which sample each belongs to, so the
      // whole line is dropped.
      if (pieces.size() != names.size()) continue;
      for (std::size_t i = 0; i < names.size(); ++i) {
        std::string number(pieces[i]);
        // Commas are thousands separators here and would make the conversion fail: "1,234.5" is
        // read as 1234.5.
        number.erase(std::remove(number.begin(), number.end(), ','), number.end());
        if (auto v = strict_float(number)) found.put(names[i], std::string(key), float_json(*v));
      }
    } else if (key.starts_with(">")) {
      // Split at tabs and not at blanks, because a single value such as "1200 (80.0%)" contains a
      // blank and would count as two.
      const auto pieces = split_at(value, '\t');
      if (pieces.size() != names.size()) continue;
      for (std::size_t i = 0; i < names.size(); ++i)
        found.put(names[i], std::string(key), float_json(strict_float(nanostat_first_word(pieces[i])).value_or(0.0)));
    }
  }
  for (const std::string& name : names) {
    // The file is listed as a source only for names that received a value.
    auto it = found.values.find(name);
    if (it != found.values.end() && !it->second.empty()) base.add_data_source_named(f, file_name);
  }
  // The statistics are moved out of the collection, so this loop has to come after the one above,
  // which still looks at them.
  for (auto& [name, stats] : found.values)
    if (!stats.empty()) save_data(name, std::move(stats), f);
}

// Both parsers end here. The labels present decide the kind, and each value is stored under its
// label plus that kind, so one sample can hold several kinds without clashes. Statistics that fit
// no kind are logged and dropped.
void NanostatModule::save_data(const std::string& s_name, std::unordered_map<std::string, Json> stats, const Json& f) {
  const std::string skipped = "Did not recognise NanoStat data for sample '" + s_name + "', skipping";
  if (stats.empty()) {
    kNanostatLog(LogLevel::Debug, skipped);
    return;
  }
  // A threshold key such as ">Q10" raises the flag that lets run call reads_by_quality_plot.
  for (const auto& [k, v] : stats)
    if (k.starts_with(">")) seen_quality_keys = true;
  std::string kind;
  // The tests run from the most telling label to the least. Statistics with both "Total bases
  // aligned" and "Mean read quality" are aligned data; with the order reversed they would be filed
  // as FASTQ. Read lengths alone, without qualities, mean FASTA.
  if (stats.count("Total bases aligned")) {
    kind = "aligned", seen_aligned = true;
  } else if (stats.count("Active channels")) {
    kind = "seq summary", seen_seq_summary = true;
  } else if (stats.count("Mean read quality")) {
    kind = "fastq", seen_fastq = true;
  } else if (stats.count("Mean read length") || stats.count("Median read length")) {
    kind = "fasta", seen_fasta = true;
  } else {
    kNanostatLog(LogLevel::Debug, skipped);
    return;
  }
  Json incoming = Json::object();
  // Only the keys matter to this object, so the values stay null. It is handed over before the
  // store, while stats_by_sample still shows what the sample held.
  for (const auto& [k, v] : stats) incoming[k + "_" + kind] = nullptr;
  base.note_merge(stats_by_sample, s_name, incoming, f);
  // try_emplace leaves an existing entry as it is, so values of another kind from an earlier file
  // survive.
  Json& entry = stats_by_sample.try_emplace(s_name, Json::object()).first->second;
  bool duplicate = false;
  // Only the same label with the same kind counts as a duplicate. The check has to precede the
  // storing loop, after which every key would be present.
  for (const auto& [k, v] : stats) duplicate = duplicate || entry.contains(k + "_" + kind);
  if (duplicate && kNanostatLog.on(LogLevel::Debug))
    kNanostatLog(LogLevel::Debug, "Duplicate sample data found! Overwriting: " + s_name);
  for (auto& [k, v] : stats) entry[k + "_" + kind] = std::move(v);
}

// Adds the section for one kind and, on its first call only, the N50 column. Run calls it in the
// order of kNanostatKinds, so the column shows the first kind seen: with aligned and FASTQ data it
// is the aligned N50.
void NanostatModule::stats_table(const std::string& kind) {
  const std::string label = nanostat_label(kind), id = nanostat_underscored(kind);
  Section section("Summary Statistics (" + label + ")", "nanostat_" + id + "_stats", "nanostat_" + id + "_stats_table",
                  "nanostat");
  section.description = "NanoStat summary statistics for " + label + " data.";
  base.add_section(std::move(section));
  if (n50_column_added) return;
  Json header = Json::object();
  header["title"] = "Read N50 (" + label + ")";
  header["description"] = "Read length N50 (" + label + ")";
  header["format"] = "{:,.0f}";
  header["suffix"] = " bp";
  header["scale"] = "RdPu";
  // The column key joins label and kind just as save_data does, for example "Read length
  // N50_aligned".
  base.general_stats_addcols(sample_values(stats_by_sample), {{"Read length N50_" + kind, header}});
  n50_column_added = true;
}

void NanostatModule::reads_by_quality_plot() {
  std::vector<std::string> samples;
  // Names are sorted so that the choice of the reference sample below does not depend on the order
  // in which the map yields them.
  for (const auto& [s, r] : stats_by_sample) samples.push_back(s);
  std::sort(samples.begin(), samples.end());
  std::optional<std::set<std::int64_t>> reference;
  for (const std::string& s : samples) {
    std::set<std::int64_t> cutoffs;
    const Json& record = stats_by_sample.at(s);
    for (auto it = record.begin(); it != record.end(); ++it) {
      std::string_view k = it.key();
      if (!k.starts_with(">Q")) continue;
      // ">Q10_fastq" loses its first two characters and all from the underscore on, leaving 10.
      // The set merges equal cutoffs that come from different kinds.
      k.remove_prefix(2);
      if (auto q = strict_int(k.substr(0, k.find('_')))) cutoffs.insert(*q);
    }
    // The first sample in name order that has any cutoffs sets the reference. Later samples are
    // compared with it, and a different set, including an empty one, is noted in the debug log.
    if (!reference) {
      if (!cutoffs.empty()) reference = std::move(cutoffs);
    } else if (cutoffs != *reference && kNanostatLog.on(LogLevel::Debug)) {
      kNanostatLog(LogLevel::Debug, "Sample '" + s + "' has different quality thresholds, skipping");
    }
  }
  // Without cutoffs in any remaining sample there is nothing to show, so no section is added. This
  // can happen when the samples that raised the flag were filtered out.
  if (!reference) return;
  Section section("Reads by quality", "nanostat_read_qualities", "nanostat_quality_dist", "nanostat");
  section.description = "Read counts categorised by read quality (Phred score).";
  base.add_section(std::move(section));
}

// Both forms feed the same store, the older one second, so its values replace equal keys from the
// newer form. Filtering follows once everything is in.
std::optional<std::string> NanostatModule::run() {
  for (const Json& f : base.find_log_files("nanostat")) parse_metrics_report(f);
  for (const Json& f : base.find_log_files("nanostat/legacy")) parse_legacy_nanostat_log(f);
  base.add_software_version("");
  stats_by_sample = base.ignore_samples(std::move(stats_by_sample));
  if (stats_by_sample.empty()) return "ModuleNoSamplesFound";
  kNanostatLog(LogLevel::Info, "Found " + std::to_string(stats_by_sample.size()) + " nanostat reports");
  report::save_raw_data(base.key, "main", "reportfold_nanostat", report::ModuleRawData::from(stats_by_sample));
  // Listed in the order of kNanostatKinds, since the loop uses one index for both. The flags were
  // raised while parsing, before samples were filtered.
  const bool seen[] = {seen_aligned, seen_seq_summary, seen_fastq, seen_fasta};
  for (std::size_t i = 0; i < 4; ++i)
    if (seen[i]) stats_table(kNanostatKinds[i]);
  if (seen_quality_keys) reads_by_quality_plot();
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_nanostat() { return std::make_unique<NanostatModule>(); }

}  // namespace orvan::reportfold::modules
