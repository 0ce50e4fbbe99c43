/*
 * Reads the detectors' tab-separated tables into the sample's JSON document. Each table found is
 * parsed whole, then each row becomes a record that its tool's call rule sends to "detections" or
 * "uncalled_rows". Next, the stages whose id matches an imported table get their status and
 * counts. Last, the summary is recounted from the whole "detections" array, which includes records
 * present before the import. "stages" and "detections" must already be arrays, and "files" too
 * once a table is found.
 */
#include "ready/detector_import.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <orvan/base/json.hpp>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "diagnostic/marker_rows.hpp"
#include "orvan/base/error.hpp"
#include "ready/contig_names.hpp"
#include "ready/result_file_entry.hpp"
#include "reports/unicode_text.hpp"
#include "runner/display_path.hpp"
#include "runner/file_text.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace {

using Json = nlohmann::json;

// One parsed table. After parse_table each row has exactly as many cells as the header, and the
// code below indexes both with the same i.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

bool is_blank_line(std::string_view line) { return trim_unicode(line).empty(); }

// Takes the first line as header and the rest as rows. The cells are copied into strings because
// the views from split_tabs point into the local text, which is gone on return.
Table parse_table(const std::filesystem::path& path) {
  std::string text = read_utf8_file(path);
  if (text.empty()) throw base::Error("Table vide : " + display_path(path));
  size_t first_break = text.find('\n');
  std::string_view header_line(text);
  std::string_view rest;
  if (first_break != std::string::npos) {
    header_line = std::string_view(text).substr(0, first_break);
    rest = std::string_view(text).substr(first_break + 1);
  }
  // Line endings and leading '#' signs are removed so that columns can be found by plain name: a
  // first header cell "#Template" becomes "Template".
  if (header_line.ends_with('\r')) header_line.remove_suffix(1);
  while (header_line.starts_with('#')) header_line.remove_prefix(1);

  Table table;
  auto header = split_tabs(header_line);
  table.header.assign(header.begin(), header.end());
  while (!rest.empty()) {
    size_t brk = rest.find('\n');
    std::string_view line = rest.substr(0, brk);
    // On a last line without a newline brk is npos: the substr above takes all that remains, and
    // an empty rest ends the loop.
    rest = brk == std::string_view::npos ? std::string_view() : rest.substr(brk + 1);
    if (brk != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (is_blank_line(line)) continue;
    auto cells = split_tabs(line);
    table.rows.emplace_back(cells.begin(), cells.end());
  }
  // A single row of the wrong width rejects the whole table. RowView::text and the raw field loop
  // rely on this check, since they index cells without a bounds test of their own.
  for (const auto& row : table.rows) {
    if (row.size() != table.header.size()) throw base::Error("Table invalide : " + display_path(path));
  }
  return table;
}

// Gives access by column name to one row. It holds references only, so the table and the row must
// outlive it. text() returns the same empty string for a missing column and for an empty cell;
// has_column tells them apart.
class RowView {
 public:
  RowView(const Table& table, const std::vector<std::string>& row) : table_(table), row_(row) {}

  // The cell of the first column of that name; empty when the header has none.
  std::string text(std::string_view column) const {
    for (size_t i = 0; i < table_.header.size(); ++i) {
      if (table_.header[i] == column) return row_[i];
    }
    return {};
  }
  bool has_column(std::string_view column) const {
    for (const auto& name : table_.header) {
      if (name == column) return true;
    }
    return false;
  }
  // A cell that does not parse, or that parses to infinity or NaN, gives no value; JSON has no
  // number for those.
  std::optional<double> number(std::string_view column) const {
    double value = 0;
    std::string cell(trim_unicode(text(column)));
    if (!parse_float_literal(cell, value) || !std::isfinite(value)) return std::nullopt;
    return value;
  }
  // Turns a cell into a whole position: "12.9" gives 12, while a negative, missing or unreadable
  // cell gives 0. A reader of the record therefore cannot tell a real 0 from an absent position.
  std::uint64_t coordinate(std::string_view column) const {
    auto value = number(column);
    if (!value) return 0;
    double truncated = std::trunc(*value);
    if (truncated <= 0) return 0;
    // The bound is 2 to the power 64, which a double holds exactly. It is tested before the cast
    // because converting a double outside the target's range is undefined behaviour.
    if (truncated >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(truncated);
  }

 private:
  const Table& table_;
  const std::vector<std::string>& row_;
};

// Pairs the metric's key in the record with the exact header text of the column it is read from.
struct MetricSpec {
  const char* key;
  const char* column;
  char unit;
};

// The contig as the user's file names it: the detectors that read the annotation's contigs name
// them as the annotation stage was given them.
std::string input_contig(const std::map<std::string, std::string>& names, const std::string& contig) {
  auto found = names.find(contig);
  return found == names.end() ? contig : found->second;
}

// Maps one row to the common record shape, choosing columns by tool. A tool name other than the
// first three is read as mutscan, just as in call_rule, so a new detector needs a branch in both.
Json build_detection(const DetectorSource& source, const Table& table, const std::vector<std::string>& cells,
                     std::uint64_t line, const std::map<std::string, std::string>& names) {
  RowView row(table, cells);
  const std::string& tool = source.tool;
  std::string base_id = source.source_id;
  if (base_id.ends_with("-source")) base_id.resize(base_id.size() - 7);

  // These all start as JSON null, so a field the tool has no column for stays null. A column that
  // is read but missing from the table gives an empty string instead.
  Json name, nature, product, associated_class, accession, method, location = nullptr;
  std::vector<MetricSpec> metrics;
  std::string category = source.category;
  if (tool == "refhits") {
    name = row.text("Template");
    nature = "read_mapping";
    metrics = {{"template_identity", "Template_Identity", '%'},
               {"template_coverage", "Template_Coverage", '%'},
               {"depth", "Depth", 'x'}};
  } else if (tool == "contigscreen") {
    name = row.text("GENE");
    nature = "gene";
    product = row.text("PRODUCT");
    associated_class = row.text("RESISTANCE");
    accession = row.text("ACCESSION");
    // Only the location carries the translated contig name; "raw_fields" below keeps the name as
    // the detector wrote it.
    location = Json{{"contig", input_contig(names, row.text("SEQUENCE"))},
                    {"coordinate_system", "source_native_unverified"},
                    {"start", row.coordinate("START")},
                    {"end", row.coordinate("END")},
                    {"strand", row.text("STRAND")}};
    metrics = {{"reference_identity", "%IDENTITY", '%'}, {"reference_coverage", "%COVERAGE", '%'}};
  } else if (tool == "cardmatch") {
    name = row.text("Best_Hit_ARO");
    // The match is a case-sensitive substring: "protein variant model" gives "mutation", and text
    // without "variant", or no column at all, gives "gene".
    nature = row.text("Model_type").find("variant") != std::string::npos ? "mutation" : "gene";
    product = row.text("AMR Gene Family");
    associated_class = row.text("Drug Class");
    accession = row.text("ARO");
    method = row.text("Cut_Off");
    location = Json{{"contig", input_contig(names, row.text("Contig"))},
                    {"coordinate_system", "source_native_unverified"},
                    {"start", row.coordinate("Start")},
                    {"end", row.coordinate("Stop")},
                    {"strand", row.text("Orientation")}};
    metrics = {{"reference_identity", "Best_Identities", '%'},
               {"reference_coverage", "Percentage Length of Reference Sequence", '%'}};
    // A hit without a drug class leaves the source's AMR category, so the summary counts it under
    // UNKNOWN.
    if (!row.has_column("Drug Class") || row.text("Drug Class").empty()) category = "UNKNOWN";
  } else {  // mutscan
    name = row.text("Mutation");
    nature = "mutation";
    product = row.text("Amino acid change");
    associated_class = row.text("Resistance");
  }

  Json metric_array = Json::array();
  // An unreadable metric is still listed, with a null value. For mutscan the list is empty, so its
  // array is too.
  for (const auto& spec : metrics) {
    metric_array.push_back(detection_metric(source, line, spec.key, row.number(spec.column), spec.unit, spec.column));
  }
  Json raw = Json::object();
  // If two columns share a name, the later cell is kept here, while RowView::text reads the first.
  for (size_t i = 0; i < table.header.size(); ++i) raw[table.header[i]] = cells[i];

  Json evidence{{"tool", tool},
                {"tool_version", nullptr},
                {"database", source.database},
                {"database_version", nullptr},
                {"method", method},
                {"accession", accession},
                {"provenance", Json{{"file_id", source.source_id}, {"line", line}, {"field", nullptr}}},
                {"metrics", std::move(metric_array)},
                {"raw_fields", std::move(raw)}};
  return Json{{"id", base_id + "-" + std::to_string(line)},
              {"name", name},
              {"category", category},
              {"nature", nature},
              {"product", product},
              {"associated_class", associated_class},
              {"location", location},
              {"evidence", std::move(evidence)}};
}

// Whether the row is one its detector calls at its own defaults. Every row stays in the document,
// but only a called row is a detection: the tables also carry what the detectors saw and did not
// call (refhits lists every template it kept reads on, down to a few per cent of a gene; the
// nudge the engine asks of cardmatch brings along the Loose hits of the same query).
struct CallRule {
  // This text is copied into "call_rule" of the rows that fail, so it has to be edited along with
  // the thresholds in the function beside it.
  const char* text;
  bool (*called)(const RowView& row);
};

// A missing or unreadable cell fails the test, so such a row is not called. The limit itself
// passes: 90 meets a minimum of 90, 89.9 does not.
bool at_least(const RowView& row, std::string_view column, double minimum) {
  auto value = row.number(column);
  return value && *value >= minimum;
}

// refhits: the gene call of read mapping, 90 % of the template identical and 60 % covered.
bool refhits_called(const RowView& row) {
  return at_least(row, "Template_Identity", 90) && at_least(row, "Template_Coverage", 60);
}

// contigscreen: its own --minid and --mincov defaults, which the engine does not change.
bool contigscreen_called(const RowView& row) {
  return at_least(row, "%IDENTITY", 80) && at_least(row, "%COVERAGE", 80);
}

// cardmatch: Perfect and Strict hits; a Loose hit is not called, nor one only nudged to Strict.
bool cardmatch_called(const RowView& row) {
  // The cells are kept in named strings because the trimmed views point into them.
  const std::string cut = row.text("Cut_Off"), nudged = row.text("Nudged");
  const std::string_view level = trim_unicode(cut);
  // A table without a "Nudged" column reads as empty and passes this part, so "Strict" alone is
  // called; "Strict" with "True" is not.
  return (level == "Perfect" || level == "Strict") && trim_unicode(nudged) != "True";
}

// mutscan: a mutation of its database, with its resistance; "Unknown" rows (-u) are not calls.
bool mutscan_called(const RowView& row) {
  const std::string cell = row.text("Resistance");
  const std::string_view resistance = trim_unicode(cell);
  return !resistance.empty() && resistance != "Unknown";
}

CallRule call_rule(const std::string& tool) {
  if (tool == "refhits") return {"Template_Identity >= 90 and Template_Coverage >= 60", refhits_called};
  if (tool == "contigscreen") return {"%IDENTITY >= 80 and %COVERAGE >= 80", contigscreen_called};
  if (tool == "cardmatch") return {"Cut_Off Perfect or Strict, not Nudged", cardmatch_called};
  return {"Resistance known (not Unknown)", mutscan_called};
}

// A file system error counts as no table, and the import then passes over that source.
bool is_table_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The unit goes in as a one-character string, because nlohmann::json would store a bare char as a
// number.
Json detection_metric(const DetectorSource& source, std::uint64_t line, const std::string& key,
                      std::optional<double> value, char unit, const std::string& column) {
  return Json{{"key", key},
              {"provenance", Json{{"field", column}, {"file_id", source.source_id}, {"line", line}}},
              {"unit", std::string(1, unit)},
              {"value", value ? Json(*value) : Json(nullptr)}};
}

void import_detector_tables(const std::filesystem::path& sample_folder, const std::string& sample_id, Json& document) {
  struct Imported {
    std::string source_id;
    std::uint64_t called = 0, rows = 0;
  };
  // Keyed by the detector stage's id, so that the stage loop below can find its table's counts.
  std::map<std::string, Imported> imported;
  const auto names = read_contig_names(contig_name_table(sample_folder / "03_annotation"));
  for (const auto& source : detector_sources(sample_folder, sample_id)) {
    // A detector that was skipped or left no table adds nothing, and its stage entry keeps what it
    // had.
    if (!is_table_file(source.path)) continue;
    Table table = parse_table(source.path);

    Json& files = document["files"];
    if (!files.is_array()) throw base::Error("Fichiers résultats invalides");
    files.push_back(result_file_entry(sample_folder, source.path, source.source_id, "detection"));

    const CallRule rule = call_rule(source.tool);
    std::uint64_t line = 2, called = 0;
    for (const auto& row : table.rows) {
      Json& detections = document["detections"];
      if (!detections.is_array()) throw base::Error("Détections invalides");
      Json record = build_detection(source, table, row, line, names);
      if (rule.called(RowView(table, row))) {
        detections.push_back(std::move(record));
        ++called;
      } else {
        // Unlike "detections", this array is created on first need, so a document without uncalled
        // rows need not have the key.
        Json& uncalled = document["uncalled_rows"];
        if (uncalled.is_null()) uncalled = Json::array();
        if (!uncalled.is_array()) throw base::Error("Lignes non retenues invalides");
        record["call_rule"] = rule.text;
        uncalled.push_back(std::move(record));
      }
      ++line;
    }
    // With ten rows of which three are called, the stage gets "detection_count" 3 and "row_count"
    // 10. A table with only a header is still recorded, with zeros.
    imported[source.key] = {source.source_id, called, table.rows.size()};
  }

  Json& stages = document["stages"];
  if (!stages.is_array()) throw base::Error("Étapes invalides");
  for (auto& stage : stages) {
    // A stage that is no object, or has no string id, keeps the empty id; no source has that key,
    // so the stage is left alone.
    std::string id;
    if (stage.is_object()) {
      auto found = stage.find("id");
      if (found != stage.end() && found->is_string()) id = found->get<std::string>();
    }
    auto match = imported.find(id);
    if (match == imported.end()) continue;
    stage["result_status"] = "parsed";
    stage["file_ids"] = Json::array({match->second.source_id});
    stage["detection_count"] = match->second.called;
    stage["row_count"] = match->second.rows;
  }

  auto detections = document.find("detections");
  if (detections == document.end() || !detections->is_array()) throw base::Error("Détections invalides");
  // Counting from the array rather than from the tables keeps "raw_records" equal to the sum of
  // the categories, including records this import did not add. A record without a string category
  // counts as UNKNOWN.
  std::map<std::string, std::uint64_t> by_category;
  for (const auto& record : *detections) {
    std::string category = "UNKNOWN";
    if (record.is_object()) {
      auto found = record.find("category");
      if (found != record.end() && found->is_string()) category = found->get<std::string>();
    }
    ++by_category[category];
  }
  std::uint64_t total = detections->size();
  Json& summary = document["summary"];
  // Other keys of an existing summary object survive; a summary of another type is replaced.
  if (!summary.is_object()) summary = Json::object();
  summary["raw_records"] = total;
  Json counts = Json::object();
  for (const auto& [category, count] : by_category) counts[category] = count;
  summary["by_category"] = std::move(counts);
  auto uncalled = document.find("uncalled_rows");
  summary["uncalled_rows"] = uncalled != document.end() && uncalled->is_array() ? uncalled->size() : 0;
}

}  // namespace orvan::engine
