/*
 * Answers questions about read pairs that link two edges, using a clustered distance index and the
 * library's insert size statistics. The constructor truncates the statistics and turns the insert
 * size histogram into probabilities, from which an expected weight for a pair is computed and
 * cached. The other queries share one walk over the index that shifts stored distances by the
 * first edge's length, then filter, list or sum the points. A pair without a histogram adds
 * nothing to a list and gives a sum of zero.
 */
#include "orvan/graphasm/repeat_resolution/paired_library.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orvan/graphasm/paired_info/statistiques.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::repeat_resolution {

namespace {
// Truncation toward zero, saturated at both ends, NaN giving 0.
std::int32_t tronque_i32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}
std::uint64_t tronque_u64(double x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}
// The variance is cut to a whole number, so 2.9 widens a window by 2. It is returned in 64 bits so
// that the bounds computed from it cannot overflow.
std::int64_t var_de(const paired_info::Point& p) { return tronque_i32(p.variance); }

// Calls f(point) for every stored point of (e1, e2) with its distance measured from the start of
// e1 (the stored distance plus e1's length, in single precision as the index gives it), without
// copying the histogram. False when the pair has no histogram.
template <class F>
bool parcourir(const paired_info::BufferClusterise& index, EdgeId e1, EdgeId e2, std::uint64_t shift, F&& f) {
  const paired_info::PointsClusterises* h = index.gaps(e1, e2);
  if (h == nullptr) return false;
  const auto s = static_cast<float>(shift);
  for (paired_info::Point p : *h) {
    p.d += s;
    f(p);
  }
  return true;
}
}  // namespace

std::int32_t arrondi_distance(float x) { return paired_info::round_to_zero_f32(x); }

// The addresses of the graph and the index are kept, so both must outlive the library.
PairedInfoLibraryWithIndex::PairedInfoLibraryWithIndex(const Graphe& g, std::uint64_t k,
                                                       const StatistiquesBibliotheque& stats,
                                                       const paired_info::BufferClusterise& index)
    : g_(&g),
      index_(&index),
      k_(k),
      read_length_(stats.read_length),
      insert_size_(tronque_u64(stats.mean_insert_size)),
      is_min_(static_cast<std::uint64_t>(std::max(0, tronque_i32(stats.left_quantile)))),
      is_max_(static_cast<std::uint64_t>(std::max(0, tronque_i32(stats.right_quantile)))),
      is_var_(stats.deviation),
      is_mate_pairs_(stats.is_mate_pairs) {
  // The total covers the whole histogram, including sizes outside the quantiles that are dropped
  // below. With counts 10, 80 and 10 and the outer two out of range, the kept size has probability
  // 0.8, not 1.
  double total = 0;
  for (const auto& [n, c] : stats.insert_size_histogram) total += static_cast<double>(c);
  for (const auto& [n, c] : stats.insert_size_histogram) {
    if (n < 0 || static_cast<std::uint64_t>(n) < is_min_ || static_cast<std::uint64_t>(n) > is_max_) continue;
    distribution_.emplace(n, static_cast<double>(c) / total);
  }
}

// Sums, over the insert sizes n, the probability of n times the number c of positions that fit it.
// The edges matter only through their lengths, so pairs with equal lengths and the same d share a
// cache entry.
double PairedInfoLibraryWithIndex::ideal_paired_info(EdgeId e1, EdgeId e2, std::int32_t d) const {
  const std::uint64_t l1 = g_->length_edge(e1), l2 = g_->length_edge(e2);
  const Cle cle{l1, l2, d};
  if (const auto it = memo_.find(cle); it != memo_.end()) return it->second;
  // Lengths and positions in 64-bit: the same values as 32-bit arithmetic for graph-sized edges,
  // without its wrap-around.
  const std::int64_t L1 = static_cast<std::int32_t>(l1), L2 = static_cast<std::int32_t>(l2);
  const std::int64_t F = d >= 0 ? L1 : L2, S = d >= 0 ? L2 : L1;
  const std::int64_t I = std::abs(static_cast<std::int64_t>(d)) - F, J = S + I - 1;
  const auto R = static_cast<std::int64_t>(static_cast<std::int32_t>(read_length_));
  const auto K = static_cast<std::int64_t>(static_cast<std::int32_t>(k_));
  double somme = 0.0;
  for (const auto& [n, p] : distribution_) {
    // Written as a negation so that NaN is skipped too, which is what the division gives when all
    // the histogram counts are 0.
    if (!(p > 0)) continue;
    std::int64_t c;
    if (d == 0) {
      c = L1 + 2 * R - n - K - 1;
    } else {
      // With lengths 1000 and 500, d = 1200, R = 100, K = 55 and n = 400: I = 200 and J = 699, lo
      // = max(156, -744) = 156, hi = min(699, 299) = 299, so c = 144. An empty range counts as 0.
      const std::int64_t lo = std::max(I + K - R + 1, n + K - F - 2 * R + 1);
      const std::int64_t hi = std::min(J, n - R - 1);
      c = hi >= lo ? hi - lo + 1 : 0;
    }
    somme += p * static_cast<double>(c);
  }
  memo_.emplace(cle, somme);
  return somme;
}

// Keeps the neighbours of e that have at least one point in [min, max], both ends included. The
// result set is emptied first, so earlier content is lost.
std::size_t PairedInfoLibraryWithIndex::find_jump_edges(EdgeId e, std::set<EdgeId>& result, std::int32_t min,
                                                        std::int32_t max, std::uint64_t min_len) const {
  result.clear();
  const auto fmin = static_cast<float>(min), fmax = static_cast<float>(max);
  for (EdgeId t : index_->voisins(e)) {
    if (t == e || g_->length_edge(t) < min_len) continue;
    bool dedans = false;
    parcourir(*index_, e, t, g_->length_edge(e), [&](const paired_info::Point& p) {
      dedans = dedans || (!paired_info::xmath::ls_f32(p.d, fmin) && !paired_info::xmath::gr_f32(p.d, fmax));
    });
    if (dedans) result.insert(t);
  }
  return result.size();
}

// Appends to both vectors without clearing them, so entries correspond by index only if the
// vectors had equal sizes on entry.
void PairedInfoLibraryWithIndex::count_distances(EdgeId e1, EdgeId e2, std::vector<std::int32_t>& distances,
                                                 std::vector<double>& weights) const {
  if (e1 == e2) return;
  parcourir(*index_, e1, e2, g_->length_edge(e1), [&](const paired_info::Point& p) {
    distances.push_back(arrondi_distance(p.d));
    weights.push_back(static_cast<double>(p.weight));
  });
}

// Sums the weights of points near the given distance, widened by each point's own variance. With
// distance 500, insert size 400, bounds 300 and 500 and variance 10, the interval form accepts 390
// to 610, while the plain form accepts 490 to 510.
double PairedInfoLibraryWithIndex::count_paired_info_from_interval(EdgeId e1, EdgeId e2, std::int32_t distance,
                                                                   bool from_interval) const {
  const std::int64_t D = distance;
  const auto is = static_cast<std::int64_t>(static_cast<std::int32_t>(insert_size_));
  const auto mn = static_cast<std::int64_t>(static_cast<std::int32_t>(is_min_));
  const auto mx = static_cast<std::int64_t>(static_cast<std::int32_t>(is_max_));
  double somme = 0.0;
  parcourir(*index_, e1, e2, g_->length_edge(e1), [&](const paired_info::Point& p) {
    const std::int64_t r = arrondi_distance(p.d), v = var_de(p);
    const bool dedans = from_interval ? (D + mn - v - is <= r && r <= D + mx + v - is) : (D - v <= r && r <= D + v);
    if (dedans) somme += static_cast<double>(p.weight);
  });
  return somme;
}

// Both bounds are included and no variance margin is added; min greater than max gives 0.
double PairedInfoLibraryWithIndex::count_paired_info_between(EdgeId e1, EdgeId e2, std::int32_t min,
                                                             std::int32_t max) const {
  double somme = 0.0;
  parcourir(*index_, e1, e2, g_->length_edge(e1), [&](const paired_info::Point& p) {
    const std::int32_t r = arrondi_distance(p.d);
    if (min <= r && r <= max) somme += static_cast<double>(p.weight);
  });
  return somme;
}

std::shared_ptr<PairedInfoLibrary> make_new_lib(const Graphe& g, std::uint64_t k, const StatistiquesBibliotheque& stats,
                                                const paired_info::BufferClusterise& index) {
  return std::make_shared<PairedInfoLibraryWithIndex>(g, k, stats, index);
}

}  // namespace orvan::graphasm::repeat_resolution
