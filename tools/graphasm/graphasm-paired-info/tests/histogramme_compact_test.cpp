/*
 * Pins down the byte form of HistogrammeCompact and checks that changing it in place gives the
 * bytes of a fresh encoding. A record holds a distance, stored as the difference from the previous
 * one, then a weight; a value that doesn't fit the integer form is stored as a raw float. The main
 * check keeps a plain vector beside the compact block, merges the same points into both and
 * compares their bytes after each insertion. The last test covers the uncompressed Histogram,
 * which drops a repeated distance where the compact form adds up the weights.
 */
#include "orvan/graphasm/paired_info/histogramme_compact.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace pi = orvan::graphasm::paired_info;
using pi::HistogrammeCompact;
using pi::RawPoint;

namespace {
std::vector<std::uint8_t> octets_de(const HistogrammeCompact& h) { return {h.octets().begin(), h.octets().end()}; }
// The raw form is a marker byte 01, then the four bytes of the float, lowest first.
std::vector<std::uint8_t> flottant(float x) {
  const auto b = std::bit_cast<std::uint32_t>(x);
  return {0x01, std::uint8_t(b), std::uint8_t(b >> 8), std::uint8_t(b >> 16), std::uint8_t(b >> 24)};
}
// The reference: decode everything, merge, encode again.
int fusion_reference(std::vector<RawPoint>& points, RawPoint p) { return pi::merge_point_brut(points, p) ? 1 : 0; }
}  // namespace

TEST(HistogrammeCompact, ByteFormOfDistancesAndWeights) {
  std::vector<std::uint8_t> attendu = flottant(97.5f);
  // Distance 100 is folded to 200 to leave room for a sign, then shifted to 400 to leave the low
  // bit clear, since a set one marks a raw value. In groups of seven bits, 400 is 90 03. Weights
  // are only shifted, so 1 becomes 02. The next difference, 3, becomes 12, or 0C.
  attendu.insert(attendu.end(), {0x02, 0x90, 0x03, 0x02, 0x0C, 0x04});
  const std::vector<RawPoint> pts{{97.5f, 1}, {100, 1}, {103, 2}};
  const auto h = HistogrammeCompact::encoder(pts);
  EXPECT_EQ(octets_de(h), attendu);  // the raw distance leaves the previous value at 0
  EXPECT_EQ(h.decoder(), pts);
  EXPECT_EQ(h.longueur(), 3u);

  struct Cas {
    RawPoint p;
    std::vector<std::uint8_t> octets;
  };
  std::vector<Cas> cas{
      {{-5, 1}, {0x12, 0x02}},       {{0, 0}, {0x00, 0x00}},  {{3, 63}, {0x0C, 0x7E}},
      {{3, 64}, {0x0C, 0x80, 0x01}}, {{-1, 1}, {0x02, 0x02}}, {{2, 1}, {0x08, 0x02}},
  };
  // A fractional or negative weight goes raw, while the distance before it keeps its short form.
  std::vector<std::uint8_t> b = flottant(0.5f);
  b.insert(b.begin(), 0x0C);
  cas.push_back({{3, 0.5f}, b});
  b = flottant(-1.0f);
  b.insert(b.begin(), 0x0C);
  cas.push_back({{3, -1.0f}, b});
  // Negative zero goes raw because an integer 0 would lose its sign.
  b = flottant(-0.0f);
  b.push_back(0x02);
  cas.push_back({{-0.0f, 1}, b});
  // 2^31 is one past the largest signed 32-bit integer, so it goes raw too.
  b = flottant(2147483648.0f);
  b.push_back(0x02);
  cas.push_back({{2147483648.0f, 1}, b});
  for (const auto& c : cas) {
    const std::vector<RawPoint> un{c.p};
    const auto h = HistogrammeCompact::encoder(un);
    EXPECT_EQ(octets_de(h), c.octets) << c.p.d << " " << c.p.weight;
    const auto retour = h.decoder();
    ASSERT_EQ(retour.size(), 1u);
    // The bits are compared because -0.0f == 0.0f would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(retour[0].d), std::bit_cast<std::uint32_t>(c.p.d));
    EXPECT_EQ(retour[0].weight, c.p.weight);
  }
  EXPECT_TRUE(HistogrammeCompact::encoder({}).est_vide());
  // An empty histogram holds no block at all.
  EXPECT_EQ(HistogrammeCompact::encoder({}).octets().data(), nullptr);
}

TEST(HistogrammeCompact, MergingAPointSumsWeightsAndKeepsTheDistanceBytes) {
  auto h = HistogrammeCompact::encoder(std::vector<RawPoint>{{100, 1}});
  EXPECT_EQ(h.fusionner_point({100, 3}), 0);
  // The weight 1 + 3 = 4 is written as 08 and the distance bytes stay. The result 0 above means
  // that no point was added.
  EXPECT_EQ(octets_de(h), (std::vector<std::uint8_t>{0x90, 0x03, 0x08}));
  EXPECT_EQ(h.fusionner_point({90, 1}), 1);  // before it: the old record's delta is recoded
  EXPECT_EQ(h.decoder(), (std::vector<RawPoint>{{90, 1}, {100, 4}}));
  EXPECT_EQ(h.taille_octets(), h.octets().size());
  EXPECT_EQ(h.fusionner_point({100.5f, 1}), 1);  // a fractional distance is stored raw
  EXPECT_EQ(h.fusionner_point({95, 2}), 1);      // the walk meets no raw record before 95
  EXPECT_EQ(h.fusionner_point({120, 2}), 1);     // and past a raw record takes the generic path
  EXPECT_EQ(h.decoder(), (std::vector<RawPoint>{{90, 1}, {95, 2}, {100, 4}, {100.5f, 1}, {120, 2}}));
  // However the points arrived, the block must equal a fresh encoding of them, so equal histograms
  // have equal bytes.
  EXPECT_EQ(octets_de(h), octets_de(HistogrammeCompact::encoder(h.decoder())));
}

// From 2^21 on, floats are 0.25 apart, so the next integer is four steps away and counts as the
// same distance. Below it they are 0.125 apart, eight steps to an integer, and the points stay
// separate.
TEST(HistogrammeCompact, FromTwoToTheTwentyOneConsecutiveIntegersAreOnePoint) {
  auto h = HistogrammeCompact::encoder(std::vector<RawPoint>{{2097152, 1}});
  EXPECT_EQ(h.fusionner_point({2097153, 2}), 0);
  EXPECT_EQ(h.fusionner_point({2097151, 1}), 1);
  EXPECT_EQ(h.fusionner_point({2097150, 1}), 1);
  EXPECT_EQ(h.decoder(), (std::vector<RawPoint>{{2097150, 1}, {2097151, 1}, {2097152, 3}}));
}

TEST(HistogrammeCompact, FastInsertionGivesTheBytesOfDecodeMergeEncode) {
  std::mt19937 alea(17);
  // The ranges cross the sizes where an encoding grows: a weight takes a second byte from 64 on, a
  // distance difference from 32 on.
  std::uniform_int_distribution<int> choix(0, 9), pres(-300, 300), poids(0, 70);
  for (int essai = 0; essai < 300; ++essai) {
    HistogrammeCompact h;
    std::vector<RawPoint> reference;
    const int n = 1 + essai % 40;
    for (int i = 0; i < n; ++i) {
      RawPoint p{static_cast<float>(pres(alea)), static_cast<float>(poids(alea))};
      switch (choix(alea)) {
        case 0:
          p.d += 0.25f;
          break;  // raw distance
        case 1:
          // The integer division leaves an offset of -10 to 10 around 2^21, where neighbours merge
          // on one side only.
          p.d = 2097152.0f + static_cast<float>(pres(alea) / 30);
          break;  // tolerant zone
        case 2:
          p.d = -2097152.0f - static_cast<float>(pres(alea) / 30);
          break;
        case 3:
          p.weight = 0.5f;
          break;  // raw weight
        case 4:
          p.d = 3000000000.0f;
          break;  // beyond 2^31
        default:
          break;
      }
      if (essai % 3 == 0 && p.d != std::trunc(p.d)) p.d = std::trunc(p.d);  // some runs stay integer
      // The reference merges first, so both the returned count and the bytes can be compared at
      // each step.
      const int attendu = fusion_reference(reference, p);
      ASSERT_EQ(h.fusionner_point(p), attendu) << essai << " " << i;
      ASSERT_EQ(octets_de(h), octets_de(HistogrammeCompact::encoder(reference))) << essai << " " << i;
    }
    EXPECT_EQ(h.longueur(), reference.size());
  }
}

TEST(HistogrammeCompact, ReplacingARangeKeepsTheBlockExact) {
  auto h = HistogrammeCompact::encoder(std::vector<RawPoint>{{1, 1}, {2, 1}});  // 04 02 04 02
  const std::uint8_t deux[] = {0x08, 0x06};
  // The range is half-open: bytes 2 and 3 are replaced.
  h.remplacer(2, 4, deux);  // same length: copied over
  EXPECT_EQ(octets_de(h), (std::vector<std::uint8_t>{0x04, 0x02, 0x08, 0x06}));
  const std::uint8_t un[] = {0x0A};
  // Two bytes give way to one, so the block shrinks from 4 to 3. The result is no longer a list of
  // whole records, so only its bytes are checked.
  h.remplacer(1, 3, un);
  EXPECT_EQ(octets_de(h), (std::vector<std::uint8_t>{0x04, 0x0A, 0x06}));
  h.remplacer(0, 3, {});
  EXPECT_TRUE(h.est_vide());
  EXPECT_EQ(h.octets().data(), nullptr);
}

TEST(Histogram, SortedInsertionKeepsTheFirstOfAlmostEqualDistances) {
  std::vector<RawPoint> entree{{10, 1}, {5, 2}, {10, 7}, {std::nextafter(5.0f, 6.0f), 3}, {7, 1}};
  auto h = pi::Histogram::from_iterable(entree.begin(), entree.end());
  // The second 10 and the float just above 5 count as repeats, and their weights 7 and 3 are
  // dropped, not added.
  EXPECT_EQ(h.points(), (std::vector<RawPoint>{{5, 2}, {7, 1}, {10, 1}}));
  EXPECT_EQ(h.find(7), 1u);
  // A distance that is absent gives the size as its index.
  EXPECT_EQ(h.find(8), h.size());
  EXPECT_EQ(h.lower_bound(8), 2u);
  h.insert_at(2, {8, 1});   // fits there
  h.insert_at(0, {20, 1});  // does not: placed by search
  EXPECT_EQ(h.points(), (std::vector<RawPoint>{{5, 2}, {7, 1}, {8, 1}, {10, 1}, {20, 1}}));
  h.erase(8);
  // Erasing a distance that isn't there changes nothing, so only 8 is gone.
  h.erase(9);
  EXPECT_EQ(h.size(), 4u);
}
