/*
 * Checks the tolerant comparison of floating-point numbers and the sorted point lists that go by
 * it. Two values within four representable steps count as equal, which decides whether an arriving
 * point meets a stored one or opens a new place. Inserting leaves the point it meets as it was,
 * while merging adds the weights and widens the interval to cover both.
 */
#include "orvan/graphasm/paired_info/clustered_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvan/graphasm/paired_info/xmath.hpp"

namespace pi = orvan::graphasm::paired_info;
namespace xm = orvan::graphasm::paired_info::xmath;

namespace {
// Moves x up by n representable values, so the cases can sit right at the tolerance: 4 steps are
// still equal, 5 are not.
float ulps(float x, int n) {
  for (int i = 0; i < n; ++i) x = std::nextafter(x, std::numeric_limits<float>::infinity());
  return x;
}
double ulps64(double x, int n) {
  for (int i = 0; i < n; ++i) x = std::nextafter(x, std::numeric_limits<double>::infinity());
  return x;
}
}  // namespace

TEST(Xmath, FourUnitsInTheLastPlaceAreEqualAndNaNIsNeverOrdered) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float min_denorm = std::numeric_limits<float>::denorm_min();
  struct Cas {
    float x, y;
    bool eq, ls, gr;
  } cas[] = {
      {1.0f, ulps(1.0f, 4), true, false, false},
      {1.0f, ulps(1.0f, 5), false, true, false},
      {ulps(1.0f, 5), 1.0f, false, false, true},
      {0.0f, -0.0f, true, false, false},
      {min_denorm, -min_denorm, true, false, false},  // two units apart across zero
      {-1.0f, 1.0f, false, true, false},
      {-2.0f, -1.0f, false, true, false},
      {nan, 1.0f, false, false, false},
      {1.0f, nan, false, false, false},
      {nan, nan, false, false, false},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(xm::eq_f32(c.x, c.y), c.eq) << c.x << " " << c.y;
    EXPECT_EQ(xm::ls_f32(c.x, c.y), c.ls) << c.x << " " << c.y;
    EXPECT_EQ(xm::gr_f32(c.x, c.y), c.gr) << c.x << " " << c.y;
    // le is the negation of gr, so it holds when a NaN is involved although eq and ls are both
    // false.
    EXPECT_EQ(xm::le_f32(c.x, c.y), !c.gr);
  }
  // Both zeros map to the middle value 2^31 and negative numbers fall below it in order, so
  // closeness can be judged by an integer difference, even across zero.
  EXPECT_EQ(xm::biaise_32(0.0f), 0x80000000u);
  EXPECT_EQ(xm::biaise_32(-0.0f), 0x80000000u);
  EXPECT_LT(xm::biaise_32(-1.0f), xm::biaise_32(-0.5f));
  EXPECT_TRUE(xm::eq(1.0, ulps64(1.0, 4)));
  EXPECT_TRUE(xm::ls(1.0, ulps64(1.0, 5)));
  EXPECT_TRUE(xm::gr(ulps64(1.0, 5), 1.0));
  EXPECT_TRUE(xm::eq(0.0, -0.0));
  EXPECT_FALSE(xm::eq(std::nan(""), std::nan("")));
  EXPECT_TRUE(xm::le(std::nan(""), 1.0));
  EXPECT_EQ(xm::biaise_64(-0.0), std::uint64_t{1} << 63);
}

TEST(PointsClusterises, SortedByDistanceAndAlmostEqualDistancesMeet) {
  pi::PointsClusterises h;
  for (const float d : {5.0f, 1.0f, 3.0f, 9.0f}) EXPECT_TRUE(pi::emplace(h, pi::Point{d, 1, 0}).second);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].d, 1.0f);
  EXPECT_EQ(h[3].d, 9.0f);
  // An almost-equal distance finds the stored point and changes nothing.
  EXPECT_EQ(pi::emplace(h, pi::Point{ulps(3.0f, 2), 7, 0}), (std::pair<std::size_t, bool>{1, false}));
  // Still 1, not 7: emplace does not add weights.
  EXPECT_EQ(h[1].weight, 1.0f);
  // A NaN distance is never less than anything: it meets the first point.
  EXPECT_EQ(pi::emplace(h, pi::Point{std::nanf(""), 1, 0}), (std::pair<std::size_t, bool>{0, false}));
  EXPECT_EQ(pi::emplace(h, pi::Point{10.0f, 1, 0}), (std::pair<std::size_t, bool>{4, true}));

  // Spare room grows by an eighth (at least one).
  pi::PointsClusterises g;
  std::vector<std::size_t> capacites;
  for (int i = 0; i < 17; ++i) {
    pi::emplace(g, pi::Point{static_cast<float>(i), 1, 0});
    capacites.push_back(g.capacity());
  }
  // The ninth point takes the room from 8 to 9, and the seventeenth from 16 to 16 + 2 = 18.
  EXPECT_EQ(capacites[7], 8u);
  EXPECT_EQ(capacites[8], 9u);
  EXPECT_EQ(capacites[16], 18u);
}

TEST(PointsClusterises, MergingCoversBothIntervalsAndSumsWeights) {
  struct Cas {
    pi::Point a, b, attendu;
  } cas[] = {
      {{10, 1, 2}, {14, 1, 1}, {11.5f, 2, 3.5f}},
      {{10, 1, 0}, {10, 2, 0}, {10, 3, 0}},
      {{std::nanf(""), 1, 0}, {4, 1, 1}, {4, 2, 1}},  // the NaN bound is ignored
  };
  // A point covers d plus or minus its third field. In the first case [8, 12] and [13, 15] give
  // [8, 15]: centre 11.5, half-width 3.5, weight 1 + 1.
  for (const auto& c : cas) EXPECT_EQ(pi::fusion(c.a, c.b), c.attendu);

  pi::PointsClusterises h{{2, 1, 0}, {10, 1, 2}, {20, 1, 0}};
  // False means a stored point took the new one in: [8, 12] widens to [6, 14] and the weight
  // becomes 1 + 3.
  EXPECT_FALSE(pi::merge_point_generique(h, pi::Point{10, 3, 4}));
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[1], (pi::Point{10, 4, 4}));
  // No stored distance matches 15, so it becomes a point of its own between 10 and 20.
  EXPECT_TRUE(pi::merge_point_generique(h, pi::Point{15, 1, 0}));
  EXPECT_EQ(h.size(), 4u);
  EXPECT_EQ(h[2].d, 15.0f);
}
