// The nanopore read QC tool's YAML summaries: the "All reads" group's statistics per folder, and
// the quality-filter groups the summaries hold.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/config/yaml.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Parses each YAML summary into one flat record per sample, named from the folder the file lies
// in, and collects the names of the quality-filter groups. run() then filters the records, stops
// if none remain, saves them as raw data and passes them to general_stats() for the table columns.
// Of the quality-filter groups only the names are used, in the description of the filtered
// section; their figures are not stored.
const ModuleLog kMinionqcLog("minionqc");

}  // namespace

MinionqcModule::MinionqcModule()
    : GroupEModule(BaseReportfoldModule(
          "minionqc", "MinIONQC", "minionqc", "https://github.com/roblanf/minion_qc",
          "Quality control for ONT (Oxford Nanopore) long reads",
          "It uses the `sequencing_summary.txt` files produced by ONT (Oxford Nanopore Technologies)\n"
          "            long-read base-callers to perform QC on the reads. It allows quick-and-easy comparison of "
          "data from\n            multiple flowcells",
          "10.1093/bioinformatics/bty654")) {}

// Lifts nested values up one level by joining the two keys with a space: {"total.reads": 9,
// "reads": {">10kb": 5}} becomes {"total.reads": 9, "reads >10kb": 5}. Anything nested deeper
// stays as it is, and a group that is not an object gives an empty record.
Json MinionqcModule::flatten_reads_data(const Json& group) {
  Json out = Json::object();
  if (!group.is_object()) return out;
  for (const auto& [key, value] : group.items()) {
    if (!value.is_object()) {
      out[key] = value;
      continue;
    }
    for (const auto& [inner, inner_value] : value.items()) out[key + " " + inner] = inner_value;
  }
  return out;
}

// The keys are those of the flattened record, so only values at the group's top level are picked
// up here under their plain names.
void MinionqcModule::general_stats() const {
  struct Column {
    const char* key;
    const char* title;
    const char* description;
    bool range;
    const char* format;
    bool hidden;
    const char* scale;
  };
  const Column columns[] = {
      {"total.reads", "Total reads", "Total number of reads", false, "{:,.0f}", false, "Greys"},
      {"total.gigabases", "Total bases (GB)", "Total bases", false, "{:,.2f}", false, "Blues"},
      {"N50.length", "Reads N50", "Minimum read length needed to cover 50% of all reads", false, "{:,.0f}", false,
       "Purples"},
      {"mean.q", "Mean Q score", "Mean quality of reads", true, "{:,.1f}", true, "Greens"},
      {"median.q", "Median Q score", "Median quality of reads", true, "{:,.1f}", false, "Greens"},
      {"mean.length", "Mean length (bp)", "Mean read length", false, "{:,.0f}", true, "Blues"},
      {"median.length", "Median length (bp)", "Median read length", false, "{:,.0f}", false, "Blues"},
  };
  std::map<std::string, Json> headers;
  for (const Column& c : columns) {
    Json h = Json::object();
    h["title"] = c.title;
    h["description"] = c.description;
    // Both Q score columns get the same fixed scale of 0 to 15; the other columns set no bounds.
    if (c.range) {
      h["min"] = 0;
      h["max"] = 15;
    }
    h["format"] = c.format;
    // The entry is left out, not set to false, for columns that are shown.
    if (c.hidden) h["hidden"] = true;
    h["scale"] = c.scale;
    headers[c.key] = std::move(h);
  }
  base.general_stats_addcols(sample_values(all_reads_data), std::move(headers));
}

std::optional<std::string> MinionqcModule::run() {
  for (const Json& f : base.find_log_files("minionqc")) {
    Json doc;
    // One malformed file is logged and skipped, and the remaining files are still read.
    try {
      doc = config::parse_yaml(text_entry(f, "f"));
    } catch (const config::YamlError& e) {
      kMinionqcLog(LogLevel::Debug, std::string("Error parsing MinIONQC YAML: ") + e.what());
      continue;
    }
    // The name comes from the file's "root" entry rather than its own name, so different folders
    // are what tell samples apart.
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    base.add_data_source(f);
    // A document that parses to a list or a plain value has no groups to look up, yet it has
    // already been recorded as a data source.
    if (!doc.is_object()) continue;
    std::optional<std::string> threshold;
    // Both spellings are accepted, ">=" and the single "≥" character given by its UTF-8 bytes. The
    // loop does not stop at a match, so if several keys qualify, the last one visited is kept.
    for (const auto& [key, value] : doc.items())
      if (key.starts_with("Q>=") || key.starts_with("Q\xe2\x89\xa5")) threshold = key;
    // Without this group the file adds no sample, though its threshold is still collected below. A
    // later file with the same sample name replaces the record.
    if (const auto all = doc.find("All reads"); all != doc.end()) {
      all_reads_data[s_name] = flatten_reads_data(*all);
    }
    // Each threshold is listed once, in the order first met, however many files use it.
    if (threshold &&
        std::find(quality_thresholds.begin(), quality_thresholds.end(), *threshold) == quality_thresholds.end())
      quality_thresholds.push_back(*threshold);
  }
  // Must come before the emptiness test and the raw data, so that ignored samples neither keep the
  // module alive nor get saved.
  all_reads_data = base.ignore_samples(std::move(all_reads_data));
  if (all_reads_data.empty()) return "ModuleNoSamplesFound";
  kMinionqcLog(LogLevel::Info, "Found " + std::to_string(all_reads_data.size()) + " minionqc reports");
  base.add_software_version("");
  report::save_raw_data("minionqc", "main", "reportfold_minionqc", report::ModuleRawData::from(all_reads_data));
  general_stats();
  std::string thresholds;
  // The separator goes in front of every entry but the first: "Q>=7" and "Q>=10" give "Q>=7,
  // Q>=10".
  for (const std::string& t : quality_thresholds) thresholds += (thresholds.empty() ? "" : ", ") + t;
  base.add_section(Section("Stats: All reads", "minionqc-stats-qAll", "minionqc-stats-qAll-table", "minionqc"));
  Section filtered("Stats: Quality filtered reads", "minionqc-stats-qFilt", "minionqc-stats-qFilt-table", "minionqc");
  filtered.description = "MinIONQC statistics for quality filtered reads. Quality threshold used: " + thresholds + ".";
  base.add_section(std::move(filtered));
  base.add_section(Section("Read length output", "minionqc-read-length-output", "minionqc_read_lengths", "minionqc"));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_minionqc() { return std::make_unique<MinionqcModule>(); }

}  // namespace orvan::reportfold::modules
