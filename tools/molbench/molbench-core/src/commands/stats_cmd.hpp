// The stats command: one row of length, quality and composition statistics per input file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct StatsOpts {
  std::string gap_letters = "- .";
  std::string fq_encoding = "sanger";
  std::string stdin_label = "-";
  std::vector<std::string> n_stats;
  std::uint64_t n_files = 1;
  bool all = false, tabular = false, skip_err = false;
};

struct StatsState {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t processed = 0;
  std::uint64_t total = 0;
  bool header_written = false;
};

std::optional<std::string> validate_stats_opts(const StatsOpts& o);
std::optional<int> quality_encoding_offset(const std::string& name);
double qual_map(std::int64_t q);
// One input file; the call for the last file of the run prints the table. Throws base::Error.
void run_stats(LineReader& in, OutputWriter& out, const StatsOpts& o, const std::string& file, StatsState& st);
void finish_run(OutputWriter& out, const StatsOpts& o, StatsState& st);

}  // namespace orvan::molbench
