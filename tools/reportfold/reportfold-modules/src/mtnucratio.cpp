// The mitochondrial-to-nuclear ratio tool's JSON reports: their metrics taken as they are, five of
// them shown as General Statistics columns.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {

MtnucratioModule::MtnucratioModule()
    : GroupLModule(BaseReportfoldModule("mtnucratio", "mtnucratio", "mtnucratio",
                                        "https://github.com/apeltzer/MTNucRatioCalculator",
                                        "Computes mitochondrial to nuclear genome ratios in NGS datasets.",
                                        std::nullopt, "10.1186/s13059-016-0918-z")) {}

// Takes in one report. Each check returns early, so sample_metrics is touched only once the
// document has proved to hold a metrics object.
void MtnucratioModule::parse_report(const Json& f) {
  const ModuleLog log(base.key);
  Json doc;
  try {
    // Malformed JSON costs only this file: the exception is logged at debug level and run goes on
    // with the next report.
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    log(LogLevel::Debug, std::string("Could not parse mtnucratio JSON: ") + e.what());
    return;
  }
  // Only the presence of the two keys is settled here; their types are tested separately below.
  if (!doc.is_object() || !doc.contains("metadata") || !doc.contains("metrics")) return;
  const Json& metadata = doc["metadata"];
  // The type tests come before the reads because get would throw on a value that is not a string,
  // and by this point the code is outside the try block.
  const bool named = metadata.is_object() && metadata.contains("sample_name") && metadata["sample_name"].is_string();
  // Without a usable sample_name the file's "root" entry supplies the name. Both sources go
  // through the same cleaning, so reports that end in the same name meet in one entry.
  const std::string s_name =
      base.clean_s_name(named ? metadata["sample_name"].get<std::string>() : text_entry(f, "root"), f);
  base.add_data_source(f);
  const Json& metrics = doc["metrics"];
  if (!metrics.is_object()) return;
  if (metadata.is_object() && metadata.contains("version") && metadata["version"].is_string())
    base.add_software_version(metadata["version"].get<std::string>(), s_name);
  // The level is checked first so that the message is put together only when it will be logged. Of
  // two reports for one sample, the later one read stays.
  if (sample_metrics.count(s_name) && log.on(LogLevel::Debug))
    log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  // Called before the assignment, while the map still shows whether an earlier report supplied
  // this sample.
  base.note_record(sample_metrics, s_name, f);
  // The whole object is copied, so metrics without a column of their own still reach the saved
  // table. An earlier entry is replaced outright, not merged key by key.
  sample_metrics[s_name] = metrics;
}

// Parses all reports first, then filters, then publishes. Filtering before the emptiness test
// means that a run whose samples are all ignored also ends as "ModuleNoSamplesFound".
std::optional<std::string> MtnucratioModule::run() {
  for (const Json& f : base.find_log_files("mtnucratio")) parse_report(f);
  sample_metrics = base.ignore_samples(std::move(sample_metrics));
  if (sample_metrics.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(sample_metrics.size()) + " mtnucratio reports");
  save_sample_table(base, sample_metrics, "reportfold_mtnucratio");
  const auto [prefix, desc, multiplier] = read_count_settings();
  std::map<std::string, Json> headers;
  // The header keys are the metric names as the report writes them; a changed key would leave its
  // column without values.
  headers["mt_cov_avg"] = {{"title", "MT genome coverage"},
                           {"description", "Average coverage (X) on mitochondrial genome."},
                           {"min", 0},
                           {"scale", "OrRd"},
                           {"suffix", " X"},
                           {"hidden", true}};
  headers["nuc_cov_avg"] = {{"title", "Genome coverage"},
                            {"description", "Average coverage (X) on nuclear genome."},
                            {"min", 0},
                            {"scale", "GnBu"},
                            {"suffix", " X"},
                            {"hidden", true}};
  // The one column of the five that is not hidden from the start. The limits 0 and 100 belong to
  // the column; the stored ratio is not clamped.
  headers["mt_nuc_ratio"] = {{"title", "MT to Nuclear Ratio"},
                             {"description", "Mitochondrial to nuclear reads ratio (MTNUC)"},
                             {"min", 0},
                             {"max", 100},
                             {"scale", "RdYlGn-rev"}};
  // The count stays raw in sample_metrics, and the multiplier in the header does the scaling. The
  // shared_key is the same as for mtreads below, so the two read columns belong to one group.
  headers["nucreads"] = {{"title", prefix + " Genome reads"},
                         {"description", "Reads on the nuclear genome (" + desc + ")"},
                         {"modify", float_json(multiplier)},
                         {"shared_key", "read_count"},
                         {"scale", "BuPu"},
                         {"hidden", true}};
  headers["mtreads"] = {{"title", prefix + " MT genome reads"},
                        {"description", "Reads on the mitochondrial genome (" + desc + ")"},
                        {"modify", float_json(multiplier)},
                        {"shared_key", "read_count"},
                        {"scale", "OrRd"},
                        {"hidden", true}};
  base.general_stats_addcols(sample_values(sample_metrics), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_mtnucratio() { return std::make_unique<MtnucratioModule>(); }

}  // namespace orvan::reportfold::modules
