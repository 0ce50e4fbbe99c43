/*
 * Stores a path as edges, each with the gap before it, and keeps for every position the length
 * from there to the end of the path. Pushes and pops at either end keep edges, gaps and lengths in
 * step, as well as the overlap count of a path marked as a cycle. The front gap must stay bare,
 * since no edge precedes it. The raw operations change one path and leave its conjugate to the
 * caller, and a notification carries such a change to a listener.
 */
#include "orvan/graphasm/repeat_resolution/path.hpp"

#include <algorithm>
#include <utility>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "verifications.hpp"

namespace orvan::graphasm::repeat_resolution {

std::atomic<std::uint64_t> PATH_ID{0};

namespace {
// Lengths are summed in wrapping 64-bit arithmetic with the junction's signed distance.
std::uint64_t saut(std::uint64_t longueur, const Gap& g) {
  // A negative gap wraps to the right result: 100 with a gap of -30 gives 70.
  return longueur + static_cast<std::uint64_t>(static_cast<std::int64_t>(g.gap));
}
}  // namespace

// gaps[i] is the junction between edges[i - 1] and edges[i], so a first edge has no junction to
// describe.
void SimpleBidirectionalPath::push_back(EdgeId e, Gap g) {
  if (edges.empty() && !g.is_bare()) core_types::abandon("PushBack sur un chemin vide exige un Gap() nu");
  edges.push_back(e);
  gaps.push_back(std::move(g));
}

// Takes the half-open range [from, to). The gap before edges[from] refers to an edge outside the
// range, so a bare one replaces it; from == to gives an empty path.
SimpleBidirectionalPath SimpleBidirectionalPath::sub_path(std::size_t from, std::size_t to) const {
  if (to < from || to > size()) core_types::abandon("SubPath hors bornes");
  SimpleBidirectionalPath r;
  if (from < to) {
    r.push_back(edges[from], Gap());
    for (std::size_t i = from + 1; i < to; ++i) r.push_back(edges[i], gaps[i]);
  }
  return r;
}

// An empty path is refused here rather than answered with an empty list, so callers must check for
// edges first.
std::vector<std::size_t> SimpleBidirectionalPath::find_all(EdgeId e) const {
  if (edges.empty()) core_types::abandon("FindAll exige start < Size()");
  std::vector<std::size_t> r;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (edges[i] == e) r.push_back(i);
  return r;
}

void Notification::dispatch(PathListener& l) const {
  // Used when the notification carries no gap, so that the listener still receives a valid
  // reference; static keeps it alive after the call.
  static const Gap nu;
  const Gap& g = gap ? *gap : nu;
  switch (kind) {
    case NotificationKind::PushFront:
      l.front_edge_added(path, edge, g);
      break;
    case NotificationKind::PushBack:
      l.back_edge_added(path, edge, g);
      break;
    case NotificationKind::PopFront:
    case NotificationKind::PopBack:
      l.edge_removed(edge, path);
      break;
  }
}

BidirectionalPath BidirectionalPath::create_from_edge_with_id(const PathGraph& g, EdgeId e, PathId id) {
  BidirectionalPath p(id);
  p.push_back_raw(g, e, Gap());
  return p;
}

BidirectionalPath BidirectionalPath::create_from_simple_with_id(const PathGraph& g, SimpleBidirectionalPath s,
                                                                PathId id) {
  BidirectionalPath p(id);
  if (s.is_empty()) return p;
  // Must come before the sum, or a gap left in front would be counted in the total.
  s.gaps.front() = Gap();
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < s.size(); ++i) total = saut(total + g.length_edge(s.edges[i]), s.gaps[i]);
  // Each next entry drops the previous edge and the gap after it. Edges of 100, 50 and 80 with
  // gaps 0, 10 and -5 give a total of 235, then 235 - 110 = 125, then 125 - 45 = 80, the length of
  // the last edge.
  p.cumulative_len_.push_back(total);
  for (std::size_t i = 1; i < s.size(); ++i)
    p.cumulative_len_.push_back(p.cumulative_len_.back() - saut(g.length_edge(s.edges[i - 1]), s.gaps[i]));
  p.simple_ = std::move(s);
  return p;
}

// Walks the path backwards. The gap before edge i becomes the one before the conjugate of edge i -
// 1, which is why the edge index trails the gap index by one. The weight and the link between the
// two paths are not set here.
BidirectionalPath BidirectionalPath::clone_conjugate_with_id(const PathGraph& g, PathId id) const {
  BidirectionalPath c(id);
  if (is_empty()) return c;
  c.push_back_raw(g, g.conjugate_edge(back()), Gap());
  for (std::size_t i = size() - 1; i >= 1; --i)
    c.push_back_raw(g, g.conjugate_edge(simple_.edges[i - 1]), simple_.gaps[i].conjugate());
  // Set after the pushes, since push_back_raw on a path already marked as a cycle would check each
  // edge against the overlap.
  c.cycle_overlapping_ = cycle_overlapping_;
  return c;
}

// The copy gets a new id and no link to a conjugate, so it can be changed without touching the
// original pair.
BidirectionalPath BidirectionalPath::clone_of() const {
  BidirectionalPath c(PathId::next());
  c.simple_ = simple_;
  c.cumulative_len_ = cumulative_len_;
  c.weight_ = weight_;
  c.cycle_overlapping_ = cycle_overlapping_;
  return c;
}

BidirectionalPath BidirectionalPath::sub_path(const PathGraph& g, std::size_t from, std::size_t to) const {
  return create_from_simple_with_id(g, simple_.sub_path(from, to), PathId::next());
}

void BidirectionalPath::increase_lengths(std::uint64_t delta) {
  for (auto& c : cumulative_len_) c += delta;
}

void BidirectionalPath::decrease_lengths(std::uint64_t delta) {
  for (auto& c : cumulative_len_) c -= delta;
}

Notification BidirectionalPath::push_back_raw(const PathGraph& g, EdgeId e, Gap gap) {
  if (is_empty() && !gap.is_bare()) core_types::abandon("PushBack sur un chemin vide exige un Gap() nu");
  // In a cycle the first cycle_overlapping_ edges repeat at the end, so the next edge must be the
  // one at that index, and the overlap then grows by one.
  if (is_cycle()) {
    const auto i = static_cast<std::size_t>(cycle_overlapping_);
    if (i >= size()) hors_bornes();
    verifier_egalite(e.id, simple_.edges[i].id, "PushBack dans un cycle doit reprendre l'arete attendue");
    ++cycle_overlapping_;
  }
  const std::uint64_t l = g.length_edge(e);
  // Every earlier position is now further from the end. Lengths [100] with a new edge of 50 and a
  // gap of 10 become [160, 50].
  increase_lengths(saut(l, gap));
  cumulative_len_.push_back(l);
  Notification n{NotificationKind::PushBack, id_, e, gap};
  simple_.edges.push_back(e);
  simple_.gaps.push_back(std::move(gap));
  return n;
}

void BidirectionalPath::push_front_raw(const PathGraph& g, EdgeId e, const Gap& gap) {
  if (is_cycle()) {
    const auto co = static_cast<std::size_t>(cycle_overlapping_);
    if (co >= size()) hors_bornes();
    verifier_egalite(e.id, simple_.edges[size() - 1 - co].id,
                     "PushFront dans un cycle doit reprendre l'arete attendue");
    ++cycle_overlapping_;
  }
  const std::uint64_t l = g.length_edge(e);
  if (is_empty()) {
    cumulative_len_.push_front(l);
  } else {
    // The gap now lies before the former first edge, so it goes into that edge's slot, and the new
    // front gets a bare one. Lengths to the end are unchanged for the existing positions.
    simple_.gaps.front() = gap;
    cumulative_len_.push_front(saut(l, gap) + cumulative_len_.front());
  }
  simple_.edges.push_front(e);
  simple_.gaps.push_front(Gap());
}

std::optional<EdgeId> BidirectionalPath::pop_back_raw(const PathGraph& g) {
  if (is_empty()) return std::nullopt;
  const EdgeId e = simple_.edges.back();
  // Done while the last gap is still stored. The last entry is reduced too, perhaps wrapping, but
  // it is dropped at once.
  decrease_lengths(saut(g.length_edge(e), simple_.gaps.back()));
  cumulative_len_.pop_back();
  simple_.edges.pop_back();
  simple_.gaps.pop_back();
  decrease_cycle_overlapping();
  return e;
}

std::optional<EdgeId> BidirectionalPath::pop_front_raw() {
  if (is_empty()) return std::nullopt;
  const EdgeId e = simple_.edges.front();
  cumulative_len_.pop_front();
  simple_.edges.pop_front();
  simple_.gaps.pop_front();
  // The new first edge has lost its predecessor; leaving its old gap would break the check in
  // length().
  if (!is_empty()) simple_.gaps.front() = Gap();
  decrease_cycle_overlapping();
  return e;
}

EdgeId BidirectionalPath::at(std::size_t i) const {
  if (i >= size()) hors_bornes();
  return simple_.edges[i];
}

EdgeId BidirectionalPath::back() const {
  if (is_empty()) hors_bornes();
  return simple_.edges.back();
}

const Gap& BidirectionalPath::gap_at(std::size_t i) const {
  if (i >= size()) hors_bornes();
  return simple_.gaps[i];
}

std::uint64_t BidirectionalPath::length_at(std::size_t i) const {
  if (i >= size()) hors_bornes();
  return cumulative_len_[i];
}

std::uint64_t BidirectionalPath::length() const {
  if (is_empty()) return 0;
  verifier_egalite(simple_.gaps.front().gap, 0, "invariant : gap0 doit valoir 0");
  return cumulative_len_.front();
}

std::optional<std::size_t> BidirectionalPath::find_first(EdgeId e) const {
  const auto it = std::find(simple_.edges.begin(), simple_.edges.end(), e);
  if (it == simple_.edges.end()) return std::nullopt;
  return static_cast<std::size_t>(it - simple_.edges.begin());
}

// Compares edges and ignores gaps. Returns the first position or -1, and an empty path is found at
// 0.
std::int32_t BidirectionalPath::find_first_path(const SimpleBidirectionalPath& other) const {
  const std::size_t n = other.size(), m = size();
  if (n > m) return -1;
  for (std::size_t i = 0; i + n <= m; ++i) {
    std::size_t j = 0;
    while (j < n && simple_.edges[i + j] == other.edges[j]) ++j;
    if (j == n) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Marks the path as a cycle whose first k edges are also its last k. A k out of range or not
// confirmed by the edges and gaps is ignored without notice. For A B C A B and k = 2, positions 0
// and 1 are compared with 3 and 4.
void BidirectionalPath::set_cycle_overlapping(std::int32_t k) {
  const auto m = static_cast<std::int32_t>(size());
  if (k > m) return;
  if (k < 0) return;
  for (std::int32_t i = 0; i < k; ++i) {
    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(m - k + i);
    // At i = 0 the bare front gap is compared with the gap leading into the repeat, so that
    // junction must be bare too.
    if (simple_.edges[a] != simple_.edges[b] || !(simple_.gaps[a] == simple_.gaps[b])) return;
  }
  cycle_overlapping_ = k;
}

}  // namespace orvan::graphasm::repeat_resolution
