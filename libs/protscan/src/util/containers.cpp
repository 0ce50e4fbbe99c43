// Bit set, greedy vertex cover and the overlap helpers of approximate high-scoring pairs.
#include "orvan/protscan/containers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <queue>

namespace orvan::protscan {

// Holds a bit set, a greedy graph clustering and overlap measures for alignment segments, which
// share no state. The bit set packs its bits into 64-bit words and keeps the length separately, so
// 65 bits take two words. The clustering repeatedly makes the vertex with the most unclaimed
// neighbours a centroid. The segment helpers compare half-open ranges on both sequences and reduce
// a score by the share already covered.
BitVector BitVector::with_len(std::size_t n) {
  BitVector b;
  b.words_.assign((n + 63) / 64, 0);
  b.len_ = n;
  return b;
}

// Combines only the words both sets have; this set keeps its length.
void BitVector::or_with(const BitVector& other) {
  const std::size_t n = std::min(words_.size(), other.words_.size());
  for (std::size_t k = 0; k < n; ++k) words_[k] |= other.words_[k];
}

// Counts whole words, so the bits past len_ in the last word must stay zero, as with_len leaves
// them.
std::uint64_t BitVector::one_count() const {
  std::uint64_t n = 0;
  for (const std::uint64_t w : words_) n += static_cast<std::uint64_t>(std::popcount(w));
  return n;
}

std::vector<std::uint64_t> BitVector::negative_list() const {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < len_; ++i)
    if (!get(i)) out.push_back(i);
  return out;
}

// Returns for each vertex the centroid it belongs to; a vertex without neighbours becomes its own.
// Edge targets index the result directly and must be below the number of groups.
std::vector<std::uint32_t> greedy_vertex_cover(const FlatArray<Edge>& graph, bool merge_centroids) {
  constexpr std::uint32_t kUnassigned = std::numeric_limits<std::uint32_t>::max();
  const std::size_t n = graph.groups();
  std::vector<std::uint32_t> centroid(n, kUnassigned);
  std::priority_queue<QEntry> queue;
  for (std::size_t v = 0; v < n; ++v) queue.push({graph.slice(v).size(), static_cast<std::uint32_t>(v)});
  while (!queue.empty()) {
    const QEntry top = queue.top();
    queue.pop();
    const std::uint32_t v = top.vertex;
    if (centroid[v] != kUnassigned) continue;
    // Counts kept in the queue go stale as neighbours are claimed: recount on reaching the top and
    // requeue when the fresh count no longer leads.
    std::uint64_t live = 0;
    std::uint32_t last = kUnassigned;
    // Skips a repeated target only when it directly follows its twin, so duplicate edges have to
    // be adjacent to count once.
    for (const Edge& e : graph.slice(v))
      if (centroid[e.target] == kUnassigned && e.target != last) ++live, last = e.target;
    // On a tie the vertex is taken at once. A requeued entry always carries a smaller count than
    // before, so the loop ends.
    if (!queue.empty() && live < queue.top().count) {
      queue.push({live, v});
      continue;
    }
    centroid[v] = v;
    for (const Edge& e : graph.slice(v)) {
      const std::uint32_t t = e.target;
      // With merging, a vertex that is already a centroid can be claimed as well. Its members
      // still point to it, which the final pass corrects: if 5 points to 3 and 3 now points to 8,
      // 5 moves to 8.
      if (centroid[t] == kUnassigned || (merge_centroids && centroid[t] == t)) centroid[t] = v;
    }
  }
  if (!merge_centroids) return centroid;
  // One step only, read from the cover as it stood, so the order of vertices does not matter.
  std::vector<std::uint32_t> merged = centroid;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t c = centroid[k];
    if (centroid[c] != c) merged[k] = centroid[c];
  }
  return merged;
}

namespace {

// Share of [a, b) covered by the other range; 0 for an empty first range.
double overlap_fraction(std::int64_t a, std::int64_t b, const Range& r) {
  if (a >= b) return 0;
  const std::int64_t lo = std::max<std::int64_t>(a, r.begin), hi = std::min<std::int64_t>(b, r.end);
  return hi > lo ? static_cast<double>(hi - lo) / static_cast<double>(b - a) : 0.0;
}

// Ranges that only touch, such as [0, 10) and [10, 20), do not intersect.
bool intersects(std::int64_t a, std::int64_t b, const Range& r) {
  return std::max<std::int64_t>(a, r.begin) < std::min<std::int64_t>(b, r.end);
}

// Converting an out-of-range double to an integer is undefined in C++, so the limits are handled
// first. Other values are cut toward zero: 37.5 becomes 37.
std::int32_t to_score(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Requires separation on both sequences. The 64-bit sum keeps start plus length from overflowing.
bool ApproxHsp::disjoint_seg(const DiagonalSegment& d) const {
  return !intersects(d.i, std::int64_t{d.i} + d.len, i_range) && !intersects(d.j, std::int64_t{d.j} + d.len, j_range);
}

// Weaker than disjoint_seg: separation on one of the two sequences is enough.
bool ApproxHsp::rel_disjoint_seg(const DiagonalSegment& d) const {
  return !intersects(d.i, std::int64_t{d.i} + d.len, i_range) || !intersects(d.j, std::int64_t{d.j} + d.len, j_range);
}

// The larger overlap of the two sequences decides. A segment of score 50 covered by 25% on one and
// 50% on the other keeps 25.
std::int32_t ApproxHsp::partial_score_seg(const DiagonalSegment& d) const {
  const double f = std::max(overlap_fraction(d.i, std::int64_t{d.i} + d.len, i_range),
                            overlap_fraction(d.j, std::int64_t{d.j} + d.len, j_range));
  return to_score(d.score * (1 - f));
}

// Not symmetric: the score and lengths come from other, and this object only supplies the covered
// ranges.
std::int32_t ApproxHsp::partial_score(const ApproxHsp& other) const {
  const double f = std::max(overlap_fraction(other.i_range.begin, other.i_range.end, i_range),
                            overlap_fraction(other.j_range.begin, other.j_range.end, j_range));
  return to_score(other.score * (1 - f));
}

}  // namespace orvan::protscan
