// Score-only X-drop extensions of a gapped alignment from a fixed corner in one direction,
// with affine gaps: the full semi-gapped recurrence and the restricted one whose gaps run
// only along every tenth row or column.
#pragma once

#include <cstdint>
#include <span>

#include "orvan/search/align/context.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {

// Letter that stops an extension at a sequence boundary.
inline constexpr std::uint8_t kFenceLetter = 201;

struct ExtensionResult {
  std::int32_t score = 0;
  std::int32_t a_extent = 0;  // letters of A consumed at the best cell
  std::int32_t b_extent = 0;  // letters of B consumed at the best cell
  bool fence_hit = false;
  bool operator==(const ExtensionResult&) const = default;
};

// A is the row sequence (M rows), B the column sequence (N columns). Forward: element 0 of
// each slice is the seed letter, never read. Reverse: the slices end at the seed letters and
// are read backwards.
ExtensionResult lsearch_semi_gapped_align(std::span<const std::uint8_t> a, std::int32_t m,
                                          std::span<const std::uint8_t> b, std::int32_t n, const ScoreMatrix& matrix,
                                          std::int32_t gap_open, std::int32_t gap_extend, GapAlignContext& ctx,
                                          bool reverse);

// The same, one cell at a time: the twin of the kernel above, which takes a row's cells in
// vector lanes where the processor allows. Both give the same result and leave the same cells.
ExtensionResult lsearch_semi_gapped_align_scalar(std::span<const std::uint8_t> a, std::int32_t m,
                                                 std::span<const std::uint8_t> b, std::int32_t n,
                                                 const ScoreMatrix& matrix, std::int32_t gap_open,
                                                 std::int32_t gap_extend, GapAlignContext& ctx, bool reverse);

// The same result as lsearch_semi_gapped_align, taken from an earlier run of the calling
// thread when that run read the same letters with the same matrix, costs and X-drop (and
// its bounds stopped it alike): the score-only extensions of a screening meet the same
// pairs again and again. The cells of the context are left as they were on a reuse.
ExtensionResult lsearch_semi_gapped_align_reusing(std::span<const std::uint8_t> a, std::int32_t m,
                                                  std::span<const std::uint8_t> b, std::int32_t n,
                                                  const ScoreMatrix& matrix, std::int32_t gap_open,
                                                  std::int32_t gap_extend, GapAlignContext& ctx, bool reverse);

ExtensionResult lsearch_restricted_gapped_align(std::span<const std::uint8_t> a, std::int32_t m,
                                                std::span<const std::uint8_t> b, std::int32_t n,
                                                const ScoreMatrix& matrix, std::int32_t gap_open,
                                                std::int32_t gap_extend, GapAlignContext& ctx, bool reverse);
// The same recurrence reading each letter through the slice's bounds and direction at every
// cell: the reference the kernel above is tested against.
ExtensionResult lsearch_restricted_gapped_align_plain(std::span<const std::uint8_t> a, std::int32_t m,
                                                      std::span<const std::uint8_t> b, std::int32_t n,
                                                      const ScoreMatrix& matrix, std::int32_t gap_open,
                                                      std::int32_t gap_extend, GapAlignContext& ctx, bool reverse);

}  // namespace orvan::search
