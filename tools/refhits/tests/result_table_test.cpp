/*
 * Checks the numbers and the exact text of the result outputs against small inputs worked out by
 * hand. Score totals pass through template_statistics and alignment counts through
 * template_figures; the two meet in the result row, while the acceptance and hit decisions draw on
 * one or the other. Further tests compare TSV, SAM and XML text and read Mt1 fragments through a
 * cursor that moves on with each record. The tests share no state, but within a test the row,
 * thresholds or cursor are often changed step by step, so the order of the checks matters there.
 */
#include "orvan/refhits/result_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/significance.hpp"

namespace orvan::refhits {
namespace {

// The exponent has at least two digits and grows to three when needed, as in 1.0e-300.
TEST(ResultFormats, Scientific) {
  const std::vector<std::pair<double, std::string>> cases = {{0.05, "5.0e-02"},    {1.0, "1.0e+00"},
                                                             {1e-26, "1.0e-26"},   {1e-300, "1.0e-300"},
                                                             {0.00005, "5.0e-05"}, {0.0, "0.0e+00"}};
  for (const auto& [x, text] : cases) EXPECT_EQ(format_scientific(x), text) << x;
  // The width is a minimum: the seven characters of 5.0e-02 are not cut to 4, and a width of 10
  // puts three spaces before them.
  EXPECT_EQ(format_scientific_width(0.05, 1, 4), "5.0e-02");
  EXPECT_EQ(format_scientific_width(0.05, 1, 10), "   5.0e-02");
  EXPECT_EQ(format_scientific_width(123.0, 2, 0), "1.23e+02");
}

TEST(ResultTable, StatisticsAndRow) {
  // 1000 of a total of 1100 score units on a 1000-base template of a 10000-base database.
  const auto s = template_statistics(1100, 10000, 1000, 1000);
  // The score outside this template, 1100 - 1000 = 100, is spread over the other 9000 bases and
  // scaled to the template's 1000, giving about 11.11.
  EXPECT_DOUBLE_EQ(s.expected, 100.0 * 1000 / 9000);
  const double E = s.expected;
  // With E at 11.11 this is 988.89 squared over 1011.11, about 967.16.
  EXPECT_DOUBLE_EQ(s.q, ((1000 - E) / (E + 1000)) * (1000 - E));
  EXPECT_EQ(s.p, chi_square_tail(s.q));
  EXPECT_EQ(s.expected_u, 11u);

  // The three counts are identical positions, covered positions and summed depth: 990 / 1000 gives
  // 99 % and 30000 / 1000 a depth of 30.
  const AssemblyFigures a{990, 1000, 30000};
  const auto f = template_figures(a, 1000, false);
  EXPECT_DOUBLE_EQ(f.template_identity, 99.0);
  EXPECT_DOUBLE_EQ(f.query_identity, 99.0);
  EXPECT_DOUBLE_EQ(f.template_coverage, 100.0);
  EXPECT_DOUBLE_EQ(f.query_coverage, 100.0);
  EXPECT_DOUBLE_EQ(f.depth, 30.0);
  std::string row;
  append_result_row(row, "blaTEM-1B_1_AY458016", 1000, s, 1000, f);
  char q[32];
  std::snprintf(q, sizeof q, "%8.2f", s.q);
  // Numeric fields are right-aligned to eight characters, and the expectation is printed as the
  // whole number 11, not 11.11.
  EXPECT_EQ(row,
            "blaTEM-1B_1_AY458016\t    1000\t      11\t    1000\t   99.00\t  100.00\t   99.00\t  100.00\t   30.00\t" +
                std::string(q) + "\t" + format_scientific(s.p) + "\n");
  EXPECT_EQ(std::string(kResultHeader).size(), 129u);

  // A partly covered template (800 of 1000 positions aligned, 760 identical): every figure
  // differs from the others, so each column shows its own.
  const auto part = template_figures(AssemblyFigures{760, 800, 16000}, 1000, false);
  std::string part_row;
  append_result_row(part_row, "t", 1000, s, 1000, part);
  // In column order: 760 / 1000 = 76, 800 / 1000 = 80, 760 / 800 = 95, 1000 / 800 = 125 and 16000
  // / 1000 = 16. A swap of two columns would show here, unlike in the row above, where the
  // identities are equal.
  EXPECT_NE(
      part_row.find(
          "	    1000	   76.00	   80.00	   95.00	  125.00	   16.00	"),
      std::string::npos)
      << part_row;
}

TEST(ResultTable, EdgeStatistics) {
  // A single template: the rest of the database is empty, m is 1, E is 0, q is S.
  const auto one = template_statistics(50, 800, 50, 800);
  EXPECT_EQ(one.expected, 0.0);
  EXPECT_EQ(one.q, 50.0);
  // A score above the run's total gives a negative expectation, clamped to 0.
  const auto neg = template_statistics(1, 2000, 50, 800);
  // (1 - 50) x 800 / (2000 - 800) is about -32.67. The signed value is kept in expected, and only
  // the unsigned copy for printing is clamped.
  EXPECT_LT(neg.expected, 0.0);
  EXPECT_EQ(neg.expected_u, 0u);
  std::string row;
  // The last argument of rejected_figures decides how the query coverage prints, inf for false and
  // 0.00 for true; the depth is 400 / 800 = 0.50 either way.
  append_result_row(row, "t", 50, neg, 800, rejected_figures(400, 800, false));
  EXPECT_NE(row.find("\t     inf\t    0.50\t"), std::string::npos);
  // append_result_row adds to the string, so without clearing it the search would run over both
  // rows.
  row.clear();
  append_result_row(row, "t", 50, neg, 800, rejected_figures(400, 800, true));
  EXPECT_NE(row.find("\t    0.00\t    0.50\t"), std::string::npos);
}

TEST(ResultTable, AcceptanceAndHits) {
  // One decision on a template of length 1000. By default either test is enough: p at most 0.05
  // with a score above expected, or a score of at least 500. both_thresholds demands the two
  // together, and no_thresholds accepts regardless.
  struct Case {
    AcceptanceValues a;
    double p, expected;
    std::uint64_t score;
    bool accepted;
  };
  AcceptanceValues both;
  both.both_thresholds = true;
  AcceptanceValues none;
  none.no_thresholds = true;
  const std::vector<Case> cases = {
      {{}, 0.01, 10, 100, true},     // significant and above expectation
      {{}, 0.5, 10, 600, true},      // score test alone (0.5 x 1000)
      {{}, 0.5, 10, 100, false},     // neither
      {{}, 0.01, 200, 100, false},   // significant but below expectation, score test fails
      {{}, 0.05, 10, 100, true},     // a p-value equal to the limit is significant
      {{}, 0.01, 100, 100, false},   // a score equal to its expectation is not above it
      {{}, 0.5, 10, 500, true},      // a score of exactly 0.5 x 1000 passes the score test
      {both, 0.01, 10, 600, true},   // every test
      {both, 0.01, 10, 100, false},  // score test fails
      {both, 0.5, 10, 600, false},   // not significant
      {none, 1.0, 1e9, 1, true},     // no thresholds
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    TemplateStatistics s;
    s.p = c.p;
    s.expected = c.expected;
    // The row number is printed on failure, since the cases have no names.
    EXPECT_EQ(template_accepted(c.a, s, c.score, 1000), c.accepted) << i;
  }
  AcceptanceValues a;
  a.min_consensus_id = 90;
  a.min_depth = 5;
  // good and shallow share an identity of 95 %, but 1000 / 1000 is a depth of 1 against the
  // minimum of 5. nothing covers 400 positions without one identical base.
  const AssemblyFigures good{950, 1000, 10000}, shallow{950, 1000, 1000}, nothing{0, 400, 4000};
  EXPECT_TRUE(is_hit(a, good, template_figures(good, 1000, false), 1000, false, false));
  EXPECT_FALSE(is_hit(a, shallow, template_figures(shallow, 1000, false), 1000, false, false));
  // Even with both minimums at 0, an assembly without an identical position is no hit.
  a.min_consensus_id = 0;
  a.min_depth = 0;
  EXPECT_FALSE(is_hit(a, nothing, template_figures(nothing, 1000, false), 1000, false, false));
  // identity and depth exactly at their minimums make a hit; the identity tested is the
  // template's (76 on the partly covered template), not the query's (95)
  a.min_consensus_id = 90;
  a.min_depth = 5;
  const AssemblyFigures at_min{900, 1000, 5000}, partial{760, 800, 16000};
  EXPECT_TRUE(is_hit(a, at_min, template_figures(at_min, 1000, false), 1000, false, false));
  // A minimum of 80 lies between the two identities, so the result shows which one was compared.
  a.min_consensus_id = 80;
  EXPECT_FALSE(is_hit(a, partial, template_figures(partial, 1000, false), 1000, false, false));
  a.min_consensus_id = 0;
  a.min_depth = 0;
  // With the flag set here and in is_hit, the same assembly becomes a hit without identical
  // positions; its coverage is 400 / 1000 = 40 %.
  const auto mem = template_figures(nothing, 1000, true);
  EXPECT_DOUBLE_EQ(mem.template_coverage, 40.0);
  EXPECT_TRUE(is_hit(a, nothing, mem, 1000, false, true));
}

// The first argument of tsv_row and tsv_header is a bit mask of columns, written in ascending bit
// order: 3 is 1 | 2, name and length. A mask that selects no column gives an empty string, without
// even a line end.
TEST(ResultTable, TsvColumns) {
  const std::string name = "gene";
  TsvRow r;
  // The row holds a pointer to the name, so name has to outlive r.
  r.name = &name;
  r.assembly = {90, 100, 3000};
  r.length = 100;
  r.read_count = 7;
  r.reads = 6;
  r.score = 95;
  r.p = 0.05;
  r.vozarevo_score = 100;
  EXPECT_EQ(tsv_row(3, r), "gene\t100\n");
  EXPECT_EQ(tsv_row(65536, r), "");
  EXPECT_EQ(tsv_header(3), "Template_Name\tTemplate_Length\n");
  EXPECT_EQ(tsv_header(0), "");
  // The p-value: the shortest mantissa that reads back as the value, the exponent signed and of
  // two digits at least.
  EXPECT_EQ(tsv_row(8192, r), "5e-02\n");
  r.p = 1.0;
  EXPECT_EQ(tsv_row(8192 | 4 | 32, r), "90.000000\t90.000000\t1e+00\n");
  r.p = 1e-26;
  EXPECT_EQ(tsv_row(8192, r), "1e-26\n");
  r.p = 0.0123456789;
  EXPECT_EQ(tsv_row(8192, r), "1.23456789e-02\n");
  r.p = 1.0 / 3;
  EXPECT_EQ(tsv_row(8192, r), "3.333333333333333e-01\n");
  r.p = 0.123456789;
  EXPECT_EQ(tsv_row(8192, r), "1.23456789e-01\n");
  for (const auto& [p, text] :
       std::vector<std::pair<double, std::string>>{{0.00001, "1e-05\n"}, {0.0, "0e+00\n"}, {2.5e-300, "2.5e-300\n"}}) {
    r.p = p;
    EXPECT_EQ(tsv_row(8192, r), text);
  }
  // The mapping run's table gives the p-value six decimals.
  for (const auto& [p, text] : std::vector<std::pair<double, std::string>>{{0.05, "5.000000e-02\n"},
                                                                           {0.00001, "1.000000e-05\n"},
                                                                           {0.0, "0.000000e+00\n"},
                                                                           {2.5e-300, "2.500000e-300\n"}}) {
    r.p = p;
    EXPECT_EQ(tsv_row(8192, r, TsvTable::mapping_run), text);
  }
  char quality[32];
  // Here 95 is r.score and the logarithm is natural: 40 x 0.95 x ln 95 is about 173.05.
  std::snprintf(quality, sizeof quality, "%.6f\n", 40 * 95.0 / 100.0 * std::log(95.0));
  EXPECT_EQ(tsv_row(32768, r), quality);
  // partly covered: the template and query columns divide by different lengths
  r.assembly = {760, 800, 16000};
  r.length = 1000;
  // Over the template length: 760 / 1000, 800 / 1000 and 16000 / 1000. Over the 800 covered
  // positions: 760 / 800 = 95 and 16000 / 800 = 20.
  EXPECT_EQ(tsv_row(4 | 8 | 16 | 32 | 128, r), "76.000000\t80.000000\t16.000000\t95.000000\t20.000000\n");
  // The mapping run's Query_Coverage is the template length over the covered positions, 0 with no
  // identical one; the single-template run's repeats Query_Identity.
  EXPECT_EQ(tsv_row(64, r, TsvTable::mapping_run), "125.000000\n");
  EXPECT_EQ(tsv_row(32 | 64, r), "95.000000\t95.000000\n");
  r.assembly = {990, 1000, 25000};
  // With full coverage the two tables differ in the fifth column alone: 1000 / 1000 = 100 here,
  // the query identity of 99 in the other.
  EXPECT_EQ(tsv_row(4 | 8 | 16 | 32 | 64 | 128, r, TsvTable::mapping_run),
            "99.000000\t100.000000\t25.000000\t99.000000\t100.000000\t25.000000\n");
  EXPECT_EQ(tsv_row(4 | 8 | 16 | 32 | 64 | 128, r),
            "99.000000\t100.000000\t25.000000\t99.000000\t99.000000\t25.000000\n");
  r.assembly = {0, 800, 16000};
  EXPECT_EQ(tsv_row(64, r, TsvTable::mapping_run), "0.000000\n");
  EXPECT_EQ(tsv_row(64, r), "0.000000\n");
}

TEST(ResultFormats, SamHeader) {
  // Lengths are indexed by template number from 1, so entry 0 belongs to no name: a takes 10, and
  // b, with no entry left, gets LN:0. The CL field appears only when a command line is given,
  // which is copied with its trailing space.
  EXPECT_EQ(sam_header({"a", "b"}, {0, 10}, std::nullopt),
            "@HD\tVN:1.6\tGO:reference\n@PG\tID:REFHITS\tPN:refhits\tVN:1.5.1\n@SQ\tSN:a\tLN:10\n@SQ\tSN:b\tLN:0\n");
  EXPECT_EQ(sam_header({}, {}, std::string("refhits -o x ")),
            "@HD\tVN:1.6\tGO:reference\n@PG\tID:REFHITS\tPN:refhits\tVN:1.5.1\tCL:refhits -o x \n");
}

TEST(ResultFormats, XmlPieces) {
  const std::string head = xml_run_header("db", 12, "cmd", 1700000000);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(head.rfind("<?xml version=\"1.0\"?>\n<!DOCTYPE LsearchOutput PUBLIC \"-//NCBI//NCBI LsearchOutput/EN\"", 0),
            0u);
  EXPECT_NE(head.find("\t<LsearchOutput_query-ID>refhits-db-1700000000</LsearchOutput_query-ID>\n"), std::string::npos);
  // The header ends with this element still open, and xml_footer closes it after the iterations.
  EXPECT_EQ(head.substr(head.size() - 27), "<LsearchOutput_iterations>\n");
  // The last argument is the time that goes into the query ID; a negative one is refused.
  EXPECT_THROW(xml_run_header("db", 1, "", -1), base::Error);
  const std::string end = xml_iteration_end(3, 1000, 100, 5, 0.5, 10, "AAAA", 4);
  // Entropy is in bits per base: one repeated base gives 0, and four equally frequent bases, as in
  // ACGT below, give log2(4) = 2. The effective space is the product 1000 x 100.
  EXPECT_NE(end.find("\t\t\t<Statistics_entropy>0.000000</Statistics_entropy>\n"), std::string::npos);
  EXPECT_NE(end.find("\t\t\t<Statistics_eff-space>100000</Statistics_eff-space>\n"), std::string::npos);
  EXPECT_NE(end.find("\t\t\t<Statistics_kappa>5.0e+00</Statistics_kappa>\n"), std::string::npos);
  EXPECT_NE(xml_iteration_end(3, 1, 1, 1, 1, 1, "ACGT", 4).find(">2.000000<"), std::string::npos);
  EXPECT_EQ(xml_footer(), "</LsearchOutput_iterations>\n</LsearchOutput>\n");
}

// Builds one record: eight 32-bit integers in host byte order (marker, sequence length, four
// carried values, name length, flag), 32 bytes in all, then the sequence and the name without
// terminators.
std::string mt1_record(std::int32_t marker, const std::string& seq, const std::string& name, std::int32_t flag) {
  std::string s;
  auto put = [&](std::int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  put(marker);
  put(static_cast<std::int32_t>(seq.size()));
  for (std::int32_t v : {1, 0, 0, 900}) put(v);
  put(static_cast<std::int32_t>(name.size()));
  put(flag);
  return s + seq + name;
}

TEST(Mt1Stream, Fragments) {
  // The explicit length 3 is needed because the sequence begins with a zero byte. An empty record
  // with marker 0 is still a fragment; the four 0xff bytes, a marker of -1, end the stream.
  const std::string bytes =
      mt1_record(0, std::string("\0\1\2", 3), "r1", 97) + mt1_record(0, "", "", 0) + std::string("\xff\xff\xff\xff", 4);
  Mt1Cursor c{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0};
  auto a = read_mt1_fragment(c, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->sequence.size(), 3u);
  EXPECT_EQ(a->name, "r1");
  EXPECT_EQ(a->flag, 97);
  EXPECT_EQ(a->carried[3], 900);
  auto b = read_mt1_fragment(c, 1);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->sequence.empty() && b->name.empty());
  // The number is the one the caller passed in; it isn't stored in the record.
  EXPECT_EQ(b->number, 1u);
  EXPECT_FALSE(read_mt1_fragment(c, 2));

  struct Cut {
    std::size_t keep;
    const char* message;
  };
  const std::string one = mt1_record(0, "ACGT", "name", 0);
  // The header takes bytes 0 to 31, the sequence 32 to 35 and the name 36 to 39, so keeping 24, 34
  // or 38 bytes cuts inside each part in turn.
  for (const Cut& cut : {Cut{24, "entête du fragment Mt1: failed to fill whole buffer"},
                         Cut{34, "séquence du fragment Mt1 (len 4): failed to fill whole buffer"},
                         Cut{38, "nom du fragment Mt1 (len 4): failed to fill whole buffer"}}) {
    Mt1Cursor d{reinterpret_cast<const std::uint8_t*>(one.data()), cut.keep, 0};
    try {
      read_mt1_fragment(d, 0);
      ADD_FAILURE() << cut.keep;
    } catch (const base::Error& e) {
      EXPECT_STREQ(e.what(), cut.message);
    }
    // A short read uses up what is left, so the cursor stands at the end after the error.
    EXPECT_EQ(d.pos, d.end);
  }
  // No bytes at all is an ordinary end of the stream, not a cut header, even without an end
  // marker.
  Mt1Cursor empty{nullptr, 0, 0};
  EXPECT_FALSE(read_mt1_fragment(empty, 0));
  EXPECT_EQ(template_name_absent("dbs/genes", 12), "dbs/genes.name : template 12 absent");
}

}  // namespace
}  // namespace orvan::refhits
