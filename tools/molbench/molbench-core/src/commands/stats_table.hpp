// Text forms of the stats command: the column list, the aligned table, the tab-separated lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orvan::molbench {

// The statistics of one file.
struct StatsInfo {
  std::string format, type;
  std::uint64_t num_seqs = 0, sum_len = 0, min_len = 0, max_len = 0, sum_gap = 0, sum_n = 0, n50 = 0, n50_num = 0;
  double avg_len = 0, q1 = 0, q2 = 0, q3 = 0, q20 = 0, q30 = 0, avg_qual = 0, gc = 0;
  std::vector<double> nx;
};

struct StatsColumn {
  std::string name;
  bool right_aligned = false;
};

std::vector<StatsColumn> stats_columns(bool all, const std::vector<std::string>& nx_labels);
// Every comma-separated piece of every -N text, in order, untrimmed.
std::vector<std::string> nx_raw_labels(const std::vector<std::string>& texts);
// The same pieces as numbers (0 for a piece that does not parse).
std::vector<double> nx_values(const std::vector<std::string>& texts);

std::string comma_u64(std::int64_t v);
// Shortest round-trip decimal without exponent, thousands grouped in the integer part.
std::string commaf(double v);
// Shortest round-trip decimal without exponent; "NaN", "inf".
std::string shortest_decimal(double v);
// Fixed-point with exactly `p` decimals.
std::string fmt_prec(double v, int p);

std::vector<std::string> vertical_row(const std::string& label, const StatsInfo& info, bool all);
std::string tabular_row(const std::string& label, const StatsInfo& info, bool all);
std::string render_table(const std::vector<StatsColumn>& columns, const std::vector<std::vector<std::string>>& rows);

}  // namespace orvan::molbench
