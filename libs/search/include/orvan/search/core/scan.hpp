// Subject scanning: the words of one subject looked up in the query's table, giving word
// hits. Nucleotide subjects are packed NCBI2na bytes (all bytes read as bases); protein
// subjects one residue a byte. Scanners keep no state: the caller's range and hit buffer
// carry everything between calls.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/core/lookup_table.hpp"

namespace orvan::search {

struct OffsetPair {
  // Left unset when made without values: the scans size their hit buffers ahead and then write
  // every pair they keep, so zeroing the room first would be wasted (it showed in profiles).
  OffsetPair() noexcept {}  // NOLINT: no member initialisers on purpose
  constexpr OffsetPair(std::int32_t query, std::int32_t subject) noexcept
      : query_offset(query), subject_offset(subject) {}
  std::int32_t query_offset;
  std::int32_t subject_offset;
  bool operator==(const OffsetPair&) const = default;
};

// Subject positions, both inclusive; `start` moves forward as the subject is scanned.
struct ScanRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
};

// Hits a caller asks for in one call.
inline constexpr std::uint32_t kScanMaxHits = 65536;

// Each appends word hits to `hits` and returns how many it appended.
std::uint32_t scan_na_subject(const NaLookup& t, std::span<const std::uint8_t> subject, std::vector<OffsetPair>& hits,
                              std::uint32_t max_hits, ScanRange& range);
std::uint32_t scan_small_na_subject(const SmallNaLookup& t, std::span<const std::uint8_t> subject,
                                    std::vector<OffsetPair>& hits, std::uint32_t max_hits, ScanRange& range);
std::uint32_t scan_mb_subject(const MbLookup& t, std::span<const std::uint8_t> subject, std::vector<OffsetPair>& hits,
                              std::uint32_t max_hits, ScanRange& range);
std::uint32_t scan_aa_subject(const AaLookup& t, std::span<const std::uint8_t> subject, std::vector<OffsetPair>& hits,
                              std::uint32_t max_hits, ScanRange& range);
// Dispatch on the kind of table.
std::uint32_t scan_subject(const LookupTable& t, std::span<const std::uint8_t> subject, std::vector<OffsetPair>& hits,
                           std::uint32_t max_hits, ScanRange& range);

// One pass of one packed subject against the large-word tables of a batch of queries
// (all of one width); hits of table i go to hit_lists[i]. No hit limit. False, scanning
// nothing, without tables or for a width of 9 or less. `coarse`, when given (made by
// coarse_presence from the merged bits), lets a batch of short queries pass most words on
// bits that stay in the first-level cache; the hits are the same.
bool scan_mb_subject_batch(std::span<const MbLookup* const> tables, std::span<const std::uint32_t> merged_presence,
                           std::span<const std::uint8_t> subject, std::span<std::vector<OffsetPair>> hit_lists,
                           ScanRange& range, std::span<const std::uint64_t> coarse = {});

// One bit per group of words of a table of `width` (2^18 groups, a word's group its value
// shifted right by 2 x width - 18) set when a word of the group has its bit in `presence`;
// empty when the width is below 10 or the groups are too full to pass many words (more than
// a quarter set).
inline constexpr std::uint32_t kCoarseGroupsLog2 = 18;
std::vector<std::uint64_t> coarse_presence(std::span<const std::uint32_t> presence, std::uint32_t width);

// The caller's starting range for a subject: (0, last position), 0 when fewer than two.
inline ScanRange initial_na_range(std::size_t packed_bytes) {
  const auto n = static_cast<std::int64_t>(packed_bytes) * 4;
  return {0, n < 2 ? 0 : static_cast<std::int32_t>(n - 1)};
}
inline ScanRange initial_aa_range(std::size_t length) {
  return {0, length < 2 ? 0 : static_cast<std::int32_t>(length - 1)};
}

}  // namespace orvan::search
