// The classifier's reports: one report per sample (named after its file), each line a taxon with
// its share of the reads, its read counts, its rank and its indented name. The General Statistics
// get the share of the most common species and of the unclassified reads; the section shows the
// most common taxa of each rank.

#include "reportfold/modules/taxsorter.hpp"

#include <algorithm>
#include <charconv>
#include <memory>

#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/values.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

constexpr std::string_view kTaxsorterTarget = "reportfold_modules::taxsorter";
constexpr std::size_t kTopTaxa = 5;

// A rank as the report writes it, and the word used for it in plot titles.
struct RankName {
  const char* code;
  const char* name;
};
// The plots follow this order, from the broadest rank to the narrowest. Codes are compared
// exactly, so a rank with a depth digit such as "S1" is in none of them.
const RankName kRanks[] = {{"D", "Domain"}, {"P", "Phylum"}, {"C", "Class"},  {"O", "Order"},
                           {"F", "Family"}, {"G", "Genus"},  {"S", "Species"}};

void ts_log(LogLevel level, const std::string& message) {
  if (log_enabled(level)) log(level, kTaxsorterTarget, message);
}

// Groups 5 and 6 sit inside the optional group 4. They keep their numbers even when a report lacks
// those two columns, so rank, taxid, indent and name are groups 7 to 10 for both layouts. Adding a
// group would shift the numbers used by parse_taxsorter_report.
const core::Regex& line_expression() {
  // percent, rooted count, direct count, (two optional minimizer counts), rank, taxid, indent, name
  static const core::Regex r = *core::Regex::compile(
      R"(^\s{0,2}(\d{1,3}\.\d{1,2})\t(\d+)\t(\d+)\t((\d+)\t(\d+)\t)?([URDKPCOFGS-]\d{0,2})\t(\d+)(\s+)(.+)$)");
  return r;
}

// A number too large for 64 bits gives 0, because from_chars leaves the value untouched on
// overflow.
std::int64_t to_int(const std::string& digits) {
  std::int64_t v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;
}

// The comma expression registers the module while this constant is being initialised, before the
// program asks for it by name. The constructor mentions the constant so that it counts as used.
const bool kTaxsorterRegistered = (register_module("taxsorter", create_taxsorter), true);

}  // namespace

// Takes a report as a whole or not at all: one non-empty line that doesn't match rejects it, and
// so does a text without any rows. The caller therefore never sees a partly read report.
std::optional<std::vector<TaxsorterRow>> parse_taxsorter_report(std::string_view text) {
  std::vector<TaxsorterRow> rows;
  for (std::string_view line : py_splitlines(text)) {
    if (line.empty()) continue;
    auto m = line_expression().captures(line);
    if (!m) return std::nullopt;
    TaxsorterRow r;
    r.percent = std::stod((*m)[1]);
    r.counts_rooted = to_int((*m)[2]);
    r.counts_direct = to_int((*m)[3]);
    // The code keeps its depth digits, so "S" and "S1" remain different ranks for every later
    // comparison.
    r.rank = (*m)[7];
    r.taxid = to_int((*m)[8]);
    // The indent is its own group, so the name starts at its first visible character. The depth
    // that the indent expresses is not kept.
    r.name = (*m)[10];
    rows.push_back(std::move(r));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

// Keeps the given order and drops samples without a taxon at the rank. The plot needs this, as it
// looks up each remaining sample with at(), which throws for a missing one.
std::vector<std::string> samples_with_rank_data(
    const std::vector<std::string>& sorted_samples,
    const std::unordered_map<std::string, std::map<std::string, double>>& rank_data) {
  std::vector<std::string> kept;
  for (const auto& s : sorted_samples)
    if (rank_data.count(s)) kept.push_back(s);
  return kept;
}

TaxsorterModule::TaxsorterModule()
    : base(BaseReportfoldModule("taxsorter", "taxsorter", "taxsorter", std::nullopt,
                                "A taxonomic classifier of sequences by their exact k-mer matches.")) {
  (void)kTaxsorterRegistered;
}

std::unique_ptr<ReportfoldModule> create_taxsorter() { return std::make_unique<TaxsorterModule>(); }

// Builds one bar graph per rank and joins their HTML. For each rank it first sums every taxon over
// all samples to choose a common top five, then gives each sample a bar with those taxa and the
// rest as "other".
std::string TaxsorterModule::top_taxa_barplot() {
  std::vector<std::string> sorted;
  for (const auto& [s, rows] : reports) sorted.push_back(s);  // a std::map: ascending bytes
  std::string html;
  for (const auto& rank : kRanks) {
    // sample -> taxon -> reads of the taxon and below, at this rank (depth-less rank only)
    std::unordered_map<std::string, std::map<std::string, double>> rank_data;
    std::map<std::string, double> share;  // taxon -> summed percent over the samples
    for (const auto& [s, rows] : reports)
      for (const auto& r : rows)
        if (r.rank == rank.code) {
          // Rows of the same name within a sample are added together, here and in the share.
          rank_data[s][r.name] += static_cast<double>(r.counts_rooted);
          // Taxa are ranked by percentages, not reads, so a deeply sequenced sample doesn't
          // outweigh a small one. A taxon with 10 % in one sample and 30 % in another gets 40.
          share[r.name] += r.percent;
        }
    // A rank that no report contains gets no plot.
    if (rank_data.empty()) continue;
    std::vector<std::pair<std::string, double>> order(share.begin(), share.end());
    // The pairs come from a map in ascending name order, and the stable sort keeps that order for
    // equal shares. The choice at the cut is therefore the same on each run.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (order.size() > kTopTaxa) order.resize(kTopTaxa);
    std::vector<std::pair<std::string, std::string>> categories;
    for (const auto& [taxon, _] : order) categories.emplace_back(taxon, taxon);
    // Added after the cut, so it comes last and doesn't use up one of the five places.
    categories.emplace_back("other", "other");
    Json data = Json::object();
    for (const auto& s : samples_with_rank_data(sorted, rank_data)) {
      const auto& taxa = rank_data.at(s);
      // The root row counts all classified reads, so "other" is what the shown taxa don't cover:
      // 1000 reads at the root and 700 in the top five leave 300. It includes reads that were
      // never assigned down to this rank. Without a root row the difference would be negative, and
      // the lower bound makes it 0.
      double classified = 0, shown = 0;
      for (const auto& r : reports.at(s))
        if (r.rank == "R") classified += static_cast<double>(r.counts_rooted);
      Json row = Json::object();
      for (const auto& [taxon, _] : order) {
        auto it = taxa.find(taxon);
        // A top taxon that this sample lacks is written as 0, so each row has the same categories.
        const double n = it == taxa.end() ? 0.0 : it->second;
        row[taxon] = n;
        shown += n;
      }
      row["other"] = std::max(0.0, classified - shown);
      data[s] = std::move(row);
    }
    // The rank code keeps the ids of the plots distinct.
    const std::string id = std::string("taxsorter-top-n-plot-") + rank.code;
    html += report::save_plot(
        report::bargraph_1_19::plot(data, categories,
                                    Json{{"id", id},
                                         {"title", std::string("taxsorter: Top taxa (") + rank.name + ")"},
                                         {"ylab", "Number of reads"},
                                         {"cpswitch_counts_label", "Number of reads"},
                                         {"hide_zero_cats", false}}));
  }
  return html;
}

std::optional<std::string> TaxsorterModule::run() {
  for (const Json& f : base.find_log_files("taxsorter")) {
    auto rows = parse_taxsorter_report(text_member(f, "f"));
    // A report that can't be read is logged and skipped, and the others still count.
    if (!rows) {
      ts_log(LogLevel::Warn, "Could not parse taxsorter report: " + text_member(f, "fn"));
      continue;
    }
    const std::string s_name = text_member(f, "s_name");
    if (reports.count(s_name)) ts_log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    // As the reports map is passed in before the assignment, it still holds any earlier report of
    // this name.
    base.note_record(reports, s_name, f);
    reports[s_name] = std::move(*rows);
    base.add_data_source(f);
  }
  // Both the statistics below and the plots read this map, so the ignored samples must be gone
  // before either is made.
  reports = base.ignore_samples(std::move(reports));
  if (reports.empty()) return std::string("ModuleNoSamplesFound");
  ts_log(LogLevel::Info, "Found " + std::to_string(reports.size()) + " reports");

  SampleValues stats;
  Json raw = Json::object();
  for (const auto& [s, rows] : reports) {
    // Shares from the read counts: the report's percentages are already rounded to two
    // decimals, and rounding them again for the table could move the last digit shown.
    double unclassified = 0, top_species = 0, total = 0;
    double unclassified_pct = 0, top_species_pct = 0;
    Json taxa = Json::object();
    for (const auto& r : rows) {
      // Unclassified and root rows together cover all reads, as the rooted count of the root
      // includes everything below it. With 200 unclassified, 800 at the root and 250 for the
      // largest species, the total is 1000 and the shares are 20 % and 25 %.
      if (r.rank == "U" || r.rank == "R") total += static_cast<double>(r.counts_rooted);
      if (r.rank == "U") {
        unclassified += static_cast<double>(r.counts_rooted);
        unclassified_pct += r.percent;
      }
      if (r.rank == "S") {
        // The largest single species, not the sum over species. The count and the percentage are
        // tracked separately, so that either can be used below.
        top_species = std::max(top_species, static_cast<double>(r.counts_rooted));
        top_species_pct = std::max(top_species_pct, r.percent);
      }
      // The rank is part of the key, so equal names at different ranks stay apart.
      taxa[r.rank + " " + r.name] = r.counts_rooted;
    }
    // A report without its unclassified and root lines has no total: its own percentages stand.
    stats[s]["pct_top_one"] = total > 0 ? top_species / total * 100 : top_species_pct;
    // The test on the total also prevents a division by zero when the rows exist but hold no
    // reads.
    stats[s]["pct_unclassified"] = total > 0 ? unclassified / total * 100 : unclassified_pct;
    raw[s] = std::move(taxa);
  }
  report::save_raw_data(base.key, "main", "reportfold_taxsorter", report::ModuleRawData::from_ordered(raw));
  base.general_stats_addcols(stats,
                             {{"pct_top_one", Json{{"title", "% Top species"},
                                                   {"description", "Share of the reads of the most common species"},
                                                   {"max", 100},
                                                   {"min", 0},
                                                   {"suffix", "%"},
                                                   {"scale", "RdYlGn"}}},
                              {"pct_unclassified", Json{{"title", "% Unclassified"},
                                                        {"description", "Share of the reads left unclassified"},
                                                        {"max", 100},
                                                        {"min", 0},
                                                        {"suffix", "%"},
                                                        {"scale", "OrRd"}}}});
  Section s("Top taxa", "taxsorter-topfive", "taxsorter_top_taxa", base.key);
  s.description = "The most common taxa of each rank, by the reads classified to them and below.";
  // The plot method reads the filtered reports member and returns finished HTML, so it must run
  // after the filtering above.
  s.plot = top_taxa_barplot();
  base.add_section(std::move(s));
  return std::nullopt;
}

}  // namespace orvan::reportfold::modules
