// taxsorter's command line and the settings record it parses into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::taxsorter {

struct Cli {
  std::optional<std::string> db;
  std::optional<std::string> output;
  std::optional<std::string> report;
  std::optional<std::string> report_mpa;
  bool report_zeros = false;
  bool gzip = false;
  bool bzip2 = false;
  double confidence = 0.0;
  std::int64_t minimum_hit_groups = 2;
  std::optional<std::size_t> threads;
  std::size_t batch_size = 4096;
  bool paired = false;
  std::optional<std::string> input2;
  bool quick = false;
  bool use_names = false;
  bool memory_mapping = false;
  bool use_mpa_style = false;
  std::optional<std::string> classified_out;
  std::optional<std::string> unclassified_out;
  std::optional<std::string> minimum_base_quality;
  bool report_minimizer_data = false;
  bool only_classified_output = false;
  std::vector<std::string> inputs;
};

// The parse's result: settings, or the exit status after help (0) or a usage error (2), whose
// text went to `out` / `err`.
struct CliParse {
  std::optional<Cli> cli;
  int exit_code = 0;
  std::string out;
  std::string err;
};

CliParse parse_cli(const std::vector<std::string>& args);

}  // namespace orvan::taxsorter
