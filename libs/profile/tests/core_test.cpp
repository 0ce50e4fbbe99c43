/*
 * Checks the scoring core: model and background defaults, profile configuration, generic Viterbi
 * with its traceback, and the composition bias filter. Scores are natural logarithms, so a path's
 * score is a sum and minus infinity marks something impossible. Several tests recompute a result
 * by an independent route, such as summing a trace's scores from the profile or running an
 * unscaled Forward in double precision. A profile has to be configured for the target length
 * before it scores a sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model_maker.hpp"
#include "orvan/base/error.hpp"
#include "orvan/profile/generic_dp.hpp"
#include "orvan/profile/search_profile.hpp"

namespace orvan::profile {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(CoreModel, NewModelAndNullModels) {
  Hmm h(0, Alphabet::amino());
  // A model with no nodes still has node 0, hence one transition row and one row of 20 match
  // emissions.
  EXPECT_EQ(h.transitions.size(), 1u);
  EXPECT_EQ(h.match_emissions.size(), 20u);
  EXPECT_EQ(h.max_length, 0);
  // The value -1 marks a composition that has not been computed.
  EXPECT_EQ(h.composition, std::vector<float>(20, -1.0f));
  EXPECT_EQ(h.cutoffs[5], kUnsetCutoff);
  NullModel a = NullModel::amino();
  float sum = 0;
  for (float f : a.frequencies) sum += f;
  EXPECT_NEAR(sum, 1.0f, 1e-4);
  EXPECT_EQ(a.p1, 350.0f / 351.0f);
  EXPECT_EQ(NullModel::dna().frequencies, std::vector<float>(4, 0.25f));
}

TEST(CoreModel, DegenerateScores) {
  Alphabet p = Alphabet::amino();
  // Equal weights make each ambiguity score a plain mean; the 7 is a marker that shows which
  // entries the fill leaves alone.
  std::vector<float> scores(29, 7.0f), w(20, 1.0f);
  for (int x = 0; x < 20; ++x) scores[x] = static_cast<float>(x);
  fill_degenerate_scores(p, scores, w);
  EXPECT_FLOAT_EQ(scores[21], (11 + 2) / 2.0f);  // B = N D
  EXPECT_FLOAT_EQ(scores[24], 8.0f);             // O = K
  EXPECT_FLOAT_EQ(scores[26], 9.5f);             // X = mean of all
  EXPECT_EQ(scores[20], 7.0f);                   // gap, "*" and "~" untouched
  EXPECT_EQ(scores[27], 7.0f);
  EXPECT_EQ(scores[28], 7.0f);
  // Residue 2 is D, a member of B, so a single impossible member makes the whole average
  // impossible.
  scores[2] = -kInf;
  fill_degenerate_scores(p, scores, w);
  EXPECT_EQ(scores[21], -kInf);
}

TEST(SearchProfile, Configuration) {
  Hmm h = testing::random_model(1, Alphabet::dna(), 9);
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, 100);
  EXPECT_EQ(gm.tsc(0, kTBM), 0.0f);  // a single node is entered with certainty
  // The move probability is (2 + nj) / (L + 2 + nj). Here nj is 1, which gives 3/103; single-hit
  // mode has nj 0 and gives 2/102 below.
  EXPECT_FLOAT_EQ(std::exp(gm.xsc(kNMove)), 3.0f / 103);
  EXPECT_FLOAT_EQ(gm.xsc(kELoop), std::log(0.5f));
  EXPECT_EQ(gm.nj, 1.0f);

  Hmm big = testing::random_model(12, Alphabet::amino(), 10);
  big.match(3)[4] = 0;  // F impossible at node 3
  Profile p(big);
  p.configure(big, NullModel::amino(), ProfileMode::local, 100);
  // Saved before the switch to single-hit mode, so that switching back can be shown to restore the
  // same special scores.
  auto multi = p.special_scores;
  EXPECT_EQ(p.msc(4, 3), -kInf);
  EXPECT_EQ(p.msc(26, 3), -kInf);  // X covers F
  EXPECT_TRUE(std::isfinite(p.msc(21, 3)));
  for (int k = 1; k < 12; ++k) EXPECT_EQ(p.isc(0, k), 0.0f);
  // The last node has no insert state.
  EXPECT_EQ(p.isc(0, 12), -kInf);
  EXPECT_EQ(p.isc(20, 5), -kInf);  // gap never scores
  EXPECT_EQ(p.tsc(0, kTMM), -kInf);
  EXPECT_EQ(p.tsc(12, kTMD), -kInf);
  // Entry probabilities of a local model sum to one.
  double entry = 0;
  // Entry at node k + 1 is weighted by the 12 - k nodes at which the hit may end: 12 for the first
  // node, 1 for the last.
  for (int k = 0; k < 12; ++k) entry += std::exp(p.tsc(k, kTBM)) * (12 - k);
  EXPECT_NEAR(entry, 1.0, 1e-4);
  p.reconfig_unihit(100);
  EXPECT_EQ(p.mode, ProfileMode::unilocal);
  EXPECT_FLOAT_EQ(std::exp(p.xsc(kNMove)), 2.0f / 102);
  EXPECT_EQ(p.xsc(kELoop), -kInf);
  p.reconfig_multihit(100);
  EXPECT_EQ(p.special_scores, multi);
  p.reconfig_length(0);
  // For an empty target the loop probability is 0 and the move probability 1, so their logarithms
  // are minus infinity and 0.
  EXPECT_EQ(p.xsc(kNLoop), -kInf);
  EXPECT_EQ(p.xsc(kNMove), 0.0f);

  Hmm dna = testing::random_model(3, Alphabet::dna(), 1);
  Profile q(dna);
  try {
    q.configure(dna, NullModel::amino(), ProfileMode::local, 10);
    // Reached only if configure did not throw.
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "HMM/Bg alphabet mismatch: hmm.k=4 bg.k=20");
  }
  Profile small(testing::random_model(2, Alphabet::dna(), 1));
  try {
    small.configure(dna, NullModel::dna(), ProfileMode::local, 10);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "profile too small (m=3, alloc=2)");
  }
}

// The score of a path, summed from the profile: what the traceback claims the Viterbi score is.
float path_score(const Trace& tr, const DigitalSequence& dsq, const Profile& gm) {
  using S = TraceState;
  float s = 0;
  for (std::size_t n = 1; n < tr.steps.size(); ++n) {
    const auto& a = tr.steps[n - 1];
    const auto& b = tr.steps[n];
    if (b.state == S::M) s += gm.msc(dsq[b.i], b.k);
    if (b.state == S::I) s += gm.isc(dsq[b.i], b.k);
    auto t = [&](int k, int slot) { s += gm.tsc(k, slot); };
    // Entry scores are stored one node back: entering match 2 reads tsc(1, kTBM). The other
    // transitions are stored at the node they leave.
    if (a.state == S::B && b.state == S::M) t(b.k - 1, kTBM);
    if (a.state == S::M && b.state == S::M) t(a.k, kTMM);
    if (a.state == S::I && b.state == S::M) t(a.k, kTIM);
    if (a.state == S::D && b.state == S::M) t(a.k, kTDM);
    if (a.state == S::M && b.state == S::D) t(a.k, kTMD);
    if (a.state == S::D && b.state == S::D) t(a.k, kTDD);
    if (a.state == S::M && b.state == S::I) t(a.k, kTMI);
    if (a.state == S::I && b.state == S::I) t(a.k, kTII);
    if (a.state == S::N && b.state == S::N) s += gm.xsc(kNLoop);
    if (a.state == S::N && b.state == S::B) s += gm.xsc(kNMove);
    if (a.state == S::E && b.state == S::C) s += gm.xsc(kEMove);
    if (a.state == S::E && b.state == S::J) s += gm.xsc(kELoop);
    if (a.state == S::J && b.state == S::J) s += gm.xsc(kJLoop);
    if (a.state == S::J && b.state == S::B) s += gm.xsc(kJMove);
    if (a.state == S::C && b.state == S::C) s += gm.xsc(kCLoop);
    if (a.state == S::C && b.state == S::T) s += gm.xsc(kCMove);
  }
  return s;
}

TEST(GenericViterbi, TraceAccountsForTheScore) {
  std::mt19937 rng(5);
  for (int seed = 0; seed < 12; ++seed) {
    const bool protein = seed % 2 == 0;
    Hmm h = testing::random_model(5 + 7 * seed, protein ? Alphabet::amino() : Alphabet::dna(), seed);
    NullModel bg = protein ? NullModel::amino() : NullModel::dna();
    const ProfileMode modes[] = {ProfileMode::local, ProfileMode::glocal, ProfileMode::unilocal};
    // The alphabet alternates with period 2 and the mode with period 3, so twelve seeds run each
    // pairing twice.
    ProfileMode mode = modes[seed % 3];
    std::string text = testing::random_residues(h.alphabet, 20 + 13 * seed, rng);
    DigitalSequence dsq = h.alphabet.digitize(text).value();
    const int L = static_cast<int>(dsq.size()) - 2;
    Profile gm(h);
    gm.configure(h, bg, mode, L);
    DpMatrix mx(h.m, L);
    auto r = generic_viterbi(dsq, L, gm, mx);
    ASSERT_TRUE(std::isfinite(r.score)) << seed;
    EXPECT_FLOAT_EQ(r.score, generic_viterbi_score(dsq, L, gm)) << seed;
    ASSERT_GE(r.trace.steps.size(), 4u);
    EXPECT_EQ(r.trace.steps.front().state, TraceState::S) << seed;
    EXPECT_EQ(r.trace.steps.back().state, TraceState::T);
    // The tolerance grows with the score, since rounding adds up over a long path.
    EXPECT_NEAR(path_score(r.trace, dsq, gm), r.score, 1e-3 * (1 + std::fabs(r.score))) << seed;
    // Every residue is emitted exactly once along the path.
    int emitted = 0;
    for (std::size_t n = 1; n < r.trace.steps.size(); ++n) {
      auto s = r.trace.steps[n].state, p = r.trace.steps[n - 1].state;
      if (s == TraceState::M || s == TraceState::I) ++emitted;
      if ((s == TraceState::N || s == TraceState::C || s == TraceState::J) && s == p) ++emitted;
    }
    EXPECT_EQ(emitted, L) << seed;
    if (mode == ProfileMode::unilocal) {
      // J joins one hit to the next, so a single-hit path cannot visit it.
      for (auto& st : r.trace.steps) EXPECT_NE(st.state, TraceState::J);
    }
  }
}

// A glocal profile enters node k+1 only through the delete states before it: the entry scores
// sum the logarithms of the delete path; node 0 leaves into match 1 unless it deletes.
TEST(SearchProfile, GlocalEntryPassesThroughTheDeletes) {
  Hmm h = testing::random_model(5, Alphabet::dna(), 4);
  for (ProfileMode mode : {ProfileMode::glocal, ProfileMode::uniglocal, ProfileMode::none}) {
    Profile gm(h);
    gm.configure(h, NullModel::dna(), mode, 50);
    auto ln = [](double x) { return std::log(x); };
    EXPECT_FLOAT_EQ(gm.tsc(0, kTBM), static_cast<float>(ln(1.0 - h.transitions[0][kMD])));
    double path = ln(h.transitions[0][kMD]);
    for (int k = 1; k <= 4; ++k) {
      // path holds the cost of reaching delete k. For node 3 the entry is ln MD(0) + ln DD(1) + ln
      // DM(2).
      EXPECT_NEAR(gm.tsc(k, kTBM), ln(h.transitions[k][kDM]) + path, 1e-5) << "node " << k;
      path += ln(h.transitions[k][kDD]);
    }
  }
}

// Among match cells equal to E, a local trace ends at the highest node: the matrix is filled by
// hand so that nodes 1 and 2 of the last row hold the same score.
TEST(GenericViterbi, LocalTraceEndsAtTheHighestEqualNode) {
  Hmm h = testing::random_model(2, Alphabet::dna(), 3);
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, 1);
  const DigitalSequence dsq = {kSentinel, 2, kSentinel};
  DpMatrix mx(2, 1);
  // With all other cells impossible, the traceback can follow only the path written below.
  std::fill(mx.cells.begin(), mx.cells.end(), -kInf);
  std::fill(mx.specials.begin(), mx.specials.end(), -kInf);
  const float v = 1.5f;
  mx.mc(1, 1) = mx.mc(1, 2) = mx.xc(1, kXE) = v;
  mx.xc(1, kXC) = v + gm.xsc(kEMove);
  // Node 2 was entered from B of row 0, and B from N.
  mx.xc(0, kXB) = v - gm.msc(2, 2) - gm.tsc(1, kTBM);
  mx.xc(0, kXN) = mx.xc(0, kXB) - gm.xsc(kNMove);
  const Trace tr = Trace::from_viterbi_matrix(dsq, 1, gm, mx);
  std::vector<TraceState> states;
  for (const auto& st : tr.steps) states.push_back(st.state);
  using S = TraceState;
  ASSERT_EQ(states, (std::vector<S>{S::S, S::N, S::B, S::M, S::E, S::C, S::T}));
  EXPECT_EQ(tr.steps[3].k, 2);
  EXPECT_EQ(tr.steps[3].i, 1);
}

TEST(GenericViterbi, EmptyTarget) {
  Hmm h = testing::random_model(4, Alphabet::dna(), 2);
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, 0);
  DigitalSequence dsq = {kSentinel, kSentinel};
  DpMatrix mx(4, 0);
  auto r = generic_viterbi(dsq, 0, gm, mx);
  // No residue is available for a match state, so no path exists. The trace then holds just E, C
  // and T and does not begin at S.
  EXPECT_EQ(r.score, -kInf);
  ASSERT_EQ(r.trace.steps.size(), 3u);
  EXPECT_EQ(r.trace.steps[0].state, TraceState::E);
  EXPECT_EQ(r.trace.steps[1].state, TraceState::C);
  EXPECT_EQ(r.trace.steps[2].state, TraceState::T);
}

}  // namespace
}  // namespace orvan::profile

namespace orvan::profile {
namespace {

// The two-state Forward without scaling, in double precision, for short targets.
double bias_reference(const NullModel& bg, const DigitalSequence& dsq, int L, const std::vector<float>& c, int M) {
  const int K = bg.alphabet.K;
  // State a emits the background and state b the given composition. State b stays with probability
  // m8 / (1 + m8): for M = 8 that is 0.5, and for M = 0 it is left after one residue.
  const double p1 = static_cast<double>(L) / (L + 1), m8 = M * 0.125;
  double a = 0, b = 0;
  for (int i = 1; i <= L; ++i) {
    int x = dsq[i];
    // Emissions are odds against the background, so state a contributes 1, as do gaps and
    // ambiguity codes in state b.
    double e0 = 1, e1 = x < K ? c[x] / bg.frequencies[x] : 1;
    if (i == 1) {
      a = e0 * 0.999;
      b = e1 * 0.001;
    } else {
      // Both new values need the old a and b, so they are computed before either is replaced.
      double na = e0 * (b / (1 + m8) + a * p1), nb = e1 * (b * m8 / (1 + m8) + a * (1 - p1));
      a = na;
      b = nb;
    }
  }
  return std::log(a + b) + L * std::log(p1) + std::log(1 - p1);
}

TEST(BiasFilter, MatchesTheUnscaledForward) {
  NullModel bg = NullModel::amino();
  std::mt19937 rng(3);
  std::vector<float> skewed(20, 0.01f);
  skewed[9] = 0.81f;  // a leucine-rich model
  for (int L : {1, 2, 10, 60}) {
    std::string text = testing::random_residues(bg.alphabet, L, rng);
    // An L at each third position gives the skewed state residues it favours.
    for (int i = 0; i < L; i += 3) text[i] = 'L';
    DigitalSequence dsq = bg.alphabet.digitize(text).value();
    for (int M : {0, 8, 100}) {
      float got = bg.bias_filter_score(dsq, L, skewed, M);
      EXPECT_NEAR(got, bias_reference(bg, dsq, L, skewed, M), 1e-3 * (1 + L)) << L << " " << M;
    }
    // A composition equal to the background leaves only the length terms.
    float flat = bg.bias_filter_score(dsq, L, bg.frequencies, 10);
    double p1 = static_cast<double>(L) / (L + 1);
    EXPECT_NEAR(flat, L * std::log(p1) + std::log(1 - p1), 1e-4 * (1 + L));
  }
  DigitalSequence empty = {kSentinel, kSentinel};
  EXPECT_TRUE(std::isnan(bg.bias_filter_score(empty, 0, skewed, 10)));
  // A code past the alphabet (a sentinel inside the target) scores like the gap.
  DigitalSequence odd = {kSentinel, 9, kSentinel, 9, kSentinel};
  // Code 20 is the amino gap, in the place where the other target holds a sentinel.
  DigitalSequence gap = {kSentinel, 9, 20, 9, kSentinel};
  EXPECT_EQ(bg.bias_filter_score(odd, 3, skewed, 10), bg.bias_filter_score(gap, 3, skewed, 10));
}

}  // namespace
}  // namespace orvan::profile
