// The demultiplexer's run statistics documents: a row per sample (polonies, yield, mean quality)
// and per lane for the reads given to no sample, each keyed by the run's label.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Each JSON document found for "bases2fastq/run" becomes flat rows in one shared map, sample_data,
// which is then filtered, saved and shown. A label made of the run name and a short piece of the
// analysis ID begins every row key, so equal sample names under different labels keep separate
// rows. Sample rows and undetermined-lane rows share the map and differ only in the form of their
// keys and in the values they hold. All documents are gathered before the filter runs, and the
// saved data and the General Statistics are both made from what it leaves.
const ModuleLog kBases2fastqLog("bases2fastq");

// The first four bytes of the identifier, cut back to a character boundary.
std::string b2f_id_prefix(const std::string& id) {
  if (id.size() < 4) return id;
  // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut steps back while it would
  // land on one. For "abc" followed by a two-byte character, id[4] is such a byte, n drops to 3
  // and "abc" is returned.
  std::size_t n = 4;
  while (n > 0 && n < id.size() && (static_cast<unsigned char>(id[n]) & 0xC0) == 0x80) --n;
  return id.substr(0, n);
}

// A document that is no object, a missing key and a value that is not a string all give the
// fallback, so a numeric "RunName" reads as "unknown".
std::string b2f_text_or(const Json& doc, const char* key, const char* fallback) {
  if (doc.is_object()) {
    auto it = doc.find(key);
    if (it != doc.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

// The pointer refers into doc, so it must not outlive doc. Null covers a missing key as well as a
// value that is no array.
const Json* b2f_list_member(const Json& doc, const char* key) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find(key);
  return it != doc.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

Bases2fastqModule::Bases2fastqModule()
    : GroupAModule(BaseReportfoldModule("bases2fastq", "Bases2Fastq", "bases2fastq", std::nullopt,
                                        "Demultiplexes and converts Element AVITI base calls into FASTQ files",
                                        std::nullopt, "10.1038/s41587-023-01750-7")) {}

std::optional<std::string> Bases2fastqModule::run() {
  for (const Json& f : base.find_log_files("bases2fastq/run")) {
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception&) {
      // The skip comes before add_data_source, so an unparsable file is not recorded as a source
      // and the remaining files are still read.
      kBases2fastqLog(LogLevel::Warn, "Could not parse bases2fastq JSON");
      continue;
    }
    const std::string run_name = b2f_text_or(doc, "RunName", "unknown");
    // RunName "R1" with AnalysisID "abcdef" hands "R1-abcd" to the name cleaning; without an
    // AnalysisID it hands over "R1-". The rows themselves keep the uncleaned run name.
    const std::string label = base.clean_s_name(run_name + "-" + b2f_id_prefix(b2f_text_or(doc, "AnalysisID", "")), f);
    base.add_data_source(f);
    if (const Json* samples = b2f_list_member(doc, "SampleStats")) {
      for (const Json& s : *samples) {
        const std::string name = b2f_text_or(s, "SampleName", "unknown");
        Json row = Json::object();
        row["NumPolonies"] = json_int(s, "NumPolonies").value_or(0);
        row["RunName"] = run_name;
        row["SampleName"] = name;
        // Unlike the polonies, which fall back to 0, yield and mean quality are left out when they
        // cannot be read, so a row does not show a made-up zero.
        if (auto y = json_int(s, "Yield")) row["Yield"] = *y;
        if (s.is_object() && s.contains("MeanQuality") && s["MeanQuality"].is_number())
          row["MeanQuality"] = s["MeanQuality"].get<double>();
        // Assignment replaces the whole row: when a label and sample name repeat, the last entry
        // wins.
        sample_data[label + "__" + name] = std::move(row);
      }
    }
    if (const Json* lanes = b2f_list_member(doc, "ConversionResults")) {
      for (const Json& lane : *lanes) {
        // Each lane's values are its own: a lane without the block writes no row.
        Json record = Json::object();
        // A lane whose number cannot be read is filed as L0.
        const std::string key = label + "__undetermined_L" + std::to_string(json_int(lane, "LaneNumber").value_or(0));
        if (lane.is_object() && lane.contains("Undetermined")) {
          const Json& block = lane["Undetermined"];
          record["NumberReads"] = json_int(block, "NumberReads").value_or(0);
          record["Yield"] = json_int(block, "Yield").value_or(0);
          if (const Json* metrics = b2f_list_member(block, "ReadMetrics")) {
            // The Q30 yield is summed over the list's entries: 100 and 90 give 190. An empty list
            // still writes 0, while a missing list leaves the key out.
            std::int64_t q30 = 0;
            for (const Json& m : *metrics) q30 += json_int(m, "YieldQ30").value_or(0);
            record["YieldQ30"] = q30;
          }
        }
        if (!record.empty()) sample_data[key] = std::move(record);
      }
    }
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  // The test follows the filter, so a run whose samples are all ignored ends the same way as one
  // without files.
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kBases2fastqLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " bases2fastq reports");
  base.add_software_version("");
  report::save_raw_data(base.key, "main", "bases2fastq", report::ModuleRawData::from(sample_data));
  base.general_stats_addcols(sample_values(sample_data),
                             {{"NumPolonies", Json{{"title", "Num Polonies"},
                                                   {"description", "Number of polonies for this sample"},
                                                   {"min", 0},
                                                   {"scale", "Blues"},
                                                   {"format", "{:,d}"}}},
                              {"Yield", Json{{"title", "Yield"},
                                             {"description", "Total yield in bases"},
                                             {"min", 0},
                                             {"scale", "Greens"},
                                             {"format", "{:,d}"}}},
                              {"MeanQuality", Json{{"title", "Mean Quality"},
                                                   {"description", "Mean quality score"},
                                                   {"min", 0},
                                                   {"scale", "RdYlGn"},
                                                   {"format", "{:,.2f}"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bases2fastq() { return std::make_unique<Bases2fastqModule>(); }

}  // namespace orvan::reportfold::modules
