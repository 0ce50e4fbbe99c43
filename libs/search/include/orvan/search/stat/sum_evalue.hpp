// Sum statistics: the probability that r alignments reach a normalised score sum, and the
// expect value of such a set separated by small gaps.
#pragma once

#include <cstdint>

namespace orvan::search {

// Probability (at most 1) that r alignments reach the normalised score sum s.
double lsearch_sum_p(std::int32_t r, double s);

// Expect value of r alignments with normalised score sum s, separated by small gaps.
double small_gap_sum_e(std::int32_t starting_points, std::int32_t r, double score_sum, std::int32_t query_length,
                       std::int32_t subject_length, std::int64_t searchsp, double weight_divisor);

}  // namespace orvan::search
