#include "orvan/refhits/variant_rows.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orvan::refhits {
namespace {

using Counts = std::vector<std::uint16_t>;  // A, C, G, T, N, gap

// Columns of a template row (with "-" at kept insertions): template columns first, insertions
// after them, chained in row order.
struct Pile {
  assembly::AssemblyColumns columns;
  assembly::TemplateAssembly assembled;
  std::uint32_t length = 0;
};

Pile pile(const std::string& row, const std::vector<Counts>& counts) {
  Pile p;
  for (char c : row) p.length += c != '-';
  p.columns.columns.resize(row.size());
  std::vector<std::uint32_t> order;
  std::uint32_t next_template = 0, next_insert = p.length;
  for (char c : row) order.push_back(c != '-' ? next_template++ : next_insert++);
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto& col = p.columns.columns[order[i]];
    for (int b = 0; b < 6; ++b) col.counts[b] = counts[i][static_cast<std::size_t>(b)];
    col.next = i + 1 < order.size() ? order[i + 1] : 0;
  }
  p.columns.used = static_cast<std::uint32_t>(row.size());
  p.assembled.template_row.assign(row.begin(), row.end());
  p.assembled.template_row.push_back('\0');
  p.assembled.row_len = row.size();
  return p;
}

std::string rows(const Pile& p, VcfSettings cfg = {}) {
  std::string out;
  append_vcf_rows(out, "g", p.assembled, cfg, p.length, p.columns);
  return out;
}

TEST(VariantRows, Calls) {
  VcfSettings level2;
  level2.level = 2;
  struct Case {
    std::string row;
    std::vector<Counts> counts;
    VcfSettings cfg;
    std::string want;
  };
  const std::vector<Case> cases = {
      // No reads on a template column: the zero row; an uncovered insertion: nothing.
      {"A-C",
       {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0}},
       level2,
       "g\t1\t.\tA\t.\t0\tFAIL\tDP=0;AD=0;AF=0.00;RAF=0.00;DEL=0;AD6=0,0,0,0,0,0\tQ:P:FT\t0.00:1.0e+00:FAIL\n"},
      // Depth 4 agreeing: significant, no row; depth 3: not significant, written in lower case.
      {"A", {{4, 0, 0, 0, 0, 0}}, level2, ""},
      {"A",
       {{3, 0, 0, 0, 0, 0}},
       level2,
       "g\t1\t.\tA\ta\t18\tLowQual\tDP=3;AD=3;AF=1.00;RAF=1.00;DEL=0;AD6=3,0,0,0,0,0\tQ:P:FT\t3.00:8.3e-02:LowQual\n"},
      // One A and one C on A: the reference wins the tie, nothing significant.
      {"A",
       {{1, 1, 0, 0, 0, 0}},
       {},
       "g\t1\t.\tA\ta\t4\t.\tDP=2;AD=1;AF=0.50;RAF=0.50;DEL=0;AD6=1,1,0,0,0,0\tQ:P:FT\t0.00:1.0e+00:LowQual\n"},
      // Every read shows a gap over a template base.
      {"A",
       {{0, 0, 0, 0, 0, 6}},
       {},
       "g\t1\t.\tA\t<->\t36\t.\tDP=6;AD=6;AF=1.00;RAF=1.00;DEL=6;AD6=0,0,0,0,0,6\tQ:P:FT\t6.00:1.4e-02:PASS\n"},
      // A kept insertion: its base row has POS 0 and REF <->; the base before it is written too.
      {"A-",
       {{5, 0, 0, 0, 0, 0}, {0, 0, 5, 0, 0, 0}},
       {},
       "g\t1\t.\tA\tA\t30\t.\tDP=5;AD=5;AF=1.00;RAF=1.00;DEL=0;AD6=5,0,0,0,0,0\tQ:P:FT\t5.00:2.5e-02:PASS\n"
       "g\t0\t.\t<->\tG\t30\t.\tDP=5;AD=5;AF=1.00;RAF=1.00;DEL=0;AD6=0,0,5,0,0,0\tQ:P:FT\t5.00:2.5e-02:PASS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row + " " + c.want);
    EXPECT_EQ(rows(pile(c.row, c.counts), c.cfg), c.want);
  }
}

// The gap wins a column without a majority: the call is a base, in lower case, and AD counts that
// base. The mapping run's rows look for it from N when no read shows an A; the single-template
// run's take the first base with the most reads.
TEST(VariantRows, GapWithoutMajorityCallsABase) {
  struct Case {
    Counts counts;  // A, C, G, T, N, gap on template base A
    std::string mapping_alt, mapping_ad, single_alt, single_ad;
  };
  const std::vector<Case> cases = {
      {{0, 3, 0, 0, 3, 4}, "n", "3", "c", "3"},  // N ties C, no A
      {{0, 2, 3, 0, 3, 4}, "n", "3", "g", "3"},  // N ties G, the best base
      {{0, 2, 1, 0, 1, 3}, "c", "2", "c", "2"},  // C above N
      {{0, 2, 0, 0, 3, 4}, "n", "3", "n", "3"},  // N above C
      {{2, 0, 0, 0, 2, 3}, "a", "2", "a", "2"},  // an A: the search starts there, N ties it
      {{1, 0, 0, 3, 3, 4}, "t", "3", "t", "3"},  // an A: T, then N not above it
  };
  const auto field = [](const std::string& row, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) at = row.find('\t', at) + 1;
    return row.substr(at, row.find('\t', at) - at);
  };
  const auto ad = [&](const std::string& row) {
    const std::string info = field(row, 7);
    const auto at = info.find(";AD=") + 4;
    return info.substr(at, info.find(';', at) - at);
  };
  VcfSettings single;
  single.base_from_n_without_a = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.counts));
    const std::string mapping_row = rows(pile("A", {c.counts})), single_row = rows(pile("A", {c.counts}), single);
    ASSERT_FALSE(mapping_row.empty());
    ASSERT_FALSE(single_row.empty());
    EXPECT_EQ(field(mapping_row, 4), c.mapping_alt);
    EXPECT_EQ(ad(mapping_row), c.mapping_ad);
    EXPECT_EQ(field(single_row, 4), c.single_alt);
    EXPECT_EQ(ad(single_row), c.single_ad);
    // RAF: every base read over the depth, whichever base is called.
    const int bases = c.counts[0] + c.counts[1] + c.counts[2] + c.counts[3] + c.counts[4];
    char raf[16];
    std::snprintf(raf, sizeof raf, ";RAF=%.2f;", bases / double(bases + c.counts[5]));
    EXPECT_NE(mapping_row.find(raf), std::string::npos) << mapping_row;
  }
}

TEST(VariantRows, DeepAgreementCapsQuality) {
  const auto out = rows(pile("TA", {{0, 0, 0, 2000, 0, 0}, {0, 0, 0, 2000, 0, 0}}));
  EXPECT_EQ(out.rfind("g\t2\t.\tA\tT\t3079\t.\tDP=2000;AD=2000;", 0), 0u);
  EXPECT_NEAR(vcf_p_value(20), 7.7e-06, 1e-7);
}

TEST(VariantRows, Headers) {
  const std::string h = vcf_header(std::string("/dbs/resfinder"));
  EXPECT_EQ(h.rfind("##fileformat=VCFv4.2\n##refhitsVersion=1.5.1\n", 0), 0u);
  EXPECT_EQ(h.substr(h.size() - 17), "FORMAT\tresfinder\n");
  EXPECT_EQ(vcf_header(std::nullopt).substr(vcf_header(std::nullopt).size() - 7), "spltDB\n");
  EXPECT_EQ(mapstat_header("/x/db", 12, "refhits -o x ", "2026-12-17"),
            "## method\tREFHITS\n## version\t1.5.1\n## database\tdb\n## fragmentCount\t12\n## date\t2026-12-17\n## "
            "command\trefhits -o x \n# refSequence\treadCount\tfragmentCount\tmapScoreSum\trefCoveredPositions\t"
            "refConsensusSum\tbpTotal\tdepthVariance\tnucHighDepthVariance\tdepthMax\tsnpSum\tinsertSum\tdeletionSum\t"
            "readCountAln\tfragmentCountAln\n");
  std::string zero;
  append_mapstat_zero_row(zero, "p");
  EXPECT_EQ(zero, "p\t0\t0\t0\t0\t0\t0\t0.000000\t0\t0\t0\t0\t0\t0\t0\n");
}

TEST(VariantRows, MapstatRow) {
  // Template ACG (codes 0 1 2 packed in the top bits) with an insertion after A.
  auto p = pile("A-CG", {{4, 0, 0, 0, 0, 0}, {0, 0, 0, 2, 0, 0}, {0, 3, 0, 0, 0, 1}, {1, 0, 3, 0, 0, 0}});
  p.assembled.score_sum = 40;
  p.assembled.depth_sum = 12;
  p.assembled.depth_square_sum = 48;
  p.assembled.aligned = 3;
  p.assembled.identical = 3;
  p.assembled.reads = 5;
  p.assembled.fragments = 2;
  const std::uint64_t words[] = {0x1800000000000000ull};  // A=00 C=01 G=10
  std::string out;
  append_mapstat_row(out, "g", {7, 4}, p.assembled, p.columns, words, 3);
  EXPECT_EQ(out, "g\t7\t4\t40\t3\t3\t12\t0.000000\t0\t4\t1\t2\t1\t5\t3\n");
}

}  // namespace
}  // namespace orvan::refhits
