/*
 * Checks how two growing tables keep their entries: a map from a key to its list of values, and a
 * table of pairs linked into chains. The map tests cover direct addressing, chained buckets and
 * the switch from one to the other, and read the map's arrays to confirm the links. Both tables
 * are taken past a doubling, after which earlier entries must still be found.
 */
#include "orvan/refhits/generic.hpp"

#include <gtest/gtest.h>

namespace orvan::refhits {
namespace {

TEST(GenericHashMap, DirectFromStartWhenTableCoversKeySpace) {
  GenericHashMap m(65536, 8, 8, 0);
  EXPECT_TRUE(m.direct());
  EXPECT_TRUE(m.add(5, 1));
  // Only the last value of a list is compared: 1 after 1 is refused, but 1 after 2 is appended
  // again, giving 1, 2, 1.
  EXPECT_FALSE(m.add(5, 1));
  EXPECT_TRUE(m.add(5, 2));
  EXPECT_TRUE(m.add(5, 1));
  EXPECT_EQ(m.list(m.direct_table[5]), (std::vector<std::uint32_t>{1, 2, 1}));
  EXPECT_EQ(m.n, 1u);
}

TEST(GenericHashMap, HashedGrowsAndKeepsEveryList) {
  for (std::uint32_t flag : {0u, 1u}) {
    GenericHashMap m(4, 12, 12, flag);
    for (std::uint64_t k = 0; k < 3; ++k) EXPECT_TRUE(m.add(k * 1000 + 7, 1));
    EXPECT_EQ(m.table_size(), 4u);
    EXPECT_TRUE(m.add(99999, 1));  // the 4th key: table holds size - 1 entries, so it doubles
    EXPECT_EQ(m.table_size(), 8u);
    EXPECT_FALSE(m.direct());
    for (std::uint64_t k = 0; k < 500; ++k) m.add(k * 7919, 2);
    for (std::uint64_t k = 0; k < 500; ++k) EXPECT_FALSE(m.add(k * 7919, 2)) << k;
    EXPECT_TRUE(m.add(7, 3));
    std::uint64_t found = 0;
    for (std::uint64_t b = 0; b < m.heads.size(); ++b)
      for (auto e = m.heads[b]; e != kNoEntry; e = m.next[e]) {
        ++found;
        // With flag 1 the bucket comes from the mixed key, with flag 0 from the key itself.
        EXPECT_EQ((flag ? mix_key(m.keys[e]) : m.keys[e]) & m.bucket_mask, b);
      }
    EXPECT_EQ(found, m.n);
    EXPECT_EQ(found, m.keys.size());
  }
}

TEST(GenericHashMap, SwitchesToDirectWhenQuarterOfKeySpace) {
  GenericHashMap m(4, 2, 2, 1);  // 16 keys; 4 * 4 >= 16 on the first growth
  for (std::uint64_t k = 0; k < 3; ++k) m.add(k, 1);
  EXPECT_FALSE(m.direct());
  m.add(15, 1);
  EXPECT_TRUE(m.direct());
  for (std::uint64_t k : {0u, 1u, 2u, 15u}) EXPECT_EQ(m.keys[m.direct_table[k]], k);
  EXPECT_FALSE(m.add(2, 1));
  EXPECT_EQ(m.n, 4u);
}

TEST(GenericHashMap, PushNewLinksWithoutLookup) {
  GenericHashMap m(16, 10, 10, 1);
  m.push_new(42, {3, 4});
  EXPECT_FALSE(m.add(42, 4));
  EXPECT_TRUE(m.add(42, 5));
  EXPECT_EQ(m.list(0), (std::vector<std::uint32_t>{3, 4, 5}));
}

TEST(ChainTable, InternsPairsAlongChains) {
  ChainTable t;
  EXPECT_EQ(t.capacity(), 1024u);
  // Starting at used() opens a new chain; starting at an existing index walks that chain and links
  // a new pair at its end.
  auto first = t.insert(t.used(), 1, 2);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(t.insert(first, 1, 2), 0u);
  EXPECT_EQ(t.used(), 1u);
  auto second = t.insert(first, 3, 4);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(t.next(first), 1u);
  EXPECT_EQ(t.insert(first, 3, 4), 1u);
  while (t.used() < 1023) t.insert(t.used(), t.used(), 0);
  EXPECT_EQ(t.capacity(), 1024u);
  t.insert(t.used(), 9, 9);  // the 1024th triple doubles first
  EXPECT_EQ(t.capacity(), 2048u);
  EXPECT_EQ(t.insert(first, 3, 4), 1u);
}

}  // namespace
}  // namespace orvan::refhits
