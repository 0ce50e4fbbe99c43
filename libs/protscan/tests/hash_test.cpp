#include "orvan/protscan/hash.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace orvan::protscan::murmur3_protscan {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Murmur3, MatchesThePublishedHashWhenBothSeedWordsAreTheSame) {
  // Published 128-bit x64 value for this text with seed 0, and the empty text with seed 0.
  EXPECT_EQ(murmur3_x64_128_protscan(bytes("The quick brown fox jumps over the lazy dog"), {0, 0}),
            (Hash128{0xe34bbc7bbc071b6cULL, 0x7a433ca9c49a9347ULL}));
  EXPECT_EQ(murmur3_x64_128_protscan({}, {0, 0}), (Hash128{0, 0}));
  // The finalisation still runs on an empty text when the seed is not zero.
  EXPECT_NE(murmur3_x64_128_protscan({}, {1, 1}), (Hash128{1, 1}));
}

// With no bytes only the finalisation runs, so the value follows from the seed by hand: the first
// seed word starts h1 and the second h2 (swapped words give another hash).
TEST(Murmur3, TheTwoSeedWordsStartTheTwoStateWords) {
  const auto fmix = [](std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
  };
  const std::uint64_t s1 = 0x0123456789abcdefULL, s2 = 0x42ULL;
  std::uint64_t h1 = s1 + s2, h2 = s2 + h1;
  h1 = fmix(h1);
  h2 = fmix(h2);
  h1 += h2;
  h2 += h1;
  EXPECT_EQ(murmur3_x64_128_protscan({}, {s1, s2}), (Hash128{h1, h2}));
  EXPECT_NE(murmur3_x64_128_protscan({}, {s2, s1}), (Hash128{h1, h2}));
}

TEST(Murmur3, TailLengthsAroundOneBlockAllDiffer) {
  const std::string_view text = "ABCDEFGHIJKLMNOPQ";
  const Hash128 h15 = murmur3_x64_128_protscan(bytes(text.substr(0, 15)), {0, 0});
  const Hash128 h16 = murmur3_x64_128_protscan(bytes(text.substr(0, 16)), {0, 0});
  const Hash128 h17 = murmur3_x64_128_protscan(bytes(text.substr(0, 17)), {0, 0});
  EXPECT_NE(h15, h16);
  EXPECT_NE(h16, h17);
  EXPECT_NE(h15, h17);
  // Each of the fifteen tail bytes counts.
  for (std::size_t i = 0; i < 15; ++i) {
    std::string changed(text.substr(0, 15));
    changed[i] ^= 1;
    EXPECT_NE(murmur3_x64_128_protscan(bytes(changed), {0, 0}), h15) << i;
  }
}

TEST(Murmur3, CumulativeChainsSeedsRatherThanJoiningTexts) {
  const Hash128 a = murmur3_x64_128_protscan(bytes("abc"), {0, 0});
  EXPECT_EQ(murmur3_cumulative({bytes("abc")}), a);
  EXPECT_EQ(murmur3_cumulative({bytes("abc"), bytes("de")}), murmur3_x64_128_protscan(bytes("de"), a));
  EXPECT_NE(murmur3_cumulative({bytes("abc"), bytes("de")}), murmur3_x64_128_protscan(bytes("abcde"), {0, 0}));
  EXPECT_EQ(murmur3_cumulative({}), (Hash128{0, 0}));
}

}  // namespace
}  // namespace orvan::protscan::murmur3_protscan
