/*
 * Checks how gap edit runs are stored, merged and joined into one script, how traceback state is
 * handed out from pooled chunks, and how an alignment context sizes and clears its cells. Two
 * helpers build the inputs: one feeds runs through the block's own add, the other fills a script
 * directly. The pool and context tests work on one object from step to step, so their expected
 * values depend on the calls before them.
 */
#include <gtest/gtest.h>

#include "orvan/search/align/context.hpp"
#include "orvan/search/align/edit_script.hpp"

namespace orvan::search {
namespace {

using Op = GapEditOp;

// Runs pass through add, so zero counts vanish and equal neighbours merge before a test sees them.
GapPrelimEditBlock block(std::initializer_list<std::pair<Op, int>> runs) {
  GapPrelimEditBlock b = GapPrelimEditBlock::create();
  for (auto [op, n] : runs) b.add(op, n);
  return b;
}

// Pushes runs unmerged, so an expected script states exactly the runs the result must have.
GapEditScript script(std::initializer_list<std::pair<Op, int>> runs) {
  GapEditScript s;
  for (auto [op, n] : runs) {
    s.ops.push_back(op);
    s.counts.push_back(n);
  }
  return s;
}

TEST(EditScript, NewAndTotal) {
  const GapEditScript empty = GapEditScript::create(0);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.total_ops(), 0);
  const GapEditScript s = GapEditScript::create(3);
  EXPECT_EQ(s.ops, std::vector<Op>(3, Op::Unset));
  EXPECT_EQ(s.counts, std::vector<std::int32_t>(3, 0));
  EXPECT_EQ(script({{Op::Substitution, 5}, {Op::Insertion, 2}}).total_ops(), 7);
  // The sum wraps in 32 bits: 2147483647 + 2 - 4294967296 = -2147483647.
  EXPECT_EQ(script({{Op::Substitution, 2147483647}, {Op::Insertion, 2}}).total_ops(), -2147483647);
}

TEST(EditScript, BlockAdd) {
  GapPrelimEditBlock b = GapPrelimEditBlock::create();
  // A zero count must leave last_code alone too, since no run exists for a later add to extend.
  b.add(Op::Substitution, 0);
  EXPECT_TRUE(b.ops.empty());
  EXPECT_EQ(b.last_code, Op::Unset);
  b.add(Op::Substitution, 5);
  b.add(Op::Substitution, 2);
  ASSERT_EQ(b.ops.size(), 1u);
  EXPECT_EQ(b.ops[0], (PrelimOp{7, Op::Substitution}));
  GapPrelimEditBlock c = block({{Op::Substitution, 1}, {Op::Deletion, 0}, {Op::Insertion, 2}});
  // The appended block's first run joins the last one here, 7 + 1 = 8; its zero-length deletion
  // was already dropped.
  b.append(c);
  ASSERT_EQ(b.ops.size(), 2u);
  EXPECT_EQ(b.ops[0].count, 8);
  EXPECT_EQ(b.ops[1], (PrelimOp{2, Op::Insertion}));
}

TEST(EditScript, PrelimToEditScript) {
  const GapPrelimEditBlock none = GapPrelimEditBlock::create();
  EXPECT_FALSE(prelim_to_edit_script(none, none));
  EXPECT_EQ(*prelim_to_edit_script(none, block({{Op::Substitution, 4}, {Op::Insertion, 1}})),
            script({{Op::Insertion, 1}, {Op::Substitution, 4}}));
  EXPECT_EQ(*prelim_to_edit_script(block({{Op::Substitution, 2}}), block({{Op::Substitution, 9}})),
            script({{Op::Substitution, 11}}));
  // The worked example.
  EXPECT_EQ(*prelim_to_edit_script(block({{Op::Substitution, 5}, {Op::Insertion, 1}, {Op::Substitution, 4}}),
                                   block({{Op::Substitution, 7}, {Op::Deletion, 2}, {Op::Substitution, 2}})),
            script({{Op::Substitution, 5},
                    {Op::Insertion, 1},
                    {Op::Substitution, 6},
                    {Op::Deletion, 2},
                    {Op::Substitution, 7}}));
  EXPECT_EQ(*prelim_to_edit_script(block({{Op::Insertion, 3}}), none), script({{Op::Insertion, 3}}));
}

TEST(StatePool, Reservations) {
  GapStatePool pool;
  EXPECT_EQ(pool.get_state(3), (std::pair<std::size_t, std::size_t>{0, 0}));
  ASSERT_EQ(pool.chunks.size(), 1u);
  EXPECT_EQ(pool.chunks[0].buffer.size(), 2097152u);
  // A request for 3 took 3 + 3/3 = 4 entries, so the next one starts at 4.
  EXPECT_EQ(pool.get_state(3), (std::pair<std::size_t, std::size_t>{0, 4}));
  // Larger than what is left: a new chunk.
  EXPECT_EQ(pool.get_state(2000000).first, 1u);
  // A free chunk that is too small is replaced in place.
  pool.chunks[0].taken = 0;
  EXPECT_EQ(pool.get_state(3000000), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ(pool.chunks[0].buffer.size(), 5333333u);  // need 4000000, + need/3
  EXPECT_NE(pool.slice_mut(0, 10, 5), nullptr);
  EXPECT_THROW(pool.slice_mut(7, 0, 1), std::out_of_range);
}

TEST(Context, CreationAndCapacity) {
  GapAlignContext c = GapAlignContext::create(1000, 9);
  EXPECT_EQ(c.cells.size(), 1000u);
  c.ensure_dp_capacity(600);
  EXPECT_EQ(c.cells.size(), 1000u);
  c.ensure_dp_capacity(1001);
  // Beyond capacity the size becomes twice the request: 2 x 1001 = 2002.
  EXPECT_EQ(c.cells.size(), 2002u);
  // A small request grows by at least 100 cells beyond it.
  GapAlignContext small = GapAlignContext::create(10, 9);
  small.ensure_dp_capacity(20);
  EXPECT_EQ(small.cells.size(), 120u);
  EXPECT_TRUE(verify_xdrop_sentinel(small.cells, 0));
  EXPECT_TRUE(verify_xdrop_sentinel(c.cells, 0));
  // Starting at the end leaves nothing to check, which counts as intact.
  EXPECT_TRUE(verify_xdrop_sentinel(c.cells, c.cells.size()));
  c.cells[5].score = 3;
  EXPECT_FALSE(verify_xdrop_sentinel(c.cells, 0));
  EXPECT_TRUE(verify_xdrop_sentinel(c.cells, 6));
  c.result_fields = {1, 2, 3, 4, 5, 6, 7};
  c.stored_script = GapEditScript::create(2);
  c.prelim_first.add(Op::Insertion, 2);
  // The light reset keeps the cells and the last two result fields; only the full reset below
  // restores the cells to kMinusInf.
  c.reset_for_alignment();
  EXPECT_EQ(c.cells[5].score, 3);
  EXPECT_FALSE(c.stored_script);
  EXPECT_TRUE(c.prelim_first.ops.empty());
  EXPECT_EQ(c.result_fields, (std::array<std::int32_t, 7>{0, 0, 0, 0, 0, 6, 7}));
  c.result_fields[4] = 9;
  c.reset();
  EXPECT_EQ(c.cells[5].score, kMinusInf);
  EXPECT_EQ(c.result_fields[4], 0);

  // An X-drop of 0 selects the default, here 3 x (5 + 2) = 21; a given 4 is raised to open +
  // extend = 7.
  EXPECT_EQ(GapAlignContext::new_from_scoring(5, 2, -3, 0).x_dropoff, 21);
  EXPECT_EQ(GapAlignContext::new_from_scoring(5, 2, -3, 4).x_dropoff, 7);
  EXPECT_EQ(xdrop_default(-3, 5, 2), 21);
}

}  // namespace
}  // namespace orvan::search
