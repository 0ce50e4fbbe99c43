// The library-complexity estimator's extrapolation tables: one curve (total count -> expected
// distinct count) per folder, in reads or in bases, all points in the raw data and every tenth
// point of each curve in the plot.

#include <algorithm>
#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads each table into a curve keyed by total count and files it by the unit its header names.
// Reads and bases stay in separate stores, because the plot must not mix units, while the raw data
// takes both merged. The full curves are what is stored; thinning happens only when the plot is
// built, after ignored samples are gone.
const ModuleLog kPreseqLog("preseq");

enum class CurveKind { Reads, Bases, Other };

// Only the start of the line is compared, so further columns after the first two do no harm; the
// names must be separated by a tab.
CurveKind header_kind(std::string_view first_line) {
  if (first_line.starts_with("TOTAL_BASES\tEXPECTED_DISTINCT")) return CurveKind::Bases;
  if (first_line.starts_with("TOTAL_READS\tEXPECTED_DISTINCT")) return CurveKind::Reads;
  if (first_line.starts_with("total_reads\tdistinct_reads")) return CurveKind::Reads;
  return CurveKind::Other;
}

// Every tenth point and the last of the curve in ascending order of x, keyed by x rounded half to
// even. Points whose key does not read, or reads as not-a-number, have no place in the order.
Json thinned_series(const Json& curve) {
  std::vector<std::pair<double, double>> points;
  for (auto it = curve.begin(); it != curve.end(); ++it) {
    const auto x = strict_float(it.key());
    if (!x || std::isnan(*x) || !it->is_number()) continue;
    points.emplace_back(*x, it->get<double>());
  }
  // The keys are text, whose order need not be numeric ("1000000" sorts before "200000"), so the
  // points are ordered by value before any are picked.
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json series = Json::object();
  for (std::size_t i = 0; i < points.size(); ++i) {
    // With 25 points the indexes 0, 10, 20 and 24 stay; the last is kept so that the curve reaches
    // its full extent.
    if (i % 10 != 0 && i + 1 != points.size()) continue;
    series[shortest_decimal(std::nearbyint(points[i].first) + 0.0)] = points[i].second;  // no "-0"
  }
  return series;
}

}  // namespace

PreseqModule::PreseqModule()
    : GroupEModule(BaseReportfoldModule(
          "preseq", "Preseq", "preseq", "http://smithlabresearch.org/software/preseq/",
          "estimates the complexity of a library, showing how many additional\n"
          "                    unique reads are sequenced for increasing total read count.\n"
          "                    A shallow curve indicates complexity saturation. The dashed line\n"
          "                    shows a perfectly complex library where total reads = unique reads.",
          std::nullopt, "10.1038/nmeth.2375")) {}

std::optional<std::string> PreseqModule::run() {
  for (const Json& f : base.find_log_files("preseq")) {
    const std::string text = text_entry(f, "f");
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    // The lines are views into text, which therefore has to outlive them.
    const std::vector<std::string_view> lines = text_lines(text);
    if (lines.empty()) continue;
    const CurveKind kind = header_kind(lines[0]);
    if (kind == CurveKind::Other) {
      kPreseqLog(LogLevel::Warn, "Skipping " + text_entry(f, "fn") +
                                     ": first line does not look like preseq output: " + std::string(lines[0]));
      continue;
    }
    Json curve = Json::object();
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string_view> values = split_white_space(lines[i]);
      if (values.size() < 2) continue;
      const auto x = strict_float(values[0]);
      const auto y = strict_float(values[1]);
      // A zero yield is accepted only at the origin: the row "0 0" stays, while "1000000 0" is
      // dropped along with rows that do not read as numbers.
      if (!x || !y || !std::isfinite(*y) || (*y == 0 && *x > 0)) continue;
      // A repeated total count keeps the last yield.
      curve[shortest_decimal(*x)] = *y;
    }
    base.add_data_source(f);
    SampleData& into = kind == CurveKind::Bases ? bases_data : reads_data;
    if (into.count(s_name)) kPreseqLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.note_record(into, s_name, f);
    // A table with a header but no usable rows still stores an empty curve; it counts as a report
    // but gets no series in the plot.
    into[s_name] = std::move(curve);
  }
  reads_data = base.ignore_samples(std::move(reads_data));
  bases_data = base.ignore_samples(std::move(bases_data));
  SampleData merged = reads_data;
  // A name present in both stores keeps its bases curve in the raw data and counts once in the
  // total.
  for (const auto& [s_name, curve] : bases_data) merged[s_name] = curve;
  if (merged.empty()) return "ModuleNoSamplesFound";
  if (!reads_data.empty() && !bases_data.empty())
    kPreseqLog(LogLevel::Warn, "Mixed 'TOTAL_READS' and 'TOTAL_BASES' reports");
  kPreseqLog(LogLevel::Info, "Found " + std::to_string(merged.size()) + " preseq reports");
  report::save_raw_data("preseq", "main", "preseq", report::ModuleRawData::from(merged));
  add_library_complexity_section();
  return std::nullopt;
}

void PreseqModule::add_library_complexity_section() {
  Section section("Library Complexity", "preseq", "preseq_plot", "preseq");
  section.description = "Expected distinct read yield from the library complexity estimation.";
  // In a mixed run only the reads curves are drawn.
  const SampleData& source = reads_data.empty() ? bases_data : reads_data;
  Json samples = Json::object();
  for (const auto& [s_name, curve] : source) {
    Json series = thinned_series(curve);
    // Curves without a usable point are left out, and if none remains the section is added without
    // a plot.
    if (!series.empty()) samples[s_name] = std::move(series);
  }
  if (!samples.empty())
    section.plot = plot_spec("bar", "samples", std::move(samples),
                             Json{{"id", "preseq_yield"}, {"title", "Preseq Library Complexity Yield"}});
  base.add_section(std::move(section));
}

std::unique_ptr<ReportfoldModule> create_preseq() { return std::make_unique<PreseqModule>(); }

}  // namespace orvan::reportfold::modules
