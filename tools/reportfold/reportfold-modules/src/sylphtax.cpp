// The ANI-based taxonomic profiles: one file per sample, each clade line with its relative
// abundance; the largest abundance and the capped sum as columns, and each sample's twenty most
// abundant clades in a bar graph.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_g.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kSylphtaxLog("sylphtax");

// Applied to each sample on its own, so the samples of the graph may show different clades.
constexpr std::size_t kTopTaxa = 20;

}  // namespace

SylphtaxModule::SylphtaxModule()
    : GroupGModule(BaseReportfoldModule("sylphtax", "SylphTax", "sylphtax", std::nullopt,
                                        "Taxonomic classification tool using Sylph ANI estimates")) {}

// Fills two maps under the same sample name: the two summary values for the table, and the full
// clade list for the graph. A file without a single readable clade line adds to neither.
void SylphtaxModule::parse_profile(const Json& f) {
  // The clade is all text before the first tab and may not contain "#"; the abundance is read from
  // the second field, and later columns are ignored.
  static const core::Regex kClade = *core::Regex::compile(R"(^([^\t#]+)\t([\d.]+))");
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  const std::string text = text_entry(f, "f");
  std::vector<std::pair<std::string, double>> clades;
  for (std::string_view raw : text_lines(text)) {
    const std::string_view line = trim_unicode(raw);
    if (line.empty() || line.starts_with('#') || line.starts_with("clade_name\t")) continue;
    const auto m = kClade.captures(line);
    if (!m) continue;
    const auto abundance = strict_float((*m)[2]);
    if (!abundance) continue;  // two points, or a digit of another script
    // The clades stay in file order, repeated names included. The graph relies on that order to
    // break ties.
    clades.emplace_back((*m)[1], *abundance);
  }
  if (clades.empty()) return;
  // Taking the first element needs the empty check above.
  double top = clades.front().second, sum = 0;
  for (const auto& [clade, abundance] : clades) {
    top = std::max(top, abundance);
    sum += abundance;
  }
  base.add_data_source(f);
  base.note_record(stats, s_name, f);
  // The sum runs over every clade line and can pass 100 when clades of several levels overlap, so
  // it is capped. Abundances of 60, 50 and 30 add up to 140 and are stored as 100, with 60 as the
  // top value.
  stats[s_name] = Json{{"top_species_pct", float_json(top)}, {"top_n_sum", float_json(std::min(sum, 100.0))}};
  taxa[s_name] = std::move(clades);
}

std::optional<std::string> SylphtaxModule::run() {
  for (const Json& f : base.find_log_files("sylphtax")) parse_profile(f);
  stats = base.ignore_samples(std::move(stats));
  // Only the summary values decide whether there is a result; the clade lists are not filtered and
  // can't keep the run going.
  if (stats.empty()) return "ModuleNoSamplesFound";
  kSylphtaxLog(LogLevel::Info, "Found " + std::to_string(stats.size()) + " sylphtax reports");
  // The headers below use the same keys that parse_profile writes, which ties each title to its
  // value.
  save_sample_table(base, stats, "sylphtax");
  std::map<std::string, Json> headers;
  headers["top_species_pct"] = Json{{"title", "% Top Species"},
                                    {"description", "Relative abundance of the most abundant species"},
                                    {"scale", "Greens"},
                                    {"format", "{:.2f}"},
                                    {"suffix", "%"}};
  headers["top_n_sum"] = Json{{"title", "% Top N"},
                              {"description", "Sum of relative abundances"},
                              {"scale", "Blues"},
                              {"format", "{:.2f}"},
                              {"suffix", "%"}};
  base.general_stats_addcols(sample_values(stats), std::move(headers));
  add_taxa_plot();
  return std::nullopt;
}

void SylphtaxModule::add_taxa_plot() {
  // Every profile read, those the ignore lists took out of the table included.
  Json samples = Json::object();
  for (const auto& [s_name, clades] : taxa) {
    // Sorting works on a copy, so the stored list keeps its file order.
    std::vector<std::pair<std::string, double>> order = clades;
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // Reversing a stable ascending sort also reverses ties. A 5, B 9, C 5 sorts to A, C, B and
    // ends as B, C, A, so at the cut after twenty the later of two equal clades gets the place.
    std::reverse(order.begin(), order.end());  // equal abundances: the later line first
    Json top = Json::object();
    // A profile with fewer clades than the limit is shown whole.
    for (std::size_t i = 0; i < order.size() && i < kTopTaxa; ++i) top[order[i].first] = float_json(order[i].second);
    samples[s_name] = std::move(top);
  }
  Section section("Top Taxa", "sylphtax", "sylphtax-top-taxa", "sylphtax");
  section.description = "Top taxa relative abundances from SylphTax.";
  section.plot =
      plot_spec("bar_graph", "samples", std::move(samples),
                Json{{"id", "sylphtax_top_taxa"}, {"title", "SylphTax: Top Taxa"}, {"ylab", "Relative Abundance (%)"}});
  base.add_section(std::move(section));
}

std::unique_ptr<ReportfoldModule> create_sylphtax() { return std::make_unique<SylphtaxModule>(); }

}  // namespace orvan::reportfold::modules
