// Path extenders: one growth step of one path of a container. Both extenders share a loop-aware
// step: before and after their own step they detect long cycles, resolve two special loop shapes
// (two parallel return edges, a hairpin) and, when allowed, short loops of the graph.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "orvan/graphasm/repeat_resolution/extension_chooser.hpp"
#include "orvan/graphasm/repeat_resolution/loop_resolution.hpp"
#include "orvan/graphasm/repeat_resolution/path_container.hpp"
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"

namespace orvan::graphasm::repeat_resolution {

class PathExtender {
 public:
  virtual ~PathExtender() = default;
  // True when the path grew in a way that lets growth go on.
  virtual bool make_grow_step(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) = 0;
};

class LoopDetectingExtender : public PathExtender {
 public:
  LoopDetectingExtender(std::uint64_t min_cycle_length, std::shared_ptr<UsedUniqueStorage> used, bool loops_by_coverage,
                        bool short_loops_enabled)
      : detecteur_(min_cycle_length),
        used_(std::move(used)),
        loops_by_coverage_(loops_by_coverage),
        short_loops_enabled_(short_loops_enabled) {}

  bool make_grow_step(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) override;

  // The path has just closed a long cycle: the repeat is cut off and the cycle recorded.
  bool detect_cycle(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id);
  bool try_to_resolve_two_loops(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id);
  bool try_to_resolve_hairpin(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id);
  bool investigate_short_loop() const {
    return short_loops_enabled_ && (loops_by_coverage_ || can_investigate_short_loop());
  }
  // None when not handled.
  std::optional<bool> try_to_resolve_short_loop(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id);
  bool resolve_short_loop(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) {
    return loops_by_coverage_ ? resolve_short_loop_by_cov(g, c, m, id) : resolve_short_loop_by_pi(g, c, m, id);
  }
  bool try_use_edge(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id, EdgeId e, const Gap& gap) {
    return used_->try_use_edge(g, c, m, id, e, gap);
  }
  const InsertSizeLoopDetector& detecteur() const { return detecteur_; }

 protected:
  virtual bool can_investigate_short_loop() const = 0;
  virtual bool resolve_short_loop_by_cov(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) = 0;
  virtual bool resolve_short_loop_by_pi(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) = 0;
  virtual bool make_simple_grow_step(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) = 0;
  // Resolver steps while the path ends on a short loop; false when the first one changed nothing.
  static bool boucle_de_resolution(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id,
                                   const ShortLoopResolver& r);

  InsertSizeLoopDetector detecteur_;
  std::shared_ptr<UsedUniqueStorage> used_;
  bool loops_by_coverage_;
  bool short_loops_enabled_;
};

// Continues a path through the graph: the chooser picks among the outgoing edges of its end.
class SimpleExtender : public LoopDetectingExtender {
 public:
  // `loops_by_coverage`: short loops resolved by coverage first; `short_loops_enabled`: a single
  // candidate that enters a loop is not held back.
  SimpleExtender(std::uint64_t k, std::uint64_t min_cycle_length,
                 std::shared_ptr<const FlankingCoverageInfo> couverture, std::shared_ptr<UsedUniqueStorage> used,
                 std::shared_ptr<const ExtensionChooser> chooser, bool short_loops_enabled, bool loops_by_coverage,
                 double weight_threshold);
  const ExtensionChooser& chooser() const { return *chooser_; }

 protected:
  bool can_investigate_short_loop() const override { return chooser_->weight_counter_based(); }
  bool resolve_short_loop_by_cov(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) override;
  bool resolve_short_loop_by_pi(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) override;
  bool make_simple_grow_step(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) override;

 private:
  bool boucle_retenue(const Graphe& g, EdgeId dernier, EdgeId candidat) const;
  std::shared_ptr<const ExtensionChooser> chooser_;
  ShortLoopResolver par_couverture_;
  ShortLoopResolver par_paires_;
};

// A junction to be checked across a scaffold gap: the two edges, trims and estimated distance.
struct DescriptionJonction {
  EdgeId gauche;
  EdgeId droite;
  std::uint32_t trim_gauche = 0;
  std::uint32_t trim_droit = 0;
  std::int32_t distance = 0;
};
// Fixes a junction (overlap search between the two edges); none when the join is rejected.
using CorrecteurDeJonction = std::function<std::optional<DescriptionJonction>(const DescriptionJonction&)>;

// Jumps from a sink over a gap in the graph to a tip edge that paired reads place beyond the
// path's end, and records the gap.
class ScaffoldingPathExtender : public LoopDetectingExtender {
 public:
  ScaffoldingPathExtender(const Graphe& g, std::uint64_t min_cycle_length, std::shared_ptr<UsedUniqueStorage> used,
                          std::shared_ptr<const ExtensionChooser> chooser, CorrecteurDeJonction correcteur,
                          std::int32_t k, bool refuse_conjugate_join, bool sinks_only);
  void init_sources(const Graphe& g);
  const Candidats& sources() const { return sources_; }

 protected:
  bool can_investigate_short_loop() const override { return false; }
  bool resolve_short_loop_by_cov(const Graphe&, PathContainer&, GraphCoverageMap&, PathId) override { return false; }
  bool resolve_short_loop_by_pi(const Graphe&, PathContainer&, GraphCoverageMap&, PathId) override { return false; }
  bool make_simple_grow_step(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) override;

 private:
  std::shared_ptr<const ExtensionChooser> chooser_;
  CorrecteurDeJonction correcteur_;
  Candidats sources_;
  std::int32_t k_;
  bool refuse_conjugate_join_;
  bool sinks_only_;
};

// The edges leaving a that end at b, in a's order.
std::vector<EdgeId> get_edges_between(const Graphe& g, VertexId a, VertexId b);
// Registers a copy of the path (fresh id) with its conjugate in the container and the map.
PathId create_path(const Graphe& g, PathContainer& c, GraphCoverageMap& m, const BidirectionalPath& p);

}  // namespace orvan::graphasm::repeat_resolution
