// Loops met by a growing path: the insert-size cycle detector (a path that repeats its last
// insert-size stretch is cut back and the cycle recorded), and the short loops of the graph (an
// edge followed by a single edge back to its start), rewritten as entry, traversals and exit with
// a count from an estimator.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"
#include "orvan/graphasm/repeat_resolution/requetes_graphe.hpp"
#include "orvan/graphasm/repeat_resolution/weight_counter.hpp"

namespace orvan::graphasm::repeat_resolution {

// A container change with its notices handed to the coverage map.
void pousser(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id, EdgeId e, const Gap& gap);
void retirer(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id, std::size_t n);
// Both members of a pair recorded in the map, tracked.
void subscribe_pair(GraphCoverageMap& m, const PathPair& p);

class InsertSizeLoopDetector {
 public:
  explicit InsertSizeLoopDetector(std::uint64_t insert_size) : insert_size_(insert_size) {}

  // Start of the shortest tail at least `is` long, or -1.
  static std::int32_t find_pos_is(const BidirectionalPath& p, std::uint64_t is);
  // Where the path's last insert-size stretch first occurred, when that is not the tail itself.
  static std::int32_t find_cycle_start(std::uint64_t is, const Graphe& g, const BidirectionalPath& p);
  // Cuts the repeated stretch off the path; returns where the cycle begins, or -1.
  static std::int32_t remove_cycle(std::uint64_t is, const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id);
  // Records one period of the cycle, from `debut` to the path's end, with its conjugate.
  void add_cycled_edges(const Graphe& g, const BidirectionalPath& p, std::int32_t debut);
  // The path has come back into a recorded cycle.
  bool in_existing_loop(const BidirectionalPath& p) const;
  bool check_cycled(const Graphe& g, const BidirectionalPath& p) const {
    return find_cycle_start(insert_size_, g, p) != -1;
  }
  std::uint64_t insert_size() const { return insert_size_; }
  const PathContainer& cycles() const { return cycles_; }

 private:
  PathContainer cycles_;
  GraphCoverageMap cycle_coverage_;
  std::uint64_t insert_size_;
};

class ShortLoopEstimator {
 public:
  virtual ~ShortLoopEstimator() = default;
  // How many times the loop edge is really traversed.
  virtual std::uint64_t estimate_simple_cycle_count(const Graphe& g, const BidirectionalPath& p, EdgeId boucle,
                                                    EdgeId sortie) const = 0;
};

// From coverage: one traversal's coverage is read where the entry leaves and the exit begins.
class CoverageLoopEstimator : public ShortLoopEstimator {
 public:
  explicit CoverageLoopEstimator(std::shared_ptr<const FlankingCoverageInfo> f) : f_(std::move(f)) {}
  std::uint64_t estimate_simple_cycle_count(const Graphe& g, const BidirectionalPath& p, EdgeId boucle,
                                            EdgeId sortie) const override;

 private:
  std::shared_ptr<const FlankingCoverageInfo> f_;
};

// Paired reads first: no support for the loop edge gives 0, pairs spanning a second traversal
// give 2, otherwise coverage decides between 1 and 2.
class CombinedLoopEstimator : public ShortLoopEstimator {
 public:
  CombinedLoopEstimator(std::shared_ptr<const FlankingCoverageInfo> f, std::shared_ptr<WeightCounter> wc,
                        double weight_threshold)
      : couverture_(std::move(f)), wc_(std::move(wc)), weight_threshold_(weight_threshold) {}
  std::uint64_t estimate_simple_cycle_count(const Graphe& g, const BidirectionalPath& p, EdgeId boucle,
                                            EdgeId sortie) const override;

 private:
  CoverageLoopEstimator couverture_;
  std::shared_ptr<WeightCounter> wc_;
  double weight_threshold_;
};

class ShortLoopResolver {
 public:
  ShortLoopResolver(std::shared_ptr<const ShortLoopEstimator> estimator, std::uint64_t k)
      : estimator_(std::move(estimator)), k_(k) {}
  void resolve_short_loop(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) const;

 private:
  std::shared_ptr<const ShortLoopEstimator> estimator_;
  std::uint64_t k_;
};

// The unique edges already taken by paths, so that two paths never claim the same one.
class UsedUniqueStorage {
 public:
  explicit UsedUniqueStorage(std::set<EdgeId> unique = {}) : unique_(std::move(unique)) {}
  bool unique_check_enabled() const { return !unique_.empty(); }
  // Appends the edge unless it is a unique edge another path took, or one this path took before
  // (then the path has closed a cycle and is marked so).
  bool try_use_edge(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id, EdgeId e, const Gap& gap);
  void insert(const Graphe& g, EdgeId e, PathId id);
  bool is_used(EdgeId e) const { return used_.contains(e); }

 private:
  std::set<EdgeId> unique_;
  std::set<EdgeId> used_;
  std::map<PathId, std::set<EdgeId>> used_by_path_;
  bool occupe_ = false;
};

}  // namespace orvan::graphasm::repeat_resolution
