// Score-only local alignment (Smith-Waterman) of a whole query against a whole subject with
// affine gaps, column by column over the query in blocks of 16 positions, and the X-drop
// extension whose row sequence is packed two bits a base.
//
// Gap costs: a gap consuming subject letters costs (open + extend) + (k − 1)·extend for k
// letters, a gap consuming query letters (open + extend) + k·extend. Subject letters at or
// above the matrix's column count are skipped.
#pragma once

#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "orvan/search/align/context.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {

// 32-bit scores, exact.
std::uint32_t striped_sw_score(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                               const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend);

// Sixteen 16-bit saturating lanes: the same scores as striped_sw_score below 32767, and
// 32767 above. Runs the AVX2 kernel when the processor has AVX2 and a portable kernel with
// identical results otherwise.
std::uint16_t striped_sw_score_avx2(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                    const ScoreMatrix& matrix, std::int16_t gap_open, std::int16_t gap_extend);

// The one-directional X-drop extension with A (M rows) packed four bases a byte, first base
// in the high bits; B (N columns) one code a byte. Returns (score, a_extent, b_extent).
std::tuple<std::int32_t, std::int32_t, std::int32_t> lsearch_align_packed_nucl(
    std::span<const std::uint8_t> b, std::int32_t n, std::span<const std::uint8_t> a, std::int32_t m,
    const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend, std::vector<LsearchGapDP>& cells,
    bool reverse, std::int32_t x_dropoff);

namespace detail {
bool cpu_has_avx2();
// The two 16-bit kernels behind striped_sw_score_avx2; the AVX2 one needs AVX2.
std::uint16_t sw16_portable(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                            const ScoreMatrix& matrix, std::int16_t gap_open, std::int16_t gap_extend);
std::uint16_t sw16_avx2(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                        const ScoreMatrix& matrix, std::int16_t gap_open, std::int16_t gap_extend);
}  // namespace detail

}  // namespace orvan::search
