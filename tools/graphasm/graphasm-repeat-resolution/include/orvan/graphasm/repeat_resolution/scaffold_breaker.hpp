// Scaffold breaking: paths cut at every junction whose ends do not overlap and whose letters are
// unknown, into contigs; and the interstrand-bulge test of a path's last edge.
#pragma once

#include <cstdint>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace orvan::graphasm::repeat_resolution {

// The last edge runs from a vertex to that vertex's conjugate, beside its own conjugate edge, and
// the vertex has no other way on and one way in.
bool ends_with_interstrand_bulge(const PathGraph& g, const BidirectionalPath& p);

struct ScaffoldBreaker {
  // A junction breaks the path when k - gap - both trims is below 0 and no letters fill it.
  static bool breaks(const Gap& gap, std::int32_t k);
  // The pieces of one path, appended to `result` in path order.
  static void split_path(const PathGraph& g, std::int32_t k, const BidirectionalPath& p, PathContainer& result);
  // The pieces of the first member of every pair, then longest first.
  static void break_paths(const PathGraph& g, std::int32_t k, const PathContainer& paths, PathContainer& result);
};

}  // namespace orvan::graphasm::repeat_resolution
