#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "orvan/readscrub/duplicate.hpp"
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
