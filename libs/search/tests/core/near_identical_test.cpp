#include "orvan/search/core/near_identical.hpp"

#include <gtest/gtest.h>

#include <random>

namespace orvan::search {
namespace {

std::vector<std::uint8_t> residues(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& r : v) r = static_cast<std::uint8_t>(1 + rng() % 20);
  return v;
}

std::uint8_t other(std::uint8_t r) { return static_cast<std::uint8_t>(r == 20 ? 1 : r + 1); }

TEST(NearIdentical, WordArray) {
  EXPECT_FALSE(create_word_array(residues(7, 1)));
  const auto q9 = residues(9, 2);
  auto w9 = create_word_array(q9);
  ASSERT_TRUE(w9);
  ASSERT_EQ(w9->size(), 2u);
  EXPECT_EQ((*w9)[1], 0u);
  std::uint64_t want = 0;
  for (int k = 0; k < 8; ++k) want = (want << 5) | q9[static_cast<std::size_t>(k)];
  EXPECT_EQ((*w9)[0], want);
  auto w8 = create_word_array(residues(8, 3));
  ASSERT_EQ(w8->size(), 1u);
  EXPECT_NE((*w8)[0], 0u);
}

// The left walk compares positions above 0 only, and re-synchronises at a mismatch only from
// position 3 on and only with both positions it would land on still above 0.
TEST(NearIdentical, LeftWalkNearTheStartOfItsRanges) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> q, s;
    NearExtension want;
  };
  const Case cases[] = {
      // ACDEFG against ACDIFG: FG, then past E/I on the pair DC; A (position 0) is not compared.
      {"one mismatch at 3", {1, 3, 4, 5, 6, 7}, {1, 3, 4, 9, 6, 7}, {4, 5, 5, 5}},
      // ACDEFG against ACHIFG: after FG no step of 1 fits, and a step of 2 would land on 0.
      {"two mismatches at 2 and 3", {1, 3, 4, 5, 6, 7}, {1, 3, 8, 9, 6, 7}, {2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extend_left(c.q, 0, 6, c.s, 0, 6), c.want) << c.what;
  }
}

TEST(NearIdentical, Cases) {
  const auto q = residues(100, 4);
  const auto words = create_word_array(q);
  EXPECT_TRUE(test_near_identical(q, 0, 100, q, 0, 100, words));
  EXPECT_EQ(extend_right(q, 0, 100, q, 0, 100), (NearExtension{100, 100, 100, 100}));

  auto one = q;
  one[50] = other(one[50]);
  EXPECT_TRUE(test_near_identical(q, 0, 100, one, 0, 100, words));
  EXPECT_EQ(extend_right(q, 0, 100, one, 0, 100).identical, 99);

  auto five = q;
  for (int p : {10, 30, 50, 70, 90}) five[static_cast<std::size_t>(p)] = other(five[static_cast<std::size_t>(p)]);
  EXPECT_FALSE(test_near_identical(q, 0, 100, five, 0, 100, words));

  EXPECT_FALSE(test_near_identical(q, 10, 10, q, 0, 100, words));

  // A gap of three residues in the subject is skipped.
  std::vector<std::uint8_t> gapped(q.begin(), q.begin() + 40);
  gapped.insert(gapped.end(), q.begin() + 43, q.end());
  const auto r = extend_right(q, 0, 100, gapped, 0, 97);
  EXPECT_EQ(r.identical, 97);
  EXPECT_TRUE(test_near_identical(q, 0, 100, gapped, 0, 97, words));

  // The middle search: a scrambled stretch breaks both extensions; words of the query
  // found beyond it are credited.
  auto mid = q;
  for (int p = 30; p < 34; ++p) mid[static_cast<std::size_t>(p)] = other(mid[static_cast<std::size_t>(p)]);
  for (int p = 60; p < 64; ++p) mid[static_cast<std::size_t>(p)] = other(mid[static_cast<std::size_t>(p)]);
  const std::vector<std::uint8_t> q7(q.begin(), q.begin() + 7);
  EXPECT_FALSE(test_near_identical(q, 0, 100, mid, 0, 100, create_word_array(q7)));
}

}  // namespace
}  // namespace orvan::search
