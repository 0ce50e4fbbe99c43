// The semi-gapped X-drop extension with traceback: same score and best cell as
// lsearch_semi_gapped_align, plus the edit operations from the best cell back to the corner.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "orvan/search/align/semi_gapped.hpp"

namespace orvan::search {

// Process-wide work counters of align_ex, read and cleared by the search driver's profile.
inline std::atomic<std::uint64_t> PROFILE_ALIGNEX_CALLS{0};
inline std::atomic<std::uint64_t> PROFILE_ALIGNEX_CELLS{0};

// Appends the traceback operations (far end first) to `block`; after a fence the block is
// left unchanged.
ExtensionResult align_ex(std::span<const std::uint8_t> a, std::int32_t m, std::span<const std::uint8_t> b,
                         std::int32_t n, const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend,
                         GapAlignContext& ctx, bool reverse, GapPrelimEditBlock& block);
// The same computation reading every column letter through its bounds check: the reference
// align_ex is tested against.
ExtensionResult align_ex_plain(std::span<const std::uint8_t> a, std::int32_t m, std::span<const std::uint8_t> b,
                               std::int32_t n, const ScoreMatrix& matrix, std::int32_t gap_open,
                               std::int32_t gap_extend, GapAlignContext& ctx, bool reverse, GapPrelimEditBlock& block);

}  // namespace orvan::search
