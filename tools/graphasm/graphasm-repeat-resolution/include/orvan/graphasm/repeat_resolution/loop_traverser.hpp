// Loop traversal: a tangle of short edges with one way in and one way out, entered by exactly one
// path and left by exactly one path that both stay inside it on their side, is crossed by joining
// the two paths across a gap (how often the loops are turned is left undetermined).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"

namespace orvan::graphasm::repeat_resolution {

struct GraphComponent {
  std::set<VertexId> vertices;
  std::set<EdgeId> edges;  // edges between two of its vertices
  std::size_t v_size() const { return vertices.size(); }
  static GraphComponent from_vertices(const PathGraph& g, std::set<VertexId> vertices);
};

// Components of the vertices linked by edges no longer than the bound, each vertex placed once,
// taken in increasing vertex order.
class LongEdgesExclusiveSplitter {
 public:
  LongEdgesExclusiveSplitter(const PathGraph& g, std::uint64_t bound)
      : g_(&g), bound_(bound), vertices_(g.vertices()) {}
  std::optional<GraphComponent> next();

 private:
  const PathGraph* g_;
  std::uint64_t bound_;
  std::vector<VertexId> vertices_;
  std::size_t cursor_ = 0;
  std::set<VertexId> placed_;
};

class LoopTraverser {
 public:
  LoopTraverser(const PathGraph& g, std::uint64_t max_edge_length = 1000, std::uint64_t max_component_size = 10,
                std::uint64_t max_path_length = 1000)
      : g_(&g),
        max_edge_length_(max_edge_length),
        max_component_size_(max_component_size),
        max_path_length_(max_path_length) {}
  // The number of joins made.
  std::uint64_t traverse_all_loops(PathContainer& paths, GraphCoverageMap& cov) const;

  // Edges of the longest end of `first` that is also the beginning of `second`.
  static std::uint64_t common_end_size(const SimpleBidirectionalPath& first, const SimpleBidirectionalPath& second);
  static bool is_end_dans_composante(const PathGraph& g, const BidirectionalPath& p, const std::set<VertexId>& vs);
  static bool is_end_dans_composante_aretes(const PathGraph& g, const std::vector<EdgeId>& es,
                                            const std::set<VertexId>& vs);
  static bool is_end_dans_composante_entree(const PathGraph& g, const BidirectionalPath& p, EdgeId e,
                                            const std::set<VertexId>& vs, bool conjugate);

 private:
  bool traverse_loop(EdgeId start, EdgeId finish, const GraphComponent& c, PathContainer& paths,
                     GraphCoverageMap& cov) const;
  const PathGraph* g_;
  std::uint64_t max_edge_length_;
  std::uint64_t max_component_size_;
  std::uint64_t max_path_length_;
};

}  // namespace orvan::graphasm::repeat_resolution
