/*
 * Cuts paths at gaps whose letters are unknown and collects the pieces in another container,
 * sorted by length once every path has been split. It also recognises paths that end in a bulge
 * between the two strands.
 */
#include "orvan/graphasm/repeat_resolution/scaffold_breaker.hpp"

namespace orvan::graphasm::repeat_resolution {

bool ends_with_interstrand_bulge(const PathGraph& g, const BidirectionalPath& p) {
  if (p.is_empty()) return false;
  const EdgeId e = p.back();
  const VertexId v = g.edge_start(e);
  // An edge from v to v's conjugate has a conjugate edge with the same two ends, so the pair forms
  // the bulge.
  if (g.edge_end(e) != g.conjugate_vertex(v)) return false;
  if (g.conjugate_edge(e) == e) return false;
  if (g.outgoing_edge_count(v) != 2) return false;
  return g.incoming_edge_count(v) == 1;
}

bool ScaffoldBreaker::breaks(const Gap& gap, std::int32_t k) {
  return gap.overlap_after_trim(static_cast<std::uint32_t>(k)) < 0 && !gap.seq.has_value();
}

void ScaffoldBreaker::split_path(const PathGraph& g, std::int32_t k, const BidirectionalPath& p,
                                 PathContainer& result) {
  const std::size_t n = p.size();
  std::size_t i = 0;
  while (i < n) {
    // The new piece starts from the edge alone, so the breaking gap is not carried over.
    const PathId piece = result.create_from_edge(g, p.at(i));
    ++i;
    while (i < n && !breaks(p.gap_at(i), k)) {
      (void)result.push_back(g, piece, p.at(i), p.gap_at(i));
      ++i;
    }
  }
}

void ScaffoldBreaker::break_paths(const PathGraph& g, std::int32_t k, const PathContainer& paths,
                                  PathContainer& result) {
  for (const PathPair& pp : paths) split_path(g, k, pp.get(), result);
  result.sort_by_length(true);
}

}  // namespace orvan::graphasm::repeat_resolution
