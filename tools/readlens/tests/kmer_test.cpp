#include <gtest/gtest.h>

#include <algorithm>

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

// The k-mer planted at the start of every read (the rest all A) is listed whatever its letters
// and the k-mer length, with its count; one holding an N is never counted.
TEST(KmerContent, PlantedKmerOfAnyLettersAndLength) {
  struct Case {
    unsigned k;
    std::string planted;
    bool listed;
  };
  const Case cases[] = {
      {5, "ACGTA", true}, {5, "ACRTA", true},       {5, "C.GTA", true},       {5, "ACNTA", false},
      {2, "GT", true},    {10, "TTGCAWCCGA", true}, {10, "TTGCAACCGA", true},
  };
  auto limits = ModuleLimits::parse("kmer warn 2\nkmer error 5\n");
  for (const auto& c : cases) {
    KmerContent m(limits, c.k);
    m.reset();
    const std::string s = c.planted + std::string(90, 'A');
    for (int r = 0; r < 50 * 400; ++r) m.process_sequence(Sequence::make("@r", s, std::string(s.size(), 'I')));
    const auto list = m.calculate_enrichment();
    EXPECT_FALSE(list.empty()) << c.planted;
    for (const auto& e : list) EXPECT_EQ(e.sequence.find('N'), std::string::npos) << c.planted;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.sequence == c.planted; });
    if (!c.listed) continue;
    ASSERT_NE(found, list.end()) << c.planted;
    EXPECT_EQ(found->count, 400u) << c.planted;
    EXPECT_EQ(found->max_position, "1") << c.planted;
  }
}

// Counts by position stop at the windows of the read a k-mer was first seen in: its later
// occurrences further along count towards its total only.
TEST(KmerContent, PositionsBoundedByFirstRead) {
  auto limits = ModuleLimits::parse("kmer warn 2\nkmer error 5\n");
  KmerContent m(limits, 4);
  m.reset();
  std::uint32_t state = 7;
  const char bases[] = "ACGT";
  for (int r = 0; r < 50 * 600; ++r) {
    std::string s;
    const bool first = r == 49;
    for (int i = 0; i < (first ? 4 : 96); ++i) {
      state = state * 1103515245u + 12345u;
      s += bases[(state >> 16) & 3];
    }
    if (first)
      s = "CCGG";  // first seen in a read of one window
    else if (r % 50 == 49)
      s.replace(80, 4, "CCGG");
    m.process_sequence(Sequence::make("@r", s, std::string(s.size(), 'I')));
  }
  for (const auto& e : m.calculate_enrichment()) EXPECT_NE(e.sequence, "CCGG");
  KmerContent control(limits, 4);  // the same k-mer first seen where it is planted
  control.reset();
  state = 7;
  for (int r = 0; r < 50 * 600; ++r) {
    std::string s;
    for (int i = 0; i < 96; ++i) {
      state = state * 1103515245u + 12345u;
      s += bases[(state >> 16) & 3];
    }
    if (r % 50 == 49) s.replace(80, 4, "CCGG");
    control.process_sequence(Sequence::make("@r", s, std::string(s.size(), 'I')));
  }
  const auto list = control.calculate_enrichment();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().sequence, "CCGG");
}

}  // namespace orvan::readlens
