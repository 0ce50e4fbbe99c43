/*
 * Grows paths by asking a ranked list of extenders for one step at a time. extend_seeds copies
 * each seed worth growing into a new container, and grow_pair lengthens it at both ends before the
 * next seed is examined. The coverage map is shared by seed filtering, path creation and growth
 * steps.
 */
#include "orvan/graphasm/repeat_resolution/composite_extender.hpp"

#include <bit>

namespace orvan::graphasm::repeat_resolution {

bool CompositeExtender::make_grow_step(const Graphe& g, PathContainer& c, PathId id) {
  // List order is priority: the first extender that makes a step ends the call, and the next call
  // starts again from the front.
  for (auto& e : extenders_)
    if (e->make_grow_step(g, c, *cov_, id)) return true;
  return false;
}

std::size_t CompositeExtender::grow_pair(const Graphe& g, PathContainer& c, PathId id) {
  std::size_t total = 0;
  for (std::size_t round = 0; round < kRoundsMax; ++round) {
    std::size_t steps = 0;
    // The end of the path, then its start: the conjugate's end.
    for (int side = 0; side < 2; ++side) {
      const BidirectionalPath* p = c.get_by_id(id);
      if (p == nullptr) return total;
      PathId target = id;
      if (side == 1) {
        const BidirectionalPath* conj = c.get_conjugate(id);
        if (conj == nullptr) break;
        target = conj->id();
      }
      while (make_grow_step(g, c, target)) ++steps;
    }
    total += steps;
    // Growth at one end may enable growth at the other, so rounds repeat until one adds nothing or
    // kRoundsMax is reached.
    if (steps == 0) break;
  }
  return total;
}

std::vector<std::size_t> progress_points(std::size_t seeds) {
  std::vector<std::size_t> r;
  // With 25 seeds the step is 3, giving 0, 3, 6 and so on up to 24.
  const std::size_t pas = seeds / 10 + 1;
  for (std::size_t i = 0; i < seeds; ++i) {
    if (i > 100 && std::has_single_bit(i)) r.push_back(i);
    if (seeds > 10 && i % pas == 0) r.push_back(i);
  }
  return r;
}

SeedGrowth extend_seeds(const Graphe& g, const PathContainer& seeds, CompositeExtender& extender) {
  SeedGrowth r;
  r.progress = progress_points(seeds.size());
  GraphCoverageMap& cov = extender.coverage();
  const UsedUniqueStorage* used = extender.used();
  for (const PathPair& seed : seeds) {
    const BidirectionalPath& p = seed.get();
    if (p.is_empty()) continue;
    bool taken = false;
    bool covered = true;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const EdgeId e = p.at(i);
      taken |= used != nullptr && used->is_used(e);
      covered &= cov.is_covered_edge(e);
    }
    // One used edge is enough to reject a seed, whereas coverage rejects it only when no edge is
    // uncovered.
    if (taken || covered) continue;
    const PathId id = create_path(g, r.paths, cov, static_cast<const BidirectionalPath&>(p));
    extender.grow_pair(g, r.paths, id);
  }
  r.paths.filter_empty_paths();
  return r;
}

}  // namespace orvan::graphasm::repeat_resolution
