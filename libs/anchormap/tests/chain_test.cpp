// Seeds of a query cut from a reference, and the chains built from them.
#include "orvan/anchormap/chain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "helpers.hpp"

namespace orvan::anchormap {
namespace {

using testing_helpers::random_dna;
using testing_helpers::revcomp;

Am128 anchor(uint32_t t, uint32_t q, uint32_t span = 15) { return {t, uint64_t{span} << 32 | q}; }

TEST(Chain, LinkScores) {
  struct Case {
    uint32_t ti, qi, tj, qj;
    int32_t want;
  };
  const Case cases[] = {
      {100, 100, 90, 90, 10},          // exact diagonal, gap below the span
      {100, 100, 80, 80, 15 - 0},      // exact, dg 20 > span: no lin cost with zero penalties
      {100, 100, 100, 90, INT32_MIN},  // same target position
      {100, 100, 90, 100, INT32_MIN},  // same query position
      {100, 90, 90, 100, INT32_MIN},   // query goes backwards
      {2000, 100, 90, 90, INT32_MIN},  // outside the band
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ti << "," << c.qi << " after " << c.tj << "," << c.qj);
    EXPECT_EQ(comput_sc(anchor(c.ti, c.qi), anchor(c.tj, c.qj), 5000, 5000, 500, 0.0f, 0.0f, false), c.want);
  }
  // A 10-base indel: min(span, dg) minus the gap cost 10*0.12 + 0.5*log2(11).
  const int32_t sc = comput_sc(anchor(120, 110), anchor(100, 100), 5000, 5000, 500, 0.12f, 0.0f, false);
  EXPECT_EQ(sc, 10 - static_cast<int32_t>(10 * 0.12f + 0.5f * mg_log2(11.0f)));
  EXPECT_NEAR(mg_log2(11.0f), std::log2(11.0), 0.01);
  EXPECT_NEAR(mg_log2(1024.0f), 10.0, 0.01);
}

struct Fixture {
  std::string ref = random_dna(20000, 3);
  AmIdx idx = AmIdx::from_seqs(10, 15, false, {"ref"}, {ref});
  MapOptions mo;
  Fixture() { mo.max_seed_occ = 50; }
  std::vector<Chain> chains(const SeedHits& h, bool rmq = false) const {
    const float gap = mo.chain_gap_scale * 0.01f * 15;
    if (rmq)
      return mg_lchain_rmq(mo.max_gap, mo.rmq_inner_dist, mo.band_width, mo.max_chain_skip, mo.rmq_size_cap,
                           mo.min_anchor_count, mo.min_chain_score, gap, 0.0f, h.anchors);
    return mg_lchain_dp(mo.max_gap, mo.max_gap, mo.band_width, mo.max_chain_skip, mo.max_chain_iter,
                        mo.min_anchor_count, mo.min_chain_score, gap, 0.0f, false, h.anchors);
  }
  SeedHits hits(const std::string& q, std::optional<std::string_view> name = std::nullopt) const {
    std::vector<Am128> mins;
    am_sketch(q, idx.w, idx.k, 0, false, mins);
    return collect_seed_hits(mo, mo.max_seed_occ, idx, name, mins, static_cast<uint32_t>(q.size()));
  }
};

TEST(Chain, QueryCutFromReferenceOnBothStrands) {
  Fixture fx;
  std::string q = fx.ref.substr(5000, 3000);
  for (size_t i = 100; i < q.size(); i += 211) q[i] = q[i] == 'A' ? 'C' : 'A';  // substitutions
  q.erase(1500, 7);                                                             // a deletion
  for (const int mode : {0, 1, 2, 3}) {
    const bool rev = mode & 1, rmq = mode & 2;
    SCOPED_TRACE(testing::Message() << (rev ? "reverse" : "forward") << (rmq ? " rmq" : " dp"));
    const std::string query = rev ? revcomp(q) : q;
    const SeedHits h = fx.hits(query);
    EXPECT_TRUE(std::is_sorted(h.anchors.begin(), h.anchors.end()));
    const auto ch = fx.chains(h, rmq);
    ASSERT_FALSE(ch.empty());
    const Chain& best =
        *std::max_element(ch.begin(), ch.end(), [](const Chain& a, const Chain& b) { return a.score < b.score; });
    EXPECT_GT(best.score, 1000);
    for (const auto& a : best.anchors) {
      EXPECT_EQ(a.x >> 63, rev ? 1u : 0u);
      // Reverse anchors count the query on its reverse complement, i.e. on q itself.
      const int64_t d = static_cast<int32_t>(a.x) - static_cast<int32_t>(a.y);
      EXPECT_TRUE(d == 5000 || d == 5007) << d;
    }
    EXPECT_TRUE(std::is_sorted(best.anchors.begin(), best.anchors.end()));
  }
}

TEST(Chain, FilteredSeedsGiveRepetitiveLengthOnly) {
  Fixture fx;
  fx.mo.max_seed_occ = 0;
  const std::string q = fx.ref.substr(1000, 500);
  const SeedHits h = fx.hits(q);
  EXPECT_TRUE(h.anchors.empty());
  EXPECT_GT(h.rep_len, 450);
  EXPECT_LE(h.rep_len, 500);
  EXPECT_TRUE(fx.chains(h).empty());
  EXPECT_TRUE(fx.chains(h, true).empty());
}

TEST(Chain, SelfDiagonalDropped) {
  Fixture fx;
  fx.mo.flags = FLAG_NO_SELF_DIAGONAL;
  const SeedHits h = fx.hits(fx.ref, "ref");
  for (const auto& a : h.anchors) {
    const bool rev = a.x >> 63;
    EXPECT_FALSE(!rev && static_cast<uint32_t>(a.x) == static_cast<uint32_t>(a.y));
    if (!rev) {
      EXPECT_TRUE(a.y & ANCHOR_SELF);
    }
  }
  const SeedHits other = fx.hits(fx.ref, "another");
  EXPECT_GT(other.anchors.size(), 1000u);
}

TEST(Chain, WeakChainsAreNotEmitted) {
  // Two anchors only, below the minimum count of three.
  const std::vector<Am128> a = {anchor(100, 100), anchor(110, 110)};
  EXPECT_TRUE(mg_lchain_dp(5000, 5000, 500, 25, 5000, 3, 10, 0.12f, 0.0f, false, a).empty());
  const auto ch = mg_lchain_dp(5000, 5000, 500, 25, 5000, 2, 10, 0.12f, 0.0f, false, a);
  ASSERT_EQ(ch.size(), 1u);
  EXPECT_EQ(ch[0].score, 25);
  EXPECT_TRUE(mg_lchain_dp(5000, 5000, 500, 25, 5000, 2, 10, 0.12f, 0.0f, false, {}).empty());
  EXPECT_TRUE(mg_lchain_rmq(5000, 1000, 500, 25, 100000, 3, 10, 0.12f, 0.0f, a).empty());
  const auto rc = mg_lchain_rmq(5000, 1000, 500, 25, 100000, 2, 10, 0.12f, 0.0f, a);
  ASSERT_EQ(rc.size(), 1u);
  EXPECT_EQ(rc[0].score, 25);
  EXPECT_TRUE(mg_lchain_rmq(5000, 1000, 500, 25, 100000, 2, 10, 0.12f, 0.0f, {}).empty());
}

TEST(Chain, RangeMinimumLinksTheBestScoredPredecessor) {
  // Three anchors on one diagonal, no gap cost: the tree holds the first two when the third comes
  // and gives the one of higher score (the nearer): 15 + 10 + 10. The farther one would give 30
  // (a link over 20 bases scores one span, 15).
  const std::vector<Am128> diag = {anchor(100, 100), anchor(110, 110), anchor(120, 120)};
  const auto one = mg_lchain_rmq(5000, 0, 500, 25, 100000, 3, 10, 0.0f, 0.0f, diag);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].score, 35);
  EXPECT_EQ(one[0].anchors, diag);
}

TEST(Chain, RangeMinimumInnerWalkFindsWhatTheBandRefuses) {
  // A chain of four anchors on one diagonal (score 45), then two anchors 1870 bases further on the
  // target. For the last one the tree's best predecessor is the end of the first chain, outside the
  // band; only the walk over the nearby query positions finds its in-band neighbour.
  const std::vector<Am128> a = {anchor(100, 1000), anchor(110, 1010),  anchor(120, 1020),
                                anchor(130, 1030), anchor(1990, 1030), anchor(2000, 1040)};
  const auto with_walk = mg_lchain_rmq(5000, 1000, 500, 25, 100000, 2, 10, 0.0f, 0.0f, a);
  ASSERT_EQ(with_walk.size(), 2u);
  EXPECT_EQ(with_walk[0].score, 45);
  EXPECT_EQ(with_walk[0].anchors, std::vector<Am128>(a.begin(), a.begin() + 4));
  EXPECT_EQ(with_walk[1].score, 25);
  EXPECT_EQ(with_walk[1].anchors, std::vector<Am128>(a.begin() + 4, a.end()));
  // With no inner distance the two last anchors stay single and are not chains.
  const auto without = mg_lchain_rmq(5000, 0, 500, 25, 100000, 2, 10, 0.0f, 0.0f, a);
  ASSERT_EQ(without.size(), 1u);
  EXPECT_EQ(without[0].score, 45);
}

}  // namespace
}  // namespace orvan::anchormap
