/*
 * Orders hits by target name, forward strand before reverse, then by lowest coordinate and longest
 * span, so that long_target_run can compare each hit with its neighbour.
 */
#include <algorithm>

#include "orvan/profile/long_target.hpp"

namespace orvan::profile {

void sort_long_target_hits(std::vector<LongTargetHit>& hits) {
  if (hits.size() < 2) return;
  // The second sort is stable too, so hits equal in name, strand and span keep this order, lowest
  // E-value first.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.evalue < b.evalue; });
  std::stable_sort(hits.begin(), hits.end(), [](const LongTargetHit& a, const LongTargetHit& b) {
    if (a.target_name != b.target_name) {
      return std::lexicographical_compare(
          a.target_name.begin(), a.target_name.end(), b.target_name.begin(), b.target_name.end(),
          [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    }
    const bool fa = a.ali_start < a.ali_end, fb = b.ali_start < b.ali_end;
    if (fa != fb) return fa;
    const auto lo_a = std::min(a.ali_start, a.ali_end), lo_b = std::min(b.ali_start, b.ali_end);
    if (lo_a != lo_b) return lo_a < lo_b;
    return std::max(a.ali_start, a.ali_end) > std::max(b.ali_start, b.ali_end);
  });
}

}  // namespace orvan::profile
