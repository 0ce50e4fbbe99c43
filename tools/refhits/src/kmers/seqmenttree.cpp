/*
 * Keeps disjoint segments in a binary tree and sums how much of a range they cover. Leaves hold
 * the segments, inner nodes the span and covered total of their two children. The root stays in
 * slot 0, so a left link of 0 marks a leaf. insert places the new segment in the first free slot,
 * and insert_into merges it into a leaf or turns a leaf into a pair.
 */
#include "orvan/refhits/seqmenttree.hpp"

#include <algorithm>

namespace orvan::refhits {

std::uint32_t SeqmentTree::copy_subtree(const std::vector<SeqmentNode>& old, std::uint32_t index) {
  const std::uint32_t at = used++;
  nodes[at] = old[index];
  if (old[index].left != 0) {
    nodes[at].left = copy_subtree(old, old[index].left);
    nodes[at].right = copy_subtree(old, old[index].right);
  }
  return at;
}

void SeqmentTree::insert(std::uint32_t start, std::uint32_t end) {
  // An insert can take two slots, and growth has to happen before the descent because insert_into
  // holds references into nodes.
  if (used + 2 >= nodes.size()) {
    // Doubling compacts the reachable nodes to the front.
    std::vector<SeqmentNode> old(2 * nodes.size());
    old.swap(nodes);
    const bool had_root = used != 0;
    used = 0;
    if (had_root) copy_subtree(old, 0);
  }
  const auto length = static_cast<std::int32_t>(end - start);
  if (used == 0) {
    nodes[0] = {0, 0, start, end, length};
    used = 1;
    return;
  }
  const std::uint32_t n = used;
  nodes[n] = {0, 0, start, end, length};
  linked_ = false;
  nodes[0].covered = insert_into(0, n);
  // A segment that was merged leaves its slots unlinked, and the next insert reuses them.
  if (linked_) used += 2;
}

std::int32_t SeqmentTree::insert_into(std::uint32_t t, std::uint32_t s) {
  const std::uint32_t is = nodes[s].start, ie = nodes[s].end;
  SeqmentNode& T = nodes[t];
  if (T.left == 0) {
    if (ie < T.start) {
      nodes[s + 1] = {0, 0, T.start, T.end, T.covered};
      SeqmentNode& R = nodes[t];
      R.left = s;
      R.right = s + 1;
      R.start = is;
      R.covered += nodes[s].covered;
      linked_ = true;
    } else if (is <= T.end) {
      T.start = std::min(T.start, is);
      T.end = std::max(T.end, ie);
      T.covered = static_cast<std::int32_t>(T.end - T.start);
      nodes[s].covered = 0;
    } else {
      nodes[s + 1] = {0, 0, T.start, T.end, T.covered};
      SeqmentNode& R = nodes[t];
      R.left = s + 1;
      R.right = s;
      R.end = ie;
      R.covered += nodes[s].covered;
      linked_ = true;
    }
    return nodes[t].covered;
  }
  if (is < T.start && ie > T.end) {
    T = {0, 0, is, ie, nodes[s].covered};
    nodes[s].covered = 0;
    return T.covered;
  }
  T.start = std::min(T.start, is);
  T.end = std::max(T.end, ie);
  const std::uint32_t L = T.left, R = T.right;
  std::int32_t covered;
  if (ie < nodes[R].start) {
    covered = nodes[R].covered + insert_into(L, s);
  } else if (is >= nodes[R].start || is > nodes[L].end) {
    covered = nodes[L].covered + insert_into(R, s);
  } else {
    const std::uint32_t l_end = nodes[L].end;
    // The segment reaches both children, so each half merges into existing leaves and slot s can
    // serve twice. With leaves 10-20 and 30-40, inserting 15-35 sends 21-35 right, giving 21-40
    // (19), and 15-20 left, staying within 10-20 (10), for a total of 29.
    nodes[s] = {0, 0, l_end + 1, ie, static_cast<std::int32_t>(ie - l_end - 1)};
    covered = insert_into(R, s);
    nodes[s] = {0, 0, is, l_end, static_cast<std::int32_t>(l_end - is)};
    covered += insert_into(L, s);
  }
  nodes[t].covered = covered;
  return covered;
}

std::int32_t SeqmentTree::covered_in(std::uint32_t node, std::uint32_t a, std::uint32_t b) const {
  if (used == 0) return 0;
  std::int32_t sum = 0;
  for (;;) {
    const SeqmentNode& x = nodes[node];
    if (b < x.start || x.end < a) return sum;
    if (a <= x.start && x.end <= b) return sum + x.covered;
    if (x.left == 0) return sum + static_cast<std::int32_t>(std::min(b, x.end) - std::max(a, x.start));
    sum += covered_in(x.left, a, b);
    node = x.right;
  }
}

}  // namespace orvan::refhits
