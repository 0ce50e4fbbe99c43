/*
 * Checks two summaries of sequence lengths against values worked out by hand. LengthStats is fed
 * one length at a time and may be queried between additions, so the tests mix the two.
 * SeqStats::compute takes a whole vector of records at once and also counts bases and qualities.
 * The two differ on quartiles: the first averages two middle values, the second returns a length
 * that occurs.
 */
#include "../molbench-core/src/length_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orvan::molbench {
namespace {

struct Case {
  std::vector<std::uint64_t> lengths;
  std::uint64_t n50, l50;
  double q1, q2, q3;
};

// For the first row the total is 2200 and half is 1100: 500 + 400 + 400 = 1300 is the first sum to
// reach it, so N50 is 400 and L50 is 3. With an odd count the median belongs to both halves: 1 to
// 5 gives q1 = 2, the middle of 1, 2, 3.
TEST(LengthStats, N50CountAndQuartiles) {
  const std::vector<Case> cases = {
      {{500, 400, 400, 300, 300, 300}, 400, 3, 300, 350, 400},
      {{100, 100, 100, 100}, 100, 2, 100, 100, 100},
      {{}, 0, 0, 0, 0, 0},
      {{1, 2, 3, 4, 5}, 4, 2, 2, 3, 4},
      {{1, 2, 3, 4}, 3, 2, 1.5, 2.5, 3.5},
  };
  for (const auto& c : cases) {
    LengthStats s;
    for (auto l : c.lengths) s.add(l);
    EXPECT_EQ(s.n50(), c.n50);
    EXPECT_EQ(s.l50(), c.l50);
    EXPECT_DOUBLE_EQ(s.q1(), c.q1);
    EXPECT_DOUBLE_EQ(s.q2(), c.q2);
    EXPECT_DOUBLE_EQ(s.q3(), c.q3);
  }
}

TEST(LengthStats, NxAndTotalsSeeLaterAdditions) {
  LengthStats s;
  EXPECT_EQ(s.nx(50), 0u);
  s.add(10);
  EXPECT_EQ(s.nx(250), 10u);  // one distinct length answers any percentage
  s.add(30);
  s.add(60);
  EXPECT_EQ(s.nx(50), 60u);
  EXPECT_EQ(s.nx(90), 30u);
  EXPECT_EQ(s.nx(100), 10u);
  // No sum of lengths reaches 101% of 100, so the answer is 0 once there are several distinct
  // lengths.
  EXPECT_EQ(s.nx(101), 0u);
  EXPECT_EQ(s.l50(), 1u);
  s.add(60);
  EXPECT_EQ(s.l50(), 2u);  // recomputed after an addition
  EXPECT_EQ(s.total_len(), 160u);
  EXPECT_EQ(s.num_seqs(), 4u);
  EXPECT_EQ(s.min_len(), 10u);
  EXPECT_EQ(s.max_len(), 60u);
}

TEST(SeqStats, SummaryOfRecordsInMemory) {
  const SeqStats none = SeqStats::compute({});
  EXPECT_EQ(none.min_len, 0u);
  EXPECT_EQ(none.n50_num(), 0u);
  EXPECT_EQ(none.quartile(50), 0u);
  std::vector<FastxRecord> fq = {{"a", "GGCCNNAT", std::string("55666666")},
                                 {"b", "AC", std::string("II")},
                                 {"c", "ACGT", std::string("!!!!")},
                                 {"d", "xX", std::string("##")}};
  const SeqStats s = SeqStats::compute(fq);
  EXPECT_EQ(s.num_seqs, 4u);
  EXPECT_EQ(s.sum_len, 16u);
  EXPECT_EQ(s.min_len, 2u);
  EXPECT_EQ(s.max_len, 8u);
  EXPECT_EQ(s.lengths, (std::vector<std::uint64_t>{2, 2, 4, 8}));
  EXPECT_EQ(s.gc_count, 7u);
  // The two N of record a and the x and X of record d.
  EXPECT_EQ(s.n_count, 4u);
  // "5" is quality 20: neither Q20 nor Q30; "6" (21) is Q20; "I" (40) is both.
  EXPECT_DOUBLE_EQ(s.q20, 8.0 / 16 * 100);
  EXPECT_DOUBLE_EQ(s.q30, 2.0 / 16 * 100);
  EXPECT_DOUBLE_EQ(s.qual_per_record, (2 * 20 + 6 * 21 + 2 * 40 + 2 * 2) / 4.0);
  EXPECT_EQ(s.n50_num(), 1u);
  EXPECT_EQ(s.quartile(25), 2u);
  // The sorted lengths are 2, 2, 4, 8; the median is the lower middle value 2, not the average 3.
  EXPECT_EQ(s.quartile(50), 2u);
  EXPECT_EQ(s.quartile(75), 4u);
  EXPECT_EQ(s.quartile(100), 8u);
  // Without qualities the shares stay 0.
  const SeqStats fa = SeqStats::compute({{"a", "ACGT", std::nullopt}});
  EXPECT_EQ(fa.q20, 0);
  EXPECT_EQ(fa.qual_per_record, 0);
  // A first record without qualities leaves the later ones' counts as counted, not as shares.
  const SeqStats mixed = SeqStats::compute({{"a", "ACGT", std::nullopt}, {"b", "AC", std::string("I5")}});
  EXPECT_EQ(mixed.q20, 1);
  EXPECT_EQ(mixed.q30, 1);
  // The plain sum 40 + 20, not divided by the two records.
  EXPECT_EQ(mixed.qual_per_record, 60);
}

}  // namespace
}  // namespace orvan::molbench
