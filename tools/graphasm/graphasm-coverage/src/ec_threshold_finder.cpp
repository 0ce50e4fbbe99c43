/*
 * Turns edge statistics into a cut-off coverage from two sums over the same edges: a histogram of
 * short junction-to-junction edges and a length-weighted mean. The mean sets the window width, the
 * fallback value and the ceiling of the result. The histogram supplies the place where its
 * windowed weight starts to rise.
 */
#include "orvan/graphasm/coverage/ec_threshold_finder.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "orvan/graphasm/simplification/nombres.hpp"

namespace orvan::graphasm::coverage {

namespace {
// Windowed weight of the histogram at x; the walk stops at the number of distinct keys.
double poids(const std::map<std::uint64_t, std::uint64_t>& h, std::uint64_t x, std::uint64_t w) {
  double s = 0.0;
  for (std::uint64_t j = 0; j < w; ++j) {
    if (x + j >= h.size()) break;
    const auto it = h.find(x + j);
    const std::uint64_t valeur = it == h.end() ? 0 : it->second;
    s += static_cast<double>(valeur * std::min(j + 1, w - j));
  }
  return s;
}
}  // namespace

double avg_coverage(std::span<const EdgeStats> aretes) {
  MoyenneDeCouverture m;
  for (const auto& a : aretes) m.ajouter(a.length, a.coverage);
  return m.valeur();
}

void noter_jonction(HistogrammeJonctions& h, const EdgeStats& a, std::uint64_t k) {
  if (a.length <= k + 1 && a.start_out_degree >= 2 && a.end_in_degree >= 2) ++h[simplification::sature_u64(a.coverage)];
}

double detected_coverage_bound(std::span<const EdgeStats> aretes, std::uint64_t k) {
  HistogrammeJonctions h;
  for (const auto& a : aretes) noter_jonction(h, a, k);
  return detected_coverage_bound_from_histogram(h, avg_coverage(aretes));
}

double detected_coverage_bound_from_histogram(const HistogrammeJonctions& h, double moyenne) {
  const double A = moyenne;
  const std::uint64_t w = simplification::sature_u64(0.3 * A + 5.0);
  double T = 0.1 * A;
  if (!h.empty() && w < h.rbegin()->first) {
    // votes holds how many of the last w steps raised the windowed weight: step i enters, step i -
    // w leaves. The first i with at least half of them rising wins; a mean of 10 gives w = 8, so 4
    // rises are needed. The test above keeps this subtraction from wrapping.
    const std::uint64_t fin = h.rbegin()->first - w;
    std::int64_t votes = 0;
    for (std::uint64_t i = 1; i <= fin; ++i) {
      if (poids(h, i, w) > poids(h, i - 1, w)) ++votes;
      if (i > w && poids(h, i - w, w) > poids(h, i - w - 1, w)) --votes;
      if (2 * votes >= static_cast<std::int64_t>(w)) {
        T = static_cast<double>(i);
        break;
      }
    }
  }
  return std::fmin(A, T);
}

}  // namespace orvan::graphasm::coverage
