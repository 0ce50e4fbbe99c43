#include <gtest/gtest.h>

#include "orvan/readlens/kmer_content.hpp"

namespace orvan::readlens {

TEST(JavaHashtable, GrowthAndIterationOrder) {
  JavaHashtable t(1);
  EXPECT_EQ(t.insert("A"), 0u);
  EXPECT_EQ(t.capacity(), 3u);  // grew before storing the first key
  EXPECT_EQ(t.insert("A"), 0u);
  t.insert("D");  // hash 68: bucket 2; A (65) is bucket 2 too
  EXPECT_EQ(t.capacity(), 3u);
  EXPECT_EQ(t.keys_in_iteration_order(), (std::vector<std::string_view>{"D", "A"}));
  t.insert("B");  // third new key: grows to 7
  EXPECT_EQ(t.capacity(), 7u);
}

TEST(KmerContent, SamplingEnrichmentAndReport) {
  auto limits = ModuleLimits::parse("kmer warn 2\nkmer error 5\n");
  KmerContent m(limits, 5);
  m.reset();
  // Every sampled read is random-looking except that ACGTA sits at position 0 in each.
  std::uint32_t state = 12345;
  const char bases[] = "ACGT";
  for (int r = 0; r < 50 * 400; ++r) {
    std::string s = "ACGTA";
    for (int i = 0; i < 95; ++i) {
      state = state * 1103515245u + 12345u;
      s += bases[(state >> 16) & 3];
    }
    m.process_sequence(Sequence::make("@r", s, std::string(s.size(), 'I')));
  }
  const auto list = m.calculate_enrichment();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().sequence, "ACGTA");
  EXPECT_EQ(list.front().max_position, "1");
  EXPECT_EQ(m.status(), ModuleStatus::fail);
  HtmlReportArchive r;
  m.make_report(r);
  EXPECT_EQ(r.data.rfind("#Sequence\tCount\tPValue\tObs/Exp Max\tMax Obs/Exp Position\nACGTA\t", 0), 0u);
  EXPECT_TRUE(r.html.empty());
  KmerContent few(limits, 5);
  few.reset();
  for (int i = 0; i < 49; ++i) few.process_sequence(Sequence::make("@r", "ACGTACGTAC", "IIIIIIIIII"));
  EXPECT_TRUE(few.calculate_enrichment().empty());
  EXPECT_EQ(few.status(), ModuleStatus::pass);
}

}  // namespace orvan::readlens
