// The score-only first pass of protein searches: hits whose best initial score lies below
// 68 % of the cut-off are first scored with the restricted extension; a restricted score
// between that bound and the cut-off restarts the subject with full extensions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "driver_test_util.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/driver/subject_traceback.hpp"

namespace orvan::search {
namespace {

struct RestrictedCase {
  const char* name;
  std::int32_t (*cutoff)(std::int32_t full);
  std::uint64_t redo, approx;
  bool kept;
};

// The smallest cut-off whose restricted bound (68 %, truncated) lies above `score`.
std::int32_t bound_cutoff(std::int32_t score) {
  std::int32_t c = score;
  while (static_cast<std::int32_t>(0.68 * c) <= score) ++c;
  return c;
}

class RestrictedMode : public ::testing::TestWithParam<RestrictedCase> {};

TEST_P(RestrictedMode, Cases) {
  const RestrictedCase& c = GetParam();
  std::mt19937 rng(21);
  const std::vector<std::uint8_t> seq = db::encode_aa_iupac(testing::random_residues(rng, 40));
  const ScoreMatrix m = blosum62();
  std::int32_t full = 0;
  for (std::uint8_t x : seq) full += m.score(x, x);
  ASSERT_GT(full * 0.68, 100);  // the self alignment lands in every band below

  LsearchOptions o = default_lsearchp();
  GapAlignContext ctx = GapAlignContext::create(1000, 40);
  EvalueCtx e = testing::blosum62_evalue_ctx(100000);
  // One weak initial hit in the middle of the self diagonal.
  HspList hits{{InitHSP{15, 15, 10, 12, 20, 20, 0}}, 3};
  const auto redo0 = profile::redo.load(), approx0 = profile::rejects_approx.load();
  LsearchHSPList out = traceback_one_subject(o, seq, seq, 40, seq, 40, std::move(hits), m, nullptr,
                                             GapCosts{11, 1, 0, 0}, 40, e.lambda, e.log_k,
                                             std::numeric_limits<double>::max(), ctx, e, c.cutoff(full), true);
  EXPECT_EQ(profile::redo.load() - redo0, c.redo);
  EXPECT_EQ(profile::rejects_approx.load() - approx0, c.approx);
  ASSERT_EQ(out.hsps.size(), c.kept ? 1u : 0u);
  if (c.kept) {
    EXPECT_EQ(out.hsps[0].score, full);
    EXPECT_FALSE(out.hsps[0].edit_script);  // score only
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, RestrictedMode,
    ::testing::Values(
        // Score above the cut-off: taken at once.
        RestrictedCase{"above_cutoff", [](std::int32_t f) { return f; }, 0, 0, true},
        // Between 68 % of the cut-off and the cut-off: one restart, then below the cut-off.
        RestrictedCase{"restart", [](std::int32_t f) { return f + 20; }, 1, 0, false},
        // Below 68 % of the cut-off: rejected by the restricted score.
        RestrictedCase{"approx", [](std::int32_t f) { return 2 * f; }, 0, 1, false},
        // The bound is 68 % of the cut-off, truncated: the largest cut-off whose bound the score
        // still reaches restarts, the next one rejects.
        RestrictedCase{"at_the_bound", [](std::int32_t f) { return bound_cutoff(f) - 1; }, 1, 0, false},
        RestrictedCase{"past_the_bound", [](std::int32_t f) { return bound_cutoff(f); }, 0, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvan::search
