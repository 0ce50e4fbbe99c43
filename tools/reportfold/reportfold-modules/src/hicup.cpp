// The Hi-C pipeline's tab-separated summary reports (a "File" header, one row per library) and
// its HTML reports, read only for the version.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns each library row of a summary report into a JSON record keyed by the report's own column
// titles, and adds a duplicate count. HicupModule::run first has parse_hicup_logs fill
// sample_data, filters it, and stops if nothing is left. HTML reports are looked at after that
// point and supply version numbers, no samples. stats_table works on a converted copy, so its
// change to one column does not reach sample_data.
const ModuleLog kHicupLog("hicup");

// A missing key is looked up as null, which counts as zero just like a cell that is not a number.
double number_or_zero(const Json& record, const char* key) {
  return number_strict(record.value(key, Json())).value_or(0.0);
}

// An empty max or a null suffix leaves the key out, which is how the count columns are told from
// the percentage ones.
Json hicup_header(const char* title, const char* description, std::optional<int> max, const char* suffix,
                  const char* scale, bool read_count) {
  Json h{{"title", title}, {"description", description}};
  if (max) h["max"] = *max;
  h["min"] = 0;
  if (suffix) h["suffix"] = suffix;
  h["scale"] = scale;
  if (read_count) h["shared_key"] = "read_count";
  return h;
}

}  // namespace

HicupModule::HicupModule()
    : GroupFModule(BaseReportfoldModule(
          "hicup", "HiCUP", "hicup", "https://www.bioinformatics.babraham.ac.uk/projects/hicup/",
          "Mapping and quality control on Hi-C data.", std::nullopt, "10.12688/f1000research.7334.1")) {}

// A file has to pass two tests, the .txt ending and "File" as first column title, before any row
// is read. One file can yield several samples, and a row for a known sample replaces its record.
void HicupModule::parse_hicup_logs(const Json& f) {
  if (!text_entry(f, "fn").ends_with(".txt")) return;
  const std::string text = text_entry(f, "f");
  const std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) return;
  const std::vector<std::string_view> header = split_at(lines[0], '\t');
  if (header.front() != "File") return;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::vector<std::string_view> cells = split_at(lines[n], '\t');
    // Blank lines and rows without a tab hold no values and are skipped.
    if (cells.size() < 2) continue;
    std::string s_name = base.clean_s_name(std::string(cells[0]), f);
    // 13 is the length of "HiCUP_output/"; the two must change together.
    if (s_name.starts_with("HiCUP_output/")) s_name.erase(0, 13);
    Json record = cells_by_name(header, cells, false);
    // The report's valid pairs less the unique ones: 1000 valid and 850 unique give 150
    // duplicates.
    record["Duplicate_Read_Pairs"] =
        float_json(number_or_zero(record, "Valid_Pairs") - number_or_zero(record, "Deduplication_Read_Pairs_Uniques"));
    if (sample_data.count(s_name)) kHicupLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(sample_data, s_name, f);
    sample_data[s_name] = std::move(record);
  }
}

void HicupModule::stats_table() const {
  // The parsed share is of unique di-tags; the column is of duplicates, so it shows the rest of 100.
  SampleValues values = sample_values(sample_data);
  for (auto& [name, row] : values) {
    auto it = row.find("Percentage_Uniques");
    if (it == row.end()) continue;
    if (const auto unique = number_strict(it->second)) {
      // A unique share of 85 is shown as 15 under the "Dups" title. A value that is not a number
      // loses its entry instead, so the unconverted text never shows up as a duplicate share.
      it->second = float_json(100 - *unique);
    } else {
      row.erase(it);
    }
  }
  base.general_stats_addcols(
      values,
      {
          {"Deduplication_Read_Pairs_Uniques",
           hicup_header("Unique", "Unique Di-Tags", std::nullopt, nullptr, "PuRd", true)},
          {"Paired_Read_1", hicup_header("Pairs Aligned", "Paired Alignments", std::nullopt, nullptr, "PuRd", true)},
          {"Percentage_Ditags_Passed_Through_HiCUP",
           hicup_header("Passed", "Percentage Di-Tags Passed Through HiCUP", 100, "%", "YlGn", false)},
          {"Percentage_Mapped", hicup_header("Aligned", "Percentage of Paired Alignments", 100, "%", "YlGn", false)},
          {"Percentage_Uniques", hicup_header("Dups", "Percent Duplicate Di-Tags", 100, "%", "YlGn-rev", false)},
          {"Percentage_Valid", hicup_header("Valid", "Percent Valid Pairs", 100, "%", "YlGn", false)},
          {"Valid_Pairs", hicup_header("Valid", "Valid Pairs", std::nullopt, nullptr, "PuRd", true)},
      });
}

std::optional<std::string> HicupModule::run() {
  for (const Json& f : base.find_log_files("hicup")) parse_hicup_logs(f);
  sample_data = base.ignore_samples(std::move(sample_data));
  // HTML reports alone do not keep the module going, since this test comes before they are read.
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kHicupLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " hicup reports");
  // Matches a number of at least two dotted parts in round brackets after the word HiCUP; static,
  // so it is compiled once.
  static const core::Regex version = *core::Regex::compile(R"(HiCUP.*?\((\d+\.\d+[\.\d]*)\))");
  for (const Json& f : base.find_log_files("hicup/html")) {
    const auto found = version.captures(text_entry(f, "f"));
    if (!found) continue;
    std::string name = text_entry(f, "fn");
    // 26 is the length of the ending tested for. Without it, the name is cleaned as it stands.
    if (name.ends_with(".HiCUP_summary_report.html")) name.resize(name.size() - 26);
    base.add_software_version((*found)[1], base.clean_s_name(name, f));
  }
  save_sample_table(base, sample_data, "reportfold_hicup");
  stats_table();
  // These sections carry a title, an anchor and an id, with no description set.
  for (const auto& [name, anchor, id] :
       {std::tuple{"Read Truncation", "hicup-truncating", "hicup_truncated_reads_plot"},
        std::tuple{"Read Mapping", "hicup-mapping", "hicup_mapping_stats_plot"},
        std::tuple{"Read Pair Filtering", "hicup-filtering", "hicup_filtering_plot"},
        std::tuple{"De-Duplication & Di-Tag Separation", "hicup-deduplication", "hicup_dedup_plot"}})
    base.add_section(Section(name, anchor, id, "hicup"));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_hicup() { return std::make_unique<HicupModule>(); }

}  // namespace orvan::reportfold::modules
