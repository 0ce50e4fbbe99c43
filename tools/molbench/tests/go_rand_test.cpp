// The seeded random source: its fixed table, its draws for known seeds and the shuffle permutation.
#include "../molbench-core/src/commands/go_rand.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace orvan::molbench {
namespace {

TEST(GoRand, TableHoldsTheKnownEntries) {
  EXPECT_EQ(kCookedValues[0], -4181792142133755926LL);
  EXPECT_EQ(kCookedValues[1], -4576982950128230565LL);
  EXPECT_EQ(kCookedValues[2], 1395769623340756751LL);
  EXPECT_EQ(kCookedValues[3], 5333664234075297259LL);
  EXPECT_EQ(static_cast<std::uint64_t>(kCookedValues[0]), 0xc5f74a33eb98ffeaULL);
  EXPECT_EQ(static_cast<std::uint64_t>(kCookedValues[1]), 0xc07b4a41ba965f5bULL);
  EXPECT_EQ(kCookedValues[605], 9103922860780351547LL);
  EXPECT_EQ(kCookedValues[606], 4152330101494654406LL);
}

TEST(GoRand, FloatDrawsOfKnownSeeds) {
  struct Case {
    std::int64_t seed;
    std::vector<double> draws;
  };
  const Case cases[] = {
      {11, {0.09147746500107735, 0.8049295058741669, 0.8159709225166477, 0.5684681407433906, 0.6748762607640776}},
      {1, {0.6046602879796196, 0.9405090880450124}},
      {0, {0.9451961492941164, 0.24496508529377975}},
  };
  for (const auto& c : cases) {
    GoRand r = GoRand::with_seed(c.seed);
    // The draws are compared for exact equality, so the conversion to double must match to the
    // last bit.
    for (std::size_t i = 0; i < c.draws.size(); ++i) EXPECT_EQ(r.float64(), c.draws[i]) << c.seed << " draw " << i;
  }
  GoRand one = GoRand::with_seed(1);
  // These are the integers behind the first two float draws of seed 1: 5577006791947779410 / 2^63
  // is 0.60466.
  EXPECT_EQ(one.int63(), 5577006791947779410LL);
  EXPECT_EQ(one.int63(), 8674665223082153551LL);
}

TEST(GoRand, BoundedDrawsOfSeedOne) {
  GoRand r = GoRand::with_seed(1);
  std::vector<std::int32_t> got;
  for (int i = 0; i < 10; ++i) got.push_back(r.intn(100));
  // The numbers agree with taking the top 31 bits of int63 modulo the bound: 5577006791947779410
  // >> 32 is 1298498081, which leaves 81.
  EXPECT_EQ(got, (std::vector<std::int32_t>{81, 87, 47, 59, 81, 18, 25, 40, 56, 0}));
}

std::vector<std::uint64_t> words(std::int64_t seed, int n = 700) {
  GoRand r = GoRand::with_seed(seed);
  // The default of 700 words is more than the 607 table entries up to index 606, so words fed back
  // into the state are compared too.
  std::vector<std::uint64_t> w;
  for (int i = 0; i < n; ++i) w.push_back(r.next_word());
  return w;
}

TEST(GoRand, SeedsReduceModuloTheSeedPrime) {
  // Seeds are reduced modulo 2^31 - 1 = 2147483647 and negative results are raised by it, so -5
  // becomes 2147483642 and 2147483648 becomes 1. A result of 0 is replaced by 89482311, which is
  // why that seed gives the same stream as 0.
  const std::pair<std::int64_t, std::int64_t> same[] = {
      {0, 2147483647}, {0, -2147483647}, {0, 89482311}, {-1, 2147483646}, {2147483648LL, 1}, {-5, 2147483642},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(words(a), words(b)) << a << " vs " << b;
  EXPECT_NE(words(1), words(2));
  EXPECT_NE(words(0), words(1));
}

TEST(GoRand, BoundedDrawConsumption) {
  // A power-of-two bound takes exactly one word and keeps its low bits of the 31-bit value.
  for (const std::int32_t n : {1, 2, 64, 1 << 30}) {
    // Both generators start alike, so an extra or missing word in intn would put them out of step
    // and show in later draws.
    GoRand a = GoRand::with_seed(7), b = GoRand::with_seed(7);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(a.intn(n), b.int31() & (n - 1)) << n;
  }
  // Other bounds stay in range and follow the same stream.
  GoRand r = GoRand::with_seed(99);
  for (int i = 0; i < 2000; ++i) {
    const std::int32_t n = 1 + i % 37, v = r.intn(n);
    ASSERT_TRUE(v >= 0 && v < n);
  }
}

TEST(ShuffleIndices, PermutationsOfKnownSeeds) {
  EXPECT_EQ(shuffle_indices(10, 23), (std::vector<std::uint32_t>{4, 0, 2, 9, 3, 1, 6, 5, 7, 8}));
  EXPECT_TRUE(shuffle_indices(0, 23).empty());
  for (const std::int64_t seed : {0LL, 23LL, -9LL}) EXPECT_EQ(shuffle_indices(1, seed), std::vector<std::uint32_t>{0});
  // The permutation follows the bounded draws: the i-th draw has bound i + 1.
  GoRand r = GoRand::with_seed(5);
  std::vector<std::uint32_t> want(1000);
  std::iota(want.begin(), want.end(), 0u);
  // The step for i = 0 can only swap an element with itself, yet it has to stay: its draw with
  // bound 1 uses up a word, and without it all later draws would shift.
  for (std::uint32_t i = 0; i < 1000; ++i)
    std::swap(want[i], want[static_cast<std::size_t>(r.intn(static_cast<std::int32_t>(i + 1)))]);
  const auto got = shuffle_indices(1000, 5);
  EXPECT_EQ(got, want);
  auto sorted = got;
  std::sort(sorted.begin(), sorted.end());
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(sorted[i], i);
}

}  // namespace
}  // namespace orvan::molbench
