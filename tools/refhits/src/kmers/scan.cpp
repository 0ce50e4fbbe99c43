/*
 * Joins the hit lists of both strands into one list with a parallel score array, marking reverse
 * hits by a negative template number and zeroing the scores it has moved.
 */
#include "orvan/refhits/scan.hpp"

#include <algorithm>

namespace orvan::refhits {

std::int32_t join_strand_lists_max(const std::int32_t* hits_fwd, const std::int32_t* hits_rev, std::int32_t* score_fwd,
                                   std::int32_t* score_rev, std::int32_t* best, std::int32_t* best_scores) {
  std::int32_t j = 0, max = 0;
  for (std::int32_t i = 1; i <= hits_fwd[0]; ++i) {
    std::int32_t t = hits_fwd[i];
    best[++j] = t;
    best_scores[j] = score_fwd[t];
    score_fwd[t] = 0;
    max = std::max(max, best_scores[j]);
  }
  for (std::int32_t i = 1; i <= hits_rev[0]; ++i) {
    std::int32_t t = hits_rev[i];
    // A template hit on both strands gets two entries, so both output arrays need room for the two
    // counts plus slot 0.
    best[++j] = -t;
    best_scores[j] = score_rev[t];
    score_rev[t] = 0;
    max = std::max(max, best_scores[j]);
  }
  best[0] = j;
  return max;
}

void join_strand_lists(const std::int32_t* hits_fwd, const std::int32_t* hits_rev, std::int32_t* score_fwd,
                       std::int32_t* score_rev, std::int32_t* best, std::int32_t* best_scores) {
  join_strand_lists_max(hits_fwd, hits_rev, score_fwd, score_rev, best, best_scores);
}

}  // namespace orvan::refhits
