// The locate command: every position of short patterns on both strands, as a table, BED or GTF.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../fastx.hpp"
#include "search_text.hpp"

namespace orvan::molbench {

struct LocateOpts {
  std::vector<std::string> pattern;
  std::optional<std::string> pattern_file;
  std::uint64_t max_mismatch = 0;
  std::uint64_t max_len_to_show = 0;
  bool degenerate = false, use_regexp = false, use_fmi = false, ignore_case = false, only_positive_strand = false,
       non_greedy = false, gtf = false, bed = false, hide_matched = false, circular = false, immediate_output = false;
  bool header_written = false;
};

struct LocatePattern {
  std::string name;
  std::string seq;                        // shown in the pattern column
  std::optional<search::ByteRegex> expr;  // degenerate and expression modes
  std::string literal;                    // literal and mismatch modes
};

struct LocateHit {
  std::size_t pattern;
  bool forward;
  std::uint64_t start, end;  // 1-based, inclusive, forward-strand numbering
  std::string matched;
};

// A `-p` value cut at commas outside double quotes (an empty value gives no piece).
std::vector<std::string> locate_split_csv(std::string_view value);
std::vector<LocatePattern> locate_build_patterns(const LocateOpts& o, const std::vector<std::string>& pieces);
std::string locate_revcomp(std::string_view s);
std::string locate_prune(std::string_view s, std::uint64_t n);
// Whether the reverse strand is searched in mismatch mode, judged on an input's first sequence.
bool locate_reverse_allowed(std::string_view first_seq);
// Every hit of every pattern in one record's sequence, in report order. `reverse` false skips
// the reverse strand.
void locate_record(const LocateOpts& o, const std::vector<LocatePattern>& patterns, std::string_view seq, bool reverse,
                   std::vector<LocateHit>& hits);

// One input; the header is written once per options record.
void run_locate(LineReader& in, OutputWriter& out, LocateOpts& o);

}  // namespace orvan::molbench
