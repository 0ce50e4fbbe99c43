/*
 * Holds paths in pairs, each with its conjugate, and finds a member by scanning the pairs for its
 * id. Growing or shrinking one member at the back makes the mirrored change at the front of the
 * other, so the two stay reverse readings of each other. These edits return notifications, which
 * the caller has to pass on to listeners. Sorting and filtering work on whole pairs and judge them
 * by the first member.
 */
#include "orvan/graphasm/repeat_resolution/path_container.hpp"

#include <algorithm>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::repeat_resolution {

// The members are stored as given, so set_conj must already have linked them or later edits will
// not reach the other one.
void PathContainer::add_pair(BidirectionalPath path, BidirectionalPath conjugate) {
  paires_.push_back(PathPair{std::move(path), std::move(conjugate)});
}

std::optional<PathContainer::Position> PathContainer::position(PathId id) const {
  for (std::size_t i = 0; i < paires_.size(); ++i) {
    if (paires_[i].path.id() == id) return Position{i, false};
    if (paires_[i].conjugate_path.id() == id) return Position{i, true};
  }
  return std::nullopt;
}

const BidirectionalPath* PathContainer::get_by_id(PathId id) const {
  const auto p = position(id);
  if (!p) return nullptr;
  return p->conjugue ? &paires_[p->paire].conjugate_path : &paires_[p->paire].path;
}

// The pointer leads into the container's storage; look the path up again after sorting or
// filtering, which move pairs.
BidirectionalPath* PathContainer::get_mut_by_id(PathId id) {
  const auto p = position(id);
  return p ? &membre(*p) : nullptr;
}

const BidirectionalPath* PathContainer::get_conjugate(PathId id) const {
  const auto p = position(id);
  if (!p) return nullptr;
  return p->conjugue ? &paires_[p->paire].path : &paires_[p->paire].conjugate_path;
}

PathId PathContainer::create_from_edge(const PathGraph& g, EdgeId e) {
  const PathId n = PathId::next_pair();
  BidirectionalPath p = BidirectionalPath::create_from_edge_with_id(g, e, n);
  // next_pair leaves the following id for the conjugate, hence n.id + 1.
  BidirectionalPath c = p.clone_conjugate_with_id(g, PathId{n.id + 1});
  p.set_conj(c.id());
  c.set_conj(n);
  add_pair(std::move(p), std::move(c));
  return n;
}

// Works for either member of a pair. An unknown id gives an empty list, and the path's own
// notification comes before its conjugate's.
Notifications PathContainer::push_back(const PathGraph& g, PathId id, EdgeId e, const Gap& gap) {
  Notifications r;
  const auto pos = position(id);
  if (!pos) return r;
  BidirectionalPath& p = membre(*pos);
  r.push_back(p.push_back_raw(g, e, gap));
  if (const auto cid = p.conj()) {
    if (BidirectionalPath* c = get_mut_by_id(*cid)) {
      const EdgeId ce = g.conjugate_edge(e);
      Gap cg = gap.conjugate();
      c->push_front_raw(g, ce, cg);
      r.push_back(Notification{NotificationKind::PushFront, c->id(), ce, std::move(cg)});
    }
  }
  return r;
}

Notifications PathContainer::push_back_path(const PathGraph& g, PathId id, const BidirectionalPath& other,
                                            const Gap& gap) {
  Notifications r;
  for (std::size_t i = 0; i < other.size(); ++i) {
    // The first gap comes from the caller because the front gap of other is bare. Since
    // other.size() is read again each round, other must not be the path being extended or its
    // conjugate, which grow with it.
    auto n = push_back(g, id, other.at(i), i == 0 ? gap : other.gap_at(i));
    r.insert(r.end(), std::make_move_iterator(n.begin()), std::make_move_iterator(n.end()));
  }
  return r;
}

Notifications PathContainer::pop_back(const PathGraph& g, PathId id) {
  Notifications r;
  const auto pos = position(id);
  if (!pos) return r;
  BidirectionalPath& p = membre(*pos);
  const auto e = p.pop_back_raw(g);
  // An empty path leaves the conjugate alone and reports nothing.
  if (!e) return r;
  r.push_back(Notification{NotificationKind::PopBack, id, *e, std::nullopt});
  if (const auto cid = p.conj()) {
    if (BidirectionalPath* c = get_mut_by_id(*cid)) {
      if (const auto ce = c->pop_front_raw())
        r.push_back(Notification{NotificationKind::PopFront, c->id(), *ce, std::nullopt});
    }
  }
  return r;
}

// Pops edge by edge so that every removal is reported for both members; the conjugate ends up
// empty as well.
Notifications PathContainer::clear_path(const PathGraph& g, PathId id) {
  Notifications r;
  while (true) {
    const BidirectionalPath* p = get_by_id(id);
    if (p == nullptr || p->is_empty()) break;
    auto n = pop_back(g, id);
    r.insert(r.end(), std::make_move_iterator(n.begin()), std::make_move_iterator(n.end()));
  }
  return r;
}

bool PathContainer::avant(const PathPair& a, const PathPair& b, bool reverse) {
  const std::uint64_t la = a.path.length(), lb = b.path.length();
  // Equal lengths are ordered by the first edge's id, ascending even when reverse is set, which
  // makes the order independent of insertion unless the ids match too.
  if (!a.path.is_empty() && !b.path.is_empty() && la == lb) return a.path.front().id < b.path.front().id;
  return reverse ? la > lb : la < lb;
}

void PathContainer::sort_by_length(bool reverse) {
  std::stable_sort(paires_.begin(), paires_.end(),
                   [reverse](const PathPair& a, const PathPair& b) { return avant(a, b, reverse); });
}

void PathContainer::filter_empty_paths() {
  // Checked over all pairs before any is erased, since the erase below looks at the first member
  // alone.
  for (const auto& p : paires_)
    if (p.path.is_empty() && !p.conjugate_path.is_empty())
      core_types::abandon("le filtre doit retenir les deux membres de la paire ou aucun");
  std::erase_if(paires_, [](const PathPair& p) { return p.path.is_empty(); });
}

}  // namespace orvan::graphasm::repeat_resolution
