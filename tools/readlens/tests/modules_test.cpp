#include "orvan/readlens/modules.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "orvan/readlens/byte_sums.hpp"
#include "orvan/readlens/report.hpp"

namespace orvan::readlens {
namespace {
const ModuleLimits& limits() {
  static const ModuleLimits l = ModuleLimits::load(std::nullopt);
  return l;
}
Sequence read(std::string bases, std::string qual = "", bool filtered = false) {
  if (qual.empty()) qual.assign(bases.size(), 'I');
  auto s = Sequence::make("@r", std::move(bases), std::move(qual));
  s.filtered = filtered;
  return s;
}
std::string report_of(const QcModule& m) {
  HtmlReportArchive r;
  m.make_report(r);
  return r.data;
}
}  // namespace

TEST(BasicStats, EmptyAndCounts) {
  BasicStats b;
  b.set_file_name("f.fq");
  EXPECT_EQ(report_of(b),
            "#Measure\tValue\nFilename\tf.fq\nFile type\tnull\nEncoding\tIllumina 1.5\nTotal Sequences\t0\n"
            "Total Bases\t0 bp\nSequences flagged as poor quality\t0\nSequence length\t0\n%GC\t0\n");
  {
    BasicStats named;
    named.set_file_name("<b>.fq");
    HtmlReportArchive r;
    named.make_report(r);
    EXPECT_NE(r.data.find("Filename\t<b>.fq\n"), std::string::npos);  // data text unchanged
    EXPECT_NE(r.html.find("<td>&lt;b&gt;.fq</td>"), std::string::npos);
  }
  b.process_sequence(read("AGC", "?II"));
  b.process_sequence(read("NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", "", false));
  b.process_sequence(read("AAAA", "!!!!", true));
  const std::string r = report_of(b);
  EXPECT_NE(r.find("Total Sequences\t2\n"), std::string::npos);
  EXPECT_NE(r.find("Sequences flagged as poor quality\t1\n"), std::string::npos);
  EXPECT_NE(r.find("Sequence length\t3-34\n"), std::string::npos);
  EXPECT_NE(r.find("%GC\t66\n"), std::string::npos);
  EXPECT_NE(r.find("Encoding\tSanger / Illumina 1.9\n"), std::string::npos);
}

// The encoding named by the lowest quality byte, at the edges of each range.
TEST(BasicStats, EncodingByTheLowestQuality) {
  const std::pair<char, const char*> cases[] = {
      {'!', "Sanger / Illumina 1.9"}, {'?', "Sanger / Illumina 1.9"}, {'@', "Illumina 1.5"},
      {'A', "Illumina 1.3"},          {'B', "Illumina 1.5"},          {'~', "Illumina 1.5"},
  };
  for (const auto& [lowest, name] : cases) {
    BasicStats b;
    b.process_sequence(read("ACGT", std::string("hhh") + lowest));
    EXPECT_NE(report_of(b).find(std::string("Encoding\t") + name + "\n"), std::string::npos) << lowest;
  }
}

// The block-wise lowest byte and sum agree with a plain walk, at every length around the blocks and
// wherever the lowest byte sits.
TEST(QualityModules, ByteSumsAgreeWithAPlainWalk) {
  for (std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 150, 151, 1000}) {
    for (std::size_t low_at = 0; low_at <= n; low_at += n / 7 + 1) {
      std::string text;
      for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(40 + (i * 37) % 200));
      if (low_at < n) text[low_at] = '!';
      std::uint64_t sum = 0;
      unsigned char lowest = 255;
      for (unsigned char c : text) {
        sum += c;
        lowest = std::min(lowest, c);
      }
      for (const ByteSums& got : {byte_sums(text), byte_sums_scalar(text)}) {
        EXPECT_EQ(got.sum, sum) << n;
        EXPECT_EQ(got.lowest, lowest) << n << " " << low_at;
      }
    }
  }
  // Every byte value, the high ones too (an unsigned minimum and sum), at odd offsets of a buffer.
  std::string all;
  for (int round = 0; round < 40; ++round)
    for (int v = 255; v >= 0; --v) all.push_back(static_cast<char>((v * 73 + round) & 0xff));
  for (std::size_t from : {0, 1, 7, 15}) {
    for (std::size_t n : {16, 255, 256, 257, 4000}) {
      const std::string_view text = std::string_view(all).substr(from, n);
      const ByteSums want = byte_sums_scalar(text), got = byte_sums(text);
      EXPECT_EQ(got.sum, want.sum) << from << " " << n;
      EXPECT_EQ(got.lowest, want.lowest) << from << " " << n;
    }
  }
}

// The GC count by blocks agrees with the plain walk at every length around the blocks and offset.
TEST(QualityModules, CountEitherAgreesWithThePlainWalk) {
  std::string text;
  for (int i = 0; i < 600; ++i) text.push_back("ACGTNcg\xc7G"[(i * 7 + i / 5) % 9]);
  for (std::size_t from : {0, 1, 9}) {
    for (std::size_t n : {0, 1, 15, 16, 17, 32, 150, 151, 500}) {
      const std::string_view t = std::string_view(text).substr(from, n);
      std::size_t want = 0;
      for (char c : t) want += (c == 'C' || c == 'G');
      EXPECT_EQ(count_either(t, 'C', 'G'), want) << from << " " << n;
      EXPECT_EQ(count_either_scalar(t, 'C', 'G'), want) << from << " " << n;
    }
  }
}

TEST(QualityModules, PerSequenceModeAndTable) {
  PerSequenceQualityScores m(limits());
  m.process_sequence(read("AAAA", std::string(4, static_cast<char>(60))));
  m.process_sequence(read("AAAA", std::string(4, static_cast<char>(65))));
  EXPECT_EQ(m.most_frequent_score(), 60u);    // tie: the smaller mean wins
  EXPECT_EQ(m.status(), ModuleStatus::warn);  // score 27
  EXPECT_EQ(report_of(m), "#Quality\tCount\n27\t1.0\n28\t0.0\n29\t0.0\n30\t0.0\n31\t0.0\n32\t1.0\n");
}

TEST(QualityModules, PerSequenceThresholds) {
  const std::pair<int, ModuleStatus> cases[] = {
      {14, ModuleStatus::fail}, {20, ModuleStatus::fail}, {27, ModuleStatus::warn}, {28, ModuleStatus::pass}};
  for (const auto& [score, expected] : cases) {
    PerSequenceQualityScores m(limits());
    m.process_sequence(read("AC", std::string(2, static_cast<char>(33 + score))));
    m.process_sequence(read("AC", "!!"));  // keeps the offset at 33
    m.process_sequence(read("AC", std::string(2, static_cast<char>(33 + score))));
    EXPECT_EQ(m.status(), expected) << score;
  }
}

TEST(QualityModules, PerBaseNaNBelowHundredCounts) {
  PerBaseQualityScores m(limits(), false, false);
  // Every character is 64 or above, so the whole input is read with offset 64: I gives 9.
  for (int i = 0; i < 50; ++i) m.process_sequence(read("AC", "II"));
  EXPECT_EQ(report_of(m),
            "#Base\tMean\tMedian\tLower Quartile\tUpper Quartile\t10th Percentile\t90th Percentile\n"
            "1\t9.0\tNaN\tNaN\tNaN\tNaN\tNaN\n2\t9.0\tNaN\tNaN\tNaN\tNaN\tNaN\n");
  EXPECT_EQ(m.status(), ModuleStatus::pass);
  PerBaseQualityScores low(limits(), false, false);
  for (int i = 0; i < 100; ++i) low.process_sequence(read("A", "7"));  // quality 22: median below 25
  EXPECT_TRUE(std::isnan(low.grouped_stats()[0].median));  // 100 counts: not above 100
  EXPECT_EQ(low.status(), ModuleStatus::pass);
  low.process_sequence(read("A", "7"));
  EXPECT_EQ(low.grouped_stats()[0].median, 22.0);
  EXPECT_EQ(low.status(), ModuleStatus::warn);
}

// The offset is 64 when the lowest quality character is exactly '@' (Q0 in Phred+64), and 33 from
// '?' down: the same 'S' qualities then read as 19 (a failing median) or as 50.
TEST(QualityModules, PerBaseOffsetAtItsBoundary) {
  struct Case {
    char lowest;
    const char* first_row;
    ModuleStatus expected;
  };
  const Case cases[] = {
      {'@', "1\t19.0\t19.0\t19.0\t19.0\t19.0\t19.0", ModuleStatus::fail},
      {'?', "1\t50.0\t50.0\t50.0\t50.0\t50.0\t50.0", ModuleStatus::pass},
  };
  for (const auto& c : cases) {
    PerBaseQualityScores m(limits(), false, false);
    for (int i = 0; i < 200; ++i) m.process_sequence(read("AC", "SS"));
    m.process_sequence(read("AC", std::string{'S', c.lowest}));
    EXPECT_NE(report_of(m).find(std::string("\n") + c.first_row + "\n"), std::string::npos) << c.lowest << "\n"
                                                                                            << report_of(m);
    EXPECT_EQ(m.status(), c.expected) << c.lowest;
  }
}

// A group warns or fails only when its median or its lower quartile is below a limit: exactly at a
// limit it does not. Defaults: median 25 (warn) and 20 (fail), lower quartile 10 and 5. 200 reads
// of one base; the median cases give every read one score, the quartile cases give 60 reads the
// score under test and 140 a score of 40 (which keeps the median at 40).
TEST(QualityModules, PerBaseLimitsAreBelowTheirValue) {
  struct Case {
    int score;
    bool quartile;
    ModuleStatus expected;
  };
  const Case cases[] = {
      {26, false, ModuleStatus::pass}, {25, false, ModuleStatus::pass}, {24, false, ModuleStatus::warn},
      {21, false, ModuleStatus::warn}, {20, false, ModuleStatus::warn}, {19, false, ModuleStatus::fail},
      {11, true, ModuleStatus::pass},  {10, true, ModuleStatus::pass},  {9, true, ModuleStatus::warn},
      {6, true, ModuleStatus::warn},   {5, true, ModuleStatus::warn},   {4, true, ModuleStatus::fail},
  };
  for (const Case& c : cases) {
    PerBaseQualityScores m(limits(), false, false);
    // Every score here but 40 is a character below 64, so the offset is 33.
    for (int i = 0; i < 200; ++i) {
      const int score = c.quartile && i >= 60 ? 40 : c.score;
      m.process_sequence(read("A", std::string(1, static_cast<char>(33 + score))));
    }
    const auto groups = m.grouped_stats();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(c.quartile ? groups[0].lower_quartile : groups[0].median, static_cast<double>(c.score)) << c.score;
    EXPECT_EQ(m.status(), c.expected) << (c.quartile ? "lower quartile " : "median ") << c.score;
  }
}

TEST(ContentModules, Thresholds) {
  struct Case {
    int g, c, a, t;
    ModuleStatus expected;
  };
  const Case cases[] = {
      {30, 20, 25, 25, ModuleStatus::pass}, {31, 19, 25, 25, ModuleStatus::warn}, {41, 19, 20, 20, ModuleStatus::fail}};
  for (const auto& c : cases) {
    PerBaseSequenceContent m(limits(), false, false);
    for (auto [base, n] : {std::pair{'G', c.g}, {'C', c.c}, {'A', c.a}, {'T', c.t}})
      for (int i = 0; i < n; ++i) m.process_sequence(read(std::string(1, base)));
    EXPECT_EQ(m.status(), c.expected) << c.g;
  }
  const std::pair<int, ModuleStatus> ncases[] = {
      {5, ModuleStatus::pass}, {6, ModuleStatus::warn}, {20, ModuleStatus::warn}, {21, ModuleStatus::fail}};
  for (const auto& [n, expected] : ncases) {
    NContent m(limits(), false, false);
    for (int i = 0; i < 100; ++i) m.process_sequence(read(i < n ? "N" : "A"));
    EXPECT_EQ(m.status(), expected) << n;
  }
  NContent empty(limits(), false, false);
  EXPECT_EQ(report_of(empty), "#Base\tN-Count\n");
}

// The N share of each position against counting every base of every read where it stands: reads of
// mixed lengths (an empty one too), Ns first, last, in runs and alone.
TEST(BaseContent, NShareByPositionAgreesWithCountingEveryBase) {
  const std::vector<std::string> reads = {"NACGTN", "A", "", "NNNN", "ACGTACGTACNN", "GATTACA", "N", "ACNNGTNAC"};
  NContent m(limits(), true, false);
  std::vector<std::uint64_t> n, other;
  for (const auto& r : reads) {
    m.process_sequence(read(r));
    if (r.size() > n.size()) {
      n.resize(r.size());
      other.resize(r.size());
    }
    for (std::size_t i = 0; i < r.size(); ++i) ++(r[i] == 'N' ? n[i] : other[i]);
  }
  const auto got = m.grouped_percentages();
  ASSERT_EQ(got.size(), n.size());
  for (std::size_t i = 0; i < n.size(); ++i) {
    EXPECT_EQ(got[i].first, std::to_string(i + 1));
    EXPECT_EQ(got[i].second, static_cast<double>(n[i]) / static_cast<double>(n[i] + other[i]) * 100.0) << i;
  }
  m.reset();
  EXPECT_TRUE(m.grouped_percentages().empty());
}

TEST(GcContent, ModelSpreadAndEmpty) {
  PerSequenceGCContent m(limits());
  m.process_sequence(read("G"));
  EXPECT_DOUBLE_EQ(m.distribution()[50], 0.5);
  EXPECT_DOUBLE_EQ(m.distribution()[51], 1.0);
  EXPECT_DOUBLE_EQ(m.distribution()[100], 1.0);
  EXPECT_DOUBLE_EQ(m.distribution()[49], 0.0);
  m.reset();
  m.process_sequence(read(std::string(50, 'G') + std::string(51, 'A')));  // length 101 uses the 100 model
  EXPECT_DOUBLE_EQ(m.distribution()[50], 0.5);
  EXPECT_DOUBLE_EQ(m.distribution()[51], 0.5);
  m.reset();
  m.process_sequence(read(""));
  EXPECT_EQ(m.status(), ModuleStatus::pass);
  const std::string r = report_of(m);
  EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 102);
}

TEST(LengthDistribution, BinsAndTests) {
  SequenceLengthDistribution m(limits());
  EXPECT_EQ(report_of(m), "#Length\tCount\n");
  EXPECT_EQ(m.status(), ModuleStatus::pass);
  m.process_sequence(read(std::string(150, 'A')));
  EXPECT_EQ(report_of(m), "#Length\tCount\n150\t1.0\n");
  EXPECT_EQ(m.status(), ModuleStatus::pass);
  m.reset();
  m.process_sequence(read(std::string(100, 'A')));
  m.process_sequence(read(std::string(350, 'A')));
  const std::string r = report_of(m);
  EXPECT_EQ(r.find("95-99"), std::string::npos);
  EXPECT_NE(r.find("100-104\t1.0\n105-109\t0.0\n"), std::string::npos);
  EXPECT_NE(r.find("350-351\t1.0\n"), std::string::npos);
  EXPECT_EQ(m.status(), ModuleStatus::warn);
  m.process_sequence(read(""));
  EXPECT_EQ(m.status(), ModuleStatus::fail);
}

TEST(Report, DataTextAndSummarySections) {
  auto list = create_module_list(limits(), 7, false, false);
  for (auto& m : list) {
    m->reset();
    m->set_file_name("in.fq");
  }
  auto texts = build_report("in.fq", list);
  EXPECT_EQ(texts.data.rfind("##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\n", 0), 0u);
  EXPECT_EQ(texts.summary.rfind("PASS\tBasic Statistics\tin.fq\n", 0), 0u);
  // Empty input: the per-base and per-sequence quality modules have no data and are left out.
  EXPECT_EQ(texts.data.find(">>Per base sequence quality"), std::string::npos);
  EXPECT_NE(texts.data.find(">>Per base N content\tpass\n#Base\tN-Count\n>>END_MODULE\n"), std::string::npos);
  // Sections and summary entries keep the module's place in the whole list: 1 to 3 are left out.
  EXPECT_NE(texts.html.find("<a href=\"#M0\">Basic Statistics</a></li>\n"), std::string::npos);
  EXPECT_EQ(texts.html.find("#M1\""), std::string::npos);
  EXPECT_EQ(texts.html.find("id=\"M3\""), std::string::npos);
  EXPECT_NE(texts.html.find("<div class=\"module\">\n<h2 id=\"M4\"><img src=\"data:image/png;base64,"),
            std::string::npos);
  EXPECT_EQ(texts.html.rfind("<!DOCTYPE html>\n<html>\n<head>\n<title>in.fq ReadLens Report</title>\n", 0), 0u);
  EXPECT_EQ(texts.html.find("http"), texts.html.find("http://www.w3.org"));  // nothing loaded from outside
}

}  // namespace orvan::readlens
