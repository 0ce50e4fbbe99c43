// Which edges count as unique anchors for the single-read chooser: long edges, edges around
// which the single-read paths do not diverge with comparable support, and (unless told
// otherwise) edges whose coverage is low next to that of the long edges.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"
#include "orvan/graphasm/repeat_resolution/weight_counter.hpp"

namespace orvan::graphasm::repeat_resolution {

class LongReadsUniqueEdgeAnalyzer {
 public:
  LongReadsUniqueEdgeAnalyzer(const Graphe& g, std::shared_ptr<const GraphCoverageMap> coverage_map,
                              std::shared_ptr<const PathContainer> paths, double lr_min_weight, double lr_ratio_bound,
                              std::uint64_t unique_edge_length, bool local_ideal_info);
  bool is_unique(EdgeId e) const { return unique_.contains(e); }
  const std::set<EdgeId>& unique_edges() const { return unique_; }

  bool unique_edge(EdgeId e) const;
  // False when both branches are supported above the minimum and within the ratio bound.
  bool significantly_diff_weights(double w1, double w2) const {
    return !(w1 > lr_min_weight_ && w2 > lr_min_weight_ && w1 <= lr_ratio_bound_ * w2 && w2 <= lr_ratio_bound_ * w1);
  }

 private:
  bool check_inconsistence(const BidirectionalPath& p1, const BidirectionalPath& p2, std::size_t a, std::size_t b,
                           const std::set<PathId>& ids) const;
  std::pair<double, double> get_sub_paths_weights(const BidirectionalPath& s1, const BidirectionalPath& s2,
                                                  const std::set<PathId>& ids) const;
  void find_all_unique_coverage_edges();

  const Graphe* g_;
  std::shared_ptr<const GraphCoverageMap> carte_;
  std::shared_ptr<const PathContainer> chemins_;
  double lr_min_weight_;
  double lr_ratio_bound_;
  std::uint64_t unique_edge_length_;
  std::set<EdgeId> unique_;
};

}  // namespace orvan::graphasm::repeat_resolution
