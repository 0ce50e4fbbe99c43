/*
 * Pins down how residue codes pack into integer seed keys, how text becomes a short word code, and
 * how the seed containers size and sum themselves. The tests share no state.
 */
#include "orvan/protscan/seeds.hpp"

#include <gtest/gtest.h>

namespace orvan::protscan {
namespace {

using Letters = std::vector<std::int8_t>;

TEST(Seeds, EightLetterKeys) {
  // Five bits per letter with the first letter highest: the leading 0 sits at bit 35 and adds
  // nothing, so the sum starts at bit 30.
  EXPECT_EQ(seeds::encode_kmer_8(Letters{0, 1, 2, 3, 4, 5, 6, 7}),
            (1ULL << 30) + (2ULL << 25) + (3ULL << 20) + (4ULL << 15) + (5ULL << 10) + (6ULL << 5) + 7);
  EXPECT_EQ(seeds::encode_kmer_8(Letters{19, 0, 0, 0, 0, 0, 0, 0, 23}), 19ULL << 35);  // ninth ignored
  // Seven letters are too few, and the codes 20, 23 and -117 fall outside 0 to 19.
  for (const Letters& bad : {Letters{0, 1, 2, 3, 4, 5, 6}, Letters{0, 1, 2, 23, 4, 5, 6, 7},
                             Letters{20, 1, 2, 3, 4, 5, 6, 7}, Letters{0, 1, 2, 3, 4, 5, 6, -117}}) {
    EXPECT_FALSE(seeds::encode_kmer_8(bad));
  }
}

TEST(Seeds, KmerText) {
  EXPECT_EQ(Kmer::from_str("rnd").code, Kmer::from_str("RND").code);
  EXPECT_EQ(Kmer::from_str("RND").code, 1u * 400 + 2 * 20 + 3);
  const Kmer axa = Kmer::from_str("AXA");
  EXPECT_EQ(axa.code, 0u);
  EXPECT_EQ(axa.length, 3u);
  EXPECT_EQ(Kmer::from_str("").length, 0u);
  // Length counts bytes, not characters: the two leading bytes each add a zero digit, and V adds
  // 19.
  const Kmer wide = Kmer::from_str("\xc3\xa9V");  // one two-byte character, then V
  EXPECT_EQ(wide.code, 19u);
  EXPECT_EQ(wide.length, 3u);
}

TEST(Seeds, Containers) {
  EXPECT_TRUE(SeedSet(0).words.empty());
  EXPECT_EQ(SeedSet(64).words.size(), 1u);
  EXPECT_EQ(SeedSet(65).words.size(), 2u);
  SeedHistogram h(3);
  EXPECT_EQ(SeedHistogram(0).total(), 0u);
  h.counts = {1, 2, 3};
  EXPECT_EQ(h.total(), 6u);
  HashedSeedSet s;
  s.insert(42);
  EXPECT_TRUE(s.contains(42));
  EXPECT_FALSE(s.contains(43));
}

}  // namespace
}  // namespace orvan::protscan
