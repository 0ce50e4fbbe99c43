// Which paths run through each edge, with how many of their positions hold it. Filled from a path
// container and kept current by the notices of the container's changes.
#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path.hpp"
#include "orvan/graphasm/repeat_resolution/path_container.hpp"

namespace orvan::graphasm::repeat_resolution {

class GraphCoverageMap : public PathListener {
 public:
  // (path, positions of that path holding the edge), in the order the entries were created.
  using Entrees = std::vector<std::pair<PathId, std::uint64_t>>;

  // Every pair in order, path then conjugate. Untracked paths are counted once and their later
  // changes ignored.
  void add_paths(const PathContainer& paths, bool track);
  void process_path(const BidirectionalPath& p, bool track);
  void edge_added(EdgeId e, PathId p);
  void edge_removed(EdgeId e, PathId p) override;
  void on_notifications(const Notifications& n);

  void front_edge_added(PathId p, EdgeId e, const Gap&) override { edge_added_notifie(e, p); }
  void back_edge_added(PathId p, EdgeId e, const Gap&) override { edge_added_notifie(e, p); }

  // Distinct ids in ascending order.
  std::set<PathId> get_covering_paths(EdgeId e) const;
  const Entrees* get_edge_paths(EdgeId e) const;
  std::size_t get_coverage(EdgeId e) const;
  bool is_covered_edge(EdgeId e) const { return get_coverage(e) > 0; }
  bool is_covered_path(const BidirectionalPath& p) const;
  std::size_t edge_count() const { return covering_.size(); }
  bool is_tracked(PathId p) const { return tracked_.contains(p); }

 private:
  void edge_added_notifie(EdgeId e, PathId p) {
    if (tracked_.contains(p)) edge_added(e, p);
  }
  std::unordered_map<EdgeId, Entrees> covering_;
  std::set<PathId> tracked_;
};

}  // namespace orvan::graphasm::repeat_resolution
