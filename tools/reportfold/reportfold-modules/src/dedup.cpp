// The ancient-DNA duplicate remover's JSON summaries: every metric of a file, as floats, with the
// reads removed and those left, per sample named in the file's metadata.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// The metric as the formulas read it: 0 when absent.
double dedup_metric(const Json& record, const char* key) {
  // get<double> needs a numeric value, which holds for records built by sample_record, as it turns
  // the file's metrics into doubles first.
  const auto it = record.find(key);
  return it == record.end() ? 0.0 : it->get<double>();
}

}  // namespace

DedupModule::DedupModule()
    : GroupIModule(BaseReportfoldModule("dedup", "DeDup", "dedup", "https://github.com/apeltzer/DeDup",
                                        "Improved Duplicate Removal for merged/collapsed reads in ancient DNA analysis",
                                        std::nullopt, "10.1186/s13059-016-0918-z")) {}

// Copies the metrics as doubles, then derives the totals from that copy. With mapped_reads 1000
// and reverse, forward and merged removals of 50, 30 and 20, reads_removed is 100 and
// mapped_after_dedup is 900.
Json DedupModule::sample_record(const Json& metrics) {
  Json record = Json::object();
  // A metric that is not a number, such as a text or null, is kept as 0.0, so the key survives and
  // the sums below can read it.
  for (const auto& [key, value] : metrics.items()) record[key] = value.is_number() ? value.get<double>() : 0.0;
  const double reverse = dedup_metric(record, "reverse_removed");
  const double forward = dedup_metric(record, "forward_removed");
  const double merged = dedup_metric(record, "merged_removed");
  // The test is for presence, not size: mapped_reads of 0 still takes this branch. Just one of the
  // two keys is derived for a sample, so a record with not_removed gets no derived
  // mapped_after_dedup.
  if (record.contains("mapped_reads")) {
    record["mapped_after_dedup"] = float_json(dedup_metric(record, "mapped_reads") - reverse - forward - merged);
  } else {
    record["not_removed"] = float_json(dedup_metric(record, "total_reads") - reverse - forward - merged);
  }
  record["reads_removed"] = float_json(forward + reverse + merged);
  return record;
}

std::optional<std::string> DedupModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("dedup")) {
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception& e) {
      log(LogLevel::Debug, "Could not parse DeDup JSON: '" + text_entry(f, "fn") + "': " + e.what());
      continue;
    }
    // contains comes before the [] access because [] on a non-const object would insert a null
    // entry for a missing key.
    if (!doc.is_object() || !doc.contains("metrics") || doc["metrics"].is_null()) {
      log(LogLevel::Debug, "DeDup JSON missing metrics key - skipping");
      continue;
    }
    if (!doc.contains("metadata") || doc["metadata"].is_null()) {
      log(LogLevel::Debug, "DeDup JSON missing metadata key - skipping");
      continue;
    }
    // A reference into doc, valid for the rest of this pass. The sample is named from the
    // metadata, not from the log file.
    const Json& metadata = doc["metadata"];
    const std::string s_name = base.clean_s_name(text_entry(metadata, "sample_name"), f);
    base.add_data_source(f);
    if (metadata.is_object() && metadata.contains("version") && metadata["version"].is_string())
      base.add_software_version(metadata["version"].get<std::string>(), s_name);
    // metrics may be present but not an object, for example a list. sample_record needs keys to
    // copy, so such a file yields no sample.
    if (!doc["metrics"].is_object()) continue;
    if (samples.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    // Comes before the assignment below, which replaces the record of an earlier file with the
    // same sample name.
    base.note_record(samples, s_name, f);
    samples[s_name] = sample_record(doc["metrics"]);
  }
  // Filtering precedes the empty test, so a run whose samples are all ignored also ends as having
  // found none.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " dedup reports");
  save_sample_table(base, samples, "dedup");
  std::map<std::string, Json> headers;
  // The record keeps the rate as the file gives it; modify carries the factor to a percentage, so
  // 0.12 is meant to show as 12%.
  headers["dup_rate"] = {{"title", "Duplication Rate"},
                         {"description", "Percentage of reads categorised as a technical duplicate"},
                         {"min", 0},
                         {"max", 100},
                         {"suffix", "%"},
                         {"scale", "OrRd"},
                         {"format", "{:,.0f}"},
                         {"modify", 100.0}};
  headers["clusterfactor"] = {
      {"title", "ClusterFactor"},
      {"description", "CF~1 means high library complexity. Large CF means not worth sequencing deeper."},
      {"min", 1},
      {"max", 100},
      {"scale", "OrRd"},
      {"format", "{:,.2f}"}};
  // The record holds whole reads and modify scales them to the thousands named in the title:
  // 250000 reads become 250.
  headers["reads_removed"] = {{"title", "K Reads Removed"},
                              {"description", "Non-unique reads removed after deduplication (thousands)"},
                              {"modify", 0.001},
                              {"shared_key", "read_count"},
                              {"min", 0},
                              {"hidden", true}};
  // The shared_key is the same as for the removed reads, tying the two read counts together.
  // Samples that have not_removed instead have no derived value for this column.
  headers["mapped_after_dedup"] = {{"title", "K Post-DeDup Mapped Reads"},
                                   {"description", "Unique mapping reads after deduplication (thousands)"},
                                   {"modify", 0.001},
                                   {"shared_key", "read_count"},
                                   {"min", 0}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_dedup() { return std::make_unique<DedupModule>(); }

}  // namespace orvan::reportfold::modules
