/*
 * Checks how score cutoffs are derived from Karlin parameters, E-values and search space, and how
 * they are traced to stderr. Most tests use a block with hand-picked lambda and K, so the expected
 * cutoff can be recomputed from a formula in the test. The update functions write into a shared
 * LsearchParams, so the order of calls matters: the word cutoff is limited by the hit-saving
 * cutoff only once that has been computed.
 */
#include "orvan/search/core/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search {
namespace {

ScoreBlk protein_block() {
  auto b = ScoreBlk::new_lsearchp("BLOSUM62", 11, 1);
  EXPECT_TRUE(b.has_value());
  return *b;
}

// Every kbp_std slot points to the same Karlin object, so the context looked up makes no
// difference. No Gumbel data is set, which sends update_hit_saving to the plain logarithmic
// formula.
ScoreBlk plain_block(double lambda, double k) {
  ScoreBlk b;
  auto kb = std::make_shared<Karlin>(Karlin::from_lambda_k_h(lambda, k, 0.5));
  for (auto& p : b.kbp_std) p = kb;
  return b;
}

TEST(Params, HitSavingStretchWithGumbel) {
  ScoreBlk b = protein_block();
  ASSERT_TRUE(b.gumbel && b.gumbel->loaded);
  // With Gumbel data loaded, mode 2 stretches the E-value from 10 to 50, while mode 1 leaves it at
  // 10.
  for (auto [cbs, factor] : {std::pair{2, 5.0}, {1, 1.0}}) {
    LsearchOptions o = default_lsearchp();
    o.comp_based_stats = static_cast<std::uint8_t>(cbs);
    LsearchParams p = LsearchParams::create(o.program);
    const auto c = update_hit_saving(p, o, b, 300, 10, 1000000, 0);
    EXPECT_EQ(p.evalue, 10.0 * factor);
    EXPECT_EQ(p.cutoffs.size(), 1u);
    EXPECT_EQ(p.cutoff_score, c);
    EXPECT_GT(c, 0);
  }
  ScoreBlk nog = plain_block(0.3, 0.1);
  LsearchOptions o = default_lsearchp();
  LsearchParams p = LsearchParams::create(o.program);
  const auto c = update_hit_saving(p, o, nog, 300, 100, 1000000, 300000000);
  // The default mode is 2 here too, but without Gumbel data the E-value is not stretched.
  EXPECT_EQ(p.evalue, 10.0);
  // ln(0.1 * 3e8 / 10) / 0.3 is about 49.7, rounded up to 50.
  EXPECT_EQ(c, static_cast<std::int32_t>(std::ceil(std::log(0.1 * 3e8 / 10.0) / 0.3)));
}

TEST(Params, NegativeLambdaGivesLowestCutoff) {
  ScoreBlk b = plain_block(-0.2, 0.1);
  LsearchOptions o = default_lsearchp();
  LsearchParams p = LsearchParams::create(o.program);
  // The lowest 32-bit value, written as a subtraction because 2147483648 does not fit in an int
  // literal.
  EXPECT_EQ(update_hit_saving(p, o, b, 100, 100, 1000, 1000), -2147483647 - 1);
  // A negative K alone does the same.
  ScoreBlk nk = plain_block(0.3, -0.1);
  LsearchParams q = LsearchParams::create(o.program);
  EXPECT_EQ(update_hit_saving(q, o, nk, 100, 100, 1000, 1000), -2147483647 - 1);
}

TEST(Params, InitialWordClampedAfterHitSaving) {
  ScoreBlk b = plain_block(0.3, 0.1);
  LsearchOptions o = default_lsearchp();
  LsearchParams p = LsearchParams::create(o.program);
  update_initial_word(p, o, b);
  const std::int32_t unclamped = p.word.cutoff_score_min;
  // The gap trigger of 22 bits becomes a raw score: (15.25 - 2.30) / 0.3 is about 43.2, and the
  // cast truncates it to 43.
  EXPECT_EQ(unclamped, static_cast<std::int32_t>((22.0 * 0.6931471805599453 + std::log(0.1)) / 0.3));
  o.evalue = 1e6;  // a low hit-saving cut-off
  // Must run before the second word update, which reads the cutoff stored here. At this E-value K
  // * space / E is 0.0001, so its logarithm is negative and the limit falls well below 43.
  update_hit_saving(p, o, b, 100, 100, 1000, 1000);
  update_initial_word(p, o, b);
  EXPECT_LE(p.word.cutoff_score_min, p.cutoff_score);
  EXPECT_LT(p.word.cutoff_score_min, unclamped);
}

TEST(Params, UngappedCutoff) {
  ScoreBlk b = plain_block(1.28, 0.46);
  LsearchOptions o;
  o.program = LsearchProgram::Lsearchn;
  o.gap_trigger = 0.1;  // would cap a protein search at a tiny value
  LsearchParams p = LsearchParams::create(o.program);
  ::setenv("SEQENG_CUTOFF_TRACE", "", 1);
  testing::internal::CaptureStderr();
  const auto c = update_initial_word_ungapped(p, o, b, 100, 1000);
  const std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("SEQENG_CUTOFF_TRACE");
  // The space is 200000, twice 100 * 1000, and ln(1840000) / 1.28 is about 11.3, rounded up to 12.
  EXPECT_EQ(c, static_cast<std::int32_t>(std::ceil(std::log(0.46 * 200000.0 / 0.05) / 1.28)));
  // The maximum is 0 because update_hit_saving has not run on p.
  EXPECT_EQ(err, "[cutoff] ungapped subj_len=1000 query_len=100 searchsp=200000 new_cutoff=" + std::to_string(c) +
                     " cutoff_score_max=0\n");
  o.program = LsearchProgram::Lsearchp;
  EXPECT_LT(update_initial_word_ungapped(p, o, b, 100, 1000), c);  // the gap trigger caps it
  o.program = LsearchProgram::Lsearchn;
  // Doubling does not carry over to a subject this short: a space of 2 would give 3, while a space
  // of 1 gives ln(9.2) / 1.28, about 1.7, rounded up to 2.
  EXPECT_EQ(update_initial_word_ungapped(p, o, b, 1, 1), 2);
  EXPECT_EQ(update_initial_word_ungapped(p, o, plain_block(1.28, 0.001), 1, 1), 1);  // never below 1
}

TEST(Params, TraceFormats) {
  // Plain decimal text: no trailing ".0" on whole numbers and no exponent for small ones.
  EXPECT_EQ(format_plain(10.0), "10");
  EXPECT_EQ(format_plain(0.1), "0.1");
  EXPECT_EQ(format_plain(1e-7), "0.0000001");
  // Both values are exact binary fractions, so they print without rounding digits.
  ScoreBlk b = plain_block(0.25, 0.125);
  LsearchOptions o = default_lsearchp();
  o.comp_based_stats = 0;
  LsearchParams p = LsearchParams::create(o.program);
  ::setenv("SEQENG_CUTOFF_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  // The four sizes differ, so swapped arguments would show up in the trace text.
  const auto c = update_hit_saving(p, o, b, 10, 20, 30, 4000);
  const std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("SEQENG_CUTOFF_TRACE");
  EXPECT_EQ(err, "[cutoff] evalue=10 cbs_stretch=1 gumbel=false qlen=10 min_slen=20 db_len=30 search_sp=4000 "
                 "lambda=0.25 k=0.125 new_cutoff=" + std::to_string(c) + " scaled=" + std::to_string(c) + "\n");
}

}  // namespace
}  // namespace orvan::search
