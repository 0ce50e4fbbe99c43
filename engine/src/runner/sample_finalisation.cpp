/*
 * Builds the JSON result document of one sample from its marker table, its trimming report and the
 * run's stage records. finalise_sample drives the work: the two importers append to JSON arrays
 * that it owns, and the category counts, stage entries and phenotype document are then made from
 * the collected detections. Those steps have to come before the arrays are moved into the
 * document. Malformed input throws base::Error, in which case no document is returned.
 */
#include "runner/sample_finalisation.hpp"

#include <sys/stat.h>

#include <map>
#include <orvan/base/json.hpp>

#include "diagnostic/marker_rows.hpp"
#include "diagnostic/stage_import.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "ready/detector_import.hpp"
#include "ready/result_file_entry.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "reports/unicode_text.hpp"
#include "runner/clock.hpp"
#include "runner/file_text.hpp"
#include "runner/json_documents.hpp"
#include "runner/phenotype_document.hpp"
#include "runner/readscrub_report.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

// Checked against the header before any row is read. Other columns that the import asks for, such
// as "Element subtype" or "Subclass", may be absent and then read as empty text.
const char* const kRequiredColumns[] = {"Gene symbol",
                                        "Element type",
                                        "Contig id",
                                        "Start",
                                        "Stop",
                                        "Strand",
                                        "Method",
                                        "% Coverage of reference sequence",
                                        "% Identity to reference sequence"};

// Gives empty text both for a column the row lacks and for a value that is not a string, so a
// caller cannot tell absent from empty.
std::string cell(const nlohmann::json& row, const std::vector<std::string>& header, const std::string& asked) {
  auto it = row.find(resolve_marker_column(header, asked));
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Accepts decimal digits after at most one leading plus: "+42" gives 42, while "-1", " 7" and
// "4.0" are refused. Empty text and a lone "+" fail with different messages, which is why the
// original text is tested as well as the shortened view.
std::uint64_t parse_u64_cell(const std::string& text) {
  std::string_view s = text;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (text.empty()) throw base::Error("cannot parse integer from empty string");
  if (s.empty()) throw base::Error("invalid digit found in string");
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') throw base::Error("invalid digit found in string");
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, a next digit of 5 gives exactly UINT64_MAX and passes; a 6 lowers the
    // limit to 1844674407370955160 and throws.
    if (value > (UINT64_MAX - digit) / 10) throw base::Error("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

// Appends to the caller's arrays as it goes: if a later row throws, the entries already added stay
// there, so the caller must drop them with the failure.
void import_marker_table(const fs::path& sample_folder, const fs::path& table,
                         const std::optional<std::string>& database_version, nlohmann::json& files,
                         nlohmann::json& detections) {
  std::string text = read_utf8_file(table);
  // The lines and cells are views into `text`, which must stay alive and unchanged until the last
  // row is read.
  std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) throw base::Error("Table MarkerHuntPlus vide");
  auto header_fields = split_tabs(lines[0]);
  std::vector<std::string> header(header_fields.begin(), header_fields.end());
  for (const char* required : kRequiredColumns) {
    std::string name = resolve_marker_column(header, required);
    // The resolved name is looked up in the header itself, and the error gives the column as it
    // was asked for, not as it was resolved.
    if (std::find(header.begin(), header.end(), name) == header.end()) {
      throw base::Error(std::string("Colonne MarkerHuntPlus absente : ") + required);
    }
  }
  // "amr-source" is the id that each detection's provenance points back to, so the two must change
  // together.
  files.push_back(result_file_entry(sample_folder, table, "amr-source", "detection"));
  for (size_t index = 1; index < lines.size(); ++index) {
    const std::uint64_t line_number = index + 1;
    if (trim_unicode(lines[index]).empty()) continue;
    std::vector<std::string_view> cells = split_tabs(lines[index]);
    // Also keeps cells[c] in bounds below, where the index runs over the header.
    if (cells.size() != header.size()) throw base::Error("Table MarkerHuntPlus invalide");
    nlohmann::json row = nlohmann::json::object();
    for (size_t c = 0; c < header.size(); ++c) row[header[c]] = cells[c];  // a later duplicate wins
    nlohmann::json metrics = build_marker_metrics(row, header, line_number, marker_metric_requests());
    // Stays null for a contig of "NA", whose Start and Stop are then never parsed. For any other
    // contig, a coordinate that is not a plain integer fails the whole import.
    nlohmann::json location = nullptr;
    std::string contig = cell(row, header, "Contig id");
    if (contig != "NA") {
      location = {{"contig", contig},
                  {"start", parse_u64_cell(cell(row, header, "Start"))},
                  {"end", parse_u64_cell(cell(row, header, "Stop"))},
                  {"strand", cell(row, header, "Strand")},
                  {"coordinate_system", "source_native_unverified"}};
    }
    // The row is copied into raw_fields, not moved, because the detection built next still reads
    // its cells.
    nlohmann::json evidence = {
        {"tool", "markerhuntplus"},
        {"tool_version", nullptr},
        {"database", "MarkerHuntPlus"},
        {"database_version", database_version ? nlohmann::json(*database_version) : nlohmann::json(nullptr)},
        {"method", cell(row, header, "Method")},
        {"accession", cell(row, header, "Accession of closest sequence")},
        {"provenance", {{"file_id", "amr-source"}, {"line", line_number}, {"field", nullptr}}},
        {"metrics", std::move(metrics)},
        {"raw_fields", row},
    };
    // The nature is "mutation" only for a subtype of exactly "POINT"; any other subtype, including
    // an absent one, gives "gene".
    detections.push_back({{"id", "amr-" + std::to_string(line_number)},
                          {"name", cell(row, header, "Gene symbol")},
                          {"category", cell(row, header, "Element type")},
                          {"nature", cell(row, header, "Element subtype") == "POINT" ? "mutation" : "gene"},
                          {"location", std::move(location)},
                          {"product", cell(row, header, "Sequence name")},
                          {"associated_class", cell(row, header, "Subclass")},
                          {"evidence", std::move(evidence)}});
  }
}

// A report that cannot be found adds nothing and is no error. Once it exists, the sample's
// readscrub stage must be on record too, because the report is checked against that stage's
// command.
void import_trimmer_report(const std::vector<Stage>& stages, const std::string& sample_id,
                           const fs::path& sample_folder, nlohmann::json& files, nlohmann::json& warnings,
                           nlohmann::json& quality) {
  fs::path report = sample_folder / "01_qc" / "readscrub" / (sample_id + "_readscrub.json");
  struct stat info {};
  if (::stat(report.c_str(), &info) != 0) return;
  std::string text = read_utf8_file(report);
  const Stage* trimmer = nullptr;
  for (const Stage& stage : stages) {
    if (stage.sample_id == sample_id && stage.name == "readscrub") {
      trimmer = &stage;
      break;
    }
  }
  if (!trimmer) throw base::Error("Étape readscrub absente");
  ReadscrubReport checked = check_readscrub_report(text, trimmer->command);
  if (checked.repaired) {
    // The normalized copy goes beside the raw report, and the file entry added below still
    // describes the raw one.
    write_json_atomic(sample_folder / "01_qc" / "readscrub" / "report.normalized.json", checked.value);
    warnings.push_back({{"code", "readscrub_command_json_escaping"},
                        {"message",
                         "Le rapport readscrub brut contient une commande mal échappée. Seul ce champ a été "
                         "reconstruit depuis le manifeste ; mesures inchangées et original conservé."},
                        {"file_ids", {"readscrub-source"}}});
  }
  files.push_back(result_file_entry(sample_folder, report, "readscrub-source", "quality"));
  static const std::pair<const char*, const char*> kFigures[] = {
      {"total_reads", "count"}, {"total_bases", "count"}, {"q30_rate", "fraction"}, {"gc_content", "fraction"}};
  // Yields eight quality entries whatever the report holds, two phases by four figures; a figure
  // that is missing keeps its entry with a null value. Each level is tested before it is indexed
  // because operator[] on a const JSON object requires the key to exist. The q30_rate before
  // filtering has the key "readscrub.before_filtering.q30_rate" and the field
  // "summary.before_filtering.q30_rate".
  for (const char* phase : {"before_filtering", "after_filtering"}) {
    for (const auto& [figure, unit] : kFigures) {
      nlohmann::json value = nullptr;
      const nlohmann::json& root = checked.value;
      if (root.is_object() && root.contains("summary") && root["summary"].is_object() &&
          root["summary"].contains(phase) && root["summary"][phase].is_object() &&
          root["summary"][phase].contains(figure)) {
        value = root["summary"][phase][figure];
      }
      quality.push_back({{"key", std::string("readscrub.") + phase + "." + figure},
                         {"value", std::move(value)},
                         {"unit", unit},
                         {"provenance",
                          {{"file_id", "readscrub-source"},
                           {"line", nullptr},
                           {"field", std::string("summary.") + phase + "." + figure}}}});
    }
  }
}

nlohmann::json finalise_sample(const Request& request, const Run& run, const std::string& sample_id,
                               const fs::path& sample_folder, const std::optional<fs::path>& marker_table) {
  nlohmann::json warnings = nlohmann::json::array();
  // The citation notice speaks of the marker finder's detections: a sample whose profile or
  // configuration never ran that stage has none to cite.
  if (marker_table) {
    warnings.push_back({{"code", "markerhuntplus_citation"},
                        {"message",
                         "Détections issues de MarkerHuntPlus et de sa base de référence versionnée : citez l'outil "
                         "et la version de la base avec tout résultat publié."},
                        {"file_ids", nlohmann::json::array()}});
  }
  warnings.push_back({{"code", "bounded_pipeline_profile"},
                      {"message", kBoundedProfileMessage},
                      {"file_ids", nlohmann::json::array()}});
  // Created as arrays, not left null, so that a sample without a marker table or report still gets
  // [] in its document.
  nlohmann::json files = nlohmann::json::array();
  nlohmann::json detections = nlohmann::json::array();
  nlohmann::json quality = nlohmann::json::array();

  if (marker_table) {
    std::optional<std::string> version;
    if (request.amr_database) version = request.amr_database->version;
    import_marker_table(sample_folder, *marker_table, version, files, detections);
  }
  import_trimmer_report(run.stages, sample_id, sample_folder, files, warnings, quality);

  // Counts detections by category: categories A, A and B give {"A": 2, "B": 1}. Without detections
  // it stays an empty object.
  nlohmann::json by_category = nlohmann::json::object();
  for (const auto& detection : detections) {
    auto it = detection.find("category");
    if (it == detection.end() || !it->is_string()) throw base::Error("Catégorie absente");
    const std::string& category = it->get_ref<const std::string&>();
    by_category[category] = by_category.contains(category) ? by_category[category].get<std::uint64_t>() + 1 : 1u;
  }
  // This call and the next take the detections, so both must run before the array is moved into
  // the document.
  nlohmann::json stages = stage_import_entries(run.stages, sample_id, detections);
  write_phenotype_document(request, sample_folder, detections);

  // Remains null when the request lists no sample with this id.
  nlohmann::json input_type = nullptr;
  for (const auto& sample : request.samples) {
    if (sample.sample_id == sample_id) {
      input_type = sample.input_kind;
      break;
    }
  }
  nlohmann::json document;
  document["schema_version"] = "1.0.0";
  // execution_status is a fixed "completed", not a copy of run.status, which run_analysis settles
  // only after the pipelines return. The run folder is decoded lossily because a path may hold
  // bytes that are not UTF-8, which the JSON library refuses to serialise by default.
  document["analysis"] = {
      {"id", run.id},
      {"sample_id", sample_id},
      {"origin", "native_run"},
      {"execution_status", "completed"},
      {"input_type", input_type},
      {"reported_date", now_rfc3339()},
      {"metadata_file_id", nullptr},
      {"declared_metadata",
       {{"request", request.to_value()}, {"manifest_directory", base::utf8::decode_lossy(run.directory.string())}}},
  };
  document["files"] = std::move(files);
  document["stages"] = std::move(stages);
  document["detections"] = std::move(detections);
  document["quality"] = std::move(quality);
  document["taxonomy"] = nlohmann::json::array();
  document["typing"] = nlohmann::json::array();
  document["warnings"] = std::move(warnings);
  document["grouping"] = {{"policy", "none"}, {"groups", nlohmann::json::array()}};
  // The size is read from the document because the local `detections` has already been moved from.
  document["summary"] = {{"counting_policy", kCountingPolicy},
                         {"raw_records", document["detections"].size()},
                         {"by_category", std::move(by_category)},
                         {"biological_copy_count", nullptr},
                         {"unknown_candidate_count", nullptr}};
  return document;
}

}  // namespace orvan::engine
