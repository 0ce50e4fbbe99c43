// The genome-bin assessor's quality tables: one sample per bin, every column under the names of
// the table's layout (standard or extended), completeness and contamination as columns.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

namespace {

// Column names by field index; the header's own texts are not used.
const std::vector<std::string> kStandardColumns = {
    "Bin Id", "Marker lineage", "# genomes",     "# markers",           "# marker sets", "0", "1", "2", "3", "4",
    "5+",     "Completeness",   "Contamination", "Strain heterogeneity"};
// The position in the list is the field index in a row, so the order must follow the report
// exactly. Completeness is field 5 here but field 11 in the standard layout, which is why the
// wrong list would mislabel values without any error.
const std::vector<std::string> kExtendedColumns = {"Bin Id",
                                                   "Marker lineage",
                                                   "# genomes",
                                                   "# markers",
                                                   "# marker sets",
                                                   "Completeness",
                                                   "Contamination",
                                                   "Strain heterogeneity",
                                                   "Genome size (bp)",
                                                   "# ambiguous bases",
                                                   "# scaffolds",
                                                   "# contigs",
                                                   "N50 (scaffolds)",
                                                   "N50 (contigs)",
                                                   "Mean scaffold length (bp)",
                                                   "Mean contig length (bp)",
                                                   "Longest scaffold (bp)",
                                                   "Longest contig (bp)",
                                                   "GC",
                                                   "GC std (scaffolds > 1kbp)",
                                                   "Coding density",
                                                   "Translation table",
                                                   "# predicted genes",
                                                   "0",
                                                   "1",
                                                   "2",
                                                   "3",
                                                   "4",
                                                   "5+"};

}  // namespace

CheckmModule::CheckmModule()
    : GroupK2Module(BaseReportfoldModule(
          "checkm", "CheckM", "checkm", "https://github.com/Ecogenomics/CheckM",
          "Estimates genome completeness and contamination based on the presence or absence of marker genes.",
          std::nullopt, "10.1101/gr.186072.114")) {}

// Reads one report in three steps: strip the decoration, pick the column list from the header,
// then turn each remaining line into a sample. A file that fails either of the first two steps is
// logged and adds nothing.
void CheckmModule::parse_logs(const Json& f) {
  const ModuleLog log(base.key);
  const std::string text = text_entry(f, "f");
  // Dumping the name as JSON adds the quotes and escapes control characters. The replace handler
  // matters because the default one throws on invalid UTF-8, and a file name may hold such bytes.
  const std::string quoted_fn = Json(text_entry(f, "fn")).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::vector<std::string_view> lines;
  for (std::string_view line : text_lines(text)) {
    // Blank lines and the dashed rules around the table go first, so that the header is lines[0]
    // and what follows is data. Lines are trimmed before the test, so an indented rule is caught
    // too.
    line = trim_unicode(line);
    if (!line.empty() && !line.starts_with("--")) lines.push_back(line);
  }
  // A header with no row under it counts as no data.
  if (lines.size() < 2) {
    log(LogLevel::Warn, "Skipping file " + quoted_fn + " because it has no data");
    return;
  }
  const std::string_view header = lines[0];
  if (!header.starts_with("Bin Id")) {
    log(LogLevel::Warn, "Unrecognized header in " + quoted_fn + ": " + std::string(header));
    return;
  }
  // The sixth header field tells the layouts apart, as they share the first five: "0" opens the
  // marker counts of the standard one, "Completeness" follows at once in the extended one.
  const auto header_fields = split_wide_columns(header);
  const std::vector<std::string>* columns = nullptr;
  if (header_fields.size() >= 6 && header_fields[5] == "Completeness") columns = &kExtendedColumns;
  if (header_fields.size() >= 6 && header_fields[5] == "0") columns = &kStandardColumns;
  // Reached with fewer than six fields or an unknown sixth one. Guessing a layout would put values
  // under wrong names, so the file is skipped.
  if (!columns) {
    log(LogLevel::Warn, "Unrecognized header: " + std::string(header));
    return;
  }
  for (std::size_t l = 1; l < lines.size(); ++l) {
    // Rows go through the same splitter as the header, so that field i of a row belongs to column
    // name i.
    const auto fields = split_wide_columns(lines[l]);
    if (fields.empty() || fields[0].empty()) continue;
    const std::string s_name = base.clean_s_name(std::string(fields[0]), f);
    // samples lives across files, so this also catches a bin reported by two files. The level is
    // asked first to avoid building a message nobody reads.
    if (samples.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    Json record = Json::object();
    // Starts at 1 because the bin id has become the sample name. The second bound drops fields
    // beyond the known columns, and a short row just lacks the later keys.
    for (std::size_t i = 1; i < fields.size() && i < columns->size(); ++i) {
      if (fields[i].empty()) continue;
      const auto number = strict_float(fields[i]);
      // Text that is no number, such as a marker lineage, is kept as a string. In the standard
      // layout a field 11 of "98.5" becomes Completeness 98.5.
      record[(*columns)[i]] = number ? float_json(*number) : Json(std::string(fields[i]));
    }
    base.add_data_source(f);
    base.note_record(samples, s_name, f);
    // The record replaces an earlier one of that name whole, so no column of the old bin is left
    // mixed in.
    samples[s_name] = std::move(record);
  }
}

// The steps depend on their order: all files are parsed, ignored samples removed, and only then is
// the result tested, counted, saved and shown.
std::optional<std::string> CheckmModule::run() {
  for (const Json& f : base.find_log_files("checkm")) parse_logs(f);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " checkm reports");
  // Saved after the filter, so the written table holds the same samples as the report.
  save_sample_table(base, samples, "checkm");
  // The keys must be spelled as in the column lists above, since the records carry those names.
  // Both layouts use the same two spellings, so one set of settings serves either.
  std::map<std::string, Json> headers;
  headers["Completeness"] = {{"title", "Completeness"},
                             {"description", "Estimated completeness of genome"},
                             {"min", 0},
                             {"max", 100},
                             {"suffix", "%"},
                             {"scale", "Purples"},
                             {"format", "{:,.2f}"}};
  headers["Contamination"] = {{"title", "Contamination"},
                              {"description", "Estimated contamination of genome"},
                              {"min", 0},
                              {"max", 100},
                              {"suffix", "%"},
                              {"scale", "Reds"},
                              {"format", "{:,.2f}"}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_checkm() { return std::make_unique<CheckmModule>(); }

}  // namespace orvan::reportfold::modules
