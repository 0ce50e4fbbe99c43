// The k-mer toolkit's distribution analyses: peaks, mean frequency and genome size of the k-mer
// spectrum (and the GC peaks) from any of the three layouts its versions write.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kKatLog("kat");

// Only a missing key gives 0; a value that is present is copied as it stands, whatever its type.
Json copy_or_zero(const Json& object, const char* key) { return object.contains(key) ? object.at(key) : Json(0); }

// Renames the tool's keys to the report's. All three are written every time, so every layout
// yields the same set of spectrum columns.
void spectrum(const Json& from, Json& record) {
  record["kmer_peaks"] = copy_or_zero(from, "nb_peaks");
  record["mean_kmer_freq"] = copy_or_zero(from, "mean_freq");
  record["est_genome_size"] = copy_or_zero(from, "est_genome_size");
}

}  // namespace

KatModule::KatModule()
    : GroupFModule(BaseReportfoldModule("kat", "K-mer Analysis Toolkit", "kat", "https://github.com/TGAC/KAT",
                                        "Analyses sequencing data via its k-mer spectra.", std::nullopt,
                                        "10.1093/bioinformatics/btw663")) {}

void KatModule::parse_logs(const Json& f) {
  // The marker ".dist_analysis" is 14 characters long, the length erased below:
  // "run1.dist_analysis.json" becomes "run1.json" before cleaning.
  std::string raw = text_entry(f, "s_name");
  // Each occurrence in the name as found, in one pass: what joins up around a removed one stays.
  for (std::size_t at = 0; (at = raw.find(".dist_analysis", at)) != std::string::npos;) raw.erase(at, 14);
  const std::string s_name = base.clean_s_name(raw, f);
  const Json root = parse_log_json(text_entry(f, "f"), false);
  // Text that does not parse, or whose top level is not an object, is passed over without a
  // record.
  if (root.is_discarded() || !root.is_object()) return;
  Json record = Json::object();
  // The layouts are told apart by their keys, and the first match decides. Here the spectrum and
  // the GC figures sit in separate objects, each read only if it is an object.
  if (root.contains("gc") && root.contains("coverage")) {
    if (root["coverage"].is_object()) spectrum(root["coverage"], record);
    if (root["gc"].is_object()) record["gc_peaks"] = copy_or_zero(root["gc"], "nb_peaks");
  } else if (root.contains("main_dist") && root["main_dist"].is_object()) {
    spectrum(root["main_dist"], record);
    // This layout is read for the spectrum only, so the GC peaks are set to 0 to keep the column
    // filled.
    record["gc_peaks"] = 0;
  } else if (root.contains("k")) {
    // In the flat layout the figures stand at the top level, next to "k".
    spectrum(root, record);
    record["gc_peaks"] = 0;
  }
  // An empty record means no layout was recognised or its parts were not objects; the sample is
  // then not listed.
  if (record.empty()) return;
  // A later file with the same sample name replaces the earlier record.
  sample_data[s_name] = std::move(record);
  base.add_data_source(f);
}

std::optional<std::string> KatModule::run() {
  for (const Json& f : base.find_log_files("kat")) parse_logs(f);
  // Filtering comes before the emptiness test, the count and the saved table, so that all three
  // agree.
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kKatLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " kat reports");
  save_sample_table(base, sample_data, "reportfold_kat");
  Section table("KAT Distribution Analysis", "kat-first", "kat-table", "kat");
  table.description = "Table showing k-mer coverage distributions and if available GC distributions";
  table.helptext =
      "This table can give a quick idea of potential contaminants that can be identified via unexpected numbers of "
      "k-mer or gc peaks in the data";
  base.add_section(std::move(table));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_kat() { return std::make_unique<KatModule>(); }

}  // namespace orvan::reportfold::modules
