// The SARS-CoV-2 lineage assigner's reports: a comma-separated table, one record per sequence,
// every column but the name kept (numbers as numbers), with the tool and data versions it names.

#include <algorithm>
#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads Pangolin's comma-separated reports and makes each data row a sample of its own, so one
// file can yield many. parse_logs finds the name column, settles the field names, converts the
// cells through qc_notes_value or field_value, registers the version strings with the sample and
// stores the record in samples. run() calls it for each file and only then filters, saves and
// shows the shared map, so a later row with the same cleaned name replaces an earlier one, even
// across files.
const ModuleLog kPangolinLog("pangolin");

constexpr std::string_view kAmbiguous = "Ambiguous_content:";

// x as a 32-bit integer, truncated toward zero and held at its limits; NaN gives 0.
std::int32_t truncate_i32(double x) {
  // Converting a NaN or an out-of-range double to an integer is undefined behaviour in C++, so
  // both are dealt with before the cast.
  if (std::isnan(x)) return 0;
  if (x <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (x >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(x);
}

Json qc_notes_value(std::string_view text) {
  if (text.empty()) return Json("");
  // "Ambiguous_content:0.02" becomes "Ambiguous content: 2%". The percentage is cut, not rounded:
  // 0.29 * 100 is slightly below 29 in binary floating point and shows as 28%. If the rest is not
  // a number, the note falls through to the plain capitalising below.
  if (text.starts_with(kAmbiguous))
    if (const auto x = strict_float(trim_unicode(text.substr(kAmbiguous.size()))))
      return "Ambiguous content: " + std::to_string(truncate_i32(*x * 100)) + "%";
  return capitalise_word(text);
}

Json field_value(std::string_view text) {
  if (const auto x = strict_float(text)) return float_json(*x);
  return std::string(text);
}

}  // namespace

PangolinModule::PangolinModule()
    : GroupHModule(BaseReportfoldModule("pangolin", "Pangolin", "pangolin", "https://github.com/cov-lineages/pangolin",
                                        "Uses variant calls to assign SARS-CoV-2 genome sequences to global lineages.",
                                        std::nullopt, "10.1093/ve/veab064")) {
  base.comment =
      "Implements the dynamic nomenclature of SARS-CoV-2 lineages, known as the Pango nomenclature.\n"
      "            It allows a user to assign a SARS-CoV-2 genome sequence the most likely lineage (Pango lineage)\n"
      "            to SARS-CoV-2 query sequences.";
}

void PangolinModule::parse_logs(const Json& f) {
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  if (lines.empty()) return;
  const auto header = split_at(lines[0], ',');
  // The header's size serves as "not found", as no column can have that index. Once a "taxon"
  // column is found the value changes, so the first one wins.
  std::size_t name_column = header.size();
  bool has_qc_status = false;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (name_column == header.size() && trim_unicode(header[i]) == "taxon") name_column = i;
    has_qc_status = has_qc_status || header[i] == "qc_status";
  }
  if (name_column == header.size()) return;
  std::vector<std::string> keys;
  // A table with "status" but no "qc_status" has that column stored as "qc_status", so either
  // spelling fills the same field. When "qc_status" is present, "status" keeps its own name and
  // the two cannot collide.
  for (std::string_view piece : header)
    keys.emplace_back(!has_qc_status && piece == "status" ? std::string_view("qc_status") : piece);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (trim_unicode(lines[i]).empty()) continue;
    const auto fields = split_at(lines[i], ',');
    // Equal sizes make index c valid for both fields and keys below; a row with more or fewer
    // cells is dropped, not partly read.
    if (fields.size() != header.size()) continue;
    std::string name(fields[name_column]);
    // Sequence names often contain slashes, as in "England/ABC/2021", which becomes
    // "England_ABC_2021" before clean_s_name sees it.
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string s_name = base.clean_s_name(name, f);
    if (s_name.empty()) continue;
    if (samples.count(s_name) && kPangolinLog.on(LogLevel::Debug))
      kPangolinLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    Json record = Json::object();
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (c == name_column) continue;
      const std::string_view cell = trim_unicode(fields[c]);
      record[keys[c]] = keys[c] == "qc_notes" ? qc_notes_value(cell) : field_value(cell);
    }
    for (const char* key : {"pangolin_version", "pango_version", "pangoLEARN_version", "scorpio_version"})
      if (const Json* v = string_member(record, key); v != nullptr && !v->get_ref<const std::string&>().empty())
        base.add_software_version(v->get<std::string>(), s_name);
    // This column can hold a flag in place of a version, so the words TRUE and FALSE are not
    // registered as versions.
    if (const Json* v = string_member(record, "constellation_version"))
      if (*v != "TRUE" && *v != "FALSE") base.add_software_version(v->get<std::string>(), s_name);
    base.add_data_source(f);
    base.note_record(samples, s_name, f);
    samples[s_name] = std::move(record);
  }
}

std::optional<std::string> PangolinModule::run() {
  for (const Json& f : base.find_log_files("pangolin")) parse_logs(f);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  // The number is that of the samples kept after filtering, not of the files read.
  kPangolinLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " pangolin reports");
  save_sample_table(base, samples, "reportfold_pangolin");
  base.general_stats_addcols(
      sample_values(samples),
      {{"lineage", Json({{"title", "Lineage"}, {"description", "Lineage"}, {"min", 0}, {"scale", "RdYlGn"}})}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_pangolin() { return std::make_unique<PangolinModule>(); }

}  // namespace orvan::reportfold::modules
