// The grep command: records selected by identifier, name, sequence or expression patterns.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../fastx.hpp"
#include "search_text.hpp"

namespace orvan::molbench {

class LocateSeeds;
struct LocatePattern;

struct GrepOpts {
  std::vector<std::string> pattern{std::string()};
  std::optional<std::string> pattern_file;
  std::string region;
  std::optional<std::string> id_regexp;
  std::uint64_t max_mismatch = 0;
  bool use_regexp = false, by_name = false, by_seq = false, ignore_case = false, invert_match = false, count = false,
       degenerate = false, only_positive_strand = false, circular = false, allow_duplicated_patterns = false,
       immediate_output = false, delete_matched = false;
};

struct GrepPatterns {
  std::vector<std::string> regex_texts;
  std::vector<search::ByteRegex> regexes;
  std::vector<std::string> seq_patterns;
  std::unordered_map<std::string, std::uint64_t> exact;
};

// The `-p` value split at commas outside double quotes ("" inside quotes is one quote).
std::vector<std::string> grep_split_patterns(const std::vector<std::string>& values);
// The expression text of a degenerate pattern (nucleotide or protein table).
std::string grep_degenerate_text(std::string_view p, bool protein);
GrepPatterns grep_prepare_patterns(const std::vector<std::string>& patterns, const GrepOpts& o, bool use_regexp,
                                   bool by_seq, bool degenerate);

class GrepEngine {
 public:
  static GrepEngine prepare(const GrepOpts& o);
  // Patterns still to be found (removed ones no longer count).
  std::uint64_t remaining() const;
  // Scratch space of one thread for `test_record`.
  struct Scratch {
    std::string base, target, key, padded;
    std::vector<std::vector<std::size_t>> starts;
  };
  // (matched, copies) for a record with a non-empty sequence. Under delete_matched (without
  // invert_match) a matching identifier or expression is removed.
  std::pair<bool, std::uint64_t> test_record(const FastxRecord& r, Scratch& s);
  // True when `test_record` never changes the engine, so records may be tested side by side.
  bool pure() const { return !(delete_matched_ && !invert_match_); }
  bool by_seq() const { return by_seq_; }
  const std::optional<std::pair<std::int64_t, std::int64_t>>& region() const { return region_; }

 private:
  bool match_target(std::string_view target, std::uint64_t& copies, Scratch& s);
  std::optional<std::pair<std::int64_t, std::int64_t>> region_;
  std::vector<std::optional<search::ByteRegex>> regexes_;
  std::vector<std::string> seq_patterns_;
  // Several sequence patterns are searched in one pass over a target through their seeds.
  std::shared_ptr<const std::vector<LocatePattern>> seed_patterns_;
  std::shared_ptr<const LocateSeeds> seeds_;
  std::unordered_map<std::string, std::uint64_t> exact_;
  std::uint64_t max_mismatch_ = 0;
  bool by_name_ = false, by_seq_ = false, ignore_case_ = false, invert_match_ = false, only_positive_strand_ = false,
       degenerate_ = false, use_regexp_ = false, circular_ = false, delete_matched_ = false;
};

// The bases a region "start:end" selects from a sequence of length `len` as [first, last) 0-based;
// none when it does not fit.
std::optional<std::pair<std::size_t, std::size_t>> grep_region_span(std::int64_t start, std::int64_t end,
                                                                    std::size_t len);

// Runs grep over every input in order; returns the number of selected records.
std::uint64_t run_grep_files(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const GrepOpts& o);

}  // namespace orvan::molbench
