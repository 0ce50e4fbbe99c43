// Clustered histograms of the pair information: points sorted by distance, no two of them at
// almost-equal distances; a point that meets an existing one is merged into it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace orvan::graphasm::paired_info {

struct Point {
  float d = 0;         // distance between the two edges of the pair
  float weight = 0;    // supporting read pairs, possibly fractional
  float variance = 0;  // half-width of the distance interval covered
  friend bool operator==(const Point&, const Point&) = default;
};

using PointsClusterises = std::vector<Point>;

// (index, inserted): p's place, or the point already there at an almost-equal distance.
std::pair<std::size_t, bool> emplace(PointsClusterises& points, const Point& p);
// True when p was stored as a new point, false when merged into an existing one.
bool merge_point_generique(PointsClusterises& points, const Point& p);
// The point covering both intervals, with the summed weight.
Point fusion(const Point& a, const Point& b);

}  // namespace orvan::graphasm::paired_info
