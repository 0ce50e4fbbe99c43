// The single-cell tool's per-cell tables of read filtering and of counting QC, each reduced to one
// record per sample: the median of every known metric over the table's rows.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reduces tab-separated per-cell tables to medians, with one path for filtering tables and one for
// counting tables. Both go through sincei_read, which collects values per metric, and
// upper_median, which picks one value from each list. The results stay in two separate maps until
// the run joins them by sample name for the general statistics. That join starts from the
// filtering samples, so a sample with counting data alone appears only in its own section and
// saved table. Ignored samples must be dropped from both maps before the join.
constexpr std::array<std::string_view, 13> kSinceiFilterMetrics = {
    "Total_sampled",       "Filtered",          "Blacklisted", "Low_MAPQ",     "Missing_Flags", "Excluded_Flags",
    "Internal_Duplicates", "Marked_Duplicates", "Singletons",  "Wrong_strand", "Wrong_motif",   "Unwanted_GC_content",
    "Low_aligned_fraction"};
constexpr std::array<std::string_view, 5> kSinceiCountMetrics = {
    "n_genes_by_counts", "log1p_total_counts", "total_counts", "pct_counts_in_top_50_genes", "gini_coefficient"};

// Per metric, its values over the table's usable rows (a row holding at least one parsed field of
// the wanted columns), and the number of such rows.
struct SinceiTable {
  // values[m] belongs to the metric at index m of the list given to sincei_read. The lists may
  // differ in length, since a field that does not parse adds nothing, so a position in one list
  // does not identify a row.
  std::vector<std::vector<double>> values;
  std::size_t rows = 0;
};

// With the header Cell_ID, Total_sampled, Filtered and the rows c1, 100, 5 and c2, 200, NA, the
// lists become {100, 200} for Total_sampled and {5} for Filtered, and rows is 2. Columns not among
// the metrics are ignored, and the result holds numbers only, so the text need not outlive the
// call.
template <std::size_t N>
SinceiTable sincei_read(std::string_view text, const std::array<std::string_view, N>& metrics) {
  SinceiTable table;
  table.values.resize(N);
  const auto lines = text_lines(text);
  if (lines.empty()) return table;
  const auto header = split_at(lines[0], '\t');
  // Header names are compared exactly, without trimming or case folding. The columns may come in
  // any order.
  std::vector<int> metric_of(header.size(), -1);  // column -> metric index, or -1
  for (std::size_t c = 0; c < header.size(); ++c)
    for (std::size_t m = 0; m < N; ++m)
      if (header[c] == metrics[m]) metric_of[c] = static_cast<int>(m);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (trim_unicode(lines[i]).empty()) continue;
    const auto fields = split_at(lines[i], '\t');
    // A row cut short or with extra fields cannot be matched to its columns, so it is dropped
    // whole. The check also keeps the metric_of lookup below within bounds.
    if (fields.size() != header.size()) continue;
    // A row holds one value per column name: of a name the header repeats, the last field that
    // parses stands, as it would in a row keyed by name.
    std::array<std::optional<double>, N> row;
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (metric_of[c] < 0) continue;
      if (const auto v = strict_float(fields[c])) row[static_cast<std::size_t>(metric_of[c])] = *v;
    }
    bool usable = false;
    for (std::size_t m = 0; m < N; ++m)
      if (row[m]) {
        table.values[m].push_back(*row[m]);
        usable = true;
      }
    table.rows += usable ? 1 : 0;
  }
  return table;
}

// Copies the records into one JSON object keyed by sample, leaving the map untouched for later
// steps.
std::string sincei_section_plot(const SampleData& data, const char* id, const char* title) {
  Json rows = Json::object();
  for (const auto& [s_name, r] : data) rows[s_name] = r;
  return plot_spec("table", "data", std::move(rows), Json{{"id", id}, {"title", title}});
}

}  // namespace

// For an even number of values this takes the upper of the middle two rather than their mean: {1,
// 2, 3, 4} gives 3, and {1, 2, 3} gives 2. The vector is taken by value because sorting reorders
// it. NaN values still count towards the size, so {1, nan} gives nan.
std::optional<double> upper_median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  // A total order puts a "nan" field after every number rather than breaking the sort.
  std::sort(values.begin(), values.end(), [](double a, double b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
  });
  return values[values.size() / 2];
}

SinceiModule::SinceiModule()
    : GroupLModule(BaseReportfoldModule("sincei", "sincei", "sincei", std::nullopt,
                                        "Single-cell analysis tool for QC filtering and counting")) {}

void SinceiModule::parse_filter_tsv(const Json& f) {
  const SinceiTable t = sincei_read(text_entry(f, "f"), kSinceiFilterMetrics);
  // A table with no usable row adds neither a sample nor a data source.
  if (t.rows == 0) return;
  Json medians = Json::object();
  // The medians are kept as plain numbers here because the percentage is calculated from them;
  // they pass through float_json only when copied into the record.
  for (std::size_t m = 0; m < kSinceiFilterMetrics.size(); ++m)
    if (const auto v = upper_median(t.values[m])) medians[std::string(kSinceiFilterMetrics[m])] = *v;
  auto median_of = [&](const char* key) { return medians.contains(key) ? medians[key].get<double>() : 0.0; };
  const double total = median_of("Total_sampled"), filtered = median_of("Filtered");
  Json record = Json::object();
  record["N_entries"] = static_cast<double>(t.rows);
  // This is a ratio of two medians, not the median of per-cell ratios: medians of 1000 sampled and
  // 50 filtered give 5. A missing, zero or NaN total fails the comparison and gives 0, so there is
  // no division by zero.
  record["pct_filtered"] = float_json(total > 0 ? filtered / total * 100 : 0.0);
  for (auto it = medians.begin(); it != medians.end(); ++it) record[it.key()] = float_json(it->get<double>());
  base.add_data_source(f);
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  // A later table with the same cleaned name replaces this record.
  filter_data[s_name] = std::move(record);
}

void SinceiModule::parse_count_tsv(const Json& f) {
  // Rows without any of the five metrics add nothing, so only those columns are read.
  const SinceiTable t = sincei_read(text_entry(f, "f"), kSinceiCountMetrics);
  Json record = Json::object();
  for (std::size_t m = 0; m < kSinceiCountMetrics.size(); ++m)
    if (const auto v = upper_median(t.values[m])) record[std::string(kSinceiCountMetrics[m])] = float_json(*v);
  // Empty exactly when no row held a number for a wanted metric, since one parsed value is enough
  // for a median.
  if (record.empty()) return;
  base.add_data_source(f);
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  count_data[s_name] = std::move(record);
}

std::optional<std::string> SinceiModule::run() {
  for (const Json& f : base.find_log_files("sincei/scFilterStats")) parse_filter_tsv(f);
  for (const Json& f : base.find_log_files("sincei/scCountQC")) parse_count_tsv(f);
  filter_data = base.ignore_samples(std::move(filter_data));
  count_data = base.ignore_samples(std::move(count_data));
  // One kind of table is enough to go on; the run ends here only when both maps are empty after
  // filtering.
  if (filter_data.empty() && count_data.empty()) return "ModuleNoSamplesFound";
  // The sum counts tables rather than samples, so a sample with both kinds counts twice.
  ModuleLog(base.key)(LogLevel::Info,
                      "Found " + std::to_string(filter_data.size() + count_data.size()) + " sincei reports");
  if (!filter_data.empty()) save_sample_table(base, filter_data, "sincei_read_filtering");
  if (!count_data.empty()) save_sample_table(base, count_data, "sincei_count_qc");
  SampleData stats;
  for (const auto& [s_name, r] : filter_data) {
    Json row = r;
    // The counting metrics have names of their own, so adding them to the copied row overwrites
    // none of the filtering values. The copy keeps filter_data as it was for the section below.
    if (const auto c = count_data.find(s_name); c != count_data.end())
      for (auto it = c->second.begin(); it != c->second.end(); ++it) row[it.key()] = *it;
    stats[s_name] = std::move(row);
  }
  std::map<std::string, Json> headers;
  headers["N_entries"] = {
      {"title", "N entries"}, {"description", "Number of cells after filtering"}, {"scale", "Greens"}};
  headers["pct_filtered"] = {{"title", "% Tot. Filtered"},
                             {"description", "Percentage of reads filtered"},
                             {"scale", "RdYlGn-rev"},
                             {"suffix", "%"}};
  // The column is offered only when some counting data is left to fill it.
  if (!count_data.empty())
    headers["n_genes_by_counts"] = {
        {"title", "# Features"}, {"description", "Median number of genes per cell"}, {"scale", "Blues"}};
  base.general_stats_addcols(sample_values(stats), std::move(headers));
  // Each section depends on its own map, so a run with one kind of table shows one section.
  if (!filter_data.empty()) {
    Section s("Read Filtering", "sincei", "sincei-filter", "sincei");
    s.description = "Sincei read filtering statistics.";
    s.plot = sincei_section_plot(filter_data, "sincei-filter-table", "Sincei: Read Filtering");
    base.add_section(std::move(s));
  }
  if (!count_data.empty()) {
    Section s("Counting Metrics", "sincei", "sincei-count", "sincei");
    s.description = "Sincei count QC metrics.";
    s.plot = sincei_section_plot(count_data, "sincei-count-table", "Sincei: Counting QC");
    base.add_section(std::move(s));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_sincei() { return std::make_unique<SinceiModule>(); }

}  // namespace orvan::reportfold::modules
