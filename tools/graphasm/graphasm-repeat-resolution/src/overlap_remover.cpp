/*
 * Tidies a set of paths: it drops paths contained in others, cuts shared stretches into paths of
 * their own, trims ends that form interstrand bulges, and gives uncovered edges a path.
 * Comparisons tolerate differences up to a length limit. Cut positions are collected per path id
 * before any cut is made, and a further pass removes the duplicates that cutting produces.
 * Candidates for comparison come from the coverage map, so it must follow every change to the
 * container.
 */
#include "orvan/graphasm/repeat_resolution/overlap_remover.hpp"

#include <algorithm>

#include "orvan/graphasm/repeat_resolution/scaffold_breaker.hpp"

namespace orvan::graphasm::repeat_resolution {

// Length that step i adds to the path, gap included. Unsigned arithmetic makes an overflow wrap
// instead of being undefined.
std::int32_t shift_length(const PathGraph& g, const BidirectionalPath& p, std::size_t i) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p.gap_at(i).gap) +
                                   static_cast<std::uint32_t>(g.length_edge(p.at(i))));
}

bool OverlapFindingHelper::jusqu_au_bout(const BidirectionalPath& p, std::size_t i) const {
  // Unsigned: a negative sum never qualifies.
  const std::uint64_t reste = static_cast<std::uint64_t>(static_cast<std::int64_t>(p.gap_at(i).gap)) + p.length_at(i);
  return reste <= max_path_diff_;
}

// Aligns p1 from its beginning with p2 from start2. The first match must fall on start2 itself,
// though p1 may skip a short head. For A B C against X A B D with start2 = 1, the ranges before
// extension are 0 to 2 and 1 to 3, ends excluded.
std::pair<RangeChemin, RangeChemin> OverlapFindingHelper::compare_paths(const BidirectionalPath& p1,
                                                                        const BidirectionalPath& p2,
                                                                        std::size_t start2) const {
  if (p1.is_empty()) return {{0, 0}, {start2, start2}};
  std::size_t matched1 = 0, j = start2;
  std::int32_t d1 = 0;
  for (std::size_t i = 0; i < p1.size() && proche(d1); ++i) {
    bool trouve = false;
    std::int32_t d2 = 0;
    for (std::size_t k = j; k < p2.size(); ++k) {
      if ((matched1 == 0 && k > start2) || !proche(d2)) break;
      // d1 and d2 hold the lengths skipped since the last match; adding the gaps compares both
      // distances to the shared edge. The first match has no earlier one to measure from, so it is
      // exempt.
      if (p2.at(k) == p1.at(i) &&
          (matched1 == 0 || proche(std::int64_t{p1.gap_at(i).gap} + d1 - (std::int64_t{p2.gap_at(k).gap} + d2)))) {
        matched1 = i + 1;
        j = k + 1;
        d1 = 0;
        trouve = true;
        break;
      }
      d2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(d2) +
                                     static_cast<std::uint32_t>(shift_length(*g_, p2, k)));
    }
    if (!trouve)
      d1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(d1) +
                                     static_cast<std::uint32_t>(shift_length(*g_, p1, i)));
  }
  RangeChemin r1{0, matched1}, r2{start2, j};
  // Leftovers within max_path_diff_ count as matched, so a later cut does not leave a tiny piece.
  if (try_extend_ && matched1 > 0) {
    if (matched1 < p1.size() && jusqu_au_bout(p1, matched1)) r1.end_pos = p1.size();
    if (j < p2.size() && jusqu_au_bout(p2, j)) r2.end_pos = p2.size();
    if (start2 > 0 && p2.length() - p2.length_at(start2) <= max_path_diff_) r2.start_pos = 0;
  }
  return {r1, r2};
}

// Searches through the leading edges of p, up to the same limit that compare_paths allows for a
// skipped head. The result can include p itself and its conjugate, which callers must handle.
std::vector<PathId> OverlapFindingHelper::find_candidate_paths(const BidirectionalPath& p) const {
  std::set<PathId> r;
  std::uint64_t acc = 0;
  for (std::size_t i = 0; i < p.size() && acc <= max_path_diff_; ++i) {
    if (g_->length_edge(p.at(i)) >= min_edge_len_) {
      const auto ids = cov_->get_covering_paths(p.at(i));
      r.insert(ids.begin(), ids.end());
    }
    // A negative sum becomes a huge unsigned value and ends the scan.
    acc += static_cast<std::uint64_t>(static_cast<std::int64_t>(shift_length(*g_, p, i)));
  }
  return {r.begin(), r.end()};
}

// The longest match on p wins, and on a tie one that reaches the end of c. With end_start_only,
// matches stopping short of that end are ignored.
OverlapFindingHelper::Overlap OverlapFindingHelper::find_overlap(const BidirectionalPath& p, const BidirectionalPath& c,
                                                                 bool end_start_only) const {
  Overlap best;
  for (std::size_t s = 0; s < c.size(); ++s) {
    const auto [r1, r2] = compare_paths(p, c, s);
    const Overlap o{r1.end_pos, r2.start_pos, r2.end_pos};
    if (end_start_only) {
      if (o.e2 == c.size() && o.e1 >= best.e1) best = o;
    } else if (o.e1 > best.e1 || (o.e1 == best.e1 && o.e2 == c.size())) {
      best = o;
    }
  }
  return best;
}

bool OverlapFindingHelper::is_subpath(const BidirectionalPath& p, const BidirectionalPath& c) const {
  for (std::size_t s = 0; s < c.size(); ++s)
    if (compare_paths(p, c, s).first.end_pos == p.size()) return true;
  return false;
}

// Records where the beginning of p stops being shared with another path. The end of p is handled
// by a second call on its conjugate.
void mark_start_overlaps(const OverlapFindingHelper& finder, const PathContainer& paths, Splits& splits,
                         const BidirectionalPath& p, bool end_start_only, bool retain_one_copy) {
  const std::optional<PathId> pc = p.conj();
  auto marque = [&](PathId id, std::size_t pos) {
    const auto it = splits.find(id);
    return it != splits.end() && it->second.contains(pos);
  };
  std::set<std::size_t> nouvelles;
  for (const PathId id : finder.find_candidate_paths(p)) {
    const BidirectionalPath* c = paths.get_by_id(id);
    if (c == nullptr || c->is_empty()) continue;
    const auto o = finder.find_overlap(p, *c, end_start_only);
    if (o.e1 == 0) continue;
    const bool lui_meme = c->id() == p.id(), conjugue = pc && c->id() == *pc;
    if (retain_one_copy && !lui_meme && !conjugue) {
      // The same stretch may already be due for a cut in c, at its start or, seen from the
      // conjugate, at its end. For c of 5 edges and an overlap on 3 to 5, the mark sought on the
      // conjugate is 2.
      const bool deja =
          (o.s2 == 0 && marque(c->id(), o.e2)) || (o.e2 == c->size() && c->conj() && marque(*c->conj(), o.e2 - o.s2));
      if (deja) continue;
    }
    std::size_t coupe = o.e1;
    if (lui_meme) continue;
    // c->size() - o.e2 is where the mirrored copy begins in p, and the cut must not run into it.
    // With 10 edges, e1 = 6 and e2 = 7, the cut is at 3.
    if (conjugue) coupe = std::min(coupe, c->size() - o.e2);
    if (coupe > 0) nouvelles.insert(coupe);
  }
  splits[p.id()].insert(nouvelles.begin(), nouvelles.end());
}

void OverlapRemover::inner_mark_overlaps(bool end_start_only, bool retain_one_copy) {
  for (const PathPair& pp : *paths_) {
    const BidirectionalPath& p = pp.get();
    if (p.is_empty()) continue;
    // A positive value, set by try_use_edge, is the index where the cycle begins, so the lead-in
    // is cut off there. At 0 there is no lead-in and no mark.
    const std::int32_t k = p.cycle_overlapping();
    if (k < 0) {
      mark_start_overlaps(finder_, *paths_, splits_, p, end_start_only, retain_one_copy);
      mark_start_overlaps(finder_, *paths_, splits_, pp.get_conjugate(), end_start_only, retain_one_copy);
    } else if (k > 0) {
      splits_[p.id()].insert(static_cast<std::size_t>(k));
    }
  }
}

// The move into the container comes last, so the id and the coverage entries are taken while p and
// c still hold their edges.
PathId create_path(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov, BidirectionalPath p) {
  BidirectionalPath c = p.clone_conjugate(g);
  p.set_conj(c.id());
  c.set_conj(p.id());
  const PathId id = p.id();
  cov.process_path(p, true);
  cov.process_path(c, true);
  paths.add_pair(std::move(p), std::move(c));
  return id;
}

// Earlier pieces become new paths and the last one keeps the old id. For 10 edges with a cut at 3,
// and one at 4 on the conjugate, the positions are 3 and 6: new paths take 0 to 3 and 3 to 6, and
// the original keeps 6 to 10.
Notifications PathSplitter::split_path(PathId id) {
  const BidirectionalPath* p = paths_->get_by_id(id);
  if (p == nullptr) return {};
  const std::size_t n = p->size();
  const std::optional<PathId> cid = p->conj();
  std::set<std::size_t> positions;
  if (const auto it = splits_.find(id); it != splits_.end()) positions = it->second;
  if (cid) {
    if (const auto it = splits_.find(*cid); it != splits_.end())
      for (const std::size_t x : it->second) positions.insert(n - x);
  }
  std::size_t prev = 0;
  for (const std::size_t pos : positions) {
    if (pos == 0) continue;
    if (pos == n) break;
    // The path is fetched again by id, because create_path adds to the container on each turn.
    create_path(*g_, *paths_, *cov_, paths_->get_by_id(id)->sub_path(*g_, prev, pos));
    prev = pos;
  }
  Notifications r;
  if (!cid) return r;
  // Popping the back of the conjugate removes the front of the path, which the new pieces now
  // hold.
  for (std::size_t i = 0; i < prev; ++i) {
    auto x = paths_->pop_back(*g_, *cid);
    r.insert(r.end(), std::make_move_iterator(x.begin()), std::make_move_iterator(x.end()));
  }
  return r;
}

void PathSplitter::split() {
  // Ids are listed first, as split_path adds pairs to the container being walked.
  std::vector<PathId> ids;
  for (const PathPair& pp : *paths_) ids.push_back(pp.get().id());
  for (const PathId id : ids) cov_->on_notifications(split_path(id));
}

void deduplicate(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov, std::uint64_t max_path_diff) {
  std::vector<PathId> ids;
  for (const PathPair& pp : paths) ids.push_back(pp.get().id());
  for (const PathId id : ids) {
    const BidirectionalPath* p = paths.get_by_id(id);
    if (p == nullptr) continue;
    const OverlapFindingHelper finder(g, cov, 0, max_path_diff);
    bool redondant = false;
    for (const PathId cid : finder.find_candidate_paths(*p)) {
      const BidirectionalPath* c = paths.get_by_id(cid);
      if (c == nullptr || cid == id || (p->conj() && cid == *p->conj())) continue;
      if (finder.is_subpath(*p, *c)) {
        redondant = true;
        break;
      }
    }
    // Clearing at once and updating coverage keeps one of two equal paths: the survivor no longer
    // finds its twin.
    if (redondant) cov.on_notifications(paths.clear_path(g, id));
  }
  paths.filter_empty_paths();
}

void filter_interstand_bulges(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov) {
  std::vector<std::pair<PathId, PathId>> paires;
  for (const PathPair& pp : paths) paires.emplace_back(pp.get().id(), pp.get_conjugate().id());
  Notifications toutes;
  auto retirer = [&](PathId id) {
    const BidirectionalPath* p = paths.get_by_id(id);
    if (p == nullptr || !ends_with_interstrand_bulge(g, *p)) return;
    auto n = paths.pop_back(g, id);
    toutes.insert(toutes.end(), std::make_move_iterator(n.begin()), std::make_move_iterator(n.end()));
  };
  // Trying both strands lets each end of a path lose an edge.
  for (const auto& [a, b] : paires) {
    retirer(a);
    retirer(b);
  }
  cov.on_notifications(toutes);
}

void PathExtendResolver::add_uncovered_edges(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov) {
  for (const EdgeId e : g.edges()) {
    // One edge of a conjugate pair is enough, as its path comes with the opposite strand; a
    // self-conjugate edge passes this test.
    if (e > g.conjugate_edge(e) || cov.is_covered_edge(e)) continue;
    const PathId id = paths.create_from_edge(g, e);
    const auto pos = paths.position(id);
    const PathPair& pp = paths.get(pos->paire);
    cov.process_path(pp.get(), true);
    cov.process_path(pp.get_conjugate(), true);
  }
}

void PathExtendResolver::remove_overlaps(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov,
                                         std::uint64_t max_path_diff) {
  paths.sort_by_length(false);
  OverlapRemover remover(paths, OverlapFindingHelper(g, cov, 0, max_path_diff));
  // Marking is complete before the first cut, so positions refer to uncut paths.
  remover.mark_overlaps();
  PathSplitter(remover.splits(), paths, g, cov).split();
  deduplicate(g, paths, cov, max_path_diff);
}

void PathExtendResolver::remove_overlaps_and_artifacts(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov,
                                                       std::uint64_t max_path_diff) {
  deduplicate(g, paths, cov, max_path_diff);
  remove_overlaps(g, paths, cov, max_path_diff);
  filter_interstand_bulges(g, paths, cov);
  // Comes after the trimming, which can leave an edge without a path.
  add_uncovered_edges(g, paths, cov);
  paths.sort_by_length(true);
}

}  // namespace orvan::graphasm::repeat_resolution
