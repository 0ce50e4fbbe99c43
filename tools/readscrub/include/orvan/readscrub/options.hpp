// The run settings of readscrub, built from the command line and shared read-only by every thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvan::readscrub {

enum class UmiLocation : std::uint8_t {
  none = 0,
  index1 = 1,
  index2 = 2,
  read1 = 3,
  read2 = 4,
  per_index = 5,
  per_read = 6
};

struct AdapterOptions {
  // The text "auto" is a marker, not a sequence: detects_adapter() compares against it, and any
  // other value turns detection off for that read. With "AGATCGG" here, detects_adapter(false) is
  // false whatever the other settings are.
  std::string adapter_sequence = "auto";
  std::string adapter_sequence_r2 = "auto";
  std::string detected_adapter1;
  std::string detected_adapter2;
  std::vector<std::string> adapter_list;
  std::string adapter_fasta;
  std::int32_t dimer_max_len = 2;
  bool enabled = true;
  bool has_adapter1 = false;
  bool has_adapter2 = false;
  bool detect_adapter_for_pe = false;
  bool allow_gap_overlap_trimming = false;
};

struct UmiOptions {
  bool enabled = false;
  UmiLocation location = UmiLocation::none;
  std::int32_t umi_len = 0;
  std::int32_t umi_skip = 0;
  std::string umi_prefix;
  std::string umi_delim = ":";
};

struct IndexFilterOptions {
  bool enabled = false;
  // The lists' files, inputs of the run (no output may land on them).
  std::string index1_file;
  std::string index2_file;
  std::vector<std::string> index1_barcodes;
  std::vector<std::string> index2_barcodes;
  std::int32_t threshold = 0;
};

struct MergeOptions {
  bool enabled = false;
  bool include_unmerged = false;
  std::string merged_out;
};

// The poly-G and poly-X trimmers take their minimum length as std::size_t, so a negative min_len
// handed to them would turn into a huge number that no read reaches, and nothing would be trimmed.
// Keep it at zero or above.
struct PolyGOptions {
  bool enabled = false;
  std::int32_t min_len = 10;
};

struct PolyXOptions {
  bool enabled = false;
  std::int32_t min_len = 10;
};

struct OverrepresentationOptions {
  bool enabled = false;
  std::int32_t sampling = 20;
};

struct LowComplexityOptions {
  bool enabled = false;
  double threshold = 0.3;
};

struct QualityFilterOptions {
  bool enabled = true;
  // Held as a quality character so that it compares directly with the bytes of Read::quality:
  // Phred 15 is 15 + 33 = 48, the character '0'. A bare Phred value such as 15 would lie below
  // every printable character.
  std::uint8_t qualified_quality = 48;  // Phred + 33
  std::int32_t unqualified_percent_limit = 40;
  std::int32_t n_base_limit = 5;
  std::int32_t average_qual = 0;
};

struct DuplicationOptions {
  bool enabled = true;
  bool dedup = false;
  std::int32_t accuracy = 1;
};

// Setting `enabled` is not enough: split_applies() also asks for `thread` below 2, so with the
// default of 3 threads it stays false.
struct SplitOptions {
  bool enabled = false;
  std::int32_t number_of_files = 0;
  std::int64_t records_per_file = 0;
  std::int32_t prefix_digits = 4;
  bool count_reads_first = false;
  bool by_lines = false;
};

// The counts are signed, while Filter::trim_and_cut takes std::uint32_t. A negative value handed
// to it would wrap, -1 becoming 4294967295, so these must be zero or more.
struct TrimOptions {
  std::int32_t trim_front1 = 0;
  std::int32_t trim_tail1 = 0;
  std::int32_t trim_front2 = 0;
  std::int32_t trim_tail2 = 0;
  std::int32_t max_len1 = 0;
  std::int32_t max_len2 = 0;
};

struct LengthFilterOptions {
  bool enabled = false;
  std::int32_t length_required = 15;
  std::int32_t length_limit = 0;
};

struct QualityCutOptions {
  bool cut_front = false;
  bool cut_tail = false;
  bool cut_right = false;
  std::int32_t cut_window_size = 4;
  std::int32_t cut_mean_quality = 20;
  std::int32_t cut_front_window_size = 4;
  std::int32_t cut_tail_window_size = 4;
  std::int32_t cut_right_window_size = 4;
  std::int32_t cut_front_mean_quality = 20;
  std::int32_t cut_tail_mean_quality = 20;
  std::int32_t cut_right_mean_quality = 20;
};

// Filter and UmiProcessor keep a reference to this object, not a copy, so it must outlive them.
// Finish filling it in before threads start, since a later write would race with their reads.
struct Options {
  // An empty in2 means a single-end run unless interleaved_in is set, in which case in1 carries
  // both mates and paired() is still true.
  std::string in1, in2;
  std::string out1, out2;
  std::string unpaired1, unpaired2;
  std::string failed_out;
  std::string overlapped_out;
  std::string json = "readscrub.json";
  std::string html = "readscrub.html";
  std::string report_title = "readscrub report";
  std::int64_t reads_to_process = 0;
  std::int32_t compression = 4;
  std::int32_t thread = 3;
  std::int32_t expected_read_len1 = 151;
  std::int32_t expected_read_len2 = 151;
  // Also sizes the insert size histogram, ProcessResult::insert_sizes, which has one entry more
  // than this: 512 gives 513 entries, indexes 0 to 512.
  std::int32_t insert_size_max = 512;
  std::int32_t overlap_len_require = 30;
  std::int32_t overlap_diff_limit = 5;
  std::int32_t overlap_diff_percent_limit = 20;
  bool phred64 = false;
  bool dont_overwrite = false;
  bool from_stdin = false;
  bool to_stdout = false;
  bool interleaved_in = false;
  bool fix_mgi_id = false;
  bool verbose = false;
  bool correction = false;

  AdapterOptions adapter;
  UmiOptions umi;
  IndexFilterOptions index_filter;
  MergeOptions merge;
  PolyGOptions poly_g;
  PolyXOptions poly_x;
  OverrepresentationOptions overrepresentation;
  LowComplexityOptions low_complexity;
  QualityFilterOptions quality_filter;
  DuplicationOptions duplication;
  SplitOptions split;
  TrimOptions trim;
  LengthFilterOptions length_filter;
  QualityCutOptions quality_cut;

  // Every field at its default (length filtering off until the command line is converted).
  static Options defaults() { return Options{}; }
  // Paired-end road: a second input, or one interleaved input.
  bool paired() const { return !in2.empty() || interleaved_in; }
  // Split settings are read by the runs on the calling thread alone; a threaded run writes one
  // file per output.
  bool split_applies() const { return split.enabled && thread < 2; }
  // Whether the run detects read 1's (or read 2's) adapter by reading that input first.
  bool detects_adapter(bool read2) const {
    // Detection reads the input ahead of the real pass, and standard input cannot be read a second
    // time.
    if (!adapter.enabled || from_stdin) return false;
    // Pairs are scanned on request only: setting in2 alone gives false for both reads, because
    // detect_adapter_for_pe is off by default. Each read is decided by its own sequence, so a
    // given read 1 adapter does not stop detection for read 2.
    if (read2) return paired() && adapter.detect_adapter_for_pe && adapter.adapter_sequence_r2 == "auto";
    // A single-end run needs no request: with only in1 set and the rest at defaults, this is true.
    return (!paired() || adapter.detect_adapter_for_pe) && adapter.adapter_sequence == "auto";
  }
};

}  // namespace orvan::readscrub
