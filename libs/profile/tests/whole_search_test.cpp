// Whole searches over generated targets that check results: sensitivity to planted copies and
// the same hits on any thread count. The pipeline code they run is exercised on smaller inputs by
// the other pipeline tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvan/profile/pipeline.hpp"
#include "planted_search.hpp"

namespace orvan::profile {
namespace {

using testing::calibrated_model;
using testing::search;
using testing::targets;

TEST(Pipeline, FindsPlantedDomainsAndIgnoresRandomTargets) {
  Hmm h = calibrated_model(60, 21);
  auto ts = targets(h, 70, 5);
  TopHits th;
  std::string dump = search(h, ts, 1, &th);
  ASSERT_GT(th.nreported, 0u);
  if (::testing::Test::HasFailure() || std::getenv("SHOW_HITS")) std::fputs(dump.c_str(), stderr);
  // Sampled copies vary in strength; most must come out strong, random targets almost never.
  int planted_found = 0, random_reported = 0, planted_total = 0, strong_hits = 0;
  for (int t = 0; t < 70; ++t) planted_total += t % 5 == 0 || t % 7 == 0;
  for (const auto& hit : th.hits) {
    const int t = std::stoi(hit.name.substr(1));
    const bool planted = t % 5 == 0 || t % 7 == 0;
    if (!(hit.flags & kHitReported)) continue;
    if (planted) {
      ++planted_found;
      strong_hits += hit.score > 20.0f && hit.evalue < 1e-3;
    } else if (hit.flags & kHitIncluded) {
      ++random_reported;  // E-values up to 10 are expected by chance; significant ones are not
    }
    ASSERT_GE(hit.domains.size(), 1u);
    int best = 0;
    for (std::size_t d = 0; d < hit.domains.size(); ++d) {
      EXPECT_GE(hit.domains[d].ienv, 1);
      EXPECT_LE(hit.domains[d].jenv, hit.target_length);
      EXPECT_LE(hit.domains[d].ienv, hit.domains[d].jenv);
      if (hit.domains[d].bitscore > hit.domains[best].bitscore) best = static_cast<int>(d);
    }
    EXPECT_EQ(hit.best_domain, static_cast<std::uint64_t>(best));
  }
  EXPECT_GE(planted_found, planted_total - 2);
  EXPECT_GE(strong_hits, planted_total * 3 / 4);
  EXPECT_LE(random_reported, 1);
  // Targets with two copies mostly show two scoring domains.
  int two = 0, with_two = 0;
  for (const auto& hit : th.hits) {
    const int t = std::stoi(hit.name.substr(1));
    if (t % 7 != 0 || t % 5 == 0) continue;
    ++with_two;
    int scoring = 0;
    for (const auto& d : hit.domains) scoring += d.bitscore > 8;
    two += scoring == 2;
  }
  EXPECT_GE(two, with_two * 2 / 3);
}

TEST(Pipeline, ResultsDoNotDependOnTheThreadCount) {
  Hmm h = calibrated_model(45, 8);
  auto ts = targets(h, 120, 9);
  const std::string one = search(h, ts, 1);
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(one, search(h, ts, 4));
}

}  // namespace
}  // namespace orvan::profile
