// Path polishing: at each junction where a path jumps between edges that do not meet in the graph,
// the walks between the two edges are enumerated; a single walk is written into the path, a
// common beginning of several walks is written before a remaining gap, and a long edge that every
// walk crosses is written between two gaps. Each path is polished in both directions.
#pragma once

#include <cstdint>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace orvan::graphasm::repeat_resolution {

// Walks are lists of edges; lengths are sums of edge lengths.
std::uint64_t cumulative_length(const PathGraph& g, const std::vector<EdgeId>& walk);
std::uint64_t min_path_length(const PathGraph& g, const std::vector<std::vector<EdgeId>>& walks);
std::size_t min_path_size(const std::vector<std::vector<EdgeId>>& walks);
std::vector<EdgeId> lcp(const std::vector<std::vector<EdgeId>>& walks);

// The gap to put in front of `next`, after the edges it may append to `r`.
Gap close_gap_dijkstra(const DijkstraGapCloser& closer, const PathGraph& g, BidirectionalPath& r, EdgeId next, Gap gap);
// One pass of one closer over every open junction (edges apart in the graph, gap not final).
BidirectionalPath close_gaps(const PathGraph& g, const BidirectionalPath& p, const DijkstraGapCloser& closer);
// Passes until the number of edges stops changing, at most six.
BidirectionalPath polish(const PathPolisher& polisher, const PathGraph& g, const BidirectionalPath& p);
// The first member of every pair polished one way, then its conjugate the other way; new pairs
// in the same order.
PathContainer polish_paths(const PathPolisher& polisher, const PathGraph& g, const PathContainer& paths);

}  // namespace orvan::graphasm::repeat_resolution
