// The option record of a mapping run, its parser and the checks that decide whether a pipeline
// carries every option asked for.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "orvan/refhits/run_option_error.hpp"
#include "orvan/refhits/score_params.hpp"

namespace orvan::refhits {

inline constexpr const char* kRefhitsVersion = "1.5.1";

// Built whole by the parser and read-only afterwards. Penalties are held zero or negative.
struct MappingOptions {
  std::vector<std::string> single_end_files;
  std::vector<std::string> paired_end_files;
  std::vector<std::string> interleaved_files;
  std::vector<std::string> template_dbs;
  std::string output_prefix;
  std::string command_line;
  std::optional<std::string> tmp_dir;

  std::int64_t tsv_flag = 0;
  double bc_support = 0.0;
  double assembly_support = 0.0;
  double min_consensus_id = 1.0;
  double min_depth = 0.0;
  double p_value = 0.05;
  double output_support = 0.0;
  double min_relative_score = 0.5;
  double min_query_coverage = 0.0;
  ScoreParams scoring = ScoreParams::defaults();
  std::uint64_t threads = 1;
  // The count -t asked for (0 read as 1), before the cap by the usable cores, so that what a
  // command line is refused for does not depend on the machine; without -t, `threads`.
  std::uint64_t threads_asked = 1;
  double proximity = 1.0;
  double max_template_overlap = 0.1;
  std::int32_t shm_flags = 0;
  std::int32_t suppressed_outputs = 0;  // 1: no alignment file, 2: no consensus file
  std::int32_t vcf_mode = 0;
  std::int32_t sam_mode = 0;
  std::int32_t xml_mode = 0;
  std::int32_t extra_features = 0;
  std::int32_t ref_fsa = 0;
  std::int32_t min_call_depth = 1;
  std::int32_t min_mapq = 0;
  std::int32_t min_length = 16;
  std::int32_t max_length = 2147483647;
  std::int32_t min_phred = 20;
  std::int32_t min_internal_phred = 0;
  std::int32_t min_avg_quality = 0;
  std::int32_t trim_5p = 0;
  std::int32_t trim_3p = 0;
  std::int32_t kmer_size = 0;  // 0: the database's own
  std::int32_t seed_trim = 0;
  std::int32_t transition_penalty = -2;
  std::int32_t transversion_penalty = -2;
  std::int32_t max_fragments = 1000000;
  std::int32_t vozarevo_version = 1;
  std::int32_t verbose = 0;
  std::int32_t single_template = 0;
  std::int32_t local_open = 6;
  std::int32_t qc_level = 0;
  std::uint8_t gap_call_mode = 0;
  std::uint8_t call_mode = 0;
  std::uint8_t pairing_method = 0;
  std::uint8_t fragment_pairing_method = 0;
  std::uint8_t sparse_sort = 0;

  bool mmap = false;
  bool no_frag_file = false;
  bool assembly_matrix = false;
  bool all_mappings = false;
  bool assembly_mode = false;
  bool dense = false;
  bool length_corrected = false;
  bool proximity_on = false;
  bool mem_mode = false;
  bool one_to_one = false;
  bool count_kmers = false;
  bool sparse = false;
  bool circular = false;
  bool skip_alignment = false;
  bool split_db = false;
  bool decon = false;
  bool hmm = false;
  bool exhaustive = false;
  bool s1 = false;
  bool s2 = false;
  bool status = false;
  bool seed_surround = false;
  bool bootstrap = false;
  bool both_thresholds = false;
  bool no_thresholds = false;

  bool operator==(const MappingOptions&) const = default;
};

// Parses the words after the program word. The help, tsv-help, version and citation requests
// come back as InvalidArg errors whose text is "--help", "--tsvh", "--version" or "--citation".
// Warnings (a bad "-ss" letter, "-sam" with "-status") are written to `warnings`.
// Throws RunOptionError.
MappingOptions parse_mapping_options(const std::vector<std::string>& words, std::ostream& warnings,
                                     const std::string& program_word = "refhits");

// Value readers of the parser; each throws RunOptionError naming the option word.
std::int64_t parse_int_option(const std::string& value, const std::string& option);
double parse_float_option(const std::string& value, const std::string& option);
std::uint8_t parse_pairing_method(const std::string& value, const std::string& option);
std::int32_t parse_whole_int_option(const std::string& value, const std::string& option);

// Each returns the Unsupported error naming every option the pipeline does not carry, or
// nothing when the run may start.
std::optional<RunOptionError> check_pipeline_support(const MappingOptions& options, bool several_databases_allowed);
std::optional<RunOptionError> check_stream_mode_support(const MappingOptions& options, bool second_mode);

// The help text of a mapping run's options.
std::string usage_text();
// The help text of the tab-separated table's column flags.
std::string tsv_flag_help();

}  // namespace orvan::refhits
