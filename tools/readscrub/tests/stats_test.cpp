#include "orvan/readscrub/stats.hpp"

#include <gtest/gtest.h>

#include "orvan/readscrub/filter_result.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

using test::make_read;

TEST(Stats, CyclesCurvesAndTotals) {
  Options o;
  Stats s(o, false);
  s.stat_read(make_read("@a", "ACGTN"));
  s.stat_read(make_read("@b", "AC"));
  s.stat_read(make_read("@c", ""));  // a read, without bases
  s.summarize();
  EXPECT_EQ(s.reads(), 3);
  EXPECT_EQ(s.cycles(), 5u);
  EXPECT_EQ(s.bases(), 7);
  EXPECT_EQ(s.cycle_total_base(0), 2);
  EXPECT_EQ(s.cycle_total_base(2), 1);
  EXPECT_EQ(s.mean_length(), 2);
  const auto& content = s.content_curves();
  ASSERT_EQ(content.size(), 6u);
  EXPECT_EQ(content[0].first, "A");
  EXPECT_DOUBLE_EQ(content[0].second[0], 1.0);
  EXPECT_EQ(content[4].first, "N");
  EXPECT_DOUBLE_EQ(content[4].second[4], 1.0);
  EXPECT_EQ(content[5].first, "GC");
  const auto& quality = s.quality_curves();
  ASSERT_EQ(quality.size(), 6u);
  EXPECT_EQ(quality[5].first, "mean");
  // no G at cycle 0: the G curve shows the mean there
  EXPECT_DOUBLE_EQ(quality[3].second[0], quality[5].second[0]);
}

TEST(Stats, QualityThresholds) {
  struct Case {
    char q;
    std::int64_t q20, q30;
  };
  for (const auto& c : std::vector<Case>{{'5', 1, 0}, {'?', 1, 1}, {'4', 0, 0}}) {
    Options o;
    Stats s(o, false);
    s.stat_read(make_read("@a", "A", c.q));
    s.summarize();
    EXPECT_EQ(s.q20_total(), c.q20) << c.q;
    EXPECT_EQ(s.q30_total(), c.q30) << c.q;
  }
}

TEST(Stats, FiveMers) {
  struct Case {
    std::string seq;
    std::vector<std::pair<int, std::int64_t>> expect;
    std::int64_t total;
  };
  std::vector<Case> cases = {
      {"ACGTAC", {{180, 1}, {722, 1}}, 2}, {"ACGTNACGT", {}, 0},
      {"ACGTNACGTA", {{180, 1}}, 1},       {"AAAAAAA", {{0, 3}}, 3},
      {"acgtac", {{180, 1}, {722, 1}}, 2},
  };
  for (const auto& c : cases) {
    Options o;
    Stats s(o, false);
    s.stat_read(make_read("@a", c.seq));
    std::int64_t total = 0;
    for (auto v : s.kmer()) total += v;
    EXPECT_EQ(total, c.total) << c.seq;
    for (auto [k, v] : c.expect) EXPECT_EQ(s.kmer()[static_cast<std::size_t>(k)], v) << c.seq;
  }
}

TEST(Stats, GrowthAndMerge) {
  Options o;
  Stats s(o, false);
  EXPECT_EQ(s.buf_len(), 1175u);
  s.stat_read(make_read("@long", std::string(1175, 'A')));
  EXPECT_EQ(s.buf_len(), 2199u);
  Stats t(o, false);
  t.stat_read(make_read("@x", "ACGT"));
  Stats m = Stats::merge({s, t});
  EXPECT_EQ(m.reads(), 2);
  EXPECT_EQ(m.cycles(), 1175u);
  EXPECT_EQ(m.bases(), 1179);

  Stats empty = Stats::merge({});
  empty.summarize();
  EXPECT_EQ(empty.reads(), 0);
  EXPECT_EQ(empty.cycles(), 0u);
  EXPECT_EQ(empty.print_text(),
            "Read1 stats:\n  total reads: 0\n  total bases: 0\n  Q20 bases: 0 (0.00%)\n  Q30 bases: 0 (0.00%)\n");
}

// The per-read counts are kept in 32 bits and folded into the 64-bit totals every 2^22 reads: totals
// read between reads, across a fold and after a merge still count every base.
TEST(Stats, CountsAcrossFolds) {
  Options o;
  Stats s(o, false);
  const Read r = make_read("@r", "ACGT", '~');  // Phred 93
  const std::int64_t n = (std::int64_t{1} << 22) + 3;
  for (std::int64_t i = 0; i < 10; ++i) s.stat_read(r);
  s.summarize();
  EXPECT_EQ(s.cycle_total_base(0), 10);
  for (std::int64_t i = 10; i < n; ++i) s.stat_read(r);
  EXPECT_EQ(s.cycle_total_base(3), n);
  s.summarize();
  EXPECT_EQ(s.bases(), 4 * n);
  EXPECT_EQ(s.q30_total(), 4 * n);
  EXPECT_DOUBLE_EQ(s.quality_curves()[5].second[2], 93.0);
  Stats t(o, false);
  t.stat_read(make_read("@x", "A", '!'));
  Stats m = Stats::merge({s, t});
  EXPECT_EQ(m.bases(), 4 * n + 1);
  EXPECT_EQ(m.q20_total(), 4 * n);
  EXPECT_EQ(m.cycle_total_base(0), n + 1);
}

TEST(FilterResult, MergeSummaryAndAdapterCounts) {
  FilterResult a(true), b(false);
  a.read1_adapter_counts["AGATCGGAAG"] = 3;
  b.read1_adapter_counts["AGATCGGAAG"] = 4;
  b.read2_adapter_counts["CCC"] = 1;
  a.filter_read_stats[PASSED] = 5;
  b.filter_read_stats[PASSED] = 6;
  FilterResult m = FilterResult::merge({a, b});
  EXPECT_TRUE(m.paired);
  EXPECT_EQ(m.read1_adapter_counts.at("AGATCGGAAG"), 7);
  EXPECT_EQ(m.read2_adapter_counts.at("CCC"), 1);
  EXPECT_EQ(m.filter_read_stats[PASSED], 11u);
  EXPECT_FALSE(FilterResult::merge({}).paired);

  FilterResult c;
  EXPECT_EQ(c.summary_text(),
            "reads passed filter: 0\nreads failed due to low quality: 0\nreads failed due to too many N: 0\n"
            "reads failed due to too short: 0\nreads failed due to too long: 0\n");
  c.add_adapter_trimmed_se("", false);
  EXPECT_EQ(c.adapter_trimmed_reads, 0u);
  c.add_adapter_trimmed_se(std::string(12, 'A'), false);
  EXPECT_EQ(c.adapter_trimmed_reads, 1u);
  EXPECT_EQ(c.adapter_trimmed_bases, 12u);
}

}  // namespace
}  // namespace orvan::readscrub
