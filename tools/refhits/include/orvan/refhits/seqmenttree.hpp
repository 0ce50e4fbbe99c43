// The query intervals already given to template chains, and how much of a window they cover.
// A small unbalanced tree over disjoint runs, kept in one growable node array.
#pragma once

#include <cstdint>
#include <vector>

namespace orvan::refhits {

struct SeqmentNode {
  std::uint32_t left = 0;  // 0 marks a leaf (the root, slot 0, is never a child)
  std::uint32_t right = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::int32_t covered = 0;  // a run [s, e] covers e - s
};

class SeqmentTree {
 public:
  SeqmentTree() : nodes(64) {}
  void clear() { used = 0; }
  // Adds [start, end]; overlapping or touching runs merge, adjacent ones stay apart.
  void insert(std::uint32_t start, std::uint32_t end);
  // Covered length inside [start, end], searched from `node` (0 for the whole tree).
  std::int32_t covered_in(std::uint32_t node, std::uint32_t start, std::uint32_t end) const;

  std::vector<SeqmentNode> nodes;
  std::uint32_t used = 0;

 private:
  std::int32_t insert_into(std::uint32_t node, std::uint32_t slot);
  std::uint32_t copy_subtree(const std::vector<SeqmentNode>& old, std::uint32_t index);
  bool linked_ = false;
};

}  // namespace orvan::refhits
