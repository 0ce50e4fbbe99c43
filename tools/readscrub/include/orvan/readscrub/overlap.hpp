// Overlap of the two mates of a pair, read merging and base correction from the mate.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvan/readscrub/filter_result.hpp"
#include "orvan/readscrub/read.hpp"

namespace orvan::readscrub {

struct OverlapInfo {
  std::int32_t offset = 0;
  std::int32_t overlap_len = 0;
  std::int32_t diff = 0;
  bool overlapped = false;
  bool operator==(const OverlapInfo&) const = default;
};

namespace overlap {

// Reverse-complements seq2 and searches without the one-insertion pass.
OverlapInfo analyze(std::string_view seq1, std::string_view seq2, std::int32_t diff_limit, std::int32_t overlap_require,
                    double diff_percent);
// seq1 against the already reverse-complemented read 2.
OverlapInfo analyze_rc(std::string_view seq1, std::string_view rc2, std::int32_t diff_limit, std::int32_t overlap_require,
                       double diff_percent, bool allow_gap);
// Fewest differences of shorter[0..n) against longer[0..n] with one base of longer left out; -1 above limit.
std::int32_t diff_with_one_insertion(std::string_view longer, std::string_view shorter, std::size_t n, std::int32_t limit);
// The merged read, none when not overlapped.
std::optional<Read> merge_reads(const Read& r1, const Read& r2, const OverlapInfo& ov);

}  // namespace overlap

namespace basecorrector {
// Repairs a low-quality base of one mate from a high-quality base of the other.
void correct_by_overlap(Read& r1, Read& r2, FilterResult& counters, const OverlapInfo& ov);
}  // namespace basecorrector

}  // namespace orvan::readscrub
