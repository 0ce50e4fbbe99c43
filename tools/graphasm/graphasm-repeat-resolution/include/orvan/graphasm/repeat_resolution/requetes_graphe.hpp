// What repeat resolution asks of the assembly graph: bounded shortest paths between vertices
// (loop traversal), short-loop detection at a path's end, flanking coverages near an edge's ends,
// and an edge's letters. All read the graph without changing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "orvan/graphasm/core_graph/coverage_index.hpp"
#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/repeat_resolution/gap.hpp"

namespace orvan::graphasm::repeat_resolution {

using core_graph::EdgeId;
using core_graph::VertexId;
using Coeur = core_graph::GraphCore<core_graph::TM>;

struct GrapheBoucles {
  // The edges of a shortest path from `de` to `vers` of length at most `borne`; empty when there
  // is none within the bound and the 3000-vertex limit, and when `de` is `vers`.
  static std::vector<EdgeId> plus_court_chemin_borne(const Coeur& g, VertexId de, VertexId vers, std::uint64_t borne);
};

// For an edge u -> v: (loop edge v -> u, exit edge, entry edge into u) when v has two ways out
// and one way in and u one way out and two ways in.
std::optional<std::tuple<EdgeId, EdgeId, EdgeId>> get_loop_and_exit(const Coeur& g, EdgeId e);

class LoopDetector {
 public:
  LoopDetector(const Coeur& g, const std::vector<EdgeId>& chemin) : g_(&g), chemin_(&chemin) {}
  // The path ends with u -> v -> u around a short loop.
  bool prev_edge_in_short_loop() const;

 private:
  const Coeur* g_;
  const std::vector<EdgeId>* chemin_;
};

// Average coverage near the start and near the end of an edge.
class FlankingCoverageInfo {
 public:
  virtual ~FlankingCoverageInfo() = default;
  virtual double get_in_cov(EdgeId e) const = 0;
  virtual double get_out_cov(EdgeId e) const = 0;
};

class InfoFlanquante : public FlankingCoverageInfo {
 public:
  explicit InfoFlanquante(const core_graph::FlankingCoverage& f) : f_(&f) {}
  double get_in_cov(EdgeId e) const override { return f_->coverage_of_start(e); }
  double get_out_cov(EdgeId e) const override { return f_->coverage_of_end(e); }

 private:
  const core_graph::FlankingCoverage* f_;
};

struct ScaffoldGraph {
  static std::string edge_sequence(const Coeur& g, EdgeId e) { return g.edge_data(e).sequence.to_string_seq(); }
};

}  // namespace orvan::graphasm::repeat_resolution
