// The single-cell BUS file inspector's summaries: every top-level member of the JSON object, with
// "Onlist" in member names read as "Whitelist", per sample named after the file's folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns inspector JSON files into one flat record per folder and reports those records as a saved
// table and General Statistics columns. run() parses a file, renames its members through
// bustools_key and stores the record in samples under the cleaned folder name. Ignored samples are
// dropped only after the last file is read, and the table and columns are built from what is left.
const ModuleLog kBustoolsLog("bustools");

std::string bustools_key(std::string name) {
  // The search resumes 9 characters on, the length of "Whitelist", so inserted text is not scanned
  // again. "percentageReadsOnOnlist" matches at 17, becomes "percentageReadsOnWhitelist", and the
  // next search starts at 26, the end of the name.
  for (std::size_t at = name.find("Onlist"); at != std::string::npos; at = name.find("Onlist", at + 9))
    name.replace(at, 6, "Whitelist");
  return name;
}

}  // namespace

BustoolsModule::BustoolsModule()
    : GroupCModule(BaseReportfoldModule("bustools", "Bustools", "bustools", "https://github.com/BUStools/bustools",
                                        "Tools for BUS files - a file format for single-cell RNA-seq data designed to "
                                        "facilitate the development of modular workflows for data processing.",
                                        std::nullopt, "10.1093/bioinformatics/btz279")) {}

std::optional<std::string> BustoolsModule::run() {
  for (const Json& f : base.find_log_files("bustools")) {
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception&) {
      // A file that is not valid JSON is passed over without a message, and the remaining files
      // are still read.
      continue;
    }
    if (!doc.is_object()) continue;
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json record = Json::object();
    // If an object holds both spellings of a member, they meet in one key and the one iterated
    // later stands.
    for (auto it = doc.begin(); it != doc.end(); ++it) record[bustools_key(it.key())] = it.value();
    base.add_data_source(f);
    // A second file whose folder cleans to the same name replaces the whole record; the two are
    // not merged.
    samples[s_name] = std::move(record);
  }
  samples = base.ignore_samples(std::move(samples));
  // Tested after the ignore step, so a run whose samples are all ignored also ends as having found
  // none.
  if (samples.empty()) return "ModuleNoSamplesFound";
  kBustoolsLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " bustools reports");
  save_sample_table(base, samples, "bustools");
  // Column keys have to equal the record keys after renaming, hence percentageReadsOnWhitelist
  // even for files that write "Onlist".
  base.general_stats_addcols(
      sample_values(samples),
      {{"gtRecords", Json{{"title", "2xdepth records"},
                          {"description", "Estimated number of new records at 2x sequencing depth"},
                          {"min", 0},
                          {"scale", "Oranges"},
                          {"hidden", true}}},
       {"meanReadsPerBarcode",
        Json{{"title", "Mean reads per barcode"}, {"scale", "BuGn"}, {"min", 0}, {"hidden", true}}},
       {"numBarcodes", Json{{"title", "Barcodes"},
                            {"description", "Number of distinct barcodes"},
                            {"min", 0},
                            {"scale", "YlGn"},
                            {"format", "{:,.0f}"},
                            {"hidden", true}}},
       {"numRecords", Json{{"title", "Bus Records"},
                           {"description", "The number of Bus Records"},
                           {"scale", "BuGn"},
                           {"min", 0},
                           {"shared_key", "read_count"}}},
       {"numUMIs", Json{{"title", "Distinct UMIs"},
                        {"description", "Number of distinct Unique Molecular Identifiers (UMIs)"},
                        {"scale", "Purples"},
                        {"min", 0},
                        {"shared_key", "read_count"}}},
       {"percentageReadsOnWhitelist",
        Json{{"title", "% Whitelisted reads"}, {"min", 0}, {"max", 100}, {"suffix", "%"}, {"scale", "RdYlGn"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bustools() { return std::make_unique<BustoolsModule>(); }

}  // namespace orvan::reportfold::modules
