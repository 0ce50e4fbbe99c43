// Primary and secondary regions, their pruning and the mapping quality.
#include "orvan/anchormap/select.hpp"

#include <gtest/gtest.h>

namespace orvan::anchormap {
namespace {

AmReg1 reg(int32_t qs, int32_t qe, int32_t score, int32_t tid = 0, int32_t ts = 0, bool rev = false,
           int32_t anchors = 20) {
  AmReg1 r;
  r.query_start = qs, r.query_end = qe;
  r.chain_score = r.initial_chain_score = score;
  r.target_id = tid, r.target_start = ts, r.target_end = ts + (qe - qs);
  r.reverse = rev;
  r.anchor_count = anchors;
  return r;
}

TEST(Select, ParentsPruningAndRenumbering) {
  std::vector<AmReg1> regs = {
      reg(0, 1000, 300),        // primary
      reg(0, 1000, 300),        // same place as the primary: removed by the pruning
      reg(2000, 3000, 200, 1),  // a second primary
      reg(100, 900, 250, 2),    // contained secondary of region 0
      reg(2050, 2900, 50, 3),   // weak secondary of region 2: below the ratio
      reg(2100, 2800, 190, 4, 0, true),
  };
  set_parent(0.5f, INT32_MAX, regs, 8, false);
  const int32_t parents[] = {0, 0, 2, 0, 2, 2};
  for (size_t i = 0; i < regs.size(); ++i) EXPECT_EQ(regs[i].parent, parents[i]) << i;
  EXPECT_EQ(regs[0].secondary_score, 300);
  EXPECT_EQ(regs[0].suboptimal_count, 2);
  EXPECT_EQ(regs[2].secondary_score, 190);

  select_sub(0.8f, 30, 5, false, 0, regs);
  ASSERT_EQ(regs.size(), 4u);  // the duplicate and the weak one are gone
  const int32_t ids[] = {0, 1, 2, 3}, new_parents[] = {0, 1, 0, 1};
  for (size_t i = 0; i < regs.size(); ++i) {
    EXPECT_EQ(regs[i].id, ids[i]);
    EXPECT_EQ(regs[i].parent, new_parents[i]) << i;
  }
  EXPECT_TRUE(regs[0].primary);
  EXPECT_FALSE(regs[1].primary);

  set_mapq(regs, 40, 2, 0, false);
  EXPECT_EQ(regs[2].mapq, 0);  // secondaries
  EXPECT_EQ(regs[3].mapq, 0);
  EXPECT_EQ(regs[0].mapq, 0);  // an equal-scoring copy elsewhere: no confidence
  // ln(200) * (1 - 190/200) * 40 = 10.59 -> 10, less ln(3) * 4.343 + 0.499 -> 5 for its two
  // near-equal secondaries (counted by anchors, including the one pruned since).
  EXPECT_EQ(regs[1].mapq, 5);
}

TEST(Select, WeakOppositeStrandRescuedOnlyWithTheSwitch) {
  for (const bool rescue : {false, true}) {
    std::vector<AmReg1> regs = {reg(0, 1000, 4000), reg(0, 1000, 500, 1, 0, true)};
    set_parent(0.5f, INT32_MAX, regs, 8, false);
    select_sub(0.8f, 30, 5, rescue, 400, regs);
    EXPECT_EQ(regs.size(), rescue ? 2u : 1u);
  }
  // A ratio of 0 switches the selection off.
  std::vector<AmReg1> regs = {reg(0, 1000, 4000), reg(0, 1000, 5, 1)};
  set_parent(0.5f, INT32_MAX, regs, 8, false);
  select_sub(0.0f, 30, 5, false, 0, regs);
  EXPECT_EQ(regs.size(), 2u);
}

TEST(Select, UncoveredLengthAndHardMask) {
  // 600 of region 1's 1000 bases overlap the primary, 400 lie outside it: 0.6 - 0.4 is not above
  // the mask level, unless the uncovered length is ignored.
  for (const bool hard : {false, true}) {
    std::vector<AmReg1> regs = {reg(0, 1000, 300), reg(400, 1400, 200, 1)};
    set_parent(0.5f, INT32_MAX, regs, 8, hard);
    EXPECT_EQ(regs[1].parent, hard ? 0 : 1);
  }
}

TEST(Select, FilterAndAlignedMapq) {
  MapOptions mo;
  std::vector<AmReg1> regs = {reg(0, 1000, 300), reg(0, 500, 300), reg(450, 550, 300), reg(0, 1000, 300)};
  regs[1].alignment = AmAlignment{};
  regs[1].alignment->max_local_score = 900;
  regs[1].matches = 480, regs[1].block_length = 500;
  regs[2].alignment = regs[1].alignment;  // clipped 450 at both ends of 1000
  regs[2].matches = 100;
  mo.max_clip_ratio = 0.4f;
  regs[3].anchor_count = 2;
  filter_regs(mo, 1000, regs);
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[1].query_end, 500);

  std::vector<AmReg1> one = {regs[1]};
  one[0].id = 0, one[0].parent = 0;
  set_mapq(one, 40, 2, 0, false);
  EXPECT_EQ(one[0].mapq, 60);
  set_mapq(one, 40, 2, 1000000, false);  // almost all of the query repetitive
  EXPECT_EQ(one[0].mapq, 1);             // still better than any secondary
}

}  // namespace
}  // namespace orvan::anchormap
