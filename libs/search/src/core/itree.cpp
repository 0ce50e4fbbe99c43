/*
 * Stores HSPs in a two-level interval tree to answer whether a new one is contained in a stronger
 * one or shares an endpoint with one. The outer tree splits the query range; an HSP that straddles
 * a midpoint goes into an inner tree that splits the subject range, and one straddling there too
 * joins a linked list. Nodes are indices into nodes_, with 0 meaning no link, since the root is
 * never a child. add first settles shared endpoints, then descends; contains follows the same
 * paths without changing anything.
 */
#include "orvan/search/core/itree.hpp"

#include <cstdlib>

namespace orvan::search {
namespace {

// Adding in 64 bits keeps large bounds from overflowing.
std::int32_t midpoint(std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(lo) + hi) / 2);
}
int sign(std::int16_t f) { return f > 0 ? 1 : (f < 0 ? -1 : 0); }

}  // namespace

IntervalTree::IntervalTree(std::int32_t query_lo, std::int32_t query_hi, std::int32_t subject_lo,
                           std::int32_t subject_hi)
    : subject_lo_(subject_lo), subject_hi_(subject_hi) {
  nodes_.reserve(100);
  nodes_.push_back(Node{query_lo, query_hi, 0, 0, 0, -1});
}

// Keeps the query and subject bounds, so the tree can be refilled for the same ranges.
void IntervalTree::reset() {
  const Node root{nodes_[0].lo, nodes_[0].hi, 0, 0, 0, -1};
  nodes_.clear();
  nodes_.push_back(root);
  hsps_.clear();
}

// Growing nodes_ can move the nodes, so references to them do not survive this call; the indices
// do.
std::int32_t IntervalTree::new_node(std::int32_t lo, std::int32_t hi) {
  nodes_.push_back(Node{lo, hi, 0, 0, 0, -1});
  return static_cast<std::int32_t>(nodes_.size() - 1);
}

// Hangs a leaf directly into a subject node. The child links are overwritten, so s_node must be
// newly made.
void IntervalTree::place_by_subject(std::int32_t leaf, std::int32_t s_node) {
  const ItreeHsp& h = hsps_[static_cast<std::size_t>(node(leaf).hsp_index)];
  const std::int32_t m = midpoint(node(s_node).lo, node(s_node).hi);
  if (m > h.subject_end) {
    node(s_node).left_child = leaf;
  } else if (m < h.subject_start) {
    node(s_node).right_child = leaf;
  } else {
    node(leaf).mid_link = node(s_node).mid_link;
    node(s_node).mid_link = leaf;
  }
}

// Moves an existing leaf below a freshly split, still empty node, by the same midpoint rule that
// add uses.
void IntervalTree::reinsert(std::int32_t leaf, std::int32_t under, bool query_level) {
  const ItreeHsp& h = hsps_[static_cast<std::size_t>(node(leaf).hsp_index)];
  // A leaf has no children; its left_child holds the query offset of its HSP instead.
  const std::int32_t off = node(leaf).left_child;
  const std::int32_t a = query_level ? off + h.query_start : h.subject_start;
  const std::int32_t b = query_level ? off + h.query_end : h.subject_end;
  const std::int32_t m = midpoint(node(under).lo, node(under).hi);
  if (m > b) {
    node(under).left_child = leaf;
  } else if (m < a) {
    node(under).right_child = leaf;
  } else if (!query_level) {
    // The leaf becomes the only entry of a new straddling list, so it must not carry an old link
    // along.
    node(leaf).mid_link = 0;
    node(under).mid_link = leaf;
  } else {
    const std::int32_t s = new_node(subject_lo_, subject_hi_);
    node(under).mid_link = s;
    place_by_subject(leaf, s);
  }
}

void IntervalTree::add(const ItreeHsp& hsp, std::int32_t off) {
  // Either check may unlink weaker stored HSPs that share an endpoint. If a stored one wins, the
  // new HSP is not added.
  if (has_hsp_endpoint(hsp, off, Side::Start)) return;
  if (has_hsp_endpoint(hsp, off, Side::End)) return;
  hsps_.push_back(hsp);
  nodes_.push_back(Node{0, 0, off, 0, 0, static_cast<std::int32_t>(hsps_.size() - 1)});
  const auto leaf = static_cast<std::int32_t>(nodes_.size() - 1);

  bool query_level = true;
  std::int32_t a = off + hsp.query_start, b = off + hsp.query_end;
  std::int32_t n = 0;
  for (;;) {
    const std::int32_t lo = node(n).lo, hi = node(n).hi;
    const std::int32_t m = midpoint(lo, hi);
    // The interval has to lie wholly on one side to descend. With bounds 0 to 100 the midpoint is
    // 50: 10 to 30 goes left, 60 to 80 right, and 40 to 50 stays, since touching the midpoint
    // counts as straddling.
    const bool go_left = m > b;
    const bool go_right = m < a;
    if (go_left || go_right) {
      const std::int32_t child = go_left ? node(n).left_child : node(n).right_child;
      if (child == 0) {
        (go_left ? node(n).left_child : node(n).right_child) = leaf;
        return;
      }
      if (!is_leaf(child)) {
        n = child;
        continue;
      }
      // A node of a single point cannot be split; an interval reaching past it (outside
      // the bounds given at creation) is kept as straddling it.
      if (lo < hi) {
        // The slot holds a single leaf, so a node takes its place and both HSPs are sorted below
        // it. Say 10 to 30 sits left of 50 and 35 to 45 arrives: the new node spans 0 to 50 with
        // midpoint 25, the old leaf straddles it and the new one goes right.
        const std::int32_t split = go_left ? new_node(lo, m) : new_node(m + 1, hi);
        (go_left ? node(n).left_child : node(n).right_child) = split;
        reinsert(child, split, query_level);
        n = split;
        continue;
      }
    }
    if (query_level) {
      if (node(n).mid_link == 0) {
        // The index goes through a local because new_node may move the nodes while the link is
        // being assigned.
        const std::int32_t s = new_node(subject_lo_, subject_hi_);
        node(n).mid_link = s;
      }
      n = node(n).mid_link;
      // From here on the same loop descends by subject coordinates.
      query_level = false;
      a = hsp.subject_start;
      b = hsp.subject_end;
      continue;
    }
    node(leaf).mid_link = node(n).mid_link;
    node(n).mid_link = leaf;
    return;
  }
}

// Returns 2 if the endpoint is not shared, 1 if the stored HSP wins and 0 if the new one does. The
// higher score wins, then the shorter query span, then the shorter subject span, with full ties
// going to the stored HSP. At equal scores a stored 10 to 40 beats a new 10 to 50.
int IntervalTree::common_endpoint(const ItreeHsp& hsp, std::int32_t off, Side side,
                                  std::int32_t leaf) const {
  const Node& l = node(leaf);
  const ItreeHsp& st = hsps_[static_cast<std::size_t>(l.hsp_index)];
  const bool start = side == Side::Start;
  const bool shared = l.left_child == off && sign(st.frame) == sign(hsp.frame) &&
                      (start ? st.query_start == hsp.query_start && st.subject_start == hsp.subject_start
                             : st.query_end == hsp.query_end && st.subject_end == hsp.subject_end);
  if (!shared) return 2;
  if (st.score != hsp.score) return st.score > hsp.score ? 1 : 0;
  const std::int32_t sq = st.query_end - st.query_start, hq = hsp.query_end - hsp.query_start;
  if (sq != hq) return sq < hq ? 1 : 0;
  return (st.subject_end - st.subject_start) <= (hsp.subject_end - hsp.subject_start) ? 1 : 0;
}

// Follows the single point q, and s in the inner trees, because an HSP with that endpoint can only
// lie along this path. Returns true when a stored HSP wins; losers met on the way are unlinked but
// stay in hsps_.
bool IntervalTree::has_hsp_endpoint(const ItreeHsp& hsp, std::int32_t off, Side side) {
  const bool start = side == Side::Start;
  const std::int32_t q = off + (start ? hsp.query_start : hsp.query_end);
  const std::int32_t s = start ? hsp.subject_start : hsp.subject_end;
  std::int32_t n = 0;
  for (;;) {
    if (node(n).mid_link != 0) {
      std::int32_t sn = node(n).mid_link;
      for (;;) {
        // The straddling list: a losing stored HSP is unlinked.
        std::int32_t prev = 0;
        std::int32_t leaf = node(sn).mid_link;
        while (leaf != 0) {
          // Read before the comparison so that the walk can go on after the leaf is unlinked.
          const std::int32_t next = node(leaf).mid_link;
          const int r = common_endpoint(hsp, off, side, leaf);
          if (r == 1) return true;
          if (r == 0) {
            (prev == 0 ? node(sn).mid_link : node(prev).mid_link) = next;
          } else {
            prev = leaf;
          }
          leaf = next;
        }
        const std::int32_t m = midpoint(node(sn).lo, node(sn).hi);
        if (m == s) break;
        // A reference into nodes_ is fine here, as no node is added during the search.
        std::int32_t& link = m > s ? node(sn).left_child : node(sn).right_child;
        if (link == 0) break;
        if (!is_leaf(link)) {
          sn = link;
          continue;
        }
        const int r = common_endpoint(hsp, off, side, link);
        if (r == 1) return true;
        if (r == 0) link = 0;
        break;
      }
    }
    const std::int32_t m = midpoint(node(n).lo, node(n).hi);
    // An interval ending exactly on the midpoint is kept as straddling, and that tree has just
    // been searched.
    if (m == q) return false;
    std::int32_t& link = m > q ? node(n).left_child : node(n).right_child;
    if (link == 0) return false;
    if (!is_leaf(link)) {
      n = link;
      continue;
    }
    const int r = common_endpoint(hsp, off, side, link);
    if (r == 1) return true;
    if (r == 0) link = 0;
    return false;
  }
}

bool IntervalTree::hsp_is_contained(const ItreeHsp& g, std::int32_t off, std::int32_t leaf,
                                    std::int32_t tol) const {
  const Node& l = node(leaf);
  const ItreeHsp& st = hsps_[static_cast<std::size_t>(l.hsp_index)];
  // Equal offsets let the ranges be compared below without adding the offset to either side.
  if (l.left_child != off || st.score < g.score || sign(st.frame) != sign(g.frame)) return false;
  auto inside = [](std::int32_t lo, std::int32_t v, std::int32_t hi) { return lo <= v && v <= hi; };
  if (!inside(st.query_start, g.query_start, st.query_end) || !inside(st.query_start, g.query_end, st.query_end) ||
      !inside(st.subject_start, g.subject_start, st.subject_end) ||
      !inside(st.subject_start, g.subject_end, st.subject_end))
    return false;
  if (tol == 0) return true;
  // One close end is enough. Against a container on diagonal 0, query 20 to 60 with subject 25 to
  // 61 differs by 5 at the start and 1 at the end, so tolerance 3 accepts it.
  const std::int64_t d_start = std::int64_t{g.subject_start} - g.query_start - (std::int64_t{st.subject_start} - st.query_start);
  const std::int64_t d_end = std::int64_t{g.subject_end} - g.query_end - (std::int64_t{st.subject_end} - st.query_end);
  return std::llabs(d_start) < tol || std::llabs(d_end) < tol;
}

// Looks for one stored HSP, at least as strong, that encloses g. At each query node the inner tree
// of straddling HSPs is searched before moving on to the side where g lies.
bool IntervalTree::contains(const ItreeHsp& g, std::int32_t off, std::int32_t tol) const {
  std::int32_t n = 0;
  const std::int32_t qa = off + g.query_start, qb = off + g.query_end;
  for (;;) {
    if (is_leaf(n)) return hsp_is_contained(g, off, n, tol);
    if (node(n).mid_link != 0) {
      std::int32_t sn = node(n).mid_link;
      for (;;) {
        if (is_leaf(sn)) {
          if (hsp_is_contained(g, off, sn, tol)) return true;
          break;
        }
        for (std::int32_t leaf = node(sn).mid_link; leaf != 0; leaf = node(leaf).mid_link)
          if (hsp_is_contained(g, off, leaf, tol)) return true;
        const std::int32_t m = midpoint(node(sn).lo, node(sn).hi);
        std::int32_t child;
        if (m > g.subject_end) {
          child = node(sn).left_child;
        } else if (m < g.subject_start) {
          child = node(sn).right_child;
        } else {
          break;
        }
        if (child == 0) break;
        sn = child;
      }
    }
    const std::int32_t m = midpoint(node(n).lo, node(n).hi);
    std::int32_t child;
    if (m > qb) {
      child = node(n).left_child;
    } else if (m < qa) {
      child = node(n).right_child;
    } else {
      // g itself straddles this midpoint, so any HSP enclosing it does too and was in the inner
      // tree just searched.
      return false;
    }
    if (child == 0) return false;
    n = child;
  }
}

}  // namespace orvan::search
