/*
 * Lengthens path ends where the graph leaves a single way forward. Both strands are extended at
 * their back, which covers the two ends of the path, and each end has its own max_added budget.
 */
#include "orvan/graphasm/repeat_resolution/end_extension.hpp"

namespace orvan::graphasm::repeat_resolution {

namespace {

std::uint64_t extend_back(const PathGraph& g, PathContainer& paths, PathId id, std::uint64_t max_added) {
  std::uint64_t added = 0, edges = 0;
  for (;;) {
    const BidirectionalPath* p = paths.get_by_id(id);
    if (p == nullptr || p->is_empty() || p->is_cycle()) break;
    const VertexId v = g.edge_end(p->back());
    if (g.outgoing_edge_count(v) != 1) break;
    const EdgeId e = g.get_unique_outgoing_edge(v);
    const std::uint64_t len = g.length_edge(e);
    // added never exceeds max_added, so the subtraction cannot wrap. With a budget of 100 and 60
    // spent, an edge of 50 stops the walk rather than being cut.
    if (len > max_added - added) break;
    // A walk back onto the path, or a hairpin onto the other strand, is no certain continuation.
    if (p->find_first(e) || p->find_first(g.conjugate_edge(e))) break;
    if (g.edge_end(e) == g.conjugate_vertex(g.edge_start(e))) break;
    (void)paths.push_back(g, id, e, Gap());
    added += len;
    ++edges;
  }
  return edges;
}

}  // namespace

std::uint64_t extend_single_way_ends(const PathGraph& g, PathContainer& paths, std::uint64_t max_added) {
  std::uint64_t edges = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const PathPair& pp = paths.get(i);
    // Both ids are copied out first, since extend_back modifies the container that pp refers into.
    const PathId path = pp.get().id();
    const std::optional<PathId> conj = pp.get().conj();
    edges += extend_back(g, paths, path, max_added);
    if (conj) edges += extend_back(g, paths, *conj, max_added);
  }
  return edges;
}

}  // namespace orvan::graphasm::repeat_resolution
