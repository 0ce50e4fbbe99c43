/*
 * Keeps a vector of points in ascending d. A point matching a stored one is refused by emplace,
 * but merge_point_generique fuses the two and places the result through emplace again.
 */
#include "orvan/graphasm/paired_info/clustered_index.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::paired_info {

std::pair<std::size_t, bool> emplace(PointsClusterises& points, const Point& p) {
  std::size_t place = 0;
  const std::size_t n = points.size();
  if (n > 0) {
    std::size_t base = 0, taille = n;
    // Throughout, base is 0 or the index of a point below p, so one comparison after the loop
    // settles the place.
    while (taille > 1) {
      const std::size_t moitie = taille / 2, milieu = base + moitie;
      if (xmath::ls_f32(points[milieu].d, p.d)) base = milieu;
      taille -= moitie;
    }
    place = xmath::ls_f32(points[base].d, p.d) ? base + 1 : base;
  }
  if (place < n && !xmath::gr_f32(points[place].d, p.d)) return {place, false};
  // Spare room near an eighth of the size.
  if (n == points.capacity()) points.reserve(n + std::max<std::size_t>(n / 8, 1));
  points.insert(points.begin() + static_cast<std::ptrdiff_t>(place), p);
  return {place, true};
}

bool merge_point_generique(PointsClusterises& points, const Point& p) {
  const auto [i, insere] = emplace(points, p);
  if (insere) return true;
  const Point q = points[i];
  // The fused d can differ from q.d, so overwriting in place could break the order.
  points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
  emplace(points, fusion(q, p));
  return false;
}

Point fusion(const Point& a, const Point& b) {
  // fmin and fmax return the other operand when one is NaN.
  const float lo = std::fmin(a.d - a.variance, b.d - b.variance);
  const float hi = std::fmax(a.d + a.variance, b.d + b.variance);
  // Intervals 10±1 and 12±3 span 9 to 15, giving d 12 and variance 3.
  return Point{(lo + hi) * 0.5f, a.weight + b.weight, (hi - lo) * 0.5f};
}

}  // namespace orvan::graphasm::paired_info
