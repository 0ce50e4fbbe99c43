// The index-coverage estimator's scaled-coverage ROC tables and per-sample bin tables: kept per
// chromosome and per sample, reported as two text sections (with a note on samples whose bins are
// all empty); nothing reaches General Statistics or the data folder.

#include <set>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kGoleftLog("goleft_indexcov");

// A cell as it stands, 0 when it does not read as a number.
double goleft_cell(const std::unordered_map<std::string, std::string_view>& row, const char* column) {
  const auto it = row.find(column);
  return it == row.end() ? 0.0 : strict_float(it->second).value_or(0.0);
}

}  // namespace

GoleftIndexcovModule::GoleftIndexcovModule()
    : GroupBModule(
          BaseReportfoldModule("goleft_indexcov", "goleft indexcov", "goleft_indexcov",
                               "https://github.com/brentp/goleft/tree/master/indexcov",
                               "Quickly estimate coverage from a whole-genome bam index, providing 16KB resolution",
                               std::nullopt, "10.1093/gigascience/gix090")) {}

void GoleftIndexcovModule::parse_roc() {
  for (const Json& f : base.find_log_files("goleft_indexcov/roc")) {
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    const auto header = lines.empty() ? std::vector<std::string_view>{} : split_white_space(lines[0]);
    if (header.size() <= 2) continue;  // no sample columns (or no line at all): passed over quietly
    std::vector<std::string> samples;
    for (std::size_t i = 2; i < header.size(); ++i) samples.push_back(base.clean_s_name(std::string(header[i]), f));
    // A sample's coverage values of several files merge into its entry; like the bins below they
    // reach no output, so no value of theirs that gives way is told.
    base.add_data_source(f);
    for (std::size_t n = 1; n < lines.size(); ++n) {
      const auto words = split_white_space(lines[n]);
      if (words.size() < 3) continue;
      const std::string coverage = shortest_decimal(strict_float(words[1]).value_or(0.0));
      // Words that do not read are dropped, so the later values move up a column.
      std::vector<double> values;
      for (std::size_t i = 2; i < words.size(); ++i)
        if (auto v = strict_float(words[i])) values.push_back(*v);
      // A chromosome is kept only when a value of it pairs with a sample.
      if (values.empty()) continue;
      SampleData& chromosome = roc[std::string(words[0])];
      for (std::size_t i = 0; i < values.size() && i < samples.size(); ++i) {
        Json& entry = chromosome[samples[i]];
        if (!entry.is_object()) entry = Json::object();
        entry[coverage] = float_json(values[i]);
      }
    }
  }
}

void GoleftIndexcovModule::parse_bins() {
  for (const Json& f : base.find_log_files("goleft_indexcov/ped")) {
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    if (lines.empty()) continue;
    std::string_view head = lines[0];
    if (head.starts_with('#')) head.remove_prefix(1);
    const auto names = split_at(head, '\t');
    base.add_data_source(f);
    for (std::size_t n = 1; n < lines.size(); ++n) {
      const auto cells = split_at(lines[n], '\t');
      if (cells.size() < names.size()) continue;  // a row shorter than the header is passed over quietly
      std::unordered_map<std::string, std::string_view> row;
      for (std::size_t i = 0; i < names.size(); ++i) row[std::string(names[i])] = cells[i];
      const auto id = row.find("sample_id");
      const std::string s_name = id == row.end() ? std::string() : base.clean_s_name(std::string(id->second), f);
      const double in = goleft_cell(row, "bins.in"), out = goleft_cell(row, "bins.out"),
                   lo = goleft_cell(row, "bins.lo");
      const double total = in + out;
      if (total == 0) {
        zero_bins.push_back(s_name);
        continue;
      }
      if (bins.count(s_name)) kGoleftLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      bins[s_name] = Json{{"x", float_json(lo / total)}, {"y", float_json(out / total)}};
    }
  }
}

std::optional<std::string> GoleftIndexcovModule::run() {
  parse_roc();
  parse_bins();
  if (roc.empty() && bins.empty()) return "ModuleNoSamplesFound";
  // Each sample once, whether it is in the ROC tables (of any number of chromosomes) or the bins.
  std::set<std::string> samples;
  for (const auto& [chromosome, by_sample] : roc)
    for (const auto& [sample, values] : by_sample) samples.insert(sample);
  for (const auto& [sample, values] : bins) samples.insert(sample);
  kGoleftLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " goleft_indexcov samples");
  if (!roc.empty()) {
    types::Section section("Scaled coverage ROC plot", "goleft_indexcov-roc", "goleft_indexcov_roc_plot",
                           "goleft_indexcov");
    section.description = "Coverage (ROC) plot that shows genome coverage at given (scaled) depth.";
    base.add_section(std::move(section));
  }
  if (!bins.empty()) {
    types::Section section("Problem coverage bins", "goleft_indexcov-bin", "goleft_indexcov_bin_plot",
                           "goleft_indexcov");
    section.description = "This plot identifies problematic samples using binned coverage distributions.";
    if (!zero_bins.empty())
      section.content = "<div class=\"alert alert-warning\"><strong>Warning:</strong> " +
                        std::to_string(zero_bins.size()) + " sample(s) had zero bins and could not be plotted.</div>";
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_goleft_indexcov() { return std::make_unique<GoleftIndexcovModule>(); }

}  // namespace orvan::reportfold::modules
