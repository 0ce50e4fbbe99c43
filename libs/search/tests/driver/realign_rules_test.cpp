// The re-alignment under the adjusted matrix, on one-letter pairs whose scaled score the test
// chooses: scores are rounded to the standard unit half away from zero, and a first-pass HSP
// lying inside a re-aligned one that beats it by two bits is not aligned again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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

LsearchHSPList realign_a(const LsearchHSPList& first, std::int32_t aa, double lambda) {
  return redo_alignment_with_cbs(default_lsearchp(), kA, 1, kA, kA, 1, first, only_aa(aa), GapCosts{11 * 32, 32, 0, 0},
                                 32 * 40, lambda, std::log(0.041), 1e300, 32.0, ectx_for(lambda));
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
    bool kept;
  };
  for (const Case c : {Case{47, true}, Case{16, true}, Case{15, false}}) {
    const LsearchHSPList out = realign_a(one_letter_hsps({1}), c.scaled, 0.267);
    EXPECT_EQ(out.oid, 6);
    ASSERT_EQ(out.hsps.size(), c.kept ? 1u : 0u) << c.scaled;
    if (!c.kept) continue;
    const LsearchHSP& h = out.hsps[0];
    EXPECT_EQ(h.score, 1) << c.scaled;  // 47 / 32 = 1.47, 16 / 32 = 0.5 away from zero
    EXPECT_EQ(h.composition_mode, 2);
    EXPECT_DOUBLE_EQ(h.bit_score, (0.267 - std::log(0.041)) / std::log(2.0));
    EXPECT_DOUBLE_EQ(h.evalue, std::exp(std::log(0.041) - 0.267 / 32 * c.scaled) * 100000);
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
    testing::internal::CaptureStderr();
    const LsearchHSPList out = realign_a(one_letter_hsps({50, 40}), c.scaled, 0.32);
    const std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("SEQENG_NO_CONTAINED");
    const bool passed = trace.find("[p1]       éliminé (contenu dans un réalignement)\n") != std::string::npos;
    EXPECT_EQ(passed, c.passed_over) << c.scaled << " " << c.no_contained << "\n" << trace;
    // Aligned again, the second HSP meets the first's result and is dropped as its duplicate.
    EXPECT_EQ(out.hsps.size(), 1u);
  }
  unsetenv("SEQENG_P1_TRACE");
}

}  // namespace
}  // namespace orvan::search
