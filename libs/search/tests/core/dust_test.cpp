#include "orvan/search/core/dust.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvan::search {
namespace {

std::vector<std::uint8_t> bases(const std::string& s) {
  std::vector<std::uint8_t> out;
  for (char c : s) out.push_back(c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : c == 'T' ? 3 : 14);
  return out;
}

std::vector<Interval> dust(const std::string& s) { return symdust_mask(bases(s), 20, 64, 1); }

TEST(Dust, HomopolymerRuns) {
  EXPECT_TRUE(dust("").empty());
  EXPECT_TRUE(dust("AA").empty());
  EXPECT_TRUE(dust("AAAAAA").empty());
  EXPECT_EQ(dust("AAAAAAA"), (std::vector<Interval>{{0, 6}}));
  EXPECT_EQ(dust("AAAAAAAAAA"), (std::vector<Interval>{{0, 9}}));
  EXPECT_EQ(dust(std::string(100, 'A')), (std::vector<Interval>{{0, 99}}));
  EXPECT_EQ(dust(std::string(1000, 'T')), (std::vector<Interval>{{0, 999}}));
}

std::string random_bases(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "ACGT"[rng() & 3];
  return s;
}

TEST(Dust, AStretchWhoseScoreOnlyMeetsItsThresholdIsNoPerfectInterval) {
  // The stretch from base 0 scores exactly its threshold (10 × score = level × length), which
  // is not above it: the interval starts at base 1, where a threshold met would start it at 0.
  EXPECT_EQ(dust("CACAACAACCACAACACAAAACAAACCCAAAAACCCAAACAAAAACCCCCAA"), (std::vector<Interval>{{1, 51}}));
}

TEST(Dust, RandomSequenceIsNotMasked) {
  EXPECT_TRUE(dust(random_bases(2000, 7)).empty());
}

TEST(Dust, MicrosatelliteInRandomSequence) {
  std::string s = random_bases(200, 11);
  std::string rep;
  for (int i = 0; i < 30; ++i) rep += "CA";
  s += rep + random_bases(200, 12);
  auto iv = dust(s);
  ASSERT_EQ(iv.size(), 1u);
  // The repeat lies at 200..259; the masked interval covers it and little beyond.
  EXPECT_LE(iv[0].first, 201u);
  EXPECT_GE(iv[0].first, 190u);
  EXPECT_GE(iv[0].second, 258u);
  EXPECT_LE(iv[0].second, 270u);
}

TEST(Dust, AmbiguityCodesReadAsTheirLowBits) {
  // Code 14 has low bits 2 (G): a run of them is low complexity like a run of G.
  EXPECT_EQ(dust("NNNNNNNNNN"), dust("GGGGGGGGGG"));
}

TEST(Dust, LinkerMergesNearbyIntervals) {
  const std::string run(20, 'A');
  const std::string touching = run + std::string(20, 'C');
  auto merged = dust(touching);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], (Interval{0, 39}));
}

TEST(Dust, IntervalsToMask) {
  std::vector<Interval> none;
  EXPECT_EQ(intervals_to_mask(none, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  std::vector<Interval> backwards{{5, 3}};
  EXPECT_EQ(intervals_to_mask(backwards, 8), std::vector<std::uint8_t>(8, 0));
  std::vector<Interval> wide{{2, 100}};
  EXPECT_EQ(intervals_to_mask(wide, 10),
            (std::vector<std::uint8_t>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
  std::vector<Interval> incl{{0, 9}};
  auto m = masque_depuis_intervalles(incl, 12);
  EXPECT_EQ(m, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
}

}  // namespace
}  // namespace orvan::search
