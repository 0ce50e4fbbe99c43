// The metagenome coverage estimator's JSON exports: one member per sample, its curves rescaled
// (sizes in millions of reads, coverage in per cent) and its summary values copied as they stand.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Converts JSON documents into flat sample records whose keys carry the prefix nonpareil_. For
// each file, parse_logs walks the members of the top-level object and adds one record per usable
// member to the samples map. After the last file, run filters that map and feeds the raw-data
// table, the software versions and the General Statistics columns from it, so those three agree on
// which samples exist.
const ModuleLog kNonpareilLog("nonpareil");

// Copied with their type unchanged and left out when absent. The General Statistics columns in run
// read R, kappa, C and diversity under their prefixed names, so removing one of these here empties
// its column.
constexpr const char* kPlainKeys[] = {"R",       "LR",         "L",          "AL",   "kappa",  "C",     "diversity",
                                      "overlap", "log.sample", "consistent", "star", "LRstar", "modelR"};

// Every element through `scale` (one that is not a number read as 0), as floats; nothing when the
// member is not an array.
template <class Scale>
void scaled_curve(const Json& entry, const char* key, Json& record, Scale scale) {
  const Json* values = array_member(entry, key);
  if (values == nullptr) return;
  Json out = Json::array();
  // The 0.0 used for an element that is not a number goes through scale as well, so the output
  // keeps the input's length and its points stay aligned with the matching curve.
  for (const Json& v : *values) out.push_back(float_json(scale(number_strict(v).value_or(0.0))));
  record[std::string("nonpareil_") + key] = std::move(out);
}

}  // namespace

NonpareilModule::NonpareilModule()
    : GroupHModule(BaseReportfoldModule(
          "nonpareil", "Nonpareil", "nonpareil", "https://github.com/lmrodriguezr/nonpareil",
          "Estimates metagenomic coverage and sequence diversity ", std::nullopt, "10.1093/bioinformatics/btt584")) {
  base.comment =
      "Nonpareil uses the redundancy of the reads in a metagenomic dataset to estimate\n"
      "            the average coverage and predict the amount of sequences that will be required\n"
      "            to achieve \"nearly complete coverage\", defined as \u226595% or \u226599% average coverage.";
}

void NonpareilModule::parse_logs(const Json& f) {
  Json doc;
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    // Malformed JSON costs this one file: it is logged and the loop in run goes on to the next.
    // Valid JSON whose top level is not an object is passed over without a message.
    kNonpareilLog(LogLevel::Warn, "Could not parse nonpareil JSON: " + text_entry(f, "fn") + ": " + e.what());
    return;
  }
  if (!doc.is_object()) return;
  for (auto member = doc.begin(); member != doc.end(); ++member) {
    const Json& entry = *member;
    const std::string label = text_member(entry, "label");
    // A member's label wins over its key; the key serves when the label is empty. Two members
    // whose names clean to the same text share one slot, and the later one replaces the earlier.
    const std::string s_name = base.clean_s_name(label.empty() ? member.key() : label, f);
    if (s_name.empty()) continue;
    if (samples.count(s_name) && kNonpareilLog.on(LogLevel::Debug))
      kNonpareilLog(LogLevel::Debug, "Duplicate sample names found (" + s_name + ")! Overwriting...");
    if (!entry.is_object()) continue;
    Json record = Json::object();
    if (const Json* version = string_member(entry, "version")) record["nonpareil_version"] = *version;
    // Reads become millions of reads, so 2500000 is stored as 2.5. A size of exactly 0 is stored
    // as 1e-6, the value a size of one read would get, which keeps a zero size from appearing as 0
    // in the curve.
    scaled_curve(entry, "x.adj", record, [](double x) { return x == 0 ? 1e-6 : x / 1000000; });
    const auto model = entry.find("has.model");
    // The flag counts as set when it is the boolean true; a missing flag, a number or a string
    // reads as false. Without it the two model curves are not stored even if the entry has them,
    // but the flag itself is recorded either way.
    const bool has_model = model != entry.end() && model->is_boolean() && model->get<bool>();
    record["nonpareil_has.model"] = has_model;
    if (has_model) scaled_curve(entry, "x.model", record, [](double x) { return x / 1000000; });
    // Fractions become per cent, so a coverage of 0.85 is stored as 85.
    scaled_curve(entry, "y.cov", record, [](double y) { return y * 100; });
    if (has_model) scaled_curve(entry, "y.model", record, [](double y) { return y * 100; });
    for (const char* key : kPlainKeys)
      if (auto it = entry.find(key); it != entry.end()) record[std::string("nonpareil_") + key] = *it;
    base.add_data_source(f);
    base.note_record(samples, s_name, f);
    samples[s_name] = std::move(record);
  }
}

std::optional<std::string> NonpareilModule::run() {
  for (const Json& f : base.find_log_files("nonpareil")) parse_logs(f);
  // Filtering precedes the version loop below, so an ignored sample adds no software version to
  // the report.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kNonpareilLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " nonpareil reports");
  save_sample_table(base, samples, "reportfold_nonpareil");
  // The version was stored under its prefixed name by parse_logs, and a sample whose entry had no
  // version string is passed over.
  for (const auto& [s_name, record] : samples)
    if (const Json* version = string_member(record, "nonpareil_version"))
      base.add_software_version(version->get<std::string>(), s_name);
  // The file's coverage and redundancy are shown as given, though their columns read as per cent.
  base.general_stats_addcols(sample_values(samples),
                             {{"nonpareil_R", Json({{"title", "Reads"},
                                                    {"description", "Total raw sequences"},
                                                    {"modify", "x * 1"},
                                                    {"min", 0},
                                                    {"scale", "RdYlGn"},
                                                    {"shared_key", "read_count"},
                                                    {"hidden", true}})},
                              {"nonpareil_kappa", Json({{"title", "Redundancy"},
                                                        {"description", "Dataset redundancy"},
                                                        {"max", 100},
                                                        {"min", 0},
                                                        {"suffix", "%"},
                                                        {"scale", "RdYlGn-rev"}})},
                              {"nonpareil_C", Json({{"title", "Coverage"},
                                                    {"description", "Dataset coverage"},
                                                    {"max", 100},
                                                    {"min", 0},
                                                    {"suffix", "%"},
                                                    {"scale", "RdYlGn"}})},
                              {"nonpareil_diversity", Json({{"title", "Diversity"},
                                                            {"description", "Dataset Nd index of sequence diversity"},
                                                            {"min", 0},
                                                            {"scale", "GnBu-rev"}})}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_nonpareil() { return std::make_unique<NonpareilModule>(); }

}  // namespace orvan::reportfold::modules
