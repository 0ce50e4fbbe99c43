// Weighing a candidate next edge of a path by the paired reads that join the path's edges to it.
// A provider says which path positions could carry pairs to the candidate and how much support to
// expect there; a counter compares that with the support the library observed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orvan/graphasm/paired_info/xmath.hpp"
#include "orvan/graphasm/repeat_resolution/paired_library.hpp"
#include "orvan/graphasm/repeat_resolution/path.hpp"

namespace orvan::graphasm::repeat_resolution {

// Comparisons that treat values within 4 units in the last place as equal; NaN is never less
// nor greater.
using paired_info::xmath::eq;
using paired_info::xmath::gr;
using paired_info::xmath::ls;
inline bool ge(double a, double b) { return !ls(a, b); }
// floor(x + 0.5 + 1e-10) and its saturating conversions (NaN gives 0).
double math_round(double x);
std::uint64_t vers_u64(double x);
std::int32_t vers_i32(double x);

// The edge's average coverage per (K+1)-mer; 0 for an empty edge.
double cov(const Graphe& g, EdgeId e);

// Start-to-start distance from position i of the path to an edge placed after it across `gap`:
// the suffix length cut to 32 bits, plus the gap, wrapping.
inline std::int32_t distance_depuis(const BidirectionalPath& p, std::size_t i, std::int32_t gap) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p.length_at(i)) + static_cast<std::uint32_t>(gap));
}

struct EdgeWithPairedInfo {
  std::size_t position = 0;
  double weight = 0;
  friend bool operator==(const EdgeWithPairedInfo&, const EdgeWithPairedInfo&) = default;
};
// From the path's last position towards its first.
using PositionsCouvertes = std::vector<EdgeWithPairedInfo>;
using Exclusions = std::set<std::size_t>;

// A candidate extension: the edge and the gap between the path's end and it.
struct EdgeWithDistance {
  std::optional<std::string> annotation;
  EdgeId edge;
  std::int32_t distance = 0;
};

class IdealInfoProvider {
 public:
  virtual ~IdealInfoProvider() = default;
  virtual PositionsCouvertes find_covered_edges(const BidirectionalPath& p, EdgeId candidat,
                                                std::int32_t gap) const = 0;
};

class BasicIdealInfoProvider : public IdealInfoProvider {
 public:
  explicit BasicIdealInfoProvider(std::shared_ptr<PairedInfoLibrary> lib) : lib_(std::move(lib)) {}
  PositionsCouvertes find_covered_edges(const BidirectionalPath& p, EdgeId candidat, std::int32_t gap) const override;

 private:
  std::shared_ptr<PairedInfoLibrary> lib_;
};

inline constexpr std::uint64_t LONGUEUR_NON_FIXEE = std::numeric_limits<std::uint64_t>::max();

// Expected support scaled by the lowest coverage along the path (at least 1), per read start.
class CoverageAwareIdealInfoProvider : public IdealInfoProvider {
 public:
  CoverageAwareIdealInfoProvider(std::shared_ptr<PairedInfoLibrary> lib, const Graphe& g, std::uint64_t read_length,
                                 std::uint64_t k)
      : lib_(std::move(lib)), g_(&g), read_length_(read_length), k_(k) {}
  PositionsCouvertes find_covered_edges(const BidirectionalPath& p, EdgeId candidat, std::int32_t gap) const override;

 private:
  std::shared_ptr<PairedInfoLibrary> lib_;
  const Graphe* g_;
  std::uint64_t read_length_;
  std::uint64_t k_;
};

// The same with one coverage value for the whole library.
class GlobalCoverageAwareIdealInfoProvider : public IdealInfoProvider {
 public:
  GlobalCoverageAwareIdealInfoProvider(std::shared_ptr<PairedInfoLibrary> lib, const Graphe& g,
                                       std::uint64_t read_length, std::uint64_t k, double library_coverage)
      : lib_(std::move(lib)), g_(&g), read_length_(read_length), k_(k), library_coverage_(library_coverage) {}
  PositionsCouvertes find_covered_edges(const BidirectionalPath& p, EdgeId candidat, std::int32_t gap) const override;
  double library_coverage() const { return library_coverage_; }

 private:
  std::shared_ptr<PairedInfoLibrary> lib_;
  const Graphe* g_;
  std::uint64_t read_length_;
  std::uint64_t k_;
  double library_coverage_;
};

struct WeightCounterBase {
  const Graphe* graph;
  std::shared_ptr<PairedInfoLibrary> library;
};

class WeightCounter {
 public:
  virtual ~WeightCounter() = default;
  virtual const WeightCounterBase& base() const = 0;
  // Positions whose observed support is clearly positive.
  virtual std::set<std::size_t> pair_info_exist(const BidirectionalPath& p, EdgeId candidat,
                                                std::int32_t gap) const = 0;
  virtual double count_weight(const BidirectionalPath& p, EdgeId candidat, const Exclusions& exclues,
                              std::int32_t gap) const = 0;
  const std::shared_ptr<PairedInfoLibrary>& paired_library() const { return base().library; }
};

// The observed support, summed (relative to the expected one per position when normalising).
class ReadCountWeightCounter : public WeightCounter {
 public:
  ReadCountWeightCounter(const Graphe& g, std::shared_ptr<PairedInfoLibrary> lib,
                         std::shared_ptr<IdealInfoProvider> provider, bool normalize_by_ideal)
      : base_{&g, std::move(lib)}, provider_(std::move(provider)), normalize_(normalize_by_ideal) {}
  const WeightCounterBase& base() const override { return base_; }
  std::set<std::size_t> pair_info_exist(const BidirectionalPath& p, EdgeId candidat, std::int32_t gap) const override;
  double count_weight(const BidirectionalPath& p, EdgeId candidat, const Exclusions& exclues,
                      std::int32_t gap) const override;
  // The provider's positions with their observed weights.
  PositionsCouvertes count_lib(const BidirectionalPath& p, EdgeId candidat, std::int32_t gap) const;

 private:
  WeightCounterBase base_;
  std::shared_ptr<IdealInfoProvider> provider_;
  bool normalize_;
};

// The share of the expected support that lies on positions whose observed support reaches the
// position threshold.
class PathCoverWeightCounter : public WeightCounter {
 public:
  PathCoverWeightCounter(const Graphe& g, std::shared_ptr<PairedInfoLibrary> lib,
                         std::shared_ptr<IdealInfoProvider> provider, bool normalize_by_ideal,
                         double position_threshold)
      : base_{&g, std::move(lib)},
        provider_(std::move(provider)),
        normalize_(normalize_by_ideal),
        position_threshold_(position_threshold) {}
  const WeightCounterBase& base() const override { return base_; }
  std::set<std::size_t> pair_info_exist(const BidirectionalPath& p, EdgeId candidat, std::int32_t gap) const override;
  double count_weight(const BidirectionalPath& p, EdgeId candidat, const Exclusions& exclues,
                      std::int32_t gap) const override;
  // The entries of `covered` (with their expected weights) whose position is supported.
  PositionsCouvertes count_lib(const BidirectionalPath& p, EdgeId candidat, const PositionsCouvertes& covered,
                               std::int32_t gap) const;

 private:
  WeightCounterBase base_;
  std::shared_ptr<IdealInfoProvider> provider_;
  bool normalize_;
  double position_threshold_;
};

}  // namespace orvan::graphasm::repeat_resolution
