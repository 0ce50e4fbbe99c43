// Cleaning of a path container after growth, so that each stretch of the graph is told once:
// paths contained in others are emptied, paths are cut where one's start repeats another's end,
// ends that only turn onto the other strand are dropped, and every edge no path covers gets a path
// of its own. All comparisons allow a total length difference of `max_path_diff`. Every edit is
// handed to the container's coverage map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"

namespace orvan::graphasm::repeat_resolution {

// Half-open range of edge positions in a path.
struct RangeChemin {
  std::size_t start_pos = 0;
  std::size_t end_pos = 0;
  std::size_t size() const { return end_pos - start_pos; }
  friend bool operator==(const RangeChemin&, const RangeChemin&) = default;
};

// Junction length in front of edge i plus the edge's length.
std::int32_t shift_length(const PathGraph& g, const BidirectionalPath& p, std::size_t i);

class OverlapFindingHelper {
 public:
  OverlapFindingHelper(const PathGraph& g, const GraphCoverageMap& cov, std::uint64_t min_edge_len,
                       std::uint64_t max_path_diff)
      : g_(&g),
        cov_(&cov),
        min_edge_len_(min_edge_len),
        max_path_diff_(max_path_diff),
        try_extend_(max_path_diff > 0) {}

  // P1 from its start against P2 from start2; the range in P1 always starts at 0.
  std::pair<RangeChemin, RangeChemin> compare_paths(const BidirectionalPath& p1, const BidirectionalPath& p2,
                                                    std::size_t start2) const;
  // The paths through the edges that begin within max_path_diff of P's start, ascending.
  std::vector<PathId> find_candidate_paths(const BidirectionalPath& p) const;
  struct Overlap {
    std::size_t e1 = 0;  // P's first e1 edges overlap
    std::size_t s2 = 0, e2 = 0;
  };
  Overlap find_overlap(const BidirectionalPath& p, const BidirectionalPath& c, bool end_start_only) const;
  bool is_subpath(const BidirectionalPath& p, const BidirectionalPath& c) const;

 private:
  bool proche(std::int64_t x) const { return static_cast<std::uint64_t>(x < 0 ? -x : x) <= max_path_diff_; }
  bool jusqu_au_bout(const BidirectionalPath& p, std::size_t i) const;
  const PathGraph* g_;
  const GraphCoverageMap* cov_;
  std::uint64_t min_edge_len_;
  std::uint64_t max_path_diff_;
  bool try_extend_;
};

// Cut positions per path: p cuts before edge p.
using Splits = std::map<PathId, std::set<std::size_t>>;

void mark_start_overlaps(const OverlapFindingHelper& finder, const PathContainer& paths, Splits& splits,
                         const BidirectionalPath& p, bool end_start_only, bool retain_one_copy);

class OverlapRemover {
 public:
  OverlapRemover(const PathContainer& paths, OverlapFindingHelper finder) : paths_(&paths), finder_(finder) {}
  void inner_mark_overlaps(bool end_start_only, bool retain_one_copy);
  void mark_overlaps() {
    inner_mark_overlaps(true, false);
    inner_mark_overlaps(false, true);
  }
  const Splits& splits() const { return splits_; }

 private:
  const PathContainer* paths_;
  OverlapFindingHelper finder_;
  Splits splits_;
};

class PathSplitter {
 public:
  PathSplitter(Splits splits, PathContainer& paths, const PathGraph& g, GraphCoverageMap& cov)
      : splits_(std::move(splits)), paths_(&paths), g_(&g), cov_(&cov) {}
  void split();

 private:
  Notifications split_path(PathId id);
  Splits splits_;
  PathContainer* paths_;
  const PathGraph* g_;
  GraphCoverageMap* cov_;
};

// A copy of the path and a new conjugate as a pair at the end of the container, both followed by
// the coverage map. Returns the copy's id.
PathId create_path(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov, BidirectionalPath p);

// Empties every path contained in another (not its own conjugate), in container order, then drops
// the emptied pairs.
void deduplicate(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov, std::uint64_t max_path_diff);
// Drops a last edge (and through the conjugate a first edge) that ends in an interstrand bulge.
void filter_interstand_bulges(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov);

struct PathExtendResolver {
  static void remove_overlaps_and_artifacts(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov,
                                            std::uint64_t max_path_diff);
  static void remove_overlaps(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov,
                              std::uint64_t max_path_diff);
  static void add_uncovered_edges(const PathGraph& g, PathContainer& paths, GraphCoverageMap& cov);
};

}  // namespace orvan::graphasm::repeat_resolution
