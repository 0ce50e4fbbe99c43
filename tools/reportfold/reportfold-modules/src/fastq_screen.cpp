// The contamination screen's text reports: per library the shares and counts of reads that hit it
// (and the bisulfite figures), the share that hit none, one sample per report folder.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// Each report becomes one record that maps a library to its shares and counts, and run() gathers,
// filters and publishes these records. The parser tells the two tables apart by row width alone:
// 12 cells for the ordinary screen, 9 for the bisulfite figures. The first row of each width is
// that table's header and names the columns of the rows after it. The no-hit count is worked out
// after the last line, because it needs both the share and the read total.
const ModuleLog kFastqScreenLog("fastq_screen");

// Replaces every occurrence in place and goes on after the inserted text, so a replacement is not
// searched again. The searched text must not be empty: find would match at the same spot each time
// and, with nothing to insert, the loop would not advance.
void erase_all(std::string& text, std::string_view what, std::string_view with = {}) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
}

// A header cell's key: without "%" and "#", the genome words as library words (12-cell tables
// only, before lower-casing, so "Genome" stays), in lower case.
std::string column_key(std::string_view cell, bool libraries) {
  std::string key(cell);
  erase_all(key, "%");
  erase_all(key, "#");
  if (libraries) {
    // The plural has to go first, or "genomes" would turn into "librarys". For example,
    // "%One_hit_one_genome" ends as "one_hit_one_library", the same key that the no-hits entry
    // uses.
    erase_all(key, "genomes", "libraries");
    erase_all(key, "genome", "library");
  }
  return unicode_lower(key);
}

// Cells 2 on of a data row into the shares (header cell starting with "%") and the counts.
void split_columns(const std::vector<std::string_view>& header, const std::vector<std::string_view>& cells,
                   bool libraries, Json& percentages, Json& counts) {
  // Cell 0 is the row's name. The header must have at least as many cells as the row, which holds
  // because both callers pass a header and a row of equal width.
  for (std::size_t i = 1; i < cells.size(); ++i) {
    const auto number = strict_float(cells[i]);
    if (!number) continue;
    // The raw header cell is tested, since column_key strips the "%". A share and a count can
    // therefore end up with the same key, and the two objects keep them apart.
    Json& into = header[i].starts_with("%") ? percentages : counts;
    into[column_key(header[i], libraries)] = float_json(*number);
  }
}

}  // namespace

FastqScreenModule::FastqScreenModule()
    : GroupFModule(BaseReportfoldModule(
          "fastq_screen", "FastQ Screen", "fastq_screen",
          "https://www.bioinformatics.babraham.ac.uk/projects/fastq_screen/",
          "allows you to screen a library of sequences in FastQ format against a set of sequence databases so you "
          "can see if the composition of the library matches with what you expect.",
          std::nullopt, "10.12688/f1000research.15931.2")) {}

void FastqScreenModule::parse_logs(const Json& f) {
  static const core::Regex version = *core::Regex::compile(R"(Fastq_screen version: ([\d\.]+))");
  const std::string text = text_entry(f, "f");
  // The name comes from the folder and not from the file, so two reports in one folder share a
  // name and the later one replaces the earlier.
  const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
  Json record = Json::object();
  // These hold views into text, which has to stay alive and unchanged until the last row is read.
  std::vector<std::string_view> header12, header9;
  std::optional<double> no_hits;
  for (const std::string_view line : text_lines(text)) {
    if (line.starts_with("#")) {
      if (const auto found = version.captures(line)) base.add_software_version((*found)[1], s_name);
      continue;
    }
    if (line.starts_with("%Hit_no_genomes:") || line.starts_with("%Hit_no_libraries:")) {
      // Takes what stands between the first colon and a possible second one: "%Hit_no_genomes:
      // 12.5" gives 12.5.
      std::string_view value = line.substr(line.find(':') + 1);
      value = value.substr(0, value.find(':'));
      const auto p = strict_float(trim(value));
      if (!p) continue;
      no_hits = *p;
      record["No hits"] = Json{{"percentages", Json{{"one_hit_one_library", float_json(*p)}}}};
      continue;
    }
    const std::vector<std::string_view> cells = split_at(trim(line), '\t');
    if (cells.size() == 12) {
      if (header12.empty()) {
        header12 = cells;
        continue;
      }
      // Each row's second cell is taken as the sample's read total, so the last row with an
      // integer there decides it.
      if (const auto total = strict_int(cells[1])) record["total_reads"] = *total;
      Json percentages = Json::object(), counts = Json::object();
      split_columns(header12, cells, true, percentages, counts);
      // This replaces the library's whole entry, so bisulfite figures survive only if their row
      // comes after the 12-cell row of the same name.
      record[std::string(cells[0])] = Json{{"percentages", std::move(percentages)}, {"counts", std::move(counts)}};
    } else if (cells.size() == 9) {
      if (header9.empty()) {
        header9 = cells;
        continue;
      }
      Json& genome = record[std::string(cells[0])];
      if (genome.is_null()) genome = Json::object();
      // A row whose name matches a plain number in the record, such as "total_reads", is skipped
      // so that the number is not overwritten.
      if (!genome.is_object()) continue;
      Json percentages = Json::object(), counts = Json::object();
      split_columns(header9, cells, false, percentages, counts);
      genome["bisulfite_percentages"] = std::move(percentages);
      genome["bisulfite_counts"] = std::move(counts);
    }
  }
  if (record.empty()) return;
  // With 1001 reads and a share of 12.5 the count is 125.125, stored as 125. Without the total or
  // the share there is no count.
  if (const auto total = json_int(record, "total_reads"); total && no_hits) {
    Json& entry = record["No hits"];
    if (entry.is_null()) entry = Json::object();
    if (entry.is_object())
      entry["counts"] = Json{{"one_hit_one_library", saturating_trunc(static_cast<double>(*total) * (*no_hits / 100))}};
  }
  if (sample_data.count(s_name))
    kFastqScreenLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.add_data_source(f);
  base.note_record(sample_data, s_name, f);
  sample_data[s_name] = std::move(record);
}

std::optional<std::string> FastqScreenModule::run() {
  for (const Json& f : base.find_log_files("fastq_screen")) parse_logs(f);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kFastqScreenLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " fastq_screen reports");
  save_sample_table(base, sample_data, "fastq_screen");
  const SampleValues values = sample_values(sample_data);
  base.general_stats_addcols(values, {});
  base.add_table_section("Fastq_Screen Statistics", "fastq_screen-stats", "Parsed statistics from Fastq_Screen.",
                         values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_fastq_screen() { return std::make_unique<FastqScreenModule>(); }

}  // namespace orvan::reportfold::modules
