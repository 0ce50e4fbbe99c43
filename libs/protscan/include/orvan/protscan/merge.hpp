// Joining the partial tabular outputs of a multi-node run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "orvan/protscan/config.hpp"

namespace orvan::protscan {

struct MergeCounts {
  std::uint64_t inputs = 0, lines_read = 0, lines_written = 0;
  bool operator==(const MergeCounts&) const = default;
};

// (qseqid, e-value, sseqid) of a tab-separated line; the e-value is +infinity when field 11 is
// missing or is not a number.
std::tuple<std::string_view, double, std::string_view> parse_sort_key(std::string_view line);

// Concatenates the inputs' non-empty lines, optionally without repeats and sorted by query;
// throws IoError. The output file is replaced only when the command succeeds.
MergeCounts run_merge_command(const MergeArgs& args);

}  // namespace orvan::protscan
