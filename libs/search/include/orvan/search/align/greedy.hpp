// Greedy nucleotide extension: for each number of differences, the longest match runs on
// every live diagonal. The non-affine kernel can record a traceback; the affine kernel adds
// gap-open costs and returns a score.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/align/edit_script.hpp"

namespace orvan::search {

struct GreedyOffset {
  std::int32_t diag_end = -2;
  std::int32_t ins_end = -2;
  std::int32_t del_end = -2;
};

struct GreedySeed {
  std::int32_t q_start = 0;
  std::int32_t s_start = 0;
  std::int32_t run_length = 0;
};

struct GreedyAlignMem {
  // Two whole rows of diagonals, taken in turn by the distances of an extension without
  // traceback.
  std::vector<std::vector<std::int32_t>> last_offsets;
  // With a traceback, row d of every distance, holding diagonals band_lo(d) .. band_hi(d) - 1
  // only: a far distance's whole row is rarely reached, and each fresh page of one costs.
  std::vector<std::vector<std::int32_t>> band_rows;
  std::size_t band_rows_touched = 0;
  std::vector<std::vector<GreedyOffset>> affine_rows;
  std::vector<std::int32_t> diag_lower;
  std::vector<std::int32_t> diag_upper;
  std::vector<std::int32_t> max_score;
  std::size_t row_width = 0;
  std::size_t origin = 0;
  std::int32_t max_d = 0;
  std::int32_t xdrop = 0;
  // Rows of last_offsets written since creation or the last prepare_reuse, and the largest
  // distance reached: row entries further than that from the origin were not written.
  std::size_t rows_touched = 0;
  std::int32_t distance_reached = 0;

  // Back to the state new_nonaff left it in, rewriting only the rows the last alignments
  // wrote, so that a worker keeps one work space for all its non-affine extensions.
  void prepare_reuse();
  std::int64_t band_lo(std::int64_t d) const;
  std::int64_t band_hi(std::int64_t d) const;

  static GreedyAlignMem new_nonaff(std::int32_t max_d, std::int32_t xdrop, std::int32_t match, std::int32_t mismatch);
  static GreedyAlignMem new_aff(std::int32_t max_d, std::int32_t xdrop, std::int32_t match, std::int32_t mismatch,
                                std::int32_t gap_open, std::int32_t gap_extend);
};

// Divides the three values by the greatest common divisor of their magnitudes when it
// exceeds 1; returns the divisor (0 when all are 0).
std::int32_t lsearch_gcd3_mut(std::int32_t& a, std::int32_t& b, std::int32_t& c);

// Number of matching letter pairs from the starts on (backwards from the ends when reverse).
// rem 4: seq2 holds one code a byte; rem 0..3: seq2 is packed four bases a byte.
std::int32_t find_first_mismatch(std::span<const std::uint8_t> seq1, std::int32_t len1,
                                 std::span<const std::uint8_t> seq2, std::int32_t len2, std::int32_t start1,
                                 std::int32_t start2, bool reverse, std::uint8_t rem);

// Distance of the best alignment, or -1 at the distance limit. `block` receives the
// traceback (far end first) when given.
std::int32_t lsearch_greedy_align(std::span<const std::uint8_t> seq1, std::int32_t len1,
                                  std::span<const std::uint8_t> seq2, std::int32_t len2, bool reverse,
                                  std::int32_t xdrop, std::int32_t match, std::int32_t mismatch, std::int32_t& extent1,
                                  std::int32_t& extent2, GreedyAlignMem& mem, GapPrelimEditBlock* block,
                                  std::uint8_t rem, GreedySeed& seed);

// Best score, or -1 at the distance limit; with both gap costs 0 the non-affine kernel runs
// and its distance is returned.
std::int32_t lsearch_affine_greedy_align(std::span<const std::uint8_t> seq1, std::int32_t len1,
                                         std::span<const std::uint8_t> seq2, std::int32_t len2, bool reverse,
                                         std::int32_t xdrop, std::int32_t match, std::int32_t mismatch,
                                         std::int32_t gap_open, std::int32_t gap_extend, std::int32_t& extent1,
                                         std::int32_t& extent2, GreedyAlignMem& mem, GapPrelimEditBlock* block,
                                         std::uint8_t rem, GreedySeed& seed);

// Score-only two-sided alignment through (q_off, s_off): query start, query end, subject
// start, subject end, score, q_off, s_off (all 0 on failure).
std::array<std::int32_t, 7> greedy_gapped_alignment(std::span<const std::uint8_t> query,
                                                    std::span<const std::uint8_t> subject, std::int32_t q_off,
                                                    std::int32_t s_off, std::int32_t xdrop, std::int32_t match,
                                                    std::int32_t mismatch_penalty, std::int32_t gap_open,
                                                    std::int32_t gap_extend, GreedyAlignMem& mem);

}  // namespace orvan::search
