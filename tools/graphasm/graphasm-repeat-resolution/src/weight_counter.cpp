/*
 * Scores how well paired reads support extending a path by a candidate edge. A provider first
 * lists the path positions where pair information is expected, with an ideal weight; the counters
 * then fetch the observed pairs at those positions. ReadCountWeightCounter sums the observed
 * weights, while PathCoverWeightCounter returns the share of the expected weight that was actually
 * seen. Exclusions are path positions and are left out of the sums.
 */
#include "orvan/graphasm/repeat_resolution/weight_counter.hpp"

#include <cmath>
#include <limits>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::repeat_resolution {

// Halves go up, so 2.5 gives 3 and -2.5 gives -2. The small term also lifts values that rounding
// error left just under a half.
double math_round(double x) { return std::floor((x + 0.5) + 1e-10); }

// Converting an out-of-range or NaN double to an integer is undefined, so NaN and negatives become
// 0 and large values are capped.
std::uint64_t vers_u64(double x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

std::int32_t vers_i32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

double cov(const Graphe& g, EdgeId e) {
  const std::uint64_t l = g.length_edge(e);
  return l == 0 ? 0.0 : static_cast<double>(g.edge_data(e).raw_coverage) / static_cast<double>(l);
}

namespace {
PositionsCouvertes basique(const PairedInfoLibrary& lib, const BidirectionalPath& p, EdgeId c, std::int32_t gap) {
  PositionsCouvertes r;
  // Runs from the last edge to the first, so positions come out in descending order. Only positive
  // weights are kept, which lets the counters divide by them.
  for (std::size_t i = p.size(); i-- > 0;) {
    const double w = lib.ideal_paired_info(p.at(i), c, distance_depuis(p, i, gap));
    if (gr(w, 0)) r.push_back({i, w});
  }
  return r;
}

// Coverage per read start: at least 1, divided by twice the read length beyond k.
double facteur(double m, std::uint64_t read_length, std::uint64_t k) {
  if (read_length == LONGUEUR_NON_FIXEE)
    core_types::abandon("VERIFY(read_length_ != -1ul) : la longueur de lecture n'est pas initialisée");
  // Coverage 20 with reads of 100 and k = 55 gives 20 / (2 * 45), about 0.22. When the reads
  // aren't longer than k the division is skipped, as the divisor would be zero or negative.
  double f = 1 > m ? 1.0 : m;
  if (read_length > k) f /= 2 * (static_cast<double>(read_length) - static_cast<double>(k));
  return f;
}

PositionsCouvertes mis_a_l_echelle(PositionsCouvertes r, double f) {
  for (auto& x : r) x.weight *= f;
  return r;
}
}  // namespace

PositionsCouvertes BasicIdealInfoProvider::find_covered_edges(const BidirectionalPath& p, EdgeId c,
                                                              std::int32_t gap) const {
  return basique(*lib_, p, c, gap);
}

PositionsCouvertes CoverageAwareIdealInfoProvider::find_covered_edges(const BidirectionalPath& p, EdgeId c,
                                                                      std::int32_t gap) const {
  // On an empty path the minimum below would remain the largest double and become the scale.
  if (p.is_empty()) core_types::abandon("VERIFY(path.Size() > 0)");
  double m = std::numeric_limits<double>::max();
  // The least covered edge sets the scale for the whole path.
  for (std::size_t i = 0; i < p.size(); ++i) m = std::min(m, cov(*g_, p.at(i)));
  const double f = facteur(m, read_length_, k_);
  return mis_a_l_echelle(basique(*lib_, p, c, gap), f);
}

PositionsCouvertes GlobalCoverageAwareIdealInfoProvider::find_covered_edges(const BidirectionalPath& p, EdgeId c,
                                                                            std::int32_t gap) const {
  const double f = facteur(library_coverage_, read_length_, k_);
  return mis_a_l_echelle(basique(*lib_, p, c, gap), f);
}

PositionsCouvertes ReadCountWeightCounter::count_lib(const BidirectionalPath& p, EdgeId c, std::int32_t gap) const {
  PositionsCouvertes r;
  for (const auto& [i, attendu] : provider_->find_covered_edges(p, c, gap)) {
    // The observed count is taken at the same distance the provider used, so the two weights can
    // be compared.
    double w = base_.library->count_paired_info_from_interval(p.at(i), c, distance_depuis(p, i, gap), false);
    if (normalize_) w /= attendu;
    r.push_back({i, w});
  }
  return r;
}

double ReadCountWeightCounter::count_weight(const BidirectionalPath& p, EdgeId c, const Exclusions& exclues,
                                            std::int32_t gap) const {
  double s = 0.0;
  for (const auto& x : count_lib(p, c, gap))
    if (!exclues.contains(x.position)) s += x.weight;
  return s;
}

std::set<std::size_t> ReadCountWeightCounter::pair_info_exist(const BidirectionalPath& p, EdgeId c,
                                                              std::int32_t gap) const {
  std::set<std::size_t> r;
  for (const auto& x : count_lib(p, c, gap))
    if (gr(x.weight, 0)) r.insert(x.position);
  return r;
}

PositionsCouvertes PathCoverWeightCounter::count_lib(const BidirectionalPath& p, EdgeId c,
                                                     const PositionsCouvertes& covered, std::int32_t gap) const {
  PositionsCouvertes r;
  for (const auto& x : covered) {
    double w =
        base_.library->count_paired_info_from_interval(p.at(x.position), c, distance_depuis(p, x.position, gap), false);
    if (normalize_) w /= x.weight;
    // Keeps the expected weight, not the observed one; the observed value only decides whether the
    // position counts as supported.
    if (ge(w, position_threshold_)) r.push_back(x);
  }
  return r;
}

// With expected weights 2, 3 and 5 of which the first two are supported, the result is 5 / 10 =
// 0.5. An excluded position leaves both sums.
double PathCoverWeightCounter::count_weight(const BidirectionalPath& p, EdgeId c, const Exclusions& exclues,
                                            std::int32_t gap) const {
  const auto covered = provider_->find_covered_edges(p, c, gap);
  const auto supported = count_lib(p, c, covered, gap);
  double s = 0.0, t = 0.0;
  for (const auto& x : supported)
    if (!exclues.contains(x.position)) s += x.weight;
  for (const auto& x : covered)
    if (!exclues.contains(x.position)) t += x.weight;
  // Avoids 0 / 0 when nothing is expected or everything is excluded. A NaN total passes this test
  // and gives a NaN result.
  if (!std::isnan(t) && eq(t, 0)) return 0;
  return s / t;
}

std::set<std::size_t> PathCoverWeightCounter::pair_info_exist(const BidirectionalPath& p, EdgeId c,
                                                              std::int32_t gap) const {
  const auto covered = provider_->find_covered_edges(p, c, gap);
  std::set<std::size_t> r;
  for (const auto& x : count_lib(p, c, covered, gap))
    if (gr(x.weight, 0)) r.insert(x.position);
  return r;
}

}  // namespace orvan::graphasm::repeat_resolution
