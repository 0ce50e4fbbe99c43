// The single-cell atlas checker's tab-separated tables: summary tables (first row's values),
// metric tables (an object per row) and cell-rank QC tables (rank curves, down-sampled); the kind is
// told from the header line alone.

#include <algorithm>
#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Lines the module writes itself all go through this one logger, so they carry the same tag.
const ModuleLog kCheckatlasLog("checkatlas");

// A curve of at most this many points is kept whole. A longer one is thinned to this many
// positions plus, where needed, its last point, so the real upper bound is one higher.
constexpr std::size_t kCheckatlasCurvePoints = 1000;

// (metric column, rank column), in the order tried.
const std::pair<const char*, const char*> kCheckatlasQcPairs[] = {
    {"total_counts", "cellrank_total_counts"},
    {"n_genes_by_counts", "cellrank_n_genes_by_counts"},
    {"pct_counts_mt", "cellrank_pct_counts_mt"},
};

// The part may stand anywhere inside a field, so a longer column name that contains it also
// decides the table's kind.
bool checkatlas_any_contains(const std::vector<std::string_view>& fields, std::string_view part) {
  return std::any_of(fields.begin(), fields.end(), [&](std::string_view f) { return f.find(part) != f.npos; });
}

// Unlike the substring test above, this needs the whole name to match. The first of two equal
// columns wins, and nullopt means the column is absent.
std::optional<std::size_t> checkatlas_column_of(const std::vector<std::string_view>& header, std::string_view name) {
  auto it = std::find(header.begin(), header.end(), name);
  if (it == header.end()) return std::nullopt;
  return static_cast<std::size_t>(it - header.begin());
}

// Each known pair gives one curve, and a pair with either column missing is passed over. Rows are
// dropped per pair, so a line with a bad value for one metric can still give a point to another.
// If no row survives, the qc_ key is still written, with an empty object.
void checkatlas_parse_qc_table(Json& sample, const std::vector<std::string_view>& header,
                               const std::vector<std::string_view>& lines) {
  for (const auto& [metric_name, rank_name] : kCheckatlasQcPairs) {
    const auto metric = checkatlas_column_of(header, metric_name), rank = checkatlas_column_of(header, rank_name);
    if (!metric || !rank) continue;
    std::map<std::int64_t, double> points;
    for (std::size_t n = 2; n <= lines.size(); ++n) {
      const std::string_view line = lines[n - 1];
      const auto cells = split_at(line, '\t');
      // The wider of the two columns must exist before either cell is indexed. Short rows, a blank
      // last line among them, go without a warning.
      if (cells.size() <= std::max(*metric, *rank)) continue;
      if (cells[*metric].empty()) {
        kCheckatlasLog(LogLevel::Warn,
                       "Empty " + std::string(metric_name) + " value on line " + std::to_string(n) + "; skipping");
        continue;
      }
      // A rank that is not a whole number drops the row silently. Only a bad metric value is worth
      // a warning.
      const auto r = strict_int(cells[*rank]);
      if (!r) continue;
      const auto value = strict_float(cells[*metric]);
      if (!value) {
        kCheckatlasLog(LogLevel::Warn, "Could not parse " + std::string(metric_name) + " on line " + std::to_string(n) +
                                           ": " + std::string(line));
        continue;
      }
      // The map sorts the points by rank, which the down-sampling relies on. A rank seen twice
      // keeps the value of the later line.
      points[*r] = *value;
    }
    Json curve = Json::object();
    for (const auto& [x, y] : checkatlas_downsample(points)) curve[std::to_string(x)] = float_json(y);
    sample[std::string("qc_") + metric_name] = std::move(curve);
  }
}

}  // namespace

// Takes evenly spaced positions, not evenly spaced ranks. With 2500 points the step is 2.5, so the
// positions are 0, 2, 5, 7 and so on up to 2497, and the last point at 2499 is added, which makes
// 1001 in all.
std::vector<std::pair<std::int64_t, double>> checkatlas_downsample(const std::map<std::int64_t, double>& points) {
  std::vector<std::pair<std::int64_t, double>> sorted(points.begin(), points.end());
  const std::size_t n = sorted.size();
  if (n <= kCheckatlasCurvePoints) return sorted;
  const double step = static_cast<double>(n) / static_cast<double>(kCheckatlasCurvePoints);
  std::vector<std::pair<std::int64_t, double>> out;
  out.reserve(kCheckatlasCurvePoints + 1);
  for (std::size_t i = 0; i < kCheckatlasCurvePoints; ++i) {
    const auto index = static_cast<std::size_t>(static_cast<double>(i) * step);
    // The positions rise, so a repeat can only be the one just taken.
    if (index < n && (out.empty() || out.back().first != sorted[index].first)) out.push_back(sorted[index]);
  }
  // out cannot be empty here, since position 0 was taken. The truncated positions stop short of
  // the end, so without this line the curve would lose its highest rank.
  if (out.back().first != sorted.back().first) out.push_back(sorted.back());
  return out;
}

CheckatlasModule::CheckatlasModule()
    : GroupAModule(BaseReportfoldModule("checkatlas", "CheckAtlas", "checkatlas",
                                        "https://github.com/becavin-lab/checkatlas",
                                        "A one-liner tool for quality control of your single-cell atlases.")) {}

// Each file is classed by its header, parsed into a temporary object and then merged into its
// sample's record. The return value is an error name, or nullopt on success.
std::optional<std::string> CheckatlasModule::run() {
  for (const Json& f : base.find_log_files("checkatlas")) {
    const std::string text = text_entry(f, "f");
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    const auto lines = text_lines(text);
    if (lines.size() < 2) continue;
    const auto header = split_at(lines[0], '\t');
    const auto first = split_at(lines[1], '\t');
    // A table needs two columns in both the header and the first data row, otherwise the file is
    // not counted as a source.
    if (header.size() < 2 || first.size() < 2) continue;
    base.add_data_source(f);
    // The sample's tables of each kind fill in one record.
    Json sample = Json::object();
    // The order of the tests matters: a header that fits both the summary and the rank kind is
    // read as a summary. Whatever fits neither is taken as a metric table.
    if (checkatlas_any_contains(header, "AtlasFileType") || checkatlas_any_contains(header, "atlas_obs")) {
      // Only the first data row counts, up to the shorter of the two lines. An empty cell leaves
      // no key instead of an empty value.
      for (std::size_t i = 0; i < first.size() && i < header.size(); ++i)
        if (!first[i].empty()) sample[std::string(header[i])] = coerce_cell(first[i]);
    } else if (checkatlas_any_contains(header, "cellrank_")) {
      checkatlas_parse_qc_table(sample, header, lines);
    } else {
      // The first cell names the row and the rest become its fields: header "id, score" with row
      // "a, 0.5" gives metric_a an object with the key score. A first cell that repeats replaces
      // the earlier row whole.
      for (std::size_t l = 1; l < lines.size(); ++l) {
        const auto cells = split_at(lines[l], '\t');
        if (cells[0].empty()) continue;
        Json row = Json::object();
        for (std::size_t i = 1; i < cells.size() && i < header.size(); ++i)
          if (!cells[i].empty()) row[std::string(header[i])] = coerce_cell(cells[i]);
        sample["metric_" + std::string(cells[0])] = std::move(row);
      }
    }
    // Files of one sample merge, a field given again taking the later file's value: nothing is told.
    Json& record = sample_data.try_emplace(s_name, Json::object()).first->second;
    // The merge goes by top-level key only, so a metric_ or qc_ object from a later file replaces
    // the earlier one and is not blended with it.
    for (auto it = sample.begin(); it != sample.end(); ++it) record[it.key()] = std::move(it.value());
  }
  // Filtering comes before the empty check, so a run whose samples are all ignored ends as having
  // found none, and nothing is saved or shown.
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kCheckatlasLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " checkatlas reports");
  report::save_raw_data(base.key, "main", "checkatlas", report::ModuleRawData::from(sample_data));
  const SampleValues values = sample_values(sample_data);
  base.general_stats_addcols(values);
  base.add_table_section("Checkatlas Statistics", "checkatlas-stats", "Parsed statistics from Checkatlas.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_checkatlas() { return std::make_unique<CheckatlasModule>(); }

}  // namespace orvan::reportfold::modules
