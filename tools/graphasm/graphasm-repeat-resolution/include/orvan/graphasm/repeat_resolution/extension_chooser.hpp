// Choosing among the candidate next edges of a growing path. `filter` keeps the candidates it
// accepts: one is a decision, several an ambiguity, none stops the path there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "orvan/graphasm/repeat_resolution/path_container.hpp"
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"
#include "orvan/graphasm/repeat_resolution/weight_counter.hpp"

namespace orvan::graphasm::repeat_resolution {

using Candidats = std::vector<EdgeWithDistance>;

struct ExtensionChooserBase {
  const Graphe* graph;
  std::shared_ptr<WeightCounter> weight_counter;  // may be absent
  double weight_threshold;
};

class LongReadsExtensionChooser;

class ExtensionChooser {
 public:
  virtual ~ExtensionChooser() = default;
  virtual const ExtensionChooserBase& base() const = 0;
  virtual Candidats filter(const BidirectionalPath& p, const Candidats& candidats) const = 0;

  bool check_threshold(double w) const { return ge(w, base().weight_threshold); }
  bool weight_counter_based() const { return base().weight_counter != nullptr; }
  virtual std::optional<double> prior_coeff() const { return std::nullopt; }
  virtual const LongReadsExtensionChooser* as_long_reads() const { return nullptr; }
  const std::shared_ptr<WeightCounter>& wc() const { return base().weight_counter; }
  double ideal_info(EdgeId e1, EdgeId e2, std::int32_t d) const;
  bool has_ideal_info_edges(EdgeId e1, EdgeId e2, std::int32_t d) const { return gr(ideal_info(e1, e2, d), 0); }
  bool has_ideal_info(const BidirectionalPath& p, EdgeId e, std::int32_t gap) const;
};

// Weighs every candidate with the weight counter after setting aside uninformative positions,
// and keeps those within `priority_coefficient` of the best when the best reaches the threshold.
class SimpleExtensionChooser : public ExtensionChooser {
 public:
  SimpleExtensionChooser(const Graphe& g, std::shared_ptr<WeightCounter> wc, double weight_threshold,
                         double priority_coefficient)
      : base_{&g, std::move(wc), weight_threshold}, priority_coefficient_(priority_coefficient) {}
  const ExtensionChooserBase& base() const override { return base_; }
  Candidats filter(const BidirectionalPath& p, const Candidats& candidats) const override;
  std::optional<double> prior_coeff() const override { return priority_coefficient_; }
  // The positions the weights must ignore.
  Exclusions exclude_edges(const BidirectionalPath& p, const Candidats& candidats) const;

 private:
  void exclude_trivial_with_bulges(const BidirectionalPath& p, Exclusions& x) const;
  ExtensionChooserBase base_;
  double priority_coefficient_;
};

// Looks past the path's end for tip edges that paired reads place there, with the gap estimated
// from the paired distances.
class ScaffoldingExtensionChooser : public ExtensionChooser {
 public:
  ScaffoldingExtensionChooser(const Graphe& g, std::shared_ptr<WeightCounter> wc, double weight_threshold,
                              double min_pair_weight, double min_total_weight, double spread_coefficient,
                              double min_relative_weight, std::uint64_t k)
      : base_{&g, std::move(wc), weight_threshold},
        min_pair_weight_(min_pair_weight),
        min_total_weight_(min_total_weight),
        spread_coefficient_(spread_coefficient),
        min_relative_weight_(min_relative_weight),
        k_(k) {}
  const ExtensionChooserBase& base() const override { return base_; }
  Candidats filter(const BidirectionalPath& p, const Candidats& candidats) const override;

 private:
  ExtensionChooserBase base_;
  double min_pair_weight_;
  double min_total_weight_;
  double spread_coefficient_;
  double min_relative_weight_;
  std::uint64_t k_;
};

// Long-read paths through the path's last edge that agree with its tail vote for the edge that
// follows there.
class LongReadsExtensionChooser : public ExtensionChooser {
 public:
  LongReadsExtensionChooser(const Graphe& g, double weight_threshold, double min_top_weight, double dominance_ratio,
                            std::uint64_t min_unique_length, std::shared_ptr<const GraphCoverageMap> coverage_map,
                            std::shared_ptr<const PathContainer> paths, std::set<EdgeId> unique_edges)
      : base_{&g, nullptr, weight_threshold},
        min_top_weight_(min_top_weight),
        dominance_ratio_(dominance_ratio),
        min_unique_length_(min_unique_length),
        coverage_map_(std::move(coverage_map)),
        paths_(std::move(paths)),
        unique_edges_(std::move(unique_edges)) {}
  const ExtensionChooserBase& base() const override { return base_; }
  Candidats filter(const BidirectionalPath& p, const Candidats& candidats) const override;
  const LongReadsExtensionChooser* as_long_reads() const override { return this; }
  const std::set<EdgeId>& unique_edges() const { return unique_edges_; }

 private:
  ExtensionChooserBase base_;
  double min_top_weight_;
  double dominance_ratio_;
  std::uint64_t min_unique_length_;
  std::shared_ptr<const GraphCoverageMap> coverage_map_;
  std::shared_ptr<const PathContainer> paths_;
  std::set<EdgeId> unique_edges_;
};

}  // namespace orvan::graphasm::repeat_resolution
