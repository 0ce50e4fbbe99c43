// Path ends carried on along the graph where it leaves them a single way on.
#pragma once

#include <cstdint>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace orvan::graphasm::repeat_resolution {

// Extends the back of every path, and through its conjugate its front, by the edge that is the only
// way out of its last vertex, edge after edge, while the letters added at that end stay within
// `max_added` and the edge is neither on the path (nor its conjugate) nor runs into the conjugate of
// its own start. Cycles are left as they are. Returns the number of edges added.
std::uint64_t extend_single_way_ends(const PathGraph& g, PathContainer& paths, std::uint64_t max_added);

}  // namespace orvan::graphasm::repeat_resolution
