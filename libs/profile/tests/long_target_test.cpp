#include "orvan/profile/long_target.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model_maker.hpp"
#include "orvan/profile/search_profile.hpp"
#include "orvan/profile/vector_profile.hpp"

namespace orvan::profile {
namespace {

LongTargetHit hit(std::string name, std::int64_t from, std::int64_t to, double e, std::string tag) {
  LongTargetHit h;
  h.target_name = std::move(name);
  h.ali_start = from;
  h.ali_end = to;
  h.evalue = e;
  h.query_name = std::move(tag);
  return h;
}

std::string order(std::vector<LongTargetHit> v) {
  sort_long_target_hits(v);
  std::string s = " ";
  for (auto& h : v) s += h.query_name + " ";
  return s;
}

TEST(LongTargetOrder, Keys) {
  std::vector<LongTargetHit> v = {
      hit("seq10", 5, 50, 1e-9, "a"),     // a later target name
      hit("seq1", 300, 200, 1e-20, "b"),  // reverse strand: after every forward hit of seq1
      hit("seq1", 100, 150, 1e-3, "c"),   // same lower end as d, shorter
      hit("seq1", 100, 180, 1e-2, "d"),  hit("seq1", 100, 180, 1e-4, "e"),  // equal to d but better E-value
      hit("seq1", 20, 40, 5.0, "f"),     hit("seq1", 7, 7, 1.0, "g"),       // equal ends count as the reverse strand
  };
  EXPECT_EQ(order(v), " f e d c g b a ");
  // The same content in lists of 20 and 21 hits orders alike.
  std::vector<LongTargetHit> big;
  for (int i = 0; i < 21; ++i)
    big.push_back(hit(i % 2 ? "x" : "y", 100 - i, 200 + i % 3, 1.0 / (1 + i % 4), std::to_string(i)));
  std::vector<LongTargetHit> twenty(big.begin(), big.end() - 1);
  std::string all = order(big), less = order(twenty);
  ASSERT_NE(all.find(" 20 "), std::string::npos);
  all.erase(all.find(" 20 ") + 1, 3);
  EXPECT_EQ(all, less);
  EXPECT_EQ(order({}), " ");
}


// Rescoring against a local background: each canonical match score becomes
// ln(odds(score) x f(x) / f'(x)) with the Forward part's single-precision exponential, the gap,
// nonresidue and missing codes minus infinity, degenerate codes their background-weighted means,
// and insert scores untouched.
TEST(LongTargetRescore, MatchScoresAgainstTheLocalBackground) {
  const Hmm h = testing::random_model(40, Alphabet::dna(), 17);
  const NullModel null = NullModel::dna();
  Profile gm(h);
  gm.configure(h, null, ProfileMode::unilocal, 200);
  const Profile before = gm;
  const std::vector<float> local = {0.4f, 0.1f, 0.3f, 0.2f};
  rescore_match_scores(gm, null, local);
  const float kNegInf = -std::numeric_limits<float>::infinity();
  for (int k = 1; k <= h.m; ++k) {
    for (int x = 0; x < 4; ++x) {
      const float e = odds_of(before.msc(static_cast<std::uint8_t>(x), k)) * null.frequencies[x];
      EXPECT_EQ(gm.msc(static_cast<std::uint8_t>(x), k), std::log(e / local[x])) << "node " << k << " code " << x;
    }
    for (int x : {4, 16, 17}) EXPECT_EQ(gm.msc(static_cast<std::uint8_t>(x), k), kNegInf);
    // R stands for A and G.
    const float r = (gm.msc(0, k) * local[0] + gm.msc(2, k) * local[2]) / (local[0] + local[2]);
    EXPECT_FLOAT_EQ(gm.msc(5, k), r);
    for (int x = 0; x < 18; ++x) EXPECT_EQ(gm.isc(static_cast<std::uint8_t>(x), k), before.isc(static_cast<std::uint8_t>(x), k));
  }
}

}  // namespace
}  // namespace orvan::profile
