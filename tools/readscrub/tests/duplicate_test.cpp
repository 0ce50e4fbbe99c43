#include "orvan/readscrub/duplicate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <unordered_set>

#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

TEST(Duplicate, SeenBeforeAndCounters) {
  Duplicate d(1);
  EXPECT_FALSE(d.check_read("ACGTACGT"));
  EXPECT_TRUE(d.check_read("acgtacgt"));
  EXPECT_EQ(d.reads_examined(), 2u);
  EXPECT_EQ(d.duplicates(), 1u);
  EXPECT_DOUBLE_EQ(d.rate(), 0.5);
  EXPECT_FALSE(d.check_read(""));
  EXPECT_TRUE(d.check_read(""));
  EXPECT_EQ(d.bit_of("ACG", "TT"), d.bit_of("ACGTT"));
}

TEST(Duplicate, LevelsAndPrimes) {
  Duplicate d(0);
  EXPECT_EQ(d.byte_count(), 1ull << 29);
  EXPECT_EQ(d.hash_count(), 2u);
  const auto& p = d.primes();
  ASSERT_EQ(p.size(), 1024u);
  EXPECT_EQ(p[0], 10007u);
  EXPECT_EQ(p[1], 20011u);
  EXPECT_EQ(p[4], 50033u);
  EXPECT_EQ(p[511], 5126747u);
  Duplicate six(7);
  EXPECT_EQ(six.hash_count(), 6u);
  EXPECT_EQ(six.byte_count(), 1ull << 32);
}

TEST(Duplicate, SetAndArrayGiveTheArrayAnswers) {
  // A plain model of the bit array next to the compact set, with and without the move
  // into the array part-way through (a 1 MiB limit is passed after ~65,000 numbers).
  std::unordered_set<std::uint64_t> model;
  Duplicate compact(1), moved(1, 1u << 20);
  std::mt19937_64 rng(11);
  const std::uint64_t bit_count = compact.byte_count() * 8;
  std::vector<std::uint64_t> bits;
  for (int i = 0; i < 120000; ++i) {
    // Every fourth number repeats an earlier one; the extremes of the range take part, the
    // rest stay in the first 8 MiB of the array to keep the test's memory small.
    if (i % 4 == 3 && !bits.empty()) {
      bits.push_back(bits[rng() % bits.size()]);
    } else {
      bits.push_back(i == 0 ? 0 : i == 1 ? bit_count - 1 : rng() % (std::uint64_t{1} << 26));
    }
  }
  std::vector<char> a(1000), b(1000);
  std::uint64_t dups = 0;
  for (std::size_t at = 0; at < bits.size(); at += 1000) {
    compact.check_bits(bits.data() + at, 1000, a.data());
    moved.check_bits(bits.data() + at, 1000, b.data());
    for (std::size_t i = 0; i < 1000; ++i) {
      const bool seen = !model.insert(bits[at + i]).second;
      dups += seen;
      ASSERT_EQ(a[i], seen ? 1 : 0) << at + i;
      ASSERT_EQ(b[i], seen ? 1 : 0) << at + i;
    }
  }
  EXPECT_FALSE(compact.uses_array());
  EXPECT_TRUE(moved.uses_array());
  EXPECT_EQ(compact.duplicates(), dups);
  EXPECT_EQ(moved.duplicates(), dups);
  EXPECT_EQ(moved.reads_examined(), bits.size());
  EXPECT_TRUE(moved.check_bit(bits[5]));
  EXPECT_TRUE(moved.check_read("") == compact.check_read(""));
}

TEST(Duplicate, ExactlyOneThreadSeesANewSequenceFirst) {
  Duplicate d(1);
  for (int round = 0; round < 20; ++round) {
    std::string seq = test::random_bases(50, static_cast<unsigned>(round));
    std::atomic<int> fresh{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t) ts.emplace_back([&] { fresh += d.check_read(seq) ? 0 : 1; });
    for (auto& t : ts) t.join();
    EXPECT_EQ(fresh.load(), 1);
  }
}

}  // namespace
}  // namespace orvan::readscrub
