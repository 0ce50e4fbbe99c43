// A two-level interval tree (query coordinates, then subject coordinates) of the HSPs
// found for one subject: answers whether a seed lies inside a stored HSP, and refuses HSPs
// that share a start or end point with a stronger stored one.
#pragma once

#include <cstdint>
#include <vector>

namespace orvan::search {

struct ItreeHsp {
  std::int32_t score = 0;
  std::int32_t query_start = 0;
  std::int32_t query_end = 0;
  std::int32_t subject_start = 0;
  std::int32_t subject_end = 0;
  std::int16_t frame = 0;  // only its sign is compared
};

class IntervalTree {
 public:
  struct Node {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t left_child = 0;   // leaf: the region offset of its HSP
    std::int32_t mid_link = 0;
    std::int32_t right_child = 0;
    std::int32_t hsp_index = -1;   // leaf: index in hsps
  };
  enum class Side { Start, End };

  IntervalTree(std::int32_t query_lo, std::int32_t query_hi, std::int32_t subject_lo,
               std::int32_t subject_hi);
  void reset();
  // Stores the HSP unless a stored HSP shares its start or end point and wins.
  void add(const ItreeHsp& hsp, std::int32_t region_offset);
  bool contains(const ItreeHsp& hsp, std::int32_t region_offset, std::int32_t tolerance) const;

  bool has_hsp_endpoint(const ItreeHsp& hsp, std::int32_t region_offset, Side side);
  // 2: point not shared; 1: the stored HSP wins; 0: it loses.
  int common_endpoint(const ItreeHsp& hsp, std::int32_t region_offset, Side side,
                      std::int32_t leaf) const;
  bool hsp_is_contained(const ItreeHsp& hsp, std::int32_t region_offset, std::int32_t leaf,
                        std::int32_t tolerance) const;

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<ItreeHsp>& hsps() const { return hsps_; }

 private:
  bool is_leaf(std::int32_t n) const { return nodes_[static_cast<std::size_t>(n)].hsp_index >= 0; }
  Node& node(std::int32_t n) { return nodes_[static_cast<std::size_t>(n)]; }
  const Node& node(std::int32_t n) const { return nodes_[static_cast<std::size_t>(n)]; }
  std::int32_t new_node(std::int32_t lo, std::int32_t hi);
  // Places a displaced leaf under a freshly split node.
  void reinsert(std::int32_t leaf, std::int32_t under, bool query_level);
  void place_by_subject(std::int32_t leaf, std::int32_t subject_node);

  std::vector<Node> nodes_;
  std::vector<ItreeHsp> hsps_;
  std::int32_t subject_lo_;
  std::int32_t subject_hi_;
};

}  // namespace orvan::search
