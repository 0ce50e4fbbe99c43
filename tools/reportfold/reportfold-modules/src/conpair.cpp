// The tumour-normal pair checker's concordance and contamination reports: eight numbers read by
// expressions from any text, the files of one sample merged into one record.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kConpairLog("conpair");

struct ConpairMetric {
  const char* key;
  std::vector<const char*> patterns;  // tried in order, the first that matches counts
};

// The tool's own spelling "mappinq" is what its reports carry.
const ConpairMetric kConpairMetrics[] = {
    {"concordance_concordance", {R"(Concordance: ([\d\.]+)%\nBased.*)", R"((\d\.\d+)\nBased.*)"}},
    {"concordance_used_markers", {R"(Based on (\d+)/\d+ markers)"}},
    {"concordance_total_markers", {R"(Based on \d+/(\d+) markers)"}},
    {"concordance_marker_threshold", {R"(\(coverage per marker threshold : (\d+) reads\))"}},
    {"concordance_min_mapping_quality", {R"(Minimum mappinq quality: (\d+))"}},
    {"concordance_min_base_quality", {R"(Minimum base quality: (\d+))"}},
    {"contamination_normal", {R"(Normal sample contamination level: ([\d\.]+)%)"}},
    {"contamination_tumor", {R"(Tumor sample contamination level: ([\d\.]+)%)"}},
};

// The expressions compiled once, in the table's order.
const std::vector<std::vector<core::Regex>>& conpair_expressions() {
  static const std::vector<std::vector<core::Regex>> compiled = [] {
    std::vector<std::vector<core::Regex>> out;
    for (const auto& m : kConpairMetrics) {
      auto& row = out.emplace_back();
      for (const char* p : m.patterns) row.push_back(*core::Regex::compile(p));
    }
    return out;
  }();
  return compiled;
}

}  // namespace

Json conpair_parse(std::string_view text) {
  Json metrics = Json::object();
  const auto& expressions = conpair_expressions();
  for (std::size_t row = 0; row < std::size(kConpairMetrics); ++row) {
    for (std::size_t i = 0; i < expressions[row].size(); ++i) {
      const auto groups = expressions[row][i].captures(text);
      if (!groups) continue;
      double value = strict_float(groups->at(1)).value_or(0.0);
      // The bare decimal form is a fraction; the labelled one is already a percentage.
      if (row == 0 && i == 1) value *= 100;
      metrics[kConpairMetrics[row].key] = value;
      break;
    }
  }
  return metrics;
}

ConpairModule::ConpairModule()
    : GroupBModule(BaseReportfoldModule("conpair", "Conpair", "conpair", "https://github.com/nygenome/Conpair",
                                        "Estimates concordance and contamination for tumor\u2013normal pairs",
                                        std::nullopt, "bioinformatics/btw389")) {}

std::optional<std::string> ConpairModule::run() {
  // Only a user's pattern fills this key: the built-in rows of the two reports are filed under
  // keys of their own that this module does not read.
  for (const Json& f : base.find_log_files("conpair")) {
    Json metrics = conpair_parse(text_entry(f, "f"));
    if (metrics.empty()) continue;  // a file with none of the numbers gives nothing, quietly
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    if (data.count(s_name)) kConpairLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_software_version("", s_name);
    base.add_data_source(f);
    // A sample's concordance and contamination reports add up to one record.
    base.note_merge(data, s_name, metrics, f);
    Json& entry = data[s_name];
    if (!entry.is_object()) entry = Json::object();
    for (auto it = metrics.begin(); it != metrics.end(); ++it) entry[it.key()] = *it;
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kConpairLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " conpair reports");
  report::save_raw_data(base.key, "main", "conpair", report::ModuleRawData::from(data));
  base.general_stats_addcols(sample_values(data),
                             {{"concordance_concordance", Json{{"title", "Concordance"},
                                                               {"max", 100},
                                                               {"min", 0},
                                                               {"suffix", "%"},
                                                               {"format", "{:,.2f}"},
                                                               {"scale", "RdYlGn"}}},
                              {"contamination_normal", Json{{"title", "N Contamination"},
                                                            {"description", "Normal sample contamination level"},
                                                            {"max", 100},
                                                            {"min", 0},
                                                            {"suffix", "%"},
                                                            {"format", "{:,.3f}"},
                                                            {"scale", "RdYlBu-rev"}}},
                              {"contamination_tumor", Json{{"title", "T Contamination"},
                                                           {"description", "Tumor sample contamination level"},
                                                           {"max", 100},
                                                           {"min", 0},
                                                           {"suffix", "%"},
                                                           {"format", "{:,.3f}"},
                                                           {"scale", "RdYlBu-rev"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_conpair() { return std::make_unique<ConpairModule>(); }

}  // namespace orvan::reportfold::modules
