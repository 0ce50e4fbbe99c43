#include "orvan/profile/alignment.hpp"

#include <gtest/gtest.h>

#include "model_maker.hpp"

namespace orvan::profile {
namespace {

TEST(AlignmentDisplay, Lines) {
  Hmm h = testing::random_model(4, Alphabet::dna(), 3);
  h.consensus_line = "acgt";
  h.reference_line = "xx.x";
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, 10);
  DigitalSequence dsq = h.alphabet.digitize("TAGGTC").value();  // positions 1..6
  using S = TraceState;
  std::vector<TraceStep> steps = {{S::S, 0, 0}, {S::N, 0, 0}, {S::N, 0, 0}, {S::B, 0, 0}, {S::M, 1, 2},
                                  {S::I, 1, 3}, {S::M, 2, 4}, {S::D, 3, 0}, {S::M, 4, 5}, {S::E, 0, 0},
                                  {S::C, 0, 0}, {S::C, 0, 0}, {S::T, 0, 0}};
  auto d = AlignmentDisplay::build(steps, gm, h, dsq, "query");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->model_line, "a.cgt");
  EXPECT_EQ(d->target_line, "AgG-T");
  EXPECT_EQ(d->match_line[0], 'a');  // same residue in the other case shows the model's character
  EXPECT_EQ(d->match_line[1], ' ');
  EXPECT_EQ(d->match_line[3], ' ');
  EXPECT_EQ(d->reference_line, "x.x.x");
  EXPECT_FALSE(d->structure_line);
  EXPECT_EQ(d->model_from, 1);
  EXPECT_EQ(d->model_to, 4);
  EXPECT_EQ(d->target_from, 2u);
  EXPECT_EQ(d->target_to, 5u);
  EXPECT_EQ(d->alignment_length, 5);
  EXPECT_EQ(d->model_length, 4);
  // No consensus: every model column is "-". No model step: no display.
  h.consensus_line.reset();
  EXPECT_EQ(AlignmentDisplay::build(steps, gm, h, dsq, "q")->model_line, "-.---");
  std::vector<TraceStep> none = {{S::S, 0, 0}, {S::N, 0, 0}, {S::T, 0, 0}};
  EXPECT_FALSE(AlignmentDisplay::build(none, gm, h, dsq, "q"));
}

TEST(OptimalAccuracy, ZeroPosteriorsAndSingleHit) {
  Hmm h = testing::random_model(9, Alphabet::amino(), 5);
  Profile gm(h);
  gm.configure(h, NullModel::amino(), ProfileMode::unilocal, 12);
  ForwardPart fp = VectorProfile::fill_forward_part(gm);
  VectorDpMatrix pp(9, 12, fp.segments), mx(9, 12, fp.segments);
  EXPECT_EQ(optimal_accuracy(12, fp, pp, mx), 0.0f);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(mx.xs(i, kVJ), 0.0f);
  // Over a real posterior matrix the accuracy is at most the number of residues.
  std::mt19937 rng(2);
  DigitalSequence dsq = h.alphabet.digitize(testing::random_residues(h.alphabet, 12, rng)).value();
  VectorDpMatrix f(9, 12, fp.segments), b(9, 12, fp.segments);
  forward_filter(dsq, 12, fp, f);
  backward_filter(dsq, 12, fp, f.scales, b);
  posterior_decoding(12, fp, f, b);
  float oa = optimal_accuracy(12, fp, b, f);
  EXPECT_GT(oa, 0.0f);
  EXPECT_LE(oa, 12.0f + 1e-3f);
}

}  // namespace
}  // namespace orvan::profile
