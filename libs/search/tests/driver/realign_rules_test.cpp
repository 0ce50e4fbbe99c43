// The composition step and its re-alignment under the adjusted matrix, mostly on one- and
// two-letter pairs whose scaled score the test chooses: scores are rounded to the standard unit
// half away from zero, a first-pass HSP lying inside a re-aligned one that beats it by two bits
// is not aligned again, equal re-alignments keep the first; U counts as C in a composition; a
// near-identical pair keeps its subject unmasked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_test_util.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/driver/composition_step.hpp"

namespace orvan::search {
namespace {

// Every pair scores far below zero but A against A, which scores `aa` (scaled units).
ScoreMatrix only_aa(std::int32_t aa) {
  ScoreMatrix m = blosum62();
  for (auto& v : m.data) v = -1000;
  m.data[1 * m.cols + 1] = aa;
  return m;
}

EvalueCtx ectx_for(double lambda) {
  EvalueCtx e;
  e.lambda = lambda;
  e.k = 0.041;
  e.log_k = std::log(0.041);
  e.search_space = 100000;
  return e;
}

const std::vector<std::uint8_t> kA = {1};  // one alanine

LsearchHSPList realign_a(const LsearchHSPList& first, std::int32_t aa, double lambda, bool round_down = false) {
  EvalueCtx e = ectx_for(lambda);
  e.round_down = round_down;
  return redo_alignment_with_cbs(default_lsearchp(), kA, 1, kA, kA, 1, first, only_aa(aa), GapCosts{11 * 32, 32, 0, 0},
                                 32 * 40, lambda, std::log(0.041), 1e300, 32.0, e);
}

LsearchHSPList one_letter_hsps(std::initializer_list<std::int32_t> scores) {
  LsearchHSPList first = LsearchHSPList::create(0);
  first.oid = 6;
  for (std::int32_t s : scores) first.save_hsp(LsearchHSP::create(0, 1, 0, 1, 0, 0, 0, 0, 0, s, std::nullopt));
  return first;
}

TEST(CompositionRealignment, ScaledScoreRoundsToTheStandardUnit) {
  struct Case {
    std::int32_t scaled;
    bool round_down;
    bool kept;
    std::int32_t evalue_score;  // scaled score the expect value is computed from
  };
  for (const Case c : {Case{47, false, true, 47}, Case{47, true, true, 46}, Case{16, false, true, 16},
                       Case{15, false, false, 0}}) {
    const LsearchHSPList out = realign_a(one_letter_hsps({1}), c.scaled, 0.267, c.round_down);
    EXPECT_EQ(out.oid, 6);
    ASSERT_EQ(out.hsps.size(), c.kept ? 1u : 0u) << c.scaled;
    if (!c.kept) continue;
    const LsearchHSP& h = out.hsps[0];
    EXPECT_EQ(h.score, 1) << c.scaled;  // 47 / 32 = 1.47, 16 / 32 = 0.5 away from zero
    EXPECT_EQ(h.composition_mode, 2);
    EXPECT_DOUBLE_EQ(h.bit_score, (0.267 - std::log(0.041)) / std::log(2.0));
    EXPECT_DOUBLE_EQ(h.evalue, std::exp(std::log(0.041) - 0.267 / 32 * c.evalue_score) * 100000);
    EXPECT_EQ(h.identities, 1);
  }
}

// Lambda 0.32 in standard units is 0.01 scaled: two bits are 138.6 scaled units, so a
// first-pass HSP of score 40 (1280 scaled) inside a re-aligned HSP of 1419 is passed over and
// inside one of 1418 is aligned again, as it always is when SEQENG_NO_CONTAINED is set.
TEST(CompositionRealignment, ContainedHspNeedsTwoBitsToBePassedOver) {
  struct Case {
    std::int32_t scaled;
    bool no_contained;
    bool passed_over;
  };
  setenv("SEQENG_P1_TRACE", "1", 1);  // traces subjects of one letter
  for (const Case c : {Case{1419, false, true}, Case{1418, false, false}, Case{1419, true, false}}) {
    if (c.no_contained) setenv("SEQENG_NO_CONTAINED", "1", 1);
    ::testing::internal::CaptureStderr();
    const LsearchHSPList out = realign_a(one_letter_hsps({50, 40}), c.scaled, 0.32);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    unsetenv("SEQENG_NO_CONTAINED");
    const bool passed = trace.find("[p1]       éliminé (contenu dans un réalignement)\n") != std::string::npos;
    EXPECT_EQ(passed, c.passed_over) << c.scaled << " " << c.no_contained << "\n" << trace;
    // Aligned again, the second HSP meets the first's result and is dropped as its duplicate.
    EXPECT_EQ(out.hsps.size(), 1u);
  }
  unsetenv("SEQENG_P1_TRACE");
}

// Two re-alignments of one pair from different starts find the same alignment: the first
// stays, with its own start.
TEST(CompositionRealignment, EqualReAlignmentsKeepTheFirst) {
  const std::vector<std::uint8_t> aa = {1, 1};
  LsearchHSPList first = LsearchHSPList::create(0);
  for (std::int32_t start : {0, 1}) first.save_hsp(LsearchHSP::create(0, 2, 0, 2, start, start, 0, 0, 0, 1000, std::nullopt));
  const LsearchHSPList out =
      redo_alignment_with_cbs(default_lsearchp(), aa, 2, aa, aa, 2, first, only_aa(64), GapCosts{11 * 32, 32, 0, 0},
                              32 * 40, 0.267, std::log(0.041), 1e300, 32.0, ectx_for(0.267));
  ASSERT_EQ(out.hsps.size(), 1u);
  EXPECT_EQ(out.hsps[0].score, 4);
  EXPECT_EQ(out.hsps[0].query.gapped_start, 0);
  EXPECT_EQ(out.hsps[0].subject.gapped_start, 0);
}

// Only the 20 standard letters and U are counted, U as C.
TEST(CompositionStep, SubjectCompositionCountsUAsC) {
  constexpr std::uint8_t kB = 2, kC = 3, kX = 21, kU = 24;
  const Composition28 mixed = composition_of(std::vector<std::uint8_t>{kU, kC, 1, kX, kB, 1});
  EXPECT_EQ(mixed.count, 4);
  EXPECT_DOUBLE_EQ(mixed.prob[kC], 0.5);
  EXPECT_DOUBLE_EQ(mixed.prob[1], 0.5);
  EXPECT_EQ(mixed.prob[kU], 0.0);
  EXPECT_EQ(mixed.prob[kX], 0.0);
  const Composition28 none = composition_of(std::vector<std::uint8_t>{kX, kB, kX});
  EXPECT_EQ(none.count, 0);
  for (double p : none.prob) EXPECT_EQ(p, 0.0);
}

// A first HSP of a near-identical pair keeps the subject unmasked when its span reaches 50
// letters, however long the query: the re-alignment then scores the low-complexity run the
// masking would have turned to X.
TEST(CompositionStep, NearIdenticalSpanCountsAtMostFiftyLetters) {
  std::mt19937 rng(29);
  std::vector<std::uint8_t> seq = db::encode_aa_iupac(testing::random_residues(rng, 200));
  for (std::size_t i = 120; i < 150; ++i) seq[i] = 1;  // a run the masking turns to X
  std::vector<std::uint8_t> masked;
  mask_subject_plain(seq, 200, masked);
  ASSERT_NE(masked, seq);
  const CompositionSetupPtr setup = make_composition_setup(seq, 0.3176, GapCosts{11, 1, 0, 0}, 0.267);
  auto score_with_span = [&](std::int32_t span) {
    LsearchHSPList first = LsearchHSPList::create(0);
    first.save_hsp(LsearchHSP::create(0, span, 0, span, 20, 20, 0, 0, 0, 6 * span, std::nullopt));
    const LsearchHSPList out = composition_step(std::move(first), default_lsearchp(), seq, 200, seq, 200, *setup, 0.267,
                                                std::log(0.041), 0.041, ectx_for(0.267), 32 * 40);
    EXPECT_EQ(out.hsps.size(), 1u) << span;
    return out.hsps.empty() ? 0 : out.hsps[0].score;
  };
  EXPECT_GT(score_with_span(49), score_with_span(48));
}

}  // namespace
}  // namespace orvan::search
