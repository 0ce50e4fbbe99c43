// Paths of repeat resolution: runs of graph edges, each preceded by the junction that joins it to
// the edge before. A full path carries its id, the id of its conjugate (the same run on the other
// strand), the length from each edge to the path's end, and its cycle state. Paths change one
// edge at a time at their ends; the pair-level changes live in the path container.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/identifiants.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/repeat_resolution/gap.hpp"

namespace orvan::graphasm::repeat_resolution {

using core_graph::EdgeId;
using core_graph::VertexId;
// What paths read of the graph: edge lengths, conjugates, ends and neighbours.
using PathGraph = core_graph::GraphCore<core_graph::TM>;

// The process-wide counter of path ids: never reset, so ids are never reused and a larger id
// means a later creation.
extern std::atomic<std::uint64_t> PATH_ID;

struct PathId {
  std::uint64_t id = 0;
  std::uint64_t int_id() const { return id; }
  static PathId next() { return PathId{PATH_ID.fetch_add(1)}; }
  // Two consecutive ids at once; the first is returned.
  static PathId next_pair() { return PathId{PATH_ID.fetch_add(2)}; }
  friend auto operator<=>(const PathId&, const PathId&) = default;
};

// A bare run of edges and gaps; gaps[i] is the junction before edges[i], gaps[0] bare.
class SimpleBidirectionalPath {
 public:
  std::deque<EdgeId> edges;
  std::deque<Gap> gaps;

  void push_back(EdgeId e, Gap g);
  // Positions from..to-1, the first with a bare gap.
  SimpleBidirectionalPath sub_path(std::size_t from, std::size_t to) const;
  std::vector<std::size_t> find_all(EdgeId e) const;
  EdgeId at(std::size_t i) const { return edges.at(i); }
  EdgeId front() const { return edges.front(); }
  EdgeId back() const { return edges.back(); }
  const Gap& gap_at(std::size_t i) const { return gaps.at(i); }
  std::size_t size() const { return edges.size(); }
  bool is_empty() const { return edges.empty(); }
};

enum class NotificationKind : std::uint8_t { PushFront = 0, PushBack = 1, PopFront = 2, PopBack = 3 };

class PathListener {
 public:
  virtual ~PathListener() = default;
  virtual void front_edge_added(PathId path, EdgeId e, const Gap& gap) = 0;
  virtual void back_edge_added(PathId path, EdgeId e, const Gap& gap) = 0;
  virtual void edge_removed(EdgeId e, PathId path) = 0;
};

// One change of one path. Pushes carry the junction stored with the added edge (for a front push,
// the junction between the added edge and the former first edge); pops carry none.
struct Notification {
  NotificationKind kind = NotificationKind::PushBack;
  PathId path;
  EdgeId edge;
  std::optional<Gap> gap;

  void dispatch(PathListener& l) const;
};
using Notifications = std::vector<Notification>;

class BidirectionalPath {
 public:
  static BidirectionalPath new_with_id(PathId id) { return BidirectionalPath(id); }
  static BidirectionalPath create_from_edge_with_id(const PathGraph& g, EdgeId e, PathId id);
  // The run's edges and gaps (its first gap made bare), no conjugate, not a cycle.
  static BidirectionalPath create_from_simple_with_id(const PathGraph& g, SimpleBidirectionalPath s, PathId id);

  BidirectionalPath(BidirectionalPath&&) = default;
  BidirectionalPath& operator=(BidirectionalPath&&) = default;
  BidirectionalPath(const BidirectionalPath&) = delete;
  BidirectionalPath& operator=(const BidirectionalPath&) = delete;

  // The conjugate run with that id: weight 1, no conjugate link, cycle state copied.
  BidirectionalPath clone_conjugate_with_id(const PathGraph& g, PathId id) const;
  BidirectionalPath clone_conjugate(const PathGraph& g) const { return clone_conjugate_with_id(g, PathId::next()); }
  // A deep copy under a fresh id, without conjugate link.
  BidirectionalPath clone_of() const;
  // Positions from..to-1 under a fresh id.
  BidirectionalPath sub_path(const PathGraph& g, std::size_t from, std::size_t to) const;

  // Changes of this one path; the container mirrors them on the conjugate.
  Notification push_back_raw(const PathGraph& g, EdgeId e, Gap gap);
  void push_front_raw(const PathGraph& g, EdgeId e, const Gap& gap);
  std::optional<EdgeId> pop_back_raw(const PathGraph& g);
  std::optional<EdgeId> pop_front_raw();

  EdgeId at(std::size_t i) const;
  EdgeId front() const { return at(0); }
  EdgeId back() const;
  const Gap& gap_at(std::size_t i) const;
  std::uint64_t length_at(std::size_t i) const;
  std::uint64_t length() const;
  std::size_t size() const { return simple_.size(); }
  bool is_empty() const { return simple_.is_empty(); }
  PathId id() const { return id_; }
  std::optional<PathId> conj() const { return conj_; }
  void set_conj(PathId c) { conj_ = c; }
  float weight() const { return weight_; }
  void set_weight(float w) { weight_ = w; }
  const SimpleBidirectionalPath& simple() const { return simple_; }
  bool is_cycle() const { return cycle_overlapping_ >= 0; }
  std::int32_t cycle_overlapping() const { return cycle_overlapping_; }
  // Position of the first occurrence of the edge, or none.
  std::optional<std::size_t> find_first(EdgeId e) const;
  // First start at which the other run's edges occur (gaps not compared), or -1.
  std::int32_t find_first_path(const SimpleBidirectionalPath& other) const;
  // Marks the path as a cycle whose last k edges and junctions repeat its first k.
  void set_cycle_overlapping(std::int32_t k);
  void decrease_cycle_overlapping() {
    if (cycle_overlapping_ >= 0) --cycle_overlapping_;
  }

 private:
  explicit BidirectionalPath(PathId id) : id_(id) {}
  void increase_lengths(std::uint64_t delta);
  void decrease_lengths(std::uint64_t delta);

  SimpleBidirectionalPath simple_;
  std::deque<std::uint64_t> cumulative_len_;
  PathId id_;
  std::optional<PathId> conj_;
  float weight_ = 1.0F;
  std::int32_t cycle_overlapping_ = -1;
};

}  // namespace orvan::graphasm::repeat_resolution
