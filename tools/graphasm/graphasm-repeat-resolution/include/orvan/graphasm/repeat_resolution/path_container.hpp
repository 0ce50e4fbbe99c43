// The paths of one repeat-resolution stage: an ordered list of pairs, each a path and its
// conjugate. Pair-level changes keep both members mirrored and return their notices for the
// coverage maps that follow the container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path.hpp"

namespace orvan::graphasm::repeat_resolution {

struct PathPair {
  BidirectionalPath path;
  BidirectionalPath conjugate_path;

  const BidirectionalPath& get() const { return path; }
  const BidirectionalPath& get_conjugate() const { return conjugate_path; }
  std::uint64_t length() const { return path.length(); }
};

class PathContainer {
 public:
  // Where a path with a given id sits: its pair and whether it is the pair's conjugate member.
  struct Position {
    std::size_t paire;
    bool conjugue;
  };

  PathContainer() = default;
  PathContainer(PathContainer&&) = default;
  PathContainer& operator=(PathContainer&&) = default;

  std::size_t size() const { return paires_.size(); }
  bool empty() const { return paires_.empty(); }
  const PathPair& get(std::size_t i) const { return paires_.at(i); }
  PathPair& get_mut(std::size_t i) { return paires_.at(i); }
  const std::vector<PathPair>& paires() const { return paires_; }
  auto begin() const { return paires_.begin(); }
  auto end() const { return paires_.end(); }

  // Adds a pair as it stands (both members already built and linked by the caller).
  void add_pair(BidirectionalPath path, BidirectionalPath conjugate);
  void clear() { paires_.clear(); }

  // The first path with that id in container order, the path member of a pair tested first.
  std::optional<Position> position(PathId id) const;
  const BidirectionalPath* get_by_id(PathId id) const;
  BidirectionalPath* get_mut_by_id(PathId id);
  // The other member of the pair that holds the path with that id.
  const BidirectionalPath* get_conjugate(PathId id) const;

  // A new pair from one edge, ids n and n + 1, appended at the end; returns n. No notice.
  PathId create_from_edge(const PathGraph& g, EdgeId e);
  // Pushes at the back of the path and mirrors the push at the front of its conjugate.
  Notifications push_back(const PathGraph& g, PathId id, EdgeId e, const Gap& gap);
  // Pushes the other run's edges in order, the first with the given gap, the others with theirs.
  Notifications push_back_path(const PathGraph& g, PathId id, const BidirectionalPath& other, const Gap& gap);
  Notifications pop_back(const PathGraph& g, PathId id);
  Notifications clear_path(const PathGraph& g, PathId id);

  // Stable: longest first with reverse true, shortest first otherwise; equal non-empty lengths
  // by ascending first edge whatever the direction.
  void sort_by_length(bool reverse);
  static bool avant(const PathPair& a, const PathPair& b, bool reverse);
  // Drops the pairs whose path is empty (their conjugates must be empty too).
  void filter_empty_paths();

 private:
  BidirectionalPath& membre(Position p) { return p.conjugue ? paires_[p.paire].conjugate_path : paires_[p.paire].path; }
  std::vector<PathPair> paires_;
};

struct DijkstraGapCloser {
  std::uint64_t max_path_len = 0;  // bound of the graph searches across a gap
  std::int32_t min_gap = 0;        // smallest gap distance the closer writes
};

// Gap closing settings of the polishing pass: one closer searching within max_path_len and
// writing no gap below k + 10.
struct PathPolisher {
  std::vector<DijkstraGapCloser> gap_closers;
  PathPolisher(std::uint64_t max_path_len, std::uint32_t k)
      : gap_closers{DijkstraGapCloser{max_path_len, static_cast<std::int32_t>(k + 10U)}} {}
};

}  // namespace orvan::graphasm::repeat_resolution
