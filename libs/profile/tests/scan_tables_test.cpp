/*
 * Pins the exact text of the tabular scan output: the two table headers, their rows, the pipeline
 * summary and the trailer. Each writer fills a string, which is split into lines and compared by
 * index, so a shifted column or an added line fails a test. The rows depend on state built in
 * order: hits are pushed, sorted and thresholded, then measured for column widths that both row
 * writers share.
 */
#include "orvan/profile/scan_tables.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace orvan::profile {
namespace {

// A final newline adds no extra element, while blank lines inside the text are kept as empty
// strings, so the size checks below count them too.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(ScanTables, HeadersWithTheMinimumWidths) {
  std::string t;
  write_tblout_header(t, TableWidths{});
  auto l = lines(t);
  ASSERT_EQ(l.size(), 3u);
  // The 62 blanks and the "#" span the four name and accession columns with their separators:
  // 20+1+10+1+20+1+10 = 63.
  EXPECT_EQ(l[0], "#" + std::string(62, ' ') +
                      " --- full sequence ---- --- best 1 domain ---- --- domain number estimation ----");
  EXPECT_EQ(l[1],
            "# target name        accession  query name           accession    E-value  score  bias   E-value  "
            "score  bias   exp reg clu  ov env dom rep inc description of target");
  EXPECT_EQ(l[2],
            "#------------------- ---------- -------------------- ---------- --------- ------ ----- --------- "
            "------ -----   --- --- --- --- --- --- --- --- ---------------------");
  EXPECT_EQ(l[0].size(), 143u);
  EXPECT_EQ(l[1].size(), 165u);
  // A 25-character target name widens the name column to 24 after the "#" and the blank run.
  std::string wide;
  write_tblout_header(wide, TableWidths{25, 10, 20, 10});
  l = lines(wide);
  ASSERT_EQ(l.size(), 3u);
  // Five more characters of name move the group titles by five: "#", 62+5 blanks and the separator
  // put the first dash at index 69.
  EXPECT_EQ(l[0].find('-'), 1u + 67 + 1);
  EXPECT_EQ(l[1].substr(0, 37), "# target name" + std::string(13, ' ') + "accession  ");
  EXPECT_EQ(l[2].substr(0, 26), "#" + std::string(5, ' ') + std::string(19, '-') + " ");
  std::string d;
  write_domtblout_header(d, TableWidths{});
  l = lines(d);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[1],
            "# target name        accession   tlen query name           accession   qlen   E-value  score  bias   #  "
            "of  c-Evalue  i-Evalue  score  bias  from    to  from    to  from    to  acc description of target");
  EXPECT_EQ(l[2],
            "#------------------- ---------- ----- -------------------- ---------- ----- --------- ------ ----- --- "
            "--- --------- --------- ------ ----- ----- ----- ----- ----- ----- ----- ---- ---------------------");
}

TEST(ScanTables, RowsAndSummary) {
  TopHits th;
  Hit a;
  a.name = "a_profile_with_a_long_name";
  a.accession = "PF00001.20";
  a.description = "two words";
  a.evalue = 3.2e-5;
  a.score = 40.25f;
  a.bias = 0.5f;
  a.nexpected = 1.1f;
  a.nregions = a.nenvelopes = a.ndom = 1;
  Domain dom;
  dom.pvalue = 1e-6;
  dom.bitscore = 39.5f;
  // The bias is held in nats and printed in bits: 0.6931472 / ln 2 gives the 1.0 in the row.
  dom.dombias = 0.6931472f;
  dom.ienv = dom.iali = 3;
  dom.jenv = dom.jali = 52;
  // The acc column is this sum over the envelope length: 45 / (52 - 3 + 1) = 0.90.
  dom.oasc = 45;
  a.domains.push_back(dom);
  th.push(a);
  Hit b;
  b.name = "weak";
  b.evalue = 50;
  th.push(b);
  th.sort();
  // The third argument scales the domain p-value into the row's best-domain E-value: 1e-6 * 2 =
  // 2e-06. The hit with E-value 50 is over the limit of 10 and gets no row.
  th.apply_thresholds(10, 0.01, 2, false, 0, 10, 0.01);
  TableWidths w = table_widths(th, "7");
  EXPECT_EQ(w.target, 26u);
  EXPECT_EQ(w.target_acc, 10u);
  std::string t;
  write_tblout_rows(t, th, "7", w);
  auto l = lines(t);
  ASSERT_EQ(l.size(), 1u);  // only the reported hit
  EXPECT_EQ(l[0],
            "a_profile_with_a_long_name PF00001.20 7                    -            3.2e-05   40.2   0.5     2e-06 "
            "  39.5   1.0   1.1   1   0   0   1   1   1   1 two words");
  std::string d;
  write_domtblout_rows(d, th, "7", 120, w);
  l = lines(d);
  ASSERT_EQ(l.size(), 1u);
  // The 0 before the query name is the tlen column, as this hit sets no length; 120 is the query
  // length passed in.
  EXPECT_NE(l[0].find(" 0 7                    -            120 "), std::string::npos) << l[0];
  EXPECT_NE(l[0].find(" 0.90 two words"), std::string::npos) << l[0];

  ScanStats s;
  s.L = 120;
  s.models = 4;
  s.nodes = 400;
  s.past_msv = 2;
  s.past_bias = 2;
  s.past_vit = 1;
  s.past_fwd = 1;
  s.reported = 1;
  std::string out;
  write_pipeline_stats(out, s);
  l = lines(out);
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[2], "Query sequence(s):                         1  (120 residues searched)");
  // Fractions are taken over all 4 models, not over the previous filter's survivors: 2/4 = 0.5
  // here, and 1/4 = 0.25 for Vit. The expected count is the threshold times the models, 0.02 * 4 =
  // 0.08, printed as 0.1.
  EXPECT_EQ(l[4], "Passed MSV filter:                         2  (0.5); expected 0.1 (0.02)");
  EXPECT_EQ(l[6], "Passed Vit filter:                         1  (0.25); expected 0.0 (0.001)");
  EXPECT_EQ(l[8], "Initial search space (Z):                  4  [actual number of targets]");
  EXPECT_EQ(l[9], "Domain search space  (domZ):               1  [number of targets reported over threshold]");

  std::string trailer;
  // With no directory given, the trailer prints "-" in its place.
  write_table_trailer(trailer, "q.fa", "db.hmm", {"annotwell", "--fast"}, std::nullopt);
  l = lines(trailer);
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[3], "# Pipeline mode:   SCAN");
  EXPECT_EQ(l[6], "# Option settings: annotwell --fast");
  EXPECT_EQ(l[7], "# Current dir:     -");
  EXPECT_EQ(l[9], "# [ok]");
}

}  // namespace
}  // namespace orvan::profile
