// The library-attribute inference tool's result tables (strandedness, instrument, read length,
// encoding, junction annotation): one delimited table reader for all five, a row per input file,
// and a General Statistics block and raw-data table per kind that has samples.

#include <algorithm>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads five kinds of result table with the same code and keeps them apart by a kind index. For
// each kind, run finds the files and parse_csv adds their rows to that kind's slot in results,
// with cells paired to column names by position. The slots are then moved out, filtered for
// ignored samples and published separately, so a sample may appear in some kinds and be absent
// from others.
const ModuleLog kNgsderiveLog("ngsderive");

// Pairs the key under which the input files are searched with the name of the raw-data table their
// rows are saved to.
struct NgsderiveKind {
  const char* key;
  const char* table;
};

// The position is the kind index: it also selects the slot in results and the case in
// ngsderive_headers. Reordering or adding an entry therefore needs the same change in both, and
// the array in run has a fixed size of five.
const NgsderiveKind kNgsderiveKinds[] = {
    {"ngsderive/strandedness", "ngsderive_strandedness"},
    {"ngsderive/instrument", "ngsderive_instrument"},
    {"ngsderive/readlen", "ngsderive_readlen"},
    {"ngsderive/encoding", "ngsderive_encoding"},
    {"ngsderive/junction_annotation", "ngsderive_junctions"},
};

// Candidates are tried in this fixed order, whatever their position in the line: the header
// File,Read Count is split at the comma although it also has a space. A header with none of them
// falls back to the comma and is then a single column.
char ngsderive_delimiter(std::string_view header) {
  for (char c : {'\t', ',', ' ', '|'})
    if (header.find(c) != std::string_view::npos) return c;
  return ',';
}

Json ngsderive_head(const char* title, const char* description) {
  return Json{{"title", title}, {"description", description}};
}

// The map keys have to match the file's column names exactly, including case, because parse_csv
// stores those names unchanged. Index 4, the junction table, is served by the default case.
std::map<std::string, Json> ngsderive_headers(std::size_t kind) {
  std::map<std::string, Json> h;
  switch (kind) {
    case 0:
      h["Predicted"] = ngsderive_head("Strandedness", "Predicted strandedness from ngsderive");
      h["Predicted"]["scale"] = false;
      break;
    case 1:
      h["Instrument"] = ngsderive_head("Predicted Instrument", "Predicted instrument from ngsderive");
      h["Confidence"] =
          ngsderive_head("Instrument: Confidence",
                         "Level of confidence (low, medium, high) that the predicted instrument is correct.");
      h["Confidence"]["hidden"] = true;
      break;
    case 2:
      h["ConsensusReadLength"] = ngsderive_head("Read Length (bp)", "Predicted read length from ngsderive.");
      h["ConsensusReadLength"]["format"] = "{:,d}";
      h["MajorityPctDetected"] = ngsderive_head(
          "Read Length: % Supporting", "Percentage of reads which were measured at the predicted read length.");
      h["MajorityPctDetected"]["min"] = 0u;
      h["MajorityPctDetected"]["max"] = 100u;
      h["MajorityPctDetected"]["suffix"] = "%";
      h["MajorityPctDetected"]["hidden"] = true;
      break;
    case 3:
      h["ProbableEncoding"] = ngsderive_head("Probable Encoding", "Predicted PHRED score encoding from ngsderive");
      h["Evidence"] = ngsderive_head("Encoding: Evidence", "Observed ASCII value ranges in PHRED score encoding");
      h["Evidence"]["hidden"] = true;
      break;
    default:
      h["total_junctions"] = ngsderive_head("Total junctions", "Total number of junctions found by ngsderive");
      h["total_junctions"]["hidden"] = true;
      h["total_junctions"]["format"] = "{:,d}";
      h["known_junctions"] = ngsderive_head("Known junctions", "Number of annotated junctions found by ngsderive");
      h["known_junctions"]["format"] = "{:,d}";
      h["partial_novel_junctions"] =
          ngsderive_head("Partially novel junctions", "Number of partially annotated junctions found by ngsderive");
      h["partial_novel_junctions"]["format"] = "{:,d}";
      h["complete_novel_junctions"] =
          ngsderive_head("Novel junctions", "Number of completely novel junctions found by ngsderive");
      h["complete_novel_junctions"]["format"] = "{:,d}";
      break;
  }
  return h;
}

}  // namespace

// Adds to target without emptying it, so several files of one kind build up a common map and a
// repeated sample name keeps the row read last.
void NgsderiveModule::parse_csv(const Json& f, SampleData& target) {
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  if (lines.empty()) return;
  const char delimiter = ngsderive_delimiter(lines[0]);
  const auto headers = split_at(lines[0], delimiter);
  const auto file_column = std::find(headers.begin(), headers.end(), "File");
  if (file_column == headers.end()) return;  // no sample column: the file gives nothing, quietly
  const std::size_t sample_at = static_cast<std::size_t>(file_column - headers.begin());
  for (std::size_t n = 1; n < lines.size(); ++n) {
    if (lines[n].empty()) continue;
    const auto fields = split_at(lines[n], delimiter);
    // A row that splits into more or fewer cells than the header cannot be paired by position and
    // is skipped.
    if (fields.size() != headers.size()) continue;
    const std::string s_name = base.clean_s_name(std::string(fields[sample_at]), f);
    if (s_name.empty()) continue;
    if (target.count(s_name)) kNgsderiveLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    Json row = Json::object();
    // Starts at the first column and includes File itself, so the record keeps the file name as
    // written beside the cleaned sample name it is stored under.
    for (std::size_t i = 0; i < headers.size(); ++i) {
      const std::string_view value = base::utf8::trim(fields[i]);
      const auto number = strict_float(value);
      row[std::string(headers[i])] = number ? float_json(*number) : Json(std::string(value));
    }
    base.add_data_source(f);
    base.note_record(target, s_name, f);
    target[s_name] = std::move(row);
  }
}

NgsderiveModule::NgsderiveModule()
    : GroupBModule(
          BaseReportfoldModule("ngsderive", "ngsderive", "ngsderive", "https://github.com/stjudecloud/ngsderive",
                               "Forensic tool for by backwards computing library information in sequencing data")) {
  base.comment =
      "Results are provided as a 'best guess' \u2014 the tool does not claim 100% accuracy and results\n"
      "            should be considered with that understanding. Please see the documentation for more information.";
}

std::optional<std::string> NgsderiveModule::run() {
  for (std::size_t k = 0; k < std::size(kNgsderiveKinds); ++k)
    for (const Json& f : base.find_log_files(kNgsderiveKinds[k].key)) parse_csv(f, results[k]);
  std::array<SampleData, 5> kinds = std::move(results);
  // The moved-from maps have unspecified contents, so the member is reset and a further run starts
  // empty.
  results = {};
  std::size_t count = 0;
  for (auto& kind : kinds) {
    kind = base.ignore_samples(std::move(kind));
    // The largest kind is taken, not the sum, since one sample can occur in several kinds: 3
    // strandedness rows and 5 read length rows are logged as 5. The result is 0 exactly when every
    // kind is empty after filtering.
    count = std::max(count, kind.size());
  }
  if (count == 0) return "ModuleNoSamplesFound";
  kNgsderiveLog(LogLevel::Info, "Found " + std::to_string(count) + " ngsderive reports");
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k].empty()) continue;
    report::save_raw_data(base.key, "main", kNgsderiveKinds[k].table, report::ModuleRawData::from(kinds[k]));
    base.general_stats_addcols(sample_values(kinds[k]), ngsderive_headers(k));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_ngsderive() { return std::make_unique<NgsderiveModule>(); }

}  // namespace orvan::reportfold::modules
