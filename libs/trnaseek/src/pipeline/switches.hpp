// The finder's options record, read by every stage, with the state of the current search window
// and the running totals.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::trnaseek {

class Writer;

struct SearchSwitches {
  // The search pool's threads: 0 takes the pool variable or every usable core (see
  // base::usable_threads); never more than the cores the process may use.
  int threads = 0;
  // Search selection.
  int search_trna = 0;
  int search_tmrna = 0;
  int search_mt = 0;
  int mt_trna_kind = 0;
  int tv_loop = 1;
  int mt_report_low_scoring = 1;
  int mt_opposite_overlap = 0;
  int cloop7 = 0;
  int allow_astem8 = 1;
  int tail_divergence = 0;
  int spacer1_max = 3;
  int spacer2_min = 0;
  int spacer2_max = 2;
  int tm_strict = 1;
  int max_intron = 0;
  int min_intron = 0;
  int intron_overlay = 0;
  int intron_fixed_position = 0;
  // Sequence handling.
  int linear = 0;
  int strands = 2;
  // Genetic code.
  int genetic_code = 1;
  int genetic_code_fixed = 0;
  std::array<int, 16> genetic_code_mods{};
  int genetic_code_mod_count = 0;
  // Thresholds.
  double threshold_scale = 1.0;
  double trna_threshold = 132.0;
  double tstem_scan_threshold = 4.0;
  double tarm_threshold = 29.0;
  double darm_threshold = 26.0;
  double astem_threshold = 7.5;
  double astem_scan_threshold = 8.0;
  double tmrna_threshold = 325.0;
  double tm_astem_threshold = 14.0;
  double tm_tag_threshold = 10.0;
  double tm_aux_threshold = 25.0;
  double resume_scan_threshold = 9.0;
  double mt_threshold = 83.5;
  double mt_dt_threshold = 85.0;
  double mt_t_threshold = 91.5;
  double mt_tarm_threshold = -7.9;
  double mt_darm_threshold = -6.0;
  double pseudogene_threshold = 100.0;
  std::array<double, 6> reference_scores{132.0, 325.0, 175.0, 0.0, 100.0, 0.0};
  // How far (in bases, exclusive) an annotated gene's length may lie from the found one's before
  // the comparison with a GenBank record's features remarks on it: about the spread of tRNA
  // lengths that the variable arm gives, and of tmRNA lengths.
  int trna_length_mismatch = 10;
  int tmrna_length_mismatch = 30;
  // Output and display.
  Writer* output = nullptr;  // the report's destination (a file, or standard output)
  int output_mode = 0;
  int batch_full_species = 0;
  int repeat_sequence_name = 0;
  int show_config = 1;
  int library_mode = 0;
  int verbose = 0;
  int report_pseudogenes = 0;
  int score_display = 0;
  int structure_display = 0;
  int sequence_display = 0;
  int aa_tail_display = 0;
  int match_acceptor = 0;
  std::array<std::string, 6> gene_type_names{"tRNA", "tmRNA", "", "", "CDS", "overall"};
  // Reader setting of -wunix.
  int reposition_by_reread = 0;
  // Search state and totals.
  int genbank_input = 0;
  std::int64_t start = 0;
  int complement = 0;
  int left_scan_offset = 0;
  int right_scan_offset = 0;
  int trna_total = 0;
  int tmrna_total = 0;
  int acceptor_mismatch_total = 0;
  int pseudogene_total = 0;
};

// What the word scan found besides the switches.
struct ParsedWords {
  std::string sequence_file;  // empty: none named
  std::string output_file;    // empty: standard output
};

// Fatal kinds of the finder: each writes its message to standard error and ends the run.
enum class FailKind {
  not_recognised = 0,
  not_understood,
  cannot_open,
  no_sequence_file,
  unknown_code,
  too_many_mods,
  compressed,    // the sequence file is a compressed stream, which the reader does not decode
  cannot_write,  // the report could not be written out (a full device, a closed pipe)
  refused,       // an input or output refused for the reason the text gives (the whole message)
};

// Writes the message of `kind` with `text` to standard error and throws RunEnded (status 1).
[[noreturn]] void fail(FailKind kind, std::string_view text);

// Reads a number as a percentage: (characters used, value / 100).
std::pair<std::size_t, double> read_percent(std::string_view text);

// Reads the switches and file names of `words` (word 0 is the program name) into `sw`.
// Ends the run through `fail` (or after the help text) as the finder does. `open_sequence_file`,
// when given, is called with the sequence file's name where the name stands among the words, so
// that a file that cannot be opened ends the run before the words after it are read.
ParsedWords read_words(const std::vector<std::string>& words, SearchSwitches& sw,
                       const std::function<void(const std::string&)>& open_sequence_file = {});

// The help text on standard output.
void print_help();

// Genetic code keywords and names, by index 0..33.
std::string_view genetic_code_keyword(int code);
std::string_view genetic_code_name(int code);

}  // namespace orvan::trnaseek
