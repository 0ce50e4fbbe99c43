// Regions made from chains: order, strand, coordinates and the seed estimates of matches.
#include "orvan/anchormap/region.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvan::anchormap {
namespace {

Am128 anc(bool rev, uint32_t rid, uint32_t t, uint32_t q, uint32_t span = 15) {
  return {(rev ? uint64_t{1} << 63 : 0) | uint64_t{rid} << 32 | t, uint64_t{span} << 32 | q};
}

TEST(Regions, CoordinatesAndEstimates) {
  // Chain 0 (score 50): forward on target 2; chain 1 (score 90): reverse on target 1.
  const std::vector<Am128> a = {anc(false, 2, 114, 14), anc(false, 2, 134, 34), anc(false, 2, 140, 45),
                                anc(true, 1, 10, 20), anc(true, 1, 40, 50)};
  const std::vector<uint64_t> u = {uint64_t{50} << 32 | 3, uint64_t{90} << 32 | 2};
  const auto regs = gen_regs(7, 1000, u, a, false);
  ASSERT_EQ(regs.size(), 2u);
  const AmReg1& r = regs[0];  // the better chain first
  EXPECT_EQ(r.id, 0);
  EXPECT_EQ(r.chain_score, 90);
  EXPECT_EQ(r.initial_chain_score, 90);
  EXPECT_TRUE(r.reverse);
  EXPECT_EQ(r.target_id, 1);
  EXPECT_EQ(r.first_anchor, 3);
  EXPECT_EQ(r.anchor_count, 2);
  EXPECT_EQ(r.target_start, 0);  // span above target position + 1: clipped
  EXPECT_EQ(r.target_end, 41);
  EXPECT_EQ(r.query_start, 1000 - 51);  // forward-strand query coordinates
  EXPECT_EQ(r.query_end, 1000 - 6);
  EXPECT_EQ(r.parent, -1);
  EXPECT_FLOAT_EQ(r.divergence, -1.0f);
  EXPECT_FALSE(r.alignment);

  const AmReg1& f = regs[1];
  EXPECT_FALSE(f.reverse);
  EXPECT_EQ(f.target_id, 2);
  EXPECT_EQ(f.target_start, 100);
  EXPECT_EQ(f.target_end, 141);
  EXPECT_EQ(f.query_start, 0);
  EXPECT_EQ(f.query_end, 46);
  // 15 + (20 apart: full span 15) + (dt 6, dq 11: 6); blocks 15 + 20 + 11.
  EXPECT_EQ(f.matches, 36);
  EXPECT_EQ(f.block_length, 46);

  // With query-strand coordinates the reverse region keeps the anchors' query positions.
  const auto qs = gen_regs(7, 1000, u, a, true);
  EXPECT_EQ(qs[0].query_start, 6);
  EXPECT_EQ(qs[0].query_end, 51);
}

TEST(Regions, EqualScoresOrderedByQueryHash) {
  const std::vector<Am128> a = {anc(false, 0, 100, 50), anc(false, 0, 120, 70), anc(false, 0, 900, 50),
                                anc(false, 0, 920, 70)};
  const std::vector<uint64_t> u = {uint64_t{40} << 32 | 2, uint64_t{40} << 32 | 2};
  std::set<int32_t> firsts;
  for (uint32_t h = 0; h < 64; ++h) {
    const auto regs = gen_regs(h, 200, u, a, false);
    ASSERT_EQ(regs.size(), 2u);
    firsts.insert(regs[0].first_anchor);
    EXPECT_EQ(gen_regs(h, 200, u, a, false)[0].first_anchor, regs[0].first_anchor);  // deterministic
  }
  EXPECT_EQ(firsts, (std::set<int32_t>{0, 2}));
  EXPECT_TRUE(gen_regs(1, 200, {}, a, false).empty());
}

}  // namespace
}  // namespace orvan::anchormap
