// The index command: its option record, the builder of a database from FASTA templates, and
// the command-line entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::refhits {

struct IndexOptions {
  std::optional<std::string> t_db;
  std::uint64_t chain_size = std::uint64_t{1} << 20;
  std::uint64_t prefix_len = 0;
  std::uint64_t prefix = 0;
  double hom_query = 1.0;
  double hom_template = 1.0;
  std::uint32_t kmersize = 16;
  std::uint32_t kmerindex = 16;
  std::uint32_t mlen = 16;
  std::uint32_t flag = 0;
  std::uint32_t min_len = 0;
  bool full_table = false;
  bool add_to_db = false;
  bool no_bias_print = false;
  bool both_thresholds = false;
  std::uint8_t orf_mode = 0;
};

inline constexpr const char* kIndexVersion = "REFHITS_index-1.5.1";

// Builds (or, with `t_db`, extends) the database `out` from the template files, and with
// `contamination` its decontamination map, all its files put in place in one switch; progress on
// standard error. Throws on failure; the files of `out` are then as they were.
void make_db(const std::vector<std::string>& templates, const std::string& out, const IndexOptions& opts,
             const std::vector<std::string>& contamination = {});

// The index command's words read into the option record; `finished` when "-v" or "-h" printed
// their text, or nothing is left to do.
struct IndexCommand {
  IndexOptions opts;
  std::vector<std::string> templates;
  std::vector<std::string> decon;
  std::vector<std::string> lists;  // the batch files ("-batch", "-batchD") that named them
  std::string out;
  bool finished = false;
};
IndexCommand parse_index_words(const std::vector<std::string>& words);

// The index command on the words after "index"; returns the exit status. Failures travel as
// ExitError (message and status) or base::Error.
int index_run(const std::vector<std::string>& words);

// Whole-text number conversions of the index options; failure is an ExitError of `message`.
double parse_f64_arg(const std::string& text, const std::string& message);
std::uint32_t parse_u32_arg(const std::string& text, const std::string& message);

const std::string& index_help_text();

}  // namespace orvan::refhits
