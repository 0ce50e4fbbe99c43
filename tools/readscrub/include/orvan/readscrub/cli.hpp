// The readscrub command line: the parsed record, its conversion into Options and the checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvan/readscrub/options.hpp"

namespace orvan::readscrub {

// The program's own version (--version, its banner and timing line, the page's footer).
inline constexpr const char* kVersion = "0.2.0";
// The version its JSON report carries, which the engine and the report aggregator read: kept
// apart from the program's, as the report format's readers know it.
inline constexpr const char* kReportVersion = "0.23.4";

// One field per command-line option, named by the option identifier.
struct Cli {
  std::string in1, out1, in2, out2, unpaired1, unpaired2, overlapped_out, failed_out;
  bool merge = false;
  std::string merged_out;
  bool include_unmerged = false, phred64 = false;
  std::int32_t compression = 4;
  bool from_stdin = false, to_stdout = false, interleaved_in = false;
  std::int64_t reads_to_process = 0;
  bool dont_overwrite = false, fix_mgi_id = false, verbose = false, disable_adapter_trimming = false;
  std::string adapter_sequence = "auto", adapter_sequence_r2 = "auto", adapter_fasta;
  bool detect_adapter_for_pe = false, allow_gap_overlap_trimming = false;
  std::int32_t dimer_max_len = 2;
  std::int32_t trim_front1 = 0, trim_tail1 = 0, max_len1 = 0, trim_front2 = 0, trim_tail2 = 0, max_len2 = 0;
  bool dedup = false;
  std::optional<std::int32_t> dup_calc_accuracy;
  bool dont_eval_duplication = false, trim_poly_g = false;
  std::int32_t poly_g_min_len = 10;
  bool disable_trim_poly_g = false, trim_poly_x = false;
  std::int32_t poly_x_min_len = 10;
  bool cut_front = false, cut_tail = false, cut_right = false;
  std::int32_t cut_window_size = 4, cut_mean_quality = 20;
  std::int32_t cut_front_window_size = 4, cut_front_mean_quality = 20;
  std::int32_t cut_tail_window_size = 4, cut_tail_mean_quality = 20;
  std::int32_t cut_right_window_size = 4, cut_right_mean_quality = 20;
  bool disable_quality_filtering = false;
  std::int32_t qualified_quality_phred = 15, unqualified_percent_limit = 40, n_base_limit = 5, average_qual = 0;
  bool disable_length_filtering = false;
  std::int32_t length_required = 15, length_limit = 0;
  bool low_complexity_filter = false;
  std::int32_t complexity_threshold = 30;
  std::string filter_by_index1, filter_by_index2;
  std::int32_t filter_by_index_threshold = 0;
  bool correction = false;
  std::int32_t overlap_len_require = 30, overlap_diff_limit = 5, overlap_diff_percent_limit = 20;
  bool umi = false;
  std::string umi_loc;
  std::int32_t umi_len = 0;
  std::string umi_prefix;
  std::int32_t umi_skip = 0;
  std::string umi_delim = ":";
  bool overrepresentation_analysis = false;
  std::int32_t overrepresentation_sampling = 20;
  std::string json = "readscrub.json", html = "readscrub.html", report_title = "readscrub report";
  std::int32_t thread = 3, split = 0;
  // Whether -w/--thread was given: without it the engine's pool variable, then 3, decide.
  bool thread_given = false;
  std::int64_t split_by_lines = 0;
  std::int32_t split_prefix_digits = 4;
};

// Parses the arguments. Returns the exit status when the program must end here
// (help, version: 0; a refused command line: 2, with the parser's message printed).
std::optional<int> parse_command_line(int argc, char** argv, Cli& cli);

// Builds Options from the command line and applies the refusals, in order; throws base::Error.
Options to_options(const Cli& cli);

// "file '<path>' doesn't exist" / "'<path>' is a folder, not a file"; throws base::Error.
void check_file_valid(const std::string& path);
// Barcodes, one per line; throws base::Error.
std::vector<std::string> make_list_from_file_by_line(const std::string& path);
// Sequences of a FASTA file, in file order, blanks removed and in upper case; throws base::Error
// naming the file when it cannot be read, is not FASTA text or holds no sequence.
std::vector<std::string> read_adapter_fasta(const std::string& path);

}  // namespace orvan::readscrub
