#include "orvan/readlens/more_modules.hpp"

#include <gtest/gtest.h>

namespace orvan::readlens {
namespace {
const ModuleLimits& limits() {
  static const ModuleLimits l = ModuleLimits::load(std::nullopt);
  return l;
}
Sequence read(std::string id, std::string bases, char q = 'I') {
  std::string qual(bases.size(), q);
  return Sequence::make(std::move(id), std::move(bases), std::move(qual));
}
std::string report_of(const QcModule& m) {
  HtmlReportArchive r;
  m.make_report(r);
  return r.data + r.html;
}
}  // namespace

TEST(PerTile, FieldChoiceAndSwitchOff) {
  PerTileQualityScores m(limits(), false, false);
  m.reset();
  m.process_sequence(read("@M1:12:FC7:1:2104:15343:197393", "ACGT"));
  m.process_sequence(read("@M1:12:FC7:1:+2104:1:2", "ACGT"));
  EXPECT_FALSE(m.ignore_in_report());
  const std::string r = report_of(m);  // the data lines, then the heat map
  EXPECT_EQ(r.rfind("#Tile\tBase\tMean\n2104\t1\t0.0\n2104\t2\t0.0\n2104\t3\t0.0\n2104\t4\t0.0\n<p><img ", 0), 0u);
  for (const char* bad :
       {"@R1:1", "@R1:1::1017:2021", "@R1:1:21a4:1017:2021", "@R1:1:-5:1:2", "@R1:1:4294967296:1:2"}) {
    PerTileQualityScores off(limits(), false, false);
    off.reset();
    off.process_sequence(read("@R1:1:7:1017:2021", "AC"));
    off.process_sequence(read(bad, "AC"));
    EXPECT_TRUE(off.ignore_in_report()) << bad;
  }
}

TEST(PerTile, DeviationThresholds) {
  // Two tiles with mean scores 30 and 20 deviate by 5: not above the warning limit; 31 and 20 warn.
  const std::pair<char, ModuleStatus> cases[] = {{'?', ModuleStatus::pass}, {'@', ModuleStatus::warn}};
  for (const auto& [high, expected] : cases) {
    PerTileQualityScores m(limits(), false, false);
    m.reset();
    m.process_sequence(read("@R1:1:7:1017:2021", "A", high));
    m.process_sequence(read("@R1:1:8:1017:2021", "A", '5'));
    EXPECT_EQ(m.status(), expected) << high;
  }
}

// Reads 1 to 10,000 are all looked at, then one in ten (10,010, 10,020, ...): a read whose tile
// does not parse switches the module off only where it is looked at.
TEST(PerTile, SamplingAfterTheFirstTenThousandReads) {
  const auto good = [](int i) { return read("@R1:1:7:" + std::to_string(i) + ":2021", "AC"); };
  const Sequence bad = read("@R1:1:21a4:1017:2021", "AC");
  PerTileQualityScores m(limits(), false, false);
  m.reset();
  for (int i = 1; i <= 10000; ++i) m.process_sequence(good(i));
  for (int i = 10001; i <= 10009; ++i) m.process_sequence(bad);  // passed over
  m.process_sequence(good(10010));
  for (int i = 10011; i <= 10019; ++i) m.process_sequence(bad);
  EXPECT_FALSE(m.ignore_in_report());
  m.process_sequence(bad);  // read 10,020 is looked at
  EXPECT_TRUE(m.ignore_in_report());
  PerTileQualityScores early(limits(), false, false);
  early.reset();
  for (int i = 1; i < 9999; ++i) early.process_sequence(good(i));
  early.process_sequence(bad);  // read 9,999: before 10,000 every read is looked at
  EXPECT_TRUE(early.ignore_in_report());
}

// The tile field index stays once chosen: a later name of five or six fields keeps index 4, one
// of four fields or fewer switches the module off. 2,501 tiles are kept and still counted; a
// 2,502nd switches the module off.
TEST(PerTile, FieldIndexStaysAndTilesAreCapped) {
  PerTileQualityScores m(limits(), false, false);
  m.reset();
  m.process_sequence(read("@M1:12:FC7:1:2104:15343:197393", "AC"));
  m.process_sequence(read("@A:B:77:D:2104:F", "AC"));  // index 4: tile 2104, not 77
  const std::string r = report_of(m);
  EXPECT_NE(r.find("\n2104\t1\t"), std::string::npos) << r;
  EXPECT_EQ(r.find("\n77\t"), std::string::npos) << r;
  m.process_sequence(read("@A:B:C:D", "AC"));
  EXPECT_TRUE(m.ignore_in_report());

  PerTileQualityScores capped(limits(), false, false);
  capped.reset();
  for (int tile = 1; tile <= 2501; ++tile) capped.process_sequence(read("@R1:1:" + std::to_string(tile) + ":1:2", "AC"));
  capped.process_sequence(read("@R1:1:2501:1:2", "AC", '#'));
  EXPECT_FALSE(capped.ignore_in_report());
  EXPECT_GT(capped.max_deviation(), 0.0);  // the last read was counted: tile 2501 stands apart
  capped.process_sequence(read("@R1:1:2502:1:2", "AC"));
  EXPECT_TRUE(capped.ignore_in_report());
}

TEST(Contaminants, HitsAndParsing) {
  auto f = ContaminantFinder::load();
  auto h = f.find_hit("GATCGGAAGAGCTCGTATGCCGTCTTCTGCTTGAAAA");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->name, "Illumina Single End Adapter 1");
  EXPECT_EQ(h->length, 33u);
  // The last 25 bases of the query are the first 25 of the universal adapter.
  auto end = f.find_hit("CCCCCCCCCC" + std::string("AATGATACGGCGACCACCGAGATCT"));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->name, "TruSeq Universal Adapter");
  EXPECT_EQ(end->length, 25u);
  EXPECT_FALSE(f.find_hit("CCCCCCCCCC" + std::string("AATGATACGGCGACCACCG")));  // 19 bases: too short
  auto parsed = ContaminantFinder::parse_list("Name\t\t\tacgt");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->sequence, "ACGT");
  EXPECT_FALSE(ContaminantFinder::parse_list("Name ACGT"));
  auto empty = f.find_hit("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length, 0u);
}

TEST(Overrepresented, ThresholdAndDuplication) {
  auto list = create_module_list(limits(), 7, false, false);
  auto& dup = static_cast<DuplicationLevel&>(*list[8]);
  auto& over = static_cast<OverRepresentedSeqs&>(*list[9]);
  for (auto& m : list) m->reset();
  EXPECT_EQ(report_of(over), "");
  EXPECT_EQ(dup.status(), ModuleStatus::pass);
  EXPECT_NE(report_of(dup).find("#Total Deduplicated Percentage\t100.0\n"), std::string::npos);
  EXPECT_NE(report_of(dup).find("\n>10k+\tNaN\n"), std::string::npos);
  // 1,000 reads of which 2 are identical: 0.2 %, warn.
  for (int i = 0; i < 998; ++i) over.process_sequence(read("@r", "ACGT" + std::to_string(i)));
  over.process_sequence(read("@r", std::string(60, 'T')));
  over.process_sequence(read("@r", std::string(50, 'T') + std::string(20, 'A')));  // same first 50 bases
  EXPECT_EQ(over.status(), ModuleStatus::warn);
  EXPECT_EQ(report_of(over),
            "#Sequence\tCount\tPercentage\tPossible Source\n" + std::string(50, 'T') + "\t2\t0.2\tNo Hit\n");
  over.reset();
  for (int i = 0; i < 100; ++i) over.process_sequence(read("@r", "ACGT"));
  EXPECT_EQ(over.status(), ModuleStatus::fail);
  auto levels = dup.calculate_levels();
  EXPECT_DOUBLE_EQ(levels.total_deduplicated, 1.0);
  EXPECT_DOUBLE_EQ(levels.percentages[10], 100.0);
  EXPECT_EQ(dup.status(), ModuleStatus::fail);
}

// Texts occurring 10, 50, 51, 10,000 and 10,001 times fall in the levels ">10", ">10", ">50",
// ">5k" and ">10k+"; the record never froze, so nothing is corrected.
TEST(Duplication, LevelBoundaries) {
  auto list = create_module_list(limits(), 7, false, false);
  auto& dup = static_cast<DuplicationLevel&>(*list[8]);
  auto& over = static_cast<OverRepresentedSeqs&>(*list[9]);
  over.reset();
  const std::pair<int, const char*> texts[] = {{10, "AAAA"}, {50, "CCCC"}, {51, "GGGG"}, {10000, "TTTT"}, {10001, "ACAC"}};
  double reads = 0;
  for (const auto& [times, text] : texts) {
    for (int i = 0; i < times; ++i) over.process_sequence(read("@r", text));
    reads += times;
  }
  const auto levels = dup.calculate_levels();
  const auto pct = [&](double v) { return v / reads * 100.0; };
  EXPECT_DOUBLE_EQ(levels.percentages[9], pct(10 * 1.0) + pct(50 * 1.0));
  EXPECT_DOUBLE_EQ(levels.percentages[10], pct(51));
  EXPECT_DOUBLE_EQ(levels.percentages[14], pct(10000));
  EXPECT_DOUBLE_EQ(levels.percentages[15], pct(10001));
  EXPECT_DOUBLE_EQ(levels.percentages[13], 0.0);
  EXPECT_DOUBLE_EQ(levels.total_deduplicated, 5 / reads * 100.0);
}

// The record takes 100,000 distinct texts; after that a new text is not tracked however often it
// comes, while the texts already held keep counting, and every read still counts in the total.
TEST(Overrepresented, RecordFreezesAtOneHundredThousandTexts) {
  auto list = create_module_list(limits(), 7, false, false);
  auto& over = static_cast<OverRepresentedSeqs&>(*list[9]);
  over.reset();
  const std::string first = "ACGT0";
  for (int i = 0; i < 100000; ++i) over.process_sequence(read("@r", "ACGT" + std::to_string(i)));
  for (int i = 0; i < 1000; ++i) over.process_sequence(read("@r", "GATTACA"));  // 0.99 %: untracked
  for (int i = 0; i < 499; ++i) over.process_sequence(read("@r", first));
  const auto results = over.get_overrepresented();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, first);
  EXPECT_EQ(results[0].count, 500u);
  EXPECT_DOUBLE_EQ(results[0].percentage, 500.0 / 101499.0 * 100.0);
}

// Two over-represented reads, one above the error limit (1 %) and one between the warning and the
// error limits: the table lists the more frequent first and the module fails on the larger share,
// whatever order the reads came in; the smaller share alone only warns.
TEST(Overrepresented, MostFrequentFirstAndFailFromTheLargestShare) {
  auto list = create_module_list(limits(), 7, false, false);
  auto& over = static_cast<OverRepresentedSeqs&>(*list[9]);
  const std::string large = "GATTACAGATTACAGATTACAGATTACAGATTACA", small = "CCGGAATTCCGGAATTCCGGAATTCCGGAATT";
  for (const bool small_first : {true, false}) {
    SCOPED_TRACE(small_first);
    over.reset();
    const auto put = [&](const std::string& text, int times) {
      for (int i = 0; i < times; ++i) over.process_sequence(read("@r", text));
    };
    if (small_first) put(small, 5);
    put(large, 20);                   // 2 % of 1,000 reads
    if (!small_first) put(small, 5);  // 0.5 %
    for (int i = 0; i < 975; ++i) over.process_sequence(read("@r", "ACGT" + std::to_string(i)));
    EXPECT_EQ(report_of(over), "#Sequence\tCount\tPercentage\tPossible Source\n" + large + "\t20\t2.0\tNo Hit\n" +
                                   small + "\t5\t0.5\tNo Hit\n");
    EXPECT_EQ(over.status(), ModuleStatus::fail);
  }
  over.reset();
  for (int i = 0; i < 5; ++i) over.process_sequence(read("@r", small));
  for (int i = 0; i < 995; ++i) over.process_sequence(read("@r", "ACGT" + std::to_string(i)));
  EXPECT_EQ(over.status(), ModuleStatus::warn);
}

// The table of distinct reads finds every text it holds through its growth, none it does not, and
// lists them in the order first seen.
TEST(Overrepresented, DistinctTextTable) {
  struct Entry {
    int count = 0;
  };
  TextCounts<Entry> t;
  EXPECT_EQ(t.find("ACGT"), nullptr);
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("ACGT" + std::to_string(i * 7919) + std::string(i % 40, 'G'));
  texts.push_back("");
  for (const auto& x : texts) {
    EXPECT_EQ(t.find(x), nullptr);
    t.insert(x, Entry{1});
  }
  for (std::size_t i = 0; i < texts.size(); i += 3) t.find(texts[i])->count += 1;
  EXPECT_EQ(t.size(), texts.size());
  std::size_t i = 0;
  for (const auto& [text, entry] : t) {
    EXPECT_EQ(text, texts[i]);
    EXPECT_EQ(entry.count, i % 3 == 0 ? 2 : 1);
    ++i;
  }
  EXPECT_EQ(t.find("ACGT1"), nullptr);
  EXPECT_EQ(t.find(texts[10] + "G"), nullptr);
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.find(texts[0]), nullptr);
}

TEST(Adapters, ShortReadsAndCounting) {
  AdapterContent m(limits(), true, false);
  m.reset();
  EXPECT_EQ(m.status(), ModuleStatus::warn);
  EXPECT_EQ(report_of(m), "<p>Can't analyse adapters as read length is too short (12 vs 0)</p>\n");
  m.process_sequence(read("@r", std::string(50, 'C')));
  m.process_sequence(read("@r", "AGATCGGAAGAG" + std::string(38, 'C')));
  m.process_sequence(read("@r", std::string(88, 'C') + "AGATCGGAAGAG"));
  auto rows = m.enrichments();
  ASSERT_EQ(rows.size(), 89u);
  EXPECT_DOUBLE_EQ(rows[0].second[0], 100.0 / 3);
  EXPECT_DOUBLE_EQ(rows[87].second[0], 100.0 / 3);  // extended from the last value
  EXPECT_DOUBLE_EQ(rows[88].second[0], 200.0 / 3);
  EXPECT_EQ(m.status(), ModuleStatus::fail);
}

// The module warns when a share passes 5 % and fails when one passes 10 %; a share exactly at a
// limit is not above it. One or two reads of `reads` start with an adapter.
TEST(Adapters, StatusAboveTheLimitsOnly) {
  struct Case {
    int with_adapter, reads;
    ModuleStatus status;
  };
  const Case cases[] = {
      {1, 21, ModuleStatus::pass},  // 4.76 %
      {1, 20, ModuleStatus::pass},  // 5 %
      {1, 19, ModuleStatus::warn},  // 5.26 %
      {2, 21, ModuleStatus::warn},  // 9.52 %
      {2, 20, ModuleStatus::warn},  // 10 %
      {2, 19, ModuleStatus::fail},  // 10.53 %
  };
  for (const Case& c : cases) {
    AdapterContent m(limits(), true, false);
    m.reset();
    for (int i = 0; i < c.reads; ++i)
      m.process_sequence(read("@r", i < c.with_adapter ? "AGATCGGAAGAG" + std::string(38, 'C') : std::string(50, 'C')));
    EXPECT_EQ(m.status(), c.status) << c.with_adapter << " of " << c.reads;
  }
}

}  // namespace orvan::readlens

namespace orvan::readlens {

// Each adapter's cumulative share at every position agrees with a plain search of every read,
// whatever the read holds around or inside the adapter.
TEST(AdapterContent, AgreesWithASearchOfEachRead) {
  const std::string universal = "AGATCGGAAGAG", poly_a(12, 'A');
  const std::vector<std::string> reads = {
      std::string(60, 'C'),
      universal + std::string(48, 'C'),
      std::string(20, 'C') + universal + "TT" + universal + std::string(14, 'C'),
      "AGATCGGNAGAG" + std::string(48, 'C'),                 // an N breaks the adapter
      "AGATCRGAAGAG" + std::string(48, 'C'),                 // so does another letter
      std::string(47, 'T') + "N" + universal,                // ends at the last position
      std::string(49, 'G') + universal.substr(0, 11),        // cut short
      "ACGT" + std::string(13, 'A') + std::string(43, 'C'),  // a run longer than the adapter
      std::string(30, 'C') + "GGGGGGGGGGGGGGTGGAATTCTCGG" + std::string(4, 'C'),
      universal.substr(0, 10),  // shorter than the adapter
  };
  AdapterContent m(limits(), true, false);
  m.reset();
  for (const auto& r : reads) m.process_sequence(read("@r", r));
  const auto rows = m.enrichments();
  const std::size_t positions = 60 - 12 + 1;
  ASSERT_EQ(rows.size(), positions);
  const std::vector<std::string> adapters = {universal,      "TGGAATTCTCGG", "GATCGTCGGACT",
                                             "CTGTCTCTTATA", poly_a,         std::string(12, 'G')};
  for (std::size_t a = 0; a < adapters.size(); ++a)
    for (std::size_t i = 0; i < positions; ++i) {
      std::size_t started = 0;
      for (const auto& r : reads) started += r.find(adapters[a]) <= i;
      EXPECT_DOUBLE_EQ(rows[i].second[a], static_cast<double>(started) * 100.0 / static_cast<double>(reads.size()))
          << adapters[a] << " at " << i;
    }
}

}  // namespace orvan::readlens
