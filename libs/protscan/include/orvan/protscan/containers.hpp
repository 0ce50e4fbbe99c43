// Small containers and graph helpers of the utility layer: a bit set, a grouped array, the greedy
// vertex cover that turns a similarity graph into clusters, and overlap tests between approximate
// high-scoring pairs and diagonal segments.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "orvan/protscan/hsp.hpp"

namespace orvan::protscan {

class BitVector {
 public:
  static BitVector with_len(std::size_t n);
  void set(std::size_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
  bool get(std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
  // ORs the other's words in, over the smaller of the two word counts.
  void or_with(const BitVector& other);
  std::uint64_t one_count() const;
  // Indices below the length whose bit is 0, ascending.
  std::vector<std::uint64_t> negative_list() const;
  const std::vector<std::uint64_t>& words() const { return words_; }
  std::size_t len() const { return len_; }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t len_ = 0;
};

// Items grouped by index: group i holds items[limits[i]] up to (not including) items[limits[i + 1]].
template <class T>
struct FlatArray {
  std::vector<T> items;
  std::vector<std::uint64_t> limits{0};

  std::size_t groups() const { return limits.empty() ? 0 : limits.size() - 1; }
  void push_group(std::span<const T> group) {
    items.insert(items.end(), group.begin(), group.end());
    limits.push_back(items.size());
  }
  // Group i; limits out of order or past the items stop the program.
  std::span<const T> slice(std::size_t i) const {
    if (i + 1 >= limits.size() || limits[i] > limits[i + 1] || limits[i + 1] > items.size()) std::abort();
    return std::span<const T>(items).subspan(limits[i], limits[i + 1] - limits[i]);
  }
};

// An edge of a similarity graph; the vertex cover reads only its target.
struct Edge {
  std::uint32_t target = 0;
  std::int32_t score = 0;
};

// Queue entry of the vertex cover: compared by count, then by vertex.
struct QEntry {
  std::uint64_t count = 0;
  std::uint32_t vertex = 0;
  auto operator<=>(const QEntry&) const = default;
};

// The centroid of every vertex: vertices with the most unassigned neighbours become centroids
// first and claim those neighbours. With `merge_centroids` a centroid may also claim an earlier
// centroid, whose members then follow it.
std::vector<std::uint32_t> greedy_vertex_cover(const FlatArray<Edge>& graph, bool merge_centroids);

struct ApproxHsp {
  Range i_range, j_range;
  std::int32_t score = 0;

  // Neither the segment's i span meets i_range nor its j span meets j_range.
  bool disjoint_seg(const DiagonalSegment& d) const;
  // Either of the two spans misses its range.
  bool rel_disjoint_seg(const DiagonalSegment& d) const;
  // The segment's score less the share of its larger overlap with these ranges.
  std::int32_t partial_score_seg(const DiagonalSegment& d) const;
  // The other's score less the share of its larger overlap with these ranges.
  std::int32_t partial_score(const ApproxHsp& other) const;
};

}  // namespace orvan::protscan
