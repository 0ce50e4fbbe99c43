/*
 * Takes alignments from posterior decoding to printed text: traces become display rows, posteriors
 * become an optimal-accuracy path, and rows become wrapped blocks. The numeric tests share one
 * pipeline: configure a profile, derive its vector form, run Forward, then Backward with Forward's
 * scale factors, then decode and fill. The striped decoding and fill overwrite matrices they are
 * given, so generic results are computed first or from a copy. Random models and sequences use
 * fixed seeds, which makes a failure repeatable.
 */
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
  // A step holds state, node and target position. The second N and the second C account for
  // positions 1 and 6, so the model columns cover positions 2 to 5 with node 3 deleted.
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
  // The first dot is the insert column; the second is node 3's own character in the reference
  // line.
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
  // Only h changed since gm was configured, so this row shows that the consensus is read from the
  // model at build time.
  EXPECT_EQ(AlignmentDisplay::build(steps, gm, h, dsq, "q")->model_line, "-.---");
  std::vector<TraceStep> none = {{S::S, 0, 0}, {S::N, 0, 0}, {S::T, 0, 0}};
  EXPECT_FALSE(AlignmentDisplay::build(none, gm, h, dsq, "q"));
}

// A match column whose residue differs from the model's character shows "+" only for a positive
// match score; the structure line follows the model's, "." in insert columns and past its end.
TEST(AlignmentDisplay, PositiveMarksAndStructureLine) {
  Hmm h = testing::random_model(3, Alphabet::dna(), 7);
  for (int k = 1; k <= 3; ++k) {  // T favoured at every node
    auto row = h.match(k);
    // Against the uniform 0.25 background T scores ln(0.97/0.25), about 1.4, and the other
    // residues ln(0.01/0.25), about -3.2.
    std::fill(row.begin(), row.end(), 0.01f);
    row[3] = 0.97f;
  }
  // No target residue matches these letters, so the same-residue rule cannot apply and the marks
  // depend on the score alone.
  h.consensus_line = "xyz";
  h.structure_line = "<>";  // one character short of the model
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, 10);
  DigitalSequence dsq = h.alphabet.digitize("TAGT").value();
  using S = TraceState;
  std::vector<TraceStep> steps = {{S::M, 1, 1}, {S::M, 2, 2}, {S::I, 2, 3}, {S::M, 3, 4}};
  auto d = AlignmentDisplay::build(steps, gm, h, dsq, "t");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->model_line, "xy.z");
  EXPECT_EQ(d->target_line, "TAgT");
  EXPECT_EQ(d->match_line, "+  +");  // T scores above 0, A below
  EXPECT_EQ(d->structure_line, "<>..");
  EXPECT_FALSE(d->reference_line);
  EXPECT_FALSE(d->posterior_line);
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
  // Decoding replaces the Backward values in b with posteriors, and the accuracy fill then uses f
  // for its output, so neither original matrix survives.
  posterior_decoding(12, fp, f, b);
  float oa = optimal_accuracy(12, fp, b, f);
  EXPECT_GT(oa, 0.0f);
  // Each residue contributes a posterior of at most 1; the small margin allows for float rounding.
  EXPECT_LE(oa, 12.0f + 1e-3f);
}

}  // namespace
}  // namespace orvan::profile

namespace orvan::profile {
namespace {

TEST(GenericPosterior, UnstripedCopyAndOptimalAccuracyPath) {
  Hmm h = testing::random_model(23, Alphabet::amino(), 12);
  std::mt19937 rng(4);
  std::string text = testing::random_residues(h.alphabet, 15, rng);
  // Plants a sample of the model, one residue per node drawn from its match emissions. After 15
  // flanking residues it fills positions 16 to 38, and L becomes 15 + 23 + 10 = 48.
  for (int k = 1; k <= 23; ++k) {
    std::discrete_distribution<int> pick(h.match(k).begin(), h.match(k).end());
    text.push_back(h.alphabet.symbols[pick(rng)]);
  }
  text += testing::random_residues(h.alphabet, 10, rng);
  const int L = static_cast<int>(text.size());
  DigitalSequence dsq = h.alphabet.digitize(text).value();
  Profile gm(h);
  gm.configure(h, NullModel::amino(), ProfileMode::local, L);
  // The vector profile is filled from gm's scores as they stand, so the switch to single-hit mode
  // has to come first.
  gm.reconfig_unihit(L);
  ForwardPart fp = VectorProfile::fill_forward_part(gm);
  VectorDpMatrix f(23, L, fp.segments), b(23, L, fp.segments);
  forward_filter(dsq, L, fp, f);
  backward_filter(dsq, L, fp, f.scales, b);
  DpMatrix pp(23, L), gx(23, L);
  posterior_decoding_generic(L, 23, f, b, fp, pp);
  VectorDpMatrix striped = b;
  posterior_decoding(L, fp, f, striped);
  for (int i = 1; i <= L; ++i) {
    for (int k = 1; k <= 23; ++k) {
      const std::size_t Q = fp.segments;
      // Striping puts node k in segment (k - 1) % Q, lane (k - 1) / Q: if Q were 6, node 8 would
      // sit in segment 1, lane 1.
      EXPECT_EQ(pp.mc(i, k), striped.cell(i, (k - 1) % Q, 0)[(k - 1) / Q]);
    }
    EXPECT_EQ(pp.xc(i, kXN), striped.xs(i, kVN));
  }
  generic_optimal_accuracy(L, gm, pp, gx);
  Trace tr = Trace::from_oa_matrix(gm, pp, gx);
  ASSERT_GE(tr.steps.size(), 3u);
  EXPECT_EQ(tr.steps.front().state, TraceState::S);
  EXPECT_EQ(tr.steps.back().state, TraceState::T);
  int emitted = 0, model_steps = 0, matches_in_plant = 0;
  for (std::size_t n = 1; n < tr.steps.size(); ++n) {
    auto s = tr.steps[n].state, p = tr.steps[n - 1].state;
    if (s == TraceState::M || s == TraceState::I) ++emitted;
    // Flanking states emit on a self-transition, not on entry: S, N, N, B consumes one residue.
    if ((s == TraceState::N || s == TraceState::C || s == TraceState::J) && s == p) ++emitted;
    if (s == TraceState::M || s == TraceState::I || s == TraceState::D) ++model_steps;
    if (s == TraceState::M && tr.steps[n].i > 15 && tr.steps[n].i <= 38) ++matches_in_plant;
  }
  EXPECT_EQ(emitted, L);
  EXPECT_GT(matches_in_plant, 15);  // the path aligns the planted copy
  std::string line = posterior_annotation_line(tr, pp);
  EXPECT_EQ(line.size(), static_cast<std::size_t>(model_steps));
  Trace one;
  // Steps list node before position, while mc and ic take position before node: {M, 3, 2} reads
  // q.mc(2, 3).
  one.steps = {{TraceState::M, 1, 1},
               {TraceState::D, 2, 0},
               {TraceState::M, 3, 2},
               {TraceState::M, 4, 3},
               {TraceState::I, 4, 4}};
  DpMatrix q(4, 4);
  q.mc(1, 1) = 0.96f;
  q.mc(2, 3) = 0.5f;
  q.mc(3, 4) = 0.04f;
  q.ic(4, 4) = 0.949f;
  // Posteriors round to the nearest tenth: 0.96 becomes 1.0 and prints "*", 0.949 prints 9 and
  // 0.04 prints 0. The deletion emits nothing and prints a dot.
  EXPECT_EQ(posterior_annotation_line(one, q), "*.509");
}

// The long-target rescoring traces the striped optimal-accuracy fill where it lies; the generic
// fill and trace over the unstriped posteriors are its twin and give the same paths and lines.
// A generic matrix too small for the target, or a two-row striped matrix, stops the decoding and
// the fill before anything is written; a matrix of exactly L+1 rows is used.
TEST(GenericPosterior, MatricesTooSmallAreRefusedBeforeWriting) {
  Hmm h = testing::random_model(9, Alphabet::amino(), 5);
  Profile gm(h);
  gm.configure(h, NullModel::amino(), ProfileMode::local, 12);
  ForwardPart fp = VectorProfile::fill_forward_part(gm);
  std::mt19937 rng(1);
  DigitalSequence dsq = h.alphabet.digitize(testing::random_residues(h.alphabet, 12, rng)).value();
  VectorDpMatrix f(9, 12, fp.segments), b(9, 12, fp.segments);
  forward_filter(dsq, 12, fp, f);
  backward_filter(dsq, 12, fp, f.scales, b);
  struct Case {
    int m, l;
  };
  // The first case is one row short and the second one node short, so each dimension is tested by
  // itself.
  for (const Case c : {Case{9, 11}, Case{8, 12}, Case{0, 0}}) {
    DpMatrix small(c.m, c.l);
    // The marker -7 must still be in m after the throw, which shows that the dimensions were not
    // set before the size check.
    small.m = small.l = -7;
    EXPECT_THROW(posterior_decoding_generic(12, 9, f, b, fp, small), std::out_of_range) << c.m << " " << c.l;
    EXPECT_EQ(small.m, -7);
    EXPECT_THROW(generic_optimal_accuracy(12, gm, small, small), std::out_of_range);
  }
  VectorDpMatrix two = VectorDpMatrix::new_two_rows(9, 12, fp.segments);
  DpMatrix out(9, 12), gx(9, 12);
  EXPECT_THROW(posterior_decoding_generic(12, 9, two, b, fp, out), std::out_of_range);
  EXPECT_THROW(posterior_decoding_generic(12, 9, f, two, fp, out), std::out_of_range);
  posterior_decoding_generic(12, 9, f, b, fp, out);
  EXPECT_EQ(out.l, 12);
  generic_optimal_accuracy(12, gm, out, gx);
  EXPECT_EQ(gx.l, 12);
}

TEST(StripedOptimalAccuracyTrace, AgreesWithTheGenericTrace) {
  struct Case {
    int m;
    Alphabet alphabet;
    std::uint32_t seed;
    int flank;
  };
  // Target length is m plus twice the flank: 53, 100, 15, 181 and 5. With no flank in the last
  // case, the planted copy is the whole target.
  const Case cases[] = {{23, Alphabet::amino(), 12, 15},
                        {40, Alphabet::dna(), 3, 30},
                        {7, Alphabet::dna(), 5, 4},
                        {61, Alphabet::dna(), 9, 60},
                        {5, Alphabet::amino(), 2, 0}};
  for (const Case& c : cases) {
    Hmm h = testing::random_model(c.m, c.alphabet, c.seed);
    std::mt19937 rng(c.seed);
    std::string text = testing::random_residues(h.alphabet, c.flank, rng);
    for (int k = 1; k <= c.m; ++k) {
      std::discrete_distribution<int> pick(h.match(k).begin(), h.match(k).end());
      text.push_back(h.alphabet.symbols[pick(rng)]);
    }
    text += testing::random_residues(h.alphabet, c.flank, rng);
    const int L = static_cast<int>(text.size());
    DigitalSequence dsq = h.alphabet.digitize(text).value();
    Profile gm(h);
    gm.configure(h, c.alphabet.K == 20 ? NullModel::amino() : NullModel::dna(), ProfileMode::local, L);
    gm.reconfig_unihit(L);
    ForwardPart fp = VectorProfile::fill_forward_part(gm);
    VectorDpMatrix f(c.m, L, fp.segments), b(c.m, L, fp.segments);
    forward_filter(dsq, L, fp, f);
    backward_filter(dsq, L, fp, f.scales, b);
    DpMatrix pp(c.m, L), gx(c.m, L);
    // The generic decoding must read f and b here, while they still hold Forward and Backward
    // values; the striped calls below overwrite both.
    posterior_decoding_generic(L, c.m, f, b, fp, pp);
    generic_optimal_accuracy(L, gm, pp, gx);
    const Trace generic = Trace::from_oa_matrix(gm, pp, gx);
    posterior_decoding(L, fp, f, b);
    const float oa = optimal_accuracy(L, fp, b, f);
    // The total accuracy sits in the C cell of the last row. It is compared with float tolerance,
    // whereas the traces must agree step for step.
    EXPECT_FLOAT_EQ(oa, gx.xc(L, kXC)) << c.m;
    // The accuracy fill is passed before the posteriors here, the reverse of from_oa_matrix.
    const Trace striped = Trace::from_striped_oa(gm, L, f, b);
    EXPECT_EQ(striped.steps, generic.steps) << c.m;
    EXPECT_EQ(posterior_annotation_line(striped, b), posterior_annotation_line(generic, pp)) << c.m;
  }
}

}  // namespace
}  // namespace orvan::profile

namespace orvan::profile {
namespace {

// Builds a display with fixed names; a start above the end stands for the reverse strand. model_to
// is the column count, inserts included, so it can exceed the last node shown.
AlignmentDisplay display(std::string model, std::string match, std::string target, long long from, long long to) {
  AlignmentDisplay d;
  d.model_line = std::move(model);
  d.match_line = std::move(match);
  d.target_line = std::move(target);
  d.model_name = "modelname1";
  d.target_name = "contig";
  d.model_from = 1;
  d.model_to = static_cast<int>(d.model_line.size());
  d.target_from = static_cast<std::uint64_t>(from);
  d.target_to = static_cast<std::uint64_t>(to);
  return d;
}

TEST(AlignmentBlock, Layout) {
  AlignmentDisplay d = display("acgT.a", "ac  . ", "ACcT-A", 11, 15);
  d.posterior_line = "*98.76";
  d.structure_line = "<<..>>";
  std::string out;
  write_alignment_display(out, d, 0, false);
  // End coordinates follow from the columns holding a node or a residue: six columns less one dot
  // give nodes 1 to 5, and less one dash give residues 11 to 15. The printed 5 is not model_to,
  // which is 6 here.
  EXPECT_EQ(out,
            "                <<..>> CS\n"
            "  modelname1  1 acgT.a 5 \n"
            "                ac  . \n"
            "      contig 11 ACcT-A 15\n"
            "                *98.76 PP\n");
  // Narrow widths give blocks of 40; the second block continues the coordinates.
  std::string m(50, 'a'), t(50, 'A');
  AlignmentDisplay big = display(m, std::string(50, ' '), t, 100, 149);
  out.clear();
  write_alignment_display(out, big, 30, false);
  // The first block of 40 residues ends at 100 + 40 - 1 = 139, so the remaining ten run from 140
  // to 149.
  EXPECT_NE(out.find("100 " + std::string(40, 'A') + " 139\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n\n"), std::string::npos);
  EXPECT_NE(out.find("140 " + std::string(10, 'A') + " 149\n"), std::string::npos) << out;
  // All-deletion block: "-" in both coordinate fields; reverse strand counts down.
  AlignmentDisplay del = display("acg", "   ", "---", 7, 7);
  out.clear();
  write_alignment_display(out, del, 0, false);
  EXPECT_NE(out.find("contig - --- -"), std::string::npos) << out;
  AlignmentDisplay rev = display("acg", "   ", "ACG", 5000, 4998);
  out.clear();
  write_alignment_display(out, rev, 0, false);
  EXPECT_NE(out.find("5000 ACG 4998"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvan::profile
