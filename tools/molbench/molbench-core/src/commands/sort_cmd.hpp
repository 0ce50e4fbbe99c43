// The sort command: records ordered by identifier or full name (byte or natural order), by
// sequence, or by length or base count, ascending or reversed; in memory, or for one FASTA file
// through its index (two passes).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct SortOpts {
  bool by_length = false;
  bool by_name = false;
  bool by_seq = false;
  bool by_bases = false;
  std::string gap_letters = "- \t.";
  bool reverse = false;
  bool ignore_case = false;
  bool natural_order = false;
  std::uint64_t seq_prefix_length = 10000;
  bool two_pass = false;
  bool update_faidx = false;
  bool keep_temp = false;
};

// The refused combinations (throws base::Error); may warn that -i is ignored by length.
void check_sort_flags(const SortOpts& o);
// Natural order: runs of ASCII digits compare as numbers of any length (leading zeros ignored),
// other characters by code point. Negative, zero or positive.
int natural_cmp(std::string_view a, std::string_view b);
// The sequence length without the bytes of `gap_letters`.
std::uint64_t base_count(std::string_view seq, std::string_view gap_letters);
// Full lower case of UTF-8 text (other bytes kept).
std::string unicode_lower(std::string_view text);

// The in-memory road over opened inputs.
void run_sort_files(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const SortOpts& o);
// The two-pass road over one input path; opens the output itself once the keys are sorted.
void run_sort_two_pass(const std::vector<std::string>& inputs, const std::optional<std::string>& out_file,
                       const SortOpts& o);

}  // namespace orvan::molbench
