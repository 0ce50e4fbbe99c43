// The adapter trimmer's settings files: one sample per file, named after its folder, the trimming
// counters picked by their line position for the run's mode (single-end, paired, paired with
// collapse), which the length table's header row sets.

#include <array>
#include <map>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kAdapterremovalLog("adapterremoval");

std::string_view strip_brackets(std::string_view text) {
  while (!text.empty() && (text.front() == '[' || text.front() == ']')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '[' || text.back() == ']')) text.remove_suffix(1);
  return text;
}

// The counter of a "name: count" line; 0 unless the line splits into exactly two parts.
std::int64_t counter(std::string_view line) {
  const std::size_t sep = line.find(": ");
  if (sep == std::string_view::npos || line.find(": ", sep + 2) != std::string_view::npos) return 0;
  return strict_int(line.substr(sep + 2)).value_or(0);
}

// The record key of a trimming-statistics label (reads or read pairs), or nothing.
const char* counter_key(std::string_view label) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 13> kLabels = {{
      {"Total number of reads", "total"},
      {"Total number of read pairs", "total"},
      {"Number of unaligned reads", "unaligned"},
      {"Number of unaligned read pairs", "unaligned"},
      {"Number of well aligned reads", "aligned"},
      {"Number of well aligned read pairs", "aligned"},
      {"Number of discarded mate 1 reads", "discarded_m1"},
      {"Number of singleton mate 1 reads", "singleton_m1"},
      {"Number of discarded mate 2 reads", "discarded_m2"},
      {"Number of singleton mate 2 reads", "singleton_m2"},
      {"Number of full-length collapsed pairs", "full-length_cp"},
      {"Number of truncated collapsed pairs", "truncated_cp"},
      {"Number of retained reads", "retained"},
  }};
  for (const auto& [text, key] : kLabels)
    if (label == text) return key;
  return nullptr;
}

double percent(std::int64_t part, std::int64_t whole) {
  return whole > 0 ? static_cast<double>(part) * 100.0 / static_cast<double>(whole) : 0.0;
}

std::int64_t doubled(std::int64_t v, bool paired) { return paired ? add_count(v, v) : v; }

Json pct_header(const char* title, const char* description, const char* shared_key) {
  return Json{{"title", title},        {"description", description}, {"max", 100}, {"min", 0}, {"suffix", "%"},
              {"scale", "RdYlGn-rev"}, {"shared_key", shared_key}};
}

}  // namespace

AdapterremovalModule::AdapterremovalModule()
    : GroupFModule(
          BaseReportfoldModule(
              "adapterremoval", "Adapter Removal", "adapterremoval", "https://github.com/mikkelschubert/adapterremoval",
              "Removes adapter sequences, trims low quality bases from 3' ends, or merges overlapping pairs into "
              "consensus")
              .with_doi({"10.1186/s13104-016-1900-2", "10.1186/1756-0500-5-337"})) {
  // The module's comment, not text added to its introduction.
  base.comment =
      "AdapterRemoval searches for and removes remnant adapter sequences from High-Throughput Sequencing (HTS) data "
      "and (optionally) trims low quality bases from the 3' end of reads following adapter removal.";
}

void AdapterremovalModule::parse_logs(const Json& f, const std::string& s_name) {
  const std::string text = text_entry(f, "f");
  std::map<std::string, std::vector<std::string_view>, std::less<>> sections;
  std::string current = "header";
  bool first = true;
  for (const std::string_view line : text_lines(text)) {
    if (line.empty()) continue;
    if (const auto version = version_after(line, "AdapterRemoval ver")) base.add_software_version(*version, s_name);
    if (!first && line.front() == '[') {
      current = std::string(strip_brackets(line));
      sections[current];  // a heading alone still opens its section
      continue;
    }
    first = false;
    sections[current].push_back(line);
  }
  if (first) return;
  if (const auto lengths = sections.find("Length distribution");
      lengths != sections.end() && !lengths->second.empty()) {
    const auto fields = split_at(lengths->second.front(), '\t');
    if (fields.size() > 3) {
      read_type = fields[2] == "Mate2" ? "paired" : "single";
      collapsed = fields[fields.size() - 3] == "CollapsedTruncated";
      if (collapsed) collapsed_seen = true;
      if (read_type == "single" && collapsed) {
        kAdapterremovalLog(LogLevel::Warn,
                           "Case single-end and collapse is not implemented -> File " + s_name + " skipped");
        return;
      }
    }
  }
  const auto stats = sections.find("Trimming statistics");
  if (stats == sections.end()) return;
  const bool paired = read_type == "paired";
  const int retained_at = !paired ? 6 : (collapsed ? 10 : 8);
  // Key, line position (-1: none in this mode).
  const std::array<std::pair<const char*, int>, 10> positions = {{
      {"total", 0},
      {"unaligned", 1},
      {"aligned", 2},
      {"discarded_m1", 3},
      {"singleton_m1", 4},
      {"retained", retained_at},
      {"discarded_m2", paired ? 5 : -1},
      {"singleton_m2", paired ? 6 : -1},
      {"full-length_cp", paired && collapsed ? 8 : -1},
      {"truncated_cp", paired && collapsed ? 9 : -1},
  }};
  // The counters are read by their labels: with an adapter list the trimmer writes one
  // "Number of reads with adapters[N]" line per adapter, which shifts every later line. A file
  // whose lines carry none of the labels is read by position.
  const auto& lines = stats->second;
  std::map<std::string, std::int64_t, std::less<>> labelled;
  for (const std::string_view line : lines) {
    const std::size_t sep = line.find(": ");
    if (sep == std::string_view::npos) continue;
    if (const char* key = counter_key(line.substr(0, sep))) labelled.emplace(key, counter(line));
  }
  Json record = Json::object();
  std::map<std::string, std::int64_t, std::less<>> v;
  for (const auto& [key, at] : positions) {
    if (at < 0) {
      v[key] = 0;
    } else if (!labelled.empty()) {
      const auto found = labelled.find(key);
      v[key] = found == labelled.end() ? 0 : found->second;
    } else {
      v[key] = static_cast<std::size_t>(at) < lines.size() ? counter(lines[static_cast<std::size_t>(at)]) : 0;
    }
    record[key] = v[key];
  }
  const std::int64_t reads_total = doubled(v["total"], paired);
  record["reads_total"] = reads_total;
  record["aligned_total"] = doubled(v["aligned"], paired);
  record["unaligned_total"] = doubled(v["unaligned"], paired);
  record["discarded_total"] = sub_count(reads_total, v["retained"]);
  if (paired) {
    std::int64_t pairs = sub_count(sub_count(v["retained"], v["singleton_m1"]), v["singleton_m2"]);
    if (collapsed) pairs = sub_count(sub_count(pairs, v["full-length_cp"]), v["truncated_cp"]);
    record["paired_reads"] = pairs;
  }
  record["percent_aligned"] = percent(v["aligned"], v["total"]);
  if (collapsed) record["percent_collapsed"] = percent(add_count(v["full-length_cp"], v["truncated_cp"]), reads_total);
  record["percent_discarded"] = percent(add_count(v["discarded_m1"], v["discarded_m2"]), reads_total);
  base.add_data_source_named(f, s_name);
  sample_data[s_name] = std::move(record);
}

std::optional<std::string> AdapterremovalModule::run() {
  // Each sample named after its folder; settings files that would share a name (several in one
  // folder, folders of one name, file names that several folders give) are told apart rather
  // than merged into one row.
  const std::vector<Json> files = base.find_log_files("adapterRemoval");
  std::vector<std::string> names;
  for (const Json& f : files) names.push_back(base.clean_s_name(text_entry(f, "root"), f));
  names = base.folder_names_apart(files, std::move(names));
  for (std::size_t i = 0; i < files.size(); ++i) parse_logs(files[i], names[i]);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kAdapterremovalLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " adapterremoval reports");
  save_sample_table(base, sample_data, "adapterremoval");
  std::map<std::string, Json> headers = {
      {"percent_aligned", pct_header("% Trimmed", "% trimmed reads", "percent_aligned")},
      {"aligned_total", Json{{"title", "M Reads Trimmed"},
                             {"description", "Total trimmed reads (millions)"},
                             {"min", 0},
                             {"scale", "PuBu"},
                             {"shared_key", "read_count"}}},
      {"percent_discarded", pct_header("% Discarded", "% discarded reads", "percent_discarded")},
  };
  if (collapsed_seen) headers["percent_collapsed"] = pct_header("% Collapsed", "% collapsed reads", "percent_aligned");
  base.general_stats_addcols(sample_values(sample_data), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_adapterremoval() { return std::make_unique<AdapterremovalModule>(); }

}  // namespace orvan::reportfold::modules
