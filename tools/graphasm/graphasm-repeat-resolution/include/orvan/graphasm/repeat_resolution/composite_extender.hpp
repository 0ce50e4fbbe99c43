// Growth of seed paths: the extenders asked in order for each step, a path grown at its end and
// then at its start (through its conjugate), by rounds until nothing grows.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "orvan/graphasm/repeat_resolution/loop_resolution.hpp"
#include "orvan/graphasm/repeat_resolution/path_container.hpp"
#include "orvan/graphasm/repeat_resolution/path_extender.hpp"
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"

namespace orvan::graphasm::repeat_resolution {

class CompositeExtender {
 public:
  // At most this many rounds (end, then start) per path.
  static constexpr std::size_t kRoundsMax = 10;

  CompositeExtender(std::vector<std::unique_ptr<PathExtender>> extenders, GraphCoverageMap& cov,
                    std::shared_ptr<UsedUniqueStorage> used)
      : extenders_(std::move(extenders)), cov_(&cov), used_(std::move(used)) {}

  // One step: the first extender, in order, that grows the path.
  bool make_grow_step(const Graphe& g, PathContainer& c, PathId id);
  // Grows the path of the pair at its end and at its start, round after round, until a round
  // grows neither or the round limit is reached. Returns the number of steps taken.
  std::size_t grow_pair(const Graphe& g, PathContainer& c, PathId id);

  GraphCoverageMap& coverage() { return *cov_; }
  const UsedUniqueStorage* used() const { return used_.get(); }
  std::size_t size() const { return extenders_.size(); }

 private:
  std::vector<std::unique_ptr<PathExtender>> extenders_;
  GraphCoverageMap* cov_;
  std::shared_ptr<UsedUniqueStorage> used_;
};

struct SeedGrowth {
  PathContainer paths;
  std::vector<std::size_t> progress;
};

// Seed indexes at which growth reports its progress: every index above 100 that is a power of
// two, and with more than 10 seeds every multiple of n / 10 + 1, in increasing order (an index
// meeting both rules is listed twice).
std::vector<std::size_t> progress_points(std::size_t seeds);

// Grows each seed in order into the returned container (registered in the extender's coverage
// map). A seed holding a unique edge already taken, or whose edges grown paths already cover, is
// skipped. Pairs left empty on both strands are dropped at the end.
SeedGrowth extend_seeds(const Graphe& g, const PathContainer& seeds, CompositeExtender& extender);

}  // namespace orvan::graphasm::repeat_resolution
