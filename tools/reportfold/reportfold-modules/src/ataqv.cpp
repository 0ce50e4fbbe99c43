// The ATAC-seq checker's JSON metrics: the first report of each file, with derived read counts
// and rates, copied scalars and the distributions as objects for the raw data; eleven General
// Statistics columns.

#include <cmath>
#include <limits>
#include <map>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kAtaqvLog("ataqv");

// An absent, null or non-numeric metric reads as 0.0, so the arithmetic in ataqv_record needs no
// checks of its own beyond the zero divisor.
double ataqv_float(const Json& metrics, const char* key) {
  auto it = metrics.find(key);
  return it != metrics.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Drops the fraction toward zero, so 1234.9 gives 1234 and -2.7 gives -2. Casting a NaN or an
// out-of-range double to an integer is undefined behaviour in C++, which is why those cases are
// answered before the cast.
std::int64_t ataqv_truncate(double value) {
  if (std::isnan(value)) return 0;
  // As a double this literal rounds up to 2^63, one more than the largest signed value, so the
  // comparison has to be >= for 2^63 itself to be clamped as well.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Copies the value with whatever type the report gave it, so a null or a string passes through
// unchanged. Only a missing key becomes 0, unlike ataqv_float, which also turns non-numbers into
// zero.
Json ataqv_copy(const Json& metrics, const char* key) {
  auto it = metrics.find(key);
  return it != metrics.end() ? *it : Json(0);
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> ataqv_int(const Json& value) {
  // The unsigned case must come first: is_number_integer is also true for unsigned values, and
  // reading one above the signed maximum as signed would turn it negative.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  // Floats end here too, so 12.0 is not taken as an integer.
  return std::nullopt;
}

}  // namespace

// Turns a list of [key, count] pairs into an object: with numeric keys, [[30, 5], [40, 2], [30,
// 7]] gives {"30": 7, "40": 2}. A missing or non-list metric gives an empty object, and a
// malformed pair is skipped without losing the rest.
Json ataqv_count_map(const Json& metrics, const char* key, bool numeric_keys) {
  // Keys in the order first met, a repeated key keeping its later count.
  Json counts = Json::object();
  auto it = metrics.find(key);
  if (it == metrics.end() || !it->is_array()) return counts;
  for (const Json& pair : *it) {
    // Elements after the second are ignored, so a longer entry still counts.
    if (!pair.is_array() || pair.size() < 2) continue;
    const auto count = ataqv_int(pair[1]);
    if (!count) continue;
    std::string name;
    if (numeric_keys) {
      const auto k = ataqv_int(pair[0]);
      if (!k) continue;
      // The key -1, for example, is stored as "18446744073709551615".
      name = std::to_string(static_cast<std::uint64_t>(*k));  // a negative key wraps
    } else {
      if (!pair[0].is_string()) continue;
      name = pair[0].get<std::string>();
    }
    counts[name] = *count;
  }
  return counts;
}

// The record has the same top-level keys whatever the report lacks: missing scalars become 0 and
// missing distributions become empty objects. general_stats looks its columns up by these names,
// so a key renamed here has to be renamed there.
Json ataqv_record(const Json& metrics) {
  Json record = Json::object();
  const double paired_reads = ataqv_float(metrics, "paired_reads");
  const double hqaa = ataqv_float(metrics, "hqaa");
  record["tss_enrichment"] = ataqv_copy(metrics, "tss_enrichment");
  // Works on the untruncated doubles: 50 of 200 paired reads gives 25.0. Without paired reads the
  // rate is 0.0 instead of a division by zero.
  record["hqaa_percent"] = float_json(paired_reads > 0 ? hqaa / paired_reads * 100 : 0.0);
  // The in-peaks fraction is stored under a shorter name, while its counterpart outside peaks
  // keeps the report's name in the loop below.
  record["duplicate_fraction"] = ataqv_copy(metrics, "duplicate_fraction_in_peaks");
  record["total_reads"] = ataqv_truncate(paired_reads);
  record["hqaa"] = ataqv_truncate(hqaa);
  for (const char* key : {"mean_mapq", "median_mapq", "hqaa_mononucleosomal_count", "hqaa_tf_count",
                          "max_fraction_reads_from_single_autosome", "duplicate_fraction_not_in_peaks"})
    record[key] = ataqv_copy(metrics, key);
  Json percentiles = Json::object();
  // Unlike the scalars, each curve is left out when absent, so a reader of the record has to test
  // for "hqaa" and "territory".
  if (auto p = metrics.find("peak_percentiles"); p != metrics.end() && p->is_object()) {
    if (auto h = p->find("cumulative_fraction_of_hqaa"); h != p->end()) percentiles["hqaa"] = *h;
    if (auto t = p->find("cumulative_fraction_of_territory"); t != p->end()) percentiles["territory"] = *t;
  }
  record["peak_percentiles"] = std::move(percentiles);
  record["mapq_distribution"] = ataqv_count_map(metrics, "mapq_counts", true);
  record["chromosome_counts"] = ataqv_count_map(metrics, "chromosome_counts", false);
  record["fragment_length_counts"] = ataqv_count_map(metrics, "fragment_length_counts", true);
  return record;
}

AtaqvModule::AtaqvModule()
    : GroupBModule(BaseReportfoldModule("ataqv", "ATAQV", "ataqv", "https://github.com/ParkerLab/ataqv",
                                        "Toolkit for quality control and visualization of ATAC-seq data", std::nullopt,
                                        "10.1093/bioinformatics/btx865")) {}

// A file that cannot be parsed or has the wrong shape is passed over and the loop goes on. The
// returned text signals that no sample was left; nullopt means the results were saved.
std::optional<std::string> AtaqvModule::run() {
  for (const Json& f : base.find_log_files("ataqv")) {
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception& e) {
      kAtaqvLog(LogLevel::Warn, std::string("Error parsing ataqv JSON: ") + e.what());
      continue;
    }
    // Only the first element of the outer list is read, and it has to be an object before find can
    // be used on it.
    if (!doc.is_array() || doc.empty() || !doc[0].is_object()) continue;
    const Json& report = doc[0];
    auto metrics = report.find("metrics");
    if (metrics == report.end() || !metrics->is_object()) continue;
    const std::string s_name = base.clean_s_name(text_entry(*metrics, "name"), f);
    // The version is optional: without it the sample is still recorded.
    if (auto v = report.find("ataqv_version"); v != report.end() && v->is_string())
      base.add_software_version(v->get<std::string>(), s_name);
    base.add_data_source(f);
    // Two files that yield the same sample name leave only the later record.
    data[s_name] = ataqv_record(*metrics);
  }
  // Ignored names are dropped before the emptiness test, so a run whose samples are all ignored
  // also ends as one without samples.
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kAtaqvLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " ataqv reports");
  report::save_raw_data(base.key, "main", "ataqv", report::ModuleRawData::from(data));
  general_stats();
  return std::nullopt;
}

void AtaqvModule::general_stats() {
  auto head = [](const char* title, const char* description) {
    return Json{{"title", title}, {"description", description}};
  };
  // A std::map keeps the columns sorted by key, so the order of the assignments below has no
  // effect on the column order.
  std::map<std::string, Json> headers;
  Json h = head("TSS Enrichment", "Transcription start site enrichment score");
  h["min"] = 0, h["scale"] = "YlOrRd", h["format"] = "{:,.2f}";
  headers["tss_enrichment"] = h;
  h = head("HQAA in peaks", "Percentage of high-quality autosomal alignments overlapping peaks");
  // The maximum is 100 because ataqv_record has already multiplied this rate; the duplicate
  // fractions stay between 0 and 1 and use a maximum of 1.
  h["max"] = 100, h["min"] = 0, h["suffix"] = "%", h["scale"] = "YlGn", h["format"] = "{:,.1f}";
  headers["hqaa_percent"] = h;
  h = head("Dup Rate", "Duplicate read fraction in peaks");
  h["max"] = 1, h["min"] = 0, h["scale"] = "RdYlBu-rev", h["format"] = "{:,.3f}";
  headers["duplicate_fraction"] = h;
  const std::tuple<const char*, const char*, const char*, const char*> counts[] = {
      {"total_reads", "Total Reads", "Total number of paired reads", "Blues"},
      {"hqaa", "HQAA", "Number of high-quality autosomal alignments", "Purples"},
      {"hqaa_mononucleosomal_count", "Mono-nuc",
       "Number of high-quality autosomal alignments in mononucleosomal length range", "Greens"},
      {"hqaa_tf_count", "TF Footprint",
       "Number of high-quality autosomal alignments in transcription factor footprint length range", "Oranges"},
  };
  // The four counts carry one shared_key, which marks them as the same kind of quantity, and start
  // out hidden.
  for (const auto& [key, title, description, scale] : counts) {
    h = head(title, description);
    h["min"] = 0, h["scale"] = scale, h["shared_key"] = "read_count", h["hidden"] = true;
    headers[key] = h;
  }
  for (const auto& [key, title, description] :
       {std::tuple{"mean_mapq", "Mean MAPQ", "Mean mapping quality score"},
        std::tuple{"median_mapq", "Median MAPQ", "Median mapping quality score"}}) {
    h = head(title, description);
    h["min"] = 0, h["max"] = 60, h["scale"] = "YlOrRd", h["format"] = "{:,.1f}", h["hidden"] = true;
    headers[key] = h;
  }
  h = head("Max Chr%", "Maximum fraction of reads from a single autosome");
  h["min"] = 0, h["max"] = 1, h["scale"] = "RdYlBu-rev", h["format"] = "{:,.3f}", h["hidden"] = true;
  headers["max_fraction_reads_from_single_autosome"] = h;
  h = head("Dup Rate (non-peak)", "Duplicate read fraction outside of peaks");
  h["max"] = 1, h["min"] = 0, h["scale"] = "RdYlBu-rev", h["format"] = "{:,.3f}", h["hidden"] = true;
  headers["duplicate_fraction_not_in_peaks"] = h;
  base.general_stats_addcols(sample_values(data), std::move(headers));
}

std::unique_ptr<ReportfoldModule> create_ataqv() { return std::make_unique<AtaqvModule>(); }

}  // namespace orvan::reportfold::modules
