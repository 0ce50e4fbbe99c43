// The locate command: every position of short patterns on both strands, as a table, BED or GTF.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <orvan/base/stream.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
  // The pattern file is read again for each input: with more than one, a FIFO (whose bytes come
  // once) is refused by name instead of being waited on for the second input.
  base::InputReads pattern_file_reads = base::InputReads::once;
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
std::string locate_prune(std::string_view s, std::uint64_t n);
// Whether the reverse strand is searched in mismatch mode, judged on an input's first sequence.
bool locate_reverse_allowed(std::string_view first_seq);
// Seeds of the literal patterns (pigeonhole parts when mismatches are allowed): a window can only
// match where one of its pattern's seeds occurs exactly, so one pass over a sequence finds the
// candidates of every pattern at once.
class LocateSeeds {
 public:
  // None when the patterns do not suit seeding (expressions, non-greedy search, short parts).
  static std::optional<LocateSeeds> build(const LocateOpts& o, const std::vector<LocatePattern>& patterns);
  // Every start of every pattern in `text` (followed by 8 readable bytes after its end), per
  // pattern in increasing order.
  void find(std::string_view text, const std::vector<LocatePattern>& patterns, std::uint64_t k,
            std::vector<std::vector<std::size_t>>& starts) const;

 private:
  struct Group {
    std::size_t len = 0;
    std::vector<std::uint64_t> filter;  // one bit per hashed key
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> seeds;
  };
  std::vector<Group> groups_;
};

// Every hit of every pattern in one record's sequence, in report order. `reverse` false skips
// the reverse strand; `seeds` (from the same patterns) only makes the search faster.
void locate_record(const LocateOpts& o, const std::vector<LocatePattern>& patterns, std::string_view seq, bool reverse,
                   std::vector<LocateHit>& hits, const LocateSeeds* seeds = nullptr);

// One input; the header is written once per options record.
void run_locate(LineReader& in, OutputWriter& out, LocateOpts& o);

}  // namespace orvan::molbench
