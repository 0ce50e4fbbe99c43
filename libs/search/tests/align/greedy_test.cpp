#include "orvan/search/align/greedy.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvan::search {
namespace {

std::vector<std::uint8_t> codes(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (char c : s) v.push_back(static_cast<std::uint8_t>(std::string("ACGTN").find(c)));
  return v;
}

// Differences and letters consumed by a block (far end first), checked against the sequences.
struct Walk {
  int diffs = 0, used1 = 0, used2 = 0;
  bool matches_ok = true;
};
Walk walk(const GapPrelimEditBlock& b, const std::vector<std::uint8_t>& s1, const std::vector<std::uint8_t>& s2) {
  Walk w;
  for (auto it = b.ops.rbegin(); it != b.ops.rend(); ++it) {
    for (int k = 0; k < it->count; ++k) {
      if (it->op == GapEditOp::Substitution) {
        const bool eq = s1[w.used1] <= 3 && s1[w.used1] == s2[w.used2];
        w.diffs += eq ? 0 : 1;
        ++w.used1;
        ++w.used2;
      } else if (it->op == GapEditOp::Insertion) {
        ++w.diffs;
        ++w.used1;
      } else {
        ++w.diffs;
        ++w.used2;
      }
    }
  }
  return w;
}

TEST(Greedy, Gcd3AndMismatchScan) {
  int a = 6, b = 10, c = 4;
  EXPECT_EQ(lsearch_gcd3_mut(a, b, c), 2);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 2);
  int x = 0, y = 0, z = 0;
  EXPECT_EQ(lsearch_gcd3_mut(x, y, z), 0);
  const auto s1 = codes("ACGTNAC"), s2 = codes("ACGTNAC");
  EXPECT_EQ(find_first_mismatch(s1, 7, s2, 7, 0, 0, false, 4), 4);  // N never matches
  EXPECT_EQ(find_first_mismatch(s1, 7, s2, 7, 0, 0, true, 4), 2);
  EXPECT_EQ(find_first_mismatch(s1, 7, s2, 7, 7, 0, false, 4), 0);
  // Packed subject: ACGT in one byte (high bits first), then GGGG.
  const std::vector<std::uint8_t> packed{0x1B, 0xAA};
  const auto q = codes("ACGTGG");
  EXPECT_EQ(find_first_mismatch(q, 6, packed, 8, 0, 0, false, 0), 6);
  EXPECT_EQ(find_first_mismatch(q, 6, packed, 8, 1, 1, false, 0), 5);
  // rem shifts where the subject starts within the first byte.
  const auto cg = codes("CGTG");
  EXPECT_EQ(find_first_mismatch(cg, 4, packed, 7, 0, 0, false, 1), 4);
}

// The scan of byte-per-letter sequences (eight columns at a time) stops where a letter at a
// time stops: at the first column that differs or has no base in the first sequence, read
// forwards or backwards, from any start, near the ends of either sequence.
TEST(Greedy, MismatchScanOfLetterBytesMatchesOneLetterAtATime) {
  std::mt19937 rng(23);
  const auto one_at_a_time = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::int32_t s1,
                                std::int32_t s2, bool reverse) {
    const auto n1 = static_cast<std::int32_t>(a.size()), n2 = static_cast<std::int32_t>(b.size());
    std::int32_t i = 0;
    while (s1 + i < n1 && s2 + i < n2) {
      const std::uint8_t c1 = a[static_cast<std::size_t>(reverse ? n1 - 1 - s1 - i : s1 + i)];
      const std::uint8_t c2 = b[static_cast<std::size_t>(reverse ? n2 - 1 - s2 - i : s2 + i)];
      if (c1 > 3 || c1 != c2) break;
      ++i;
    }
    return i;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> a(1 + rng() % 90);
    for (auto& c : a) c = static_cast<std::uint8_t>(rng() % 4);
    // The second sequence: the first one (or a stretch of it) with a few changes, some of them
    // letters that are not bases, in either sequence.
    std::vector<std::uint8_t> b(a.begin() + static_cast<std::ptrdiff_t>(rng() % a.size()), a.end());
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
      auto& seq = rng() % 2 ? a : b;
      seq[rng() % seq.size()] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 4 + rng() % 12 : rng() % 4);
    }
    const auto n1 = static_cast<std::int32_t>(a.size()), n2 = static_cast<std::int32_t>(b.size());
    for (bool reverse : {false, true}) {
      for (std::int32_t s1 = 0; s1 <= n1; s1 += 1 + static_cast<std::int32_t>(rng() % 7)) {
        const std::int32_t s2 = static_cast<std::int32_t>(rng() % static_cast<unsigned>(n2 + 1));
        ASSERT_EQ(find_first_mismatch(a, n1, b, n2, s1, s2, reverse, 4), one_at_a_time(a, b, s1, s2, reverse))
            << "round " << round << " start " << s1 << "," << s2 << (reverse ? " reverse" : "");
      }
    }
  }
}

TEST(Greedy, IdenticalAndHopeless) {
  const auto s = codes("ACGTACGTTGCA");
  GreedyAlignMem mem = GreedyAlignMem::new_nonaff(100, 20, 2, 4);
  GapPrelimEditBlock blk = GapPrelimEditBlock::create();
  GreedySeed seed;
  std::int32_t e1 = -1, e2 = -1;
  EXPECT_EQ(lsearch_greedy_align(s, 12, s, 12, false, 20, 2, 4, e1, e2, mem, &blk, 4, seed), 0);
  EXPECT_EQ(e1, 12);
  EXPECT_EQ(e2, 12);
  ASSERT_EQ(blk.ops.size(), 1u);
  EXPECT_EQ(blk.ops[0], (PrelimOp{12, GapEditOp::Substitution}));
  // Nothing matches: extents stay 0 at distance 0.
  const auto a = codes("AAAAAA"), c = codes("CCCCCC");
  blk.reset();
  EXPECT_EQ(lsearch_greedy_align(a, 6, c, 6, false, 4, 2, 4, e1, e2, mem, &blk, 4, seed), 0);
  EXPECT_EQ(e1, 0);
  EXPECT_EQ(e2, 0);
  EXPECT_TRUE(blk.ops.empty());
}

TEST(Greedy, EqualScoresKeepTheLargerDistance) {
  // Reward 2, mismatch cost 2: three matches (distance 0) score 3 × 2 = 6, and nine pairs with
  // three mismatches (distance 3) score 18 × 1 − 3 × 4 = 6 as well; the longer one is kept,
  // with and without a traceback.
  const auto a = codes("AATCTCTAA"), b = codes("AATGGCCAAAAAA");
  for (const bool traced : {true, false}) {
    GreedyAlignMem mem = GreedyAlignMem::new_nonaff(1000, 23, 2, 2);
    GapPrelimEditBlock blk = GapPrelimEditBlock::create();
    GreedySeed seed;
    std::int32_t e1 = -1, e2 = -1;
    EXPECT_EQ(lsearch_greedy_align(a, 9, b, 13, false, 23, 2, 2, e1, e2, mem, traced ? &blk : nullptr, 4, seed), 3);
    EXPECT_EQ(e1, 9);
    EXPECT_EQ(e2, 9);
    if (traced) {
      ASSERT_EQ(blk.ops.size(), 1u);
      EXPECT_EQ(blk.ops[0], (PrelimOp{9, GapEditOp::Substitution}));
    }
  }
}

TEST(Greedy, OddRewardIsDoubled) {
  // Reward 1 with gap costs 0 runs the non-affine kernel with reward 2, cost 2p, X-drop 2X.
  std::mt19937 rng(3);
  for (int it = 0; it < 20; ++it) {
    std::vector<std::uint8_t> s1(80), s2;
    for (auto& c : s1) c = static_cast<std::uint8_t>(rng() % 4);
    s2 = s1;
    s2[40] = static_cast<std::uint8_t>((s2[40] + 1) % 4);
    s2.erase(s2.begin() + 60);
    GreedyAlignMem m1 = GreedyAlignMem::new_nonaff(100, 10, 1, 2), m2 = GreedyAlignMem::new_nonaff(100, 20, 2, 4);
    GreedySeed g1, g2;
    std::int32_t a1, b1, a2, b2;
    const int d1 = lsearch_affine_greedy_align(s1, 80, s2, 79, false, 10, 1, 2, 0, 0, a1, b1, m1, nullptr, 4, g1);
    const int d2 = lsearch_greedy_align(s1, 80, s2, 79, false, 20, 2, 4, a2, b2, m2, nullptr, 4, g2);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
  }
}

TEST(Greedy, TracebackAccountsForDistanceAndExtents) {
  std::mt19937 rng(11);
  for (int it = 0; it < 200; ++it) {
    const int n = 20 + static_cast<int>(rng() % 200);
    std::vector<std::uint8_t> s1(n);
    for (auto& c : s1) c = static_cast<std::uint8_t>(rng() % 4);
    std::vector<std::uint8_t> s2;
    for (int i = 0; i < n; ++i) {
      const unsigned r = rng() % 40;
      if (r == 0) continue;                                            // deletion from s2
      if (r == 1) s2.push_back(static_cast<std::uint8_t>(rng() % 4));  // insertion in s2
      s2.push_back(r == 2 ? static_cast<std::uint8_t>((s1[i] + 1) % 4) : s1[i]);
    }
    const bool reverse = it % 2 == 1;
    GreedyAlignMem mem = GreedyAlignMem::new_nonaff(1000, 30, 2, 4);
    GapPrelimEditBlock blk = GapPrelimEditBlock::create();
    GreedySeed seed;
    std::int32_t e1, e2;
    const int m1 = static_cast<int>(s1.size()), m2 = static_cast<int>(s2.size());
    const int d = lsearch_greedy_align(s1, m1, s2, m2, reverse, 30, 2, 4, e1, e2, mem, &blk, 4, seed);
    ASSERT_GE(d, 0);
    std::vector<std::uint8_t> w1(s1), w2(s2);
    if (reverse) {
      std::reverse(w1.begin(), w1.end());
      std::reverse(w2.begin(), w2.end());
    }
    const Walk w = walk(blk, w1, w2);
    EXPECT_EQ(w.used1, e1) << it;
    EXPECT_EQ(w.used2, e2) << it;
    EXPECT_EQ(w.diffs, d) << it;
    // The same extension without a block agrees.
    GreedyAlignMem mem2 = GreedyAlignMem::new_nonaff(1000, 30, 2, 4);
    std::int32_t f1, f2;
    GreedySeed seed2;
    EXPECT_EQ(lsearch_greedy_align(s1, m1, s2, m2, reverse, 30, 2, 4, f1, f2, mem2, nullptr, 4, seed2), d);
    EXPECT_EQ(f1, e1);
    EXPECT_EQ(f2, e2);
    EXPECT_GE(seed.run_length, 1);
  }
}

// One work space reused (prepare_reuse between calls) gives every extension the result of a
// fresh one: deep, divergent extensions leave rows behind that shallow ones must not see.
TEST(Greedy, ReusedWorkSpaceMatchesAFreshOne) {
  std::mt19937 rng(23);
  GreedyAlignMem reused = GreedyAlignMem::new_nonaff(1000, 30, 2, 4);
  for (int it = 0; it < 300; ++it) {
    const int n = 30 + static_cast<int>(rng() % 400);
    const unsigned noise = it % 3 == 0 ? 4 : 40;  // every third pair differs often
    std::vector<std::uint8_t> s1(n);
    for (auto& c : s1) c = static_cast<std::uint8_t>(rng() % 4);
    std::vector<std::uint8_t> s2;
    for (int i = 0; i < n; ++i) {
      const unsigned r = rng() % noise;
      if (r == 0) continue;
      if (r == 1) s2.push_back(static_cast<std::uint8_t>(rng() % 4));
      s2.push_back(r == 2 ? static_cast<std::uint8_t>((s1[i] + 1) % 4) : s1[i]);
    }
    const bool reverse = it % 2 == 1;
    const bool traced = it % 5 != 4;
    const int m1 = static_cast<int>(s1.size()), m2 = static_cast<int>(s2.size());
    GreedyAlignMem fresh = GreedyAlignMem::new_nonaff(1000, 30, 2, 4);
    GapPrelimEditBlock b1 = GapPrelimEditBlock::create(), b2 = GapPrelimEditBlock::create();
    GreedySeed g1, g2;
    std::int32_t e1 = 0, e2 = 0, f1 = 0, f2 = 0;
    const int d1 =
        lsearch_greedy_align(s1, m1, s2, m2, reverse, 30, 2, 4, e1, e2, fresh, traced ? &b1 : nullptr, 4, g1);
    reused.prepare_reuse();
    const int d2 =
        lsearch_greedy_align(s1, m1, s2, m2, reverse, 30, 2, 4, f1, f2, reused, traced ? &b2 : nullptr, 4, g2);
    ASSERT_EQ(d2, d1) << it;
    EXPECT_EQ(f1, e1) << it;
    EXPECT_EQ(f2, e2) << it;
    EXPECT_EQ(g2.q_start, g1.q_start) << it;
    EXPECT_EQ(g2.s_start, g1.s_start) << it;
    EXPECT_EQ(g2.run_length, g1.run_length) << it;
    ASSERT_EQ(b2.ops.size(), b1.ops.size()) << it;
    for (std::size_t k = 0; k < b1.ops.size(); ++k) {
      EXPECT_EQ(b2.ops[k].op, b1.ops[k].op) << it;
      EXPECT_EQ(b2.ops[k].count, b1.ops[k].count) << it;
    }
  }
}

TEST(Greedy, AffineKernel) {
  const auto s = codes("ACGTACGTTGCAACGT");
  GreedyAlignMem mem = GreedyAlignMem::new_aff(50, 20, 2, 3, 5, 2);
  GreedySeed seed;
  std::int32_t e1, e2;
  // Identical: the whole length at reward 2.
  EXPECT_EQ(lsearch_affine_greedy_align(s, 16, s, 16, false, 20, 2, 3, 5, 2, e1, e2, mem, nullptr, 4, seed), 32);
  EXPECT_EQ(e1, 16);
  // One mismatch in the middle: extent·(m/2) less the mismatch's cost m + p = 5. A distance
  // counts the costs in units of their common divisor (1 here), and the score takes one unit
  // of distance as that divisor, so the kernel's score is the alignment's.
  auto t = s;
  t[8] = static_cast<std::uint8_t>((t[8] + 1) % 4);
  const int sc = lsearch_affine_greedy_align(s, 16, t, 16, false, 20, 2, 3, 5, 2, e1, e2, mem, nullptr, 4, seed);
  EXPECT_EQ(sc, 32 - 5);
  EXPECT_EQ(e1, 16);
  EXPECT_EQ(e2, 16);
  // One letter missing from the subject: 15 pairs and one gap letter, 30 − (5 + 2).
  auto u = s;
  u.erase(u.begin() + 9);
  EXPECT_EQ(lsearch_affine_greedy_align(s, 16, u, 15, false, 20, 2, 3, 5, 2, e1, e2, mem, nullptr, 4, seed), 23);
  EXPECT_EQ(e1, 16);
  EXPECT_EQ(e2, 15);
  // A work space without affine rows gives up unless the first run reaches an end.
  GreedyAlignMem plain = GreedyAlignMem::new_nonaff(50, 20, 2, 3);
  EXPECT_EQ(lsearch_affine_greedy_align(s, 16, t, 16, false, 20, 2, 3, 5, 2, e1, e2, plain, nullptr, 4, seed), -1);
  EXPECT_EQ(lsearch_affine_greedy_align(s, 16, s, 16, false, 20, 2, 3, 5, 2, e1, e2, plain, nullptr, 4, seed), 32);
}

TEST(Greedy, TwoSidedScoreOnly) {
  const auto q = codes("ACGTACGTTGCAACGTAC"), s = codes("ACGTACGTTGCAACGTAC");
  GreedyAlignMem mem = GreedyAlignMem::new_aff(50, 20, 2, 3, 0, 0);
  const auto r = greedy_gapped_alignment(q, s, 6, 6, 20, 2, -3, 0, 0, mem);
  EXPECT_EQ(r, (std::array<std::int32_t, 7>{0, 18, 0, 18, 36, 6, 6}));
}

}  // namespace
}  // namespace orvan::search
