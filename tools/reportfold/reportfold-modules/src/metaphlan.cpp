// The metagenomic profiler's clade tables: one row per recognised clade line, the abundances summed
// per rank and taxon over the samples, and the most specific rank's top taxa as two columns.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {
namespace {

// Most specific first: the first rank with data is the one the columns show.
constexpr std::pair<const char*, const char*> kRanks[] = {{"s", "Species"}, {"g", "Genus"}, {"f", "Family"},
                                                          {"o", "Order"},   {"c", "Class"}, {"p", "Phylum"},
                                                          {"k", "Kingdom"}};
constexpr std::size_t kTopN = 10;

}  // namespace

MetaphlanModule::MetaphlanModule()
    : GroupKModule(BaseReportfoldModule(
          "metaphlan", "MetaPhlAn", "metaphlan", "https://github.com/biobakery/MetaPhlAn",
          "Profiles the composition of microbial communities from metagenomic shotgun sequencing data.", std::nullopt,
          "10.1038/s41587-023-01688-w")) {}

Json MetaphlanModule::parse_profile(std::string_view text) {
  const core::Regex top = constant_regex(R"(([kpcofgs])\_\_(\w+)\t(\d+)\t(\d{1,3}\.\d{1,5}))");
  const core::Regex unclassified = constant_regex(R"(\|([kpcofgs])\_\_(\w+)\_(unclassified)\t)");
  const core::Regex abundance = constant_regex(R"(\t(\d{1,3}\.\d{1,5}))");
  const core::Regex nested = constant_regex(R"(\|([kpcofgs])\_\_(\w+)\t)");
  const core::Regex taxid = constant_regex(R"(\|(\d+)\t)");
  Json rows = Json::array();
  for (std::string_view line : text_lines(text)) {
    if (line.find('#') != std::string_view::npos) continue;
    std::string rank, taxon, value;
    if (auto m = top.captures(line)) {
      rank = (*m)[1], taxon = (*m)[2], value = (*m)[4];
    } else if (auto u = unclassified.captures(line); u && abundance.search(line)) {
      rank = (*u)[1], taxon = (*u)[3], value = (*abundance.captures(line))[1];
    } else if (auto n = nested.captures(line); n && taxid.search(line) && abundance.search(line)) {
      rank = (*n)[1], taxon = (*n)[2], value = (*abundance.captures(line))[1];
    } else {
      continue;
    }
    rows.push_back(Json{{"tax_rank", rank}, {"taxonomy", taxon}, {"rel_abundance", strict_float(value).value_or(0.0)}});
  }
  return rows;
}

void MetaphlanModule::general_stats() const {
  const char* code = nullptr;
  const char* rank_name = nullptr;
  for (const auto& [c, n] : kRanks)
    if (taxon_totals.count(c)) {
      code = c, rank_name = n;
      break;
    }
  if (!code) return;
  std::vector<std::pair<std::string, double>> taxa(taxon_totals.at(code).begin(), taxon_totals.at(code).end());
  std::stable_sort(taxa.begin(), taxa.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (taxa.size() > kTopN) taxa.resize(kTopN);
  std::vector<std::string> names;
  std::string listed;
  for (const auto& t : taxa) {
    listed += (names.empty() ? "" : ", ") + t.first;
    names.push_back(t.first);
  }
  const std::string first_key = "% " + names.front();
  const std::string n = std::to_string(kTopN);
  std::map<std::string, Json> headers;
  headers[first_key] = {{"title", first_key},
                        {"description", std::string("Percentage of reads that were the top ") + rank_name +
                                            " over all samples - " + names.front()},
                        {"suffix", "%"},
                        {"max", 100},
                        {"scale", "PuBuGn"}};
  headers["% Top"] = {{"title", "% Top " + n + " " + rank_name},
                      {"description", "Percentage of reads that were classified by one of the top-" + n + " " +
                                          rank_name + " (" + listed + ")"},
                      {"suffix", "%"},
                      {"max", 100},
                      {"scale", "PuBu"}};
  SampleValues values;
  for (const auto& [s_name, rows] : sample_rows) {
    double top_sum = 0, first = 0;
    for (const Json& row : rows) {
      if (row.value("tax_rank", "") != code) continue;
      const std::string taxon = row.value("taxonomy", "");
      const double value =
          row.contains("rel_abundance") && row["rel_abundance"].is_number() ? row["rel_abundance"].get<double>() : 0.0;
      if (std::find(names.begin(), names.end(), taxon) != names.end()) top_sum += value;
      if (taxon == names.front()) first = value;
    }
    values[s_name] = {{first_key, first}, {"% Top", top_sum}};
  }
  base.general_stats_addcols(values, std::move(headers));
}

std::optional<std::string> MetaphlanModule::run() {
  for (const Json& f : base.find_log_files("metaphlan")) {
    sample_rows[text_entry(f, "s_name")] = parse_profile(text_entry(f, "f"));
    base.add_data_source(f);
  }
  sample_rows = base.ignore_samples(std::move(sample_rows));
  if (sample_rows.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(sample_rows.size()) + " metaphlan reports");
  base.add_software_version("");
  for (const auto& [s_name, rows] : sample_rows)
    for (const Json& row : rows) {
      const Json& value = row.contains("rel_abundance") ? row["rel_abundance"] : Json();
      taxon_totals[row.value("tax_rank", "")][row.value("taxonomy", "")] +=
          value.is_number() ? value.get<double>() : 0.0;
    }
  if (!taxon_totals.empty()) general_stats();
  Section section("Top taxa", "metaphlan", "metaphlan-top-n-plot", "metaphlan");
  section.description = "The relative abundance of reads falling into the top taxa across different ranks.";
  section.helptext =
      "To make this plot, the percentage of each sample assigned to a given taxa is summed across all samples. The "
      "counts for these top taxa are then plotted for each of the 7 different taxa ranks. The unclassified "
      "percentages are shown per taxa rank.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_metaphlan() { return std::make_unique<MetaphlanModule>(); }

}  // namespace orvan::reportfold::modules
