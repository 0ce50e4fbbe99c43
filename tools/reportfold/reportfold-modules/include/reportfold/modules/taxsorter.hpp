#pragma once

// The module of the classifier's reports: per sample the taxa of each rank, the top taxa per rank.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reportfold/modules/registry.hpp"

namespace orvan::reportfold::modules {

// One line of a classifier report.
struct TaxsorterRow {
  double percent = 0;
  std::int64_t counts_rooted = 0;  // reads of the taxon and below
  std::int64_t counts_direct = 0;  // reads of the taxon itself
  std::string rank;                // "U", "R", "D", ..., "S", or with a depth ("S1")
  std::int64_t taxid = 0;
  std::string name;  // without its indent
};

// The report's rows; nothing when a line is no report line (a damaged or other file).
std::optional<std::vector<TaxsorterRow>> parse_taxsorter_report(std::string_view text);
// The names kept in order that the rank's data has an entry for.
std::vector<std::string> samples_with_rank_data(
    const std::vector<std::string>& sorted_samples,
    const std::unordered_map<std::string, std::map<std::string, double>>& rank_data);

class TaxsorterModule : public ReportfoldModule {
 public:
  TaxsorterModule();
  std::string_view name() const override { return "taxsorter"; }
  std::optional<std::string> run() override;
  BaseReportfoldModule into_base() && override { return std::move(base); }
  // The top-taxa bar graphs, one per rank that has data, as the section's plot HTML.
  std::string top_taxa_barplot();

  BaseReportfoldModule base;
  std::map<std::string, std::vector<TaxsorterRow>> reports;  // sample -> rows
};

std::unique_ptr<ReportfoldModule> create_taxsorter();

}  // namespace orvan::reportfold::modules
