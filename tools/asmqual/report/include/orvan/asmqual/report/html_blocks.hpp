// The JSON blocks of "report.html" (the page scripts draw the tables and plots from them) and
// the curve computations behind them.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvan/asmqual/report/pyjson.hpp"
#include "orvan/asmqual/report/store.hpp"

namespace orvan::asmqual::report {

Json value_json(const FieldValue& value);
// [[title, [{"metricName", "quality", "values", "isMain"}, ...]], ...]
Json table_json(const GroupedTable& groups);

std::string json_reference_lengths(const std::vector<std::uint64_t>& lengths);
std::string json_contigs_lengths(const std::vector<std::string>& labels,
                                 const std::vector<std::vector<std::uint64_t>>& lists);
std::string json_tick_x(std::uint64_t multiplier);
// GC distributions: (x as doubles, y as integers) per assembly (and the reference last, when
// reference_index is given); contig GC distributions: (x, y) as integers.
std::string json_gc_info(const std::vector<std::string>& labels,
                         const std::vector<std::pair<std::vector<double>, std::vector<std::int64_t>>>& gc,
                         const std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>>& contigs_gc,
                         std::optional<std::int64_t> reference_index);
// With `last_point_float` the last y of each list is written as a float (the final 0 as 0.0).
std::string json_coord_lengths(const std::vector<std::string>& labels, const std::vector<std::vector<double>>& xs,
                               const std::vector<std::vector<std::uint64_t>>& ys, bool last_point_float);
std::string json_assembly_lengths(const std::vector<std::string>& labels, const std::vector<std::uint64_t>& lengths);
std::string json_coord_frc(const std::vector<std::string>& labels, const std::vector<std::vector<std::int64_t>>& xs,
                           const std::vector<std::vector<double>>& ys);
std::string json_contigview_links(const std::vector<std::string>& links, const std::vector<std::string>& names);
// Thirteen colours, by colour number modulo 13.
std::string json_colors(const std::vector<std::uint64_t>& color_numbers);
std::string json_broken_scaffolds(const std::vector<std::string>& labels);

struct TotalReport {
  std::vector<std::string> assemblies_names;
  std::string reference_name;
  GroupedTable report;
  std::vector<std::string> subreferences;
  std::vector<GroupedTable> subreports;
  std::uint64_t min_contig = 0;
};
std::string json_total_report(const TotalReport& total);
std::string json_total_report(const TotalReport& total, const std::string& date);

// "05 March 2024, Tuesday, 14:07:09" of a broken-down local time; html_date_now of the present.
std::string html_date(const std::tm& t);
std::string html_date_now();

// The points of an Nx-type curve: a point at each length drop above `threshold`.
std::pair<std::vector<double>, std::vector<std::uint64_t>> nx_coords(std::vector<std::uint64_t> lengths,
                                                                     std::uint64_t total, std::int64_t threshold,
                                                                     bool final_point);
// The misassemblies curve: the share of `total` covered by the contigs holding at most j
// misassemblies, best length-per-misassembly first, for j below `points`.
std::pair<std::vector<std::int64_t>, std::vector<double>> frc_coords(const std::vector<std::uint64_t>& lengths,
                                                                     const std::vector<std::uint64_t>& counts,
                                                                     std::uint64_t total, std::int64_t points);
// Lists of 2 * limit elements or more become sums of `multiplier` neighbours.
std::pair<std::vector<std::vector<std::uint64_t>>, std::uint64_t> corr_lists_of_lengths(
    const std::vector<std::vector<std::uint64_t>>& lists, std::uint64_t limit);
std::vector<std::uint64_t> corr_reference_lengths(const std::vector<std::uint64_t>& lengths, std::uint64_t multiplier,
                                                  std::uint64_t longest_list, std::uint64_t limit);

}  // namespace orvan::asmqual::report
