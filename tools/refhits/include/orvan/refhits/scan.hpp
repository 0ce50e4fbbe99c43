// Carrying a first read's per-strand candidates over to the scoring of its mate.
#pragma once

#include <cstdint>

namespace orvan::refhits {

// Copies the forward then the reverse hit list into `best` (element 0 the count; reverse-strand
// templates negated) with their scores at the same positions of `best_scores`, and clears the
// copied strand scores so the state is ready for the mate. `best_scores[0]` is not written; the
// hit lists are left as they are. Gives the largest copied score, 0 when none is positive.
std::int32_t join_strand_lists_max(const std::int32_t* hits_fwd, const std::int32_t* hits_rev, std::int32_t* score_fwd,
                                   std::int32_t* score_rev, std::int32_t* best, std::int32_t* best_scores);

// The same copying without the maximum.
void join_strand_lists(const std::int32_t* hits_fwd, const std::int32_t* hits_rev, std::int32_t* score_fwd,
                       std::int32_t* score_rev, std::int32_t* best, std::int32_t* best_scores);

}  // namespace orvan::refhits
