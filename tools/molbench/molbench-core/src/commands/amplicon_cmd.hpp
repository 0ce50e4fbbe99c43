// The amplicon command: the stretch between a forward and a reverse primer, or a region in or
// around it, on both strands of every record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../fastx.hpp"
#include "search_text.hpp"

namespace orvan::molbench {

struct AmpliconPrimer {
  std::string name;
  std::string forward;  // as given
  std::string reverse;  // reverse complement of the given reverse primer
  std::optional<search::ByteRegex> forward_regex, reverse_regex;
};

struct AmpliconPrepared {
  std::vector<AmpliconPrimer> primers;
  std::int64_t region_begin = 0, region_end = 0;
  bool has_region = false;
};

struct AmpliconOpts {
  std::string forward, reverse, primer_file, region;
  std::int64_t max_mismatch = 0;
  bool flanking_region = false, output_mismatches = false, strict_mode = false, only_positive_strand = false,
       bed = false, save_unmatched = false, immediate_output = false;
  std::optional<AmpliconPrepared> prepared;
};

bool amplicon_valid_primer(std::string_view s);
bool amplicon_needs_regexp(std::string_view s);
std::string amplicon_degenerate_regexp(std::string_view s);
std::string amplicon_revcomp(std::string_view s);
AmpliconPrepared amplicon_prepare(const AmpliconOpts& o);

// One search of one primer pair in one sequence. Positions returned are 1-based, inclusive.
class AmpliconFinder {
 public:
  AmpliconFinder(const AmpliconPrimer& p, std::string_view seq, std::uint64_t max_mismatch);
  std::optional<std::pair<std::uint64_t, std::uint64_t>> locate();
  std::optional<std::pair<std::uint64_t, std::uint64_t>> locate_range(std::int64_t x, std::int64_t y, bool flanking,
                                                                      bool strict);
  std::uint64_t forward_mismatches() const { return fmm_; }
  std::uint64_t reverse_mismatches() const { return rmm_; }

 private:
  std::string seq_, fwd_, rev_;
  const std::optional<search::ByteRegex>& fre_;
  const std::optional<search::ByteRegex>& rre_;
  std::uint64_t max_mismatch_;
  bool searched_ = false, found_ = false;
  std::uint64_t begin_ = 0, end_ = 0, fmm_ = 0, rmm_ = 0;
};

void run_amplicon(LineReader& in, OutputWriter& out, AmpliconOpts& o);

}  // namespace orvan::molbench
