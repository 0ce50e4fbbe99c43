// The ancient-DNA screen's heat-map overview: one JSON object from sample to (taxon -> category),
// each sample's entries kept as they stand, a list by its first element.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {
// Reads each matched file as JSON and makes one record per top-level key, so a single file can
// supply many samples. Records gather in sample_data across files, are filtered together, and are
// then saved as a table with one described section. Parsing and reporting both happen in run().
const ModuleLog kHopsLog("hops");
}  // namespace

HopsModule::HopsModule()
    : GroupFModule(BaseReportfoldModule(
          "hops", "HOPS", "hops", "https://github.com/rhuebler/HOPS",
          "Ancient DNA characteristics screening tool of output from the metagenomic aligner MALT.", std::nullopt,
          "10.1186/s13059-019-1903-0")) {}

std::optional<std::string> HopsModule::run() {
  for (const Json& f : base.find_log_files("hops")) {
    const Json doc = parse_log_json(text_entry(f, "f"), false);
    // A file that does not parse is logged and skipped, and the rest are still read.
    if (doc.is_discarded()) {
      kHopsLog(LogLevel::Debug, "Could not parse HOPS JSON: '" + text_entry(f, "fn") + "'");
      continue;
    }
    // Valid JSON of another kind, such as a list, has no sample names to go through.
    if (!doc.is_object()) continue;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      // Names are cleaned before the lookup, so two different keys can end as one sample; the
      // later one then replaces the earlier.
      const std::string s_name = base.clean_s_name(it.key(), f);
      if (sample_data.count(s_name)) kHopsLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.add_data_source_named(f, text_entry(f, "s_name"));
      base.add_software_version("", s_name);
      // By now the source and version are noted, but a value that is not an object stores no
      // record. An empty object does store one, and its sample counts as found.
      if (!it.value().is_object()) continue;
      Json record = Json::object();
      for (auto e = it.value().begin(); e != it.value().end(); ++e) {
        if (e.value().is_array()) {
          // A list [2, 5] is stored as 2. An empty list becomes null, as front() must not be
          // called on it, and the taxon keeps its place in the record.
          record[e.key()] = e.value().empty() ? Json() : e.value().front();
        } else {
          record[e.key()] = e.value();
        }
      }
      base.note_record(sample_data, s_name, f);
      sample_data[s_name] = std::move(record);
    }
  }
  // Runs after all files are read, so the emptiness test, the logged total and the table refer to
  // kept samples only.
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kHopsLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " hops samples");
  save_sample_table(base, data_json(), "hops");
  Section heatmap("Potential Candidates", "hops_heatmap", "hops-heatmap", "hops");
  heatmap.description =
      "Heatmap of candidate taxa for downstream aDNA analysis, with\n"
      "            intensity representing additive categories of possible 'positive'\n"
      "            hits.";
  heatmap.helptext =
      "HOPS assigns a category based on how many ancient DNA\n"
      "            characteristics a given node (i.e. taxon) in a sample has.\n"
      "            The colours indicate the following:\n"
      "            * Grey - No characteristics detected\n"
      "            * Yellow - Small edit distance from reference\n"
      "            * Orange - Typical aDNA damage pattern\n"
      "            * Red - Small edit distance and aDNA damage pattern\n"
      "\n"
      "            A red category typically indicates a good candidate for further investigation\n"
      "            in downstream analysis.";
  base.add_section(std::move(heatmap));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_hops() { return std::make_unique<HopsModule>(); }

}  // namespace orvan::reportfold::modules
