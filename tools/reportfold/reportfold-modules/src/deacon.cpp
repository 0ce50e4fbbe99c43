// The read-depletion tool's JSON summaries: eleven of their fields as they stand.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {

// Collects one record per sample from JSON summaries whose version text starts with "deacon" and
// reports them as a saved table and General Statistics columns. run hands the files one at a time
// to parse_summary, which either returns early and leaves deacon_data untouched or stores a record
// under the cleaned sample name. Once the files are read, run filters out ignored samples, stops
// when none are left, and saves and reports the rest.
DeaconModule::DeaconModule()
    : GroupLModule(BaseReportfoldModule("deacon", "Deacon", "deacon", "https://github.com/bede/deacon",
                                        "Search and depletion of FASTA/FASTQ files and streams using accelerated "
                                        "minimizer matching.",
                                        std::nullopt, "https://doi.org/10.1101/2025.06.09.658732")) {}

void DeaconModule::parse_summary(const Json& f) {
  // Matches the run of non-digits at the start of the text. It is static, so the pattern is
  // compiled on the first call and reused for later files.
  static const core::Regex leading = *core::Regex::compile(R"(^\D*)");
  const ModuleLog log(base.key);
  Json doc;
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    log(LogLevel::Warn, std::string("Failed to parse JSON from deacon file: ") + e.what());
    return;
  }
  if (!doc.is_object()) return;
  const auto version = doc.find("version");
  // The order of the tests matters: the text is read only once the field is known to exist and be
  // a string. rfind with position 0 can match only at the start, so it is a prefix test.
  if (version == doc.end() || !version->is_string() || version->get_ref<const std::string&>().rfind("deacon", 0) != 0) {
    log(LogLevel::Debug, "Skipping file: not a Deacon report");
    return;
  }
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  base.add_data_source(f);
  Json record = Json::object();
  const auto deplete = doc.find("deplete");
  // Stored as text, not as a boolean. Only a JSON true gives "True"; a missing field or the string
  // "true" gives "False".
  record["deplete"] = deplete != doc.end() && *deplete == Json(true) ? "True" : "False";
  // A field the summary lacks is kept as null, so every row has the same columns.
  for (const char* key : {"seqs_in", "seqs_out", "seqs_out_proportion", "seqs_removed", "seqs_removed_proportion",
                          "bp_in", "bp_out", "bp_out_proportion", "bp_removed", "bp_removed_proportion"}) {
    const auto it = doc.find(key);
    record[key] = it == doc.end() ? Json() : *it;
  }
  // Cuts the text down to the number: "deacon 0.5.0" becomes "0.5.0". A version text without
  // digits becomes empty.
  base.add_software_version(leading.replace_all(version->get<std::string>(), "").value_or(""), s_name);
  if (deacon_data.count(s_name) && log.on(LogLevel::Debug))
    log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(deacon_data, s_name, f);
  deacon_data[s_name] = std::move(record);
}

std::optional<std::string> DeaconModule::run() {
  for (const Json& f : base.find_log_files("deacon")) parse_summary(f);
  // The table is moved out and replaced by the filtered one, so the count, the saved table and the
  // columns below agree.
  deacon_data = base.ignore_samples(std::move(deacon_data));
  if (deacon_data.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(deacon_data.size()) + " deacon reports");
  save_sample_table(base, deacon_data, "deacon");
  // Three of the eleven stored fields get a header here; the table saved above holds them all.
  std::map<std::string, Json> headers;
  headers["seqs_out"] = {{"title", "Seqs kept (M)"},
                         {"description", "Number of sequences passing the filter"},
                         {"scale", "Greens"},
                         {"shared_key", "read_count"},
                         {"min", 0}};
  headers["seqs_removed"] = {{"title", "Seqs removed (M)"},
                             {"description", "Number of sequences removed by the filter"},
                             {"scale", "Reds"},
                             {"shared_key", "read_count"},
                             {"min", 0}};
  headers["seqs_removed_proportion"] = {
      {"title", "% Removed"}, {"description", "Percentage of sequences removed by the filter"},
      {"scale", "OrRd"},      {"min", 0},
      {"max", 100},           {"suffix", "%"},
      {"hidden", true}};
  base.general_stats_addcols(sample_values(deacon_data), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_deacon() { return std::make_unique<DeaconModule>(); }

}  // namespace orvan::reportfold::modules
