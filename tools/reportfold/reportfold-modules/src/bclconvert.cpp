// The BCL converter's per-sample demultiplexing and quality tables: counters summed over lanes,
// rows and files per sample, six General Statistics columns and the per-sample raw data.

#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {
namespace {

// Bases per cluster assumed for the quality sum and the calculated yield.
constexpr std::int64_t kBasesPerCluster = 150;

// Text that is not an integer counts as 0, so one bad field does not cost the rest of its row.
std::int64_t bcl_int(std::string_view field) { return strict_int(field).value_or(0); }

// Signed overflow is undefined in C++, so the product is checked and clamped. The operands' signs
// pick the limit: 10^17 times 150 exceeds the 64-bit range and gives the maximum. A zero operand
// cannot overflow, so it never reaches the sign test.
std::int64_t bcl_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// The type test comes before get because reading a double from a non-number throws; such a value
// counts as 0.0.
double bcl_float(const Json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The first addition creates the field, so a counter that no row has touched stays absent from the
// record.
void bcl_add(Json& record, const char* key, std::int64_t add) {
  record[key] = add_count(int_or_zero(record, key), add);
}

}  // namespace

BclconvertModule::BclconvertModule()
    : GroupKModule(BaseReportfoldModule(
          "bclconvert", "BCL Convert", "bclconvert",
          "https://support.illumina.com/sequencing/sequencing_software/bcl-convert.html",
          "Demultiplexes data and converts BCL files to FASTQ file formats for downstream analysis.")) {}

// Shared by both tables. It handles splitting, trimming and finding the sample's record, and
// leaves the columns to add. Since add may index fields without a check, min_fields must be larger
// than the highest index it reads that way: 6 for the demultiplexing table, whose callback reads
// fields[5], and 5 for the quality table.
void BclconvertModule::read_rows(const Json& f, std::size_t min_fields,
                                 const std::function<void(const std::vector<std::string_view>&, Json&)>& add) {
  // The lines and fields are views into this string, so it has to stay alive for the whole loop.
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = trim_unicode(lines[i]);
    if (line.empty()) continue;
    std::vector<std::string_view> fields = split_at(line, ',');
    if (fields.size() < min_fields) continue;
    for (auto& field : fields) field = trim_unicode(field);
    // Tested after trimming, so padding around the name does not let the row through as a sample.
    if (fields[0] == "Undetermined") continue;
    Json& record = metrics[std::string(fields[0])];
    // A sample met for the first time starts as a null value and is made an object here. Later
    // rows, also those of the other table, find the same record and add to it.
    if (!record.is_object()) record = Json::object();
    add(fields, record);
    base.add_data_source(f);
  }
}

// The demultiplexing files are required, the quality files optional. Both passes write into
// metrics under the sample name, which is how the counters of the two tables meet in one record.
// The table is saved and the columns built only after both passes.
std::optional<std::string> BclconvertModule::run() {
  const std::vector<Json> demux = base.find_log_files("bclconvert/demux");
  if (demux.empty()) return "ModuleNoSamplesFound";
  for (const Json& f : demux)
    read_rows(f, 6, [](const std::vector<std::string_view>& fields, Json& record) {
      const std::int64_t reads = bcl_int(fields[2]);
      bcl_add(record, "clusters", reads);
      bcl_add(record, "perfect_index_reads", bcl_int(fields[3]));
      bcl_add(record, "one_mismatch_index_reads", bcl_int(fields[4]));
      // Unlike the counters this is replaced, so the last row read for a sample decides its index.
      record["index"] = std::string(fields[5]);
      std::size_t quality_at = 6;
      if (fields.size() > 6) {
        // The seventh field has two layouts. An integer there is taken as the Q30 base count and
        // the quality follows it; otherwise the field is the quality itself. After the index,
        // "120000,36.5" gives both values, while "36.5" alone gives only a quality.
        if (const auto q30 = strict_int(fields[6])) {
          bcl_add(record, "yield_q30", *q30);
          quality_at = 7;
        }
      }
      // Without a usable quality the counters set so far stay, but neither the quality sum nor the
      // calculated yield changes.
      if (fields.size() <= quality_at) return;
      const auto quality = strict_float(fields[quality_at]);
      if (!quality) return;
      // Means of different rows cannot be added, so each is weighted by its bases first: 1000
      // reads make 150000 bases, and a mean of 36.5 adds 5475000 to the sum.
      const std::int64_t bases = bcl_mul(reads, kBasesPerCluster);
      record["quality_score_sum"] =
          float_json(bcl_float(record, "quality_score_sum") + static_cast<double>(bases) * *quality);
      bcl_add(record, "calculated_yield", bases);
    });
  for (const Json& f : base.find_log_files("bclconvert/quality_metrics"))
    read_rows(f, 5, [](const std::vector<std::string_view>& fields, Json& record) {
      bcl_add(record, "yield", bcl_int(fields[2]));
      bcl_add(record, "yield_q30", bcl_int(fields[3]));
      record["quality_score_sum"] =
          float_json(bcl_float(record, "quality_score_sum") + strict_float(fields[4]).value_or(0.0));
    });
  // Files may exist and still hold no usable row, for example only undetermined reads, so the
  // result is tested again.
  if (metrics.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(metrics.size()) + " bclconvert samples");
  save_sample_table(base, metrics, "bclconvert_bysample");
  general_stats();
  return std::nullopt;
}

// A ratio is written only when its divisor is positive; otherwise the cell is left out, not shown
// as 0. With 1000 clusters, 950 perfect reads give 95 percent.
void BclconvertModule::general_stats() const {
  SampleValues rows;
  for (const auto& [s_name, record] : metrics) {
    const std::int64_t clusters = int_or_zero(record, "clusters");
    const std::int64_t yield = int_or_zero(record, "yield");
    const std::int64_t q30 = int_or_zero(record, "yield_q30");
    const double perfect = static_cast<double>(int_or_zero(record, "perfect_index_reads"));
    const double one_mismatch = static_cast<double>(int_or_zero(record, "one_mismatch_index_reads"));
    const double quality = bcl_float(record, "quality_score_sum");
    auto& row = rows[s_name];
    row["clusters"] = clusters;
    if (yield > 0) row["yield"] = yield;
    if (q30 > 0) row["yield_q30"] = q30;
    if (clusters > 0) {
      row["percent_perfect_index_reads"] = float_json(perfect / static_cast<double>(clusters) * 100.0);
      row["percent_one_mismatch_index_reads"] = float_json(one_mismatch / static_cast<double>(clusters) * 100.0);
    }
    // The sum divided by the bases gives back a mean per base: 5400000 over 150000 is 36.
    if (yield > 0 && quality > 0.0) row["mean_quality"] = float_json(quality / static_cast<double>(yield));
    if (q30 > 0 && yield > 0)
      row["percent_yield_q30"] = float_json(static_cast<double>(q30) / static_cast<double>(yield) * 100.0);
  }
  const std::string q30_title = "Bases \xE2\x89\xA5 Q30 (PF)";
  // Each key here is also written into the rows above, so a column must be renamed in both places.
  std::map<std::string, Json> headers;
  headers["clusters"] = {{"title", "Clusters"},
                         {"description", "Total number of clusters for this sample"},
                         {"scale", "Blues"},
                         {"shared_key", "read_count"}};
  headers["yield"] = {
      {"title", "Yield"}, {"description", "Total number of bases"}, {"scale", "Greens"}, {"shared_key", "base_count"}};
  headers["yield_q30"] = {{"title", q30_title},
                          {"description", "Number of bases with Phred score \xE2\x89\xA5 30"},
                          {"scale", "Blues"},
                          {"shared_key", "base_count"}};
  headers["percent_yield_q30"] = {
      {"title", q30_title}, {"description", "Percent of bases with Phred score \xE2\x89\xA5 30"},
      {"scale", "Greens"},  {"max", 100},
      {"min", 0},           {"suffix", "%"}};
  headers["percent_perfect_index_reads"] = {{"title", "Perfect index"},
                                            {"description", "Percent of reads with perfect index"},
                                            {"max", 100},
                                            {"min", 0},
                                            {"scale", "RdYlGn"},
                                            {"suffix", "%"}};
  headers["mean_quality"] = {{"title", "Mean quality score"},
                             {"description", "Mean quality score of bases"},
                             {"min", 0},
                             {"max", 40},
                             {"scale", "RdYlGn"}};
  base.general_stats_addcols(rows, std::move(headers));
}

std::unique_ptr<ReportfoldModule> create_bclconvert() { return std::make_unique<BclconvertModule>(); }

}  // namespace orvan::reportfold::modules
