// The query section of the scan's text report: the ranked list of profiles and the domain
// annotation of one profile, on hits made by hand.
#include "../src/report/scan_report.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "model_maker.hpp"
#include "orvan/profile/hmm.hpp"
#include "orvan/profile/search_profile.hpp"

namespace orvan::profile {
namespace {

std::vector<std::string> report_lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

Domain hand_domain(double pvalue, float score, float bias_nats, int ienv, int jenv, float oasc) {
  Domain d;
  d.pvalue = pvalue;
  d.bitscore = score;
  d.dombias = bias_nats;
  d.ienv = d.iali = ienv;
  d.jenv = d.jali = jenv;
  d.oasc = oasc;
  return d;
}

// Three profiles: one included, one reported past the inclusion threshold (its best-domain index
// outside its domain list, no expected count), one not reported whose long name still sets the
// name column.
TopHits three_hits() {
  TopHits th;
  Hit a;
  a.name = "fam_a";
  a.evalue = 1e-30;
  a.score = 100;
  a.bias = 0.5f;
  a.nexpected = 1;
  a.ndom = 1;
  // 40 bytes, then a two-byte character across the cut at 41 bytes.
  a.description = std::string(40, 'd') + "\xc3\xa9" + "tail";
  a.domains.push_back(hand_domain(1e-31, 99, 0.6931472f, 3, 52, 45));
  th.push(a);
  Hit b;
  b.name = "fam_b";
  b.evalue = 0.5;
  b.score = 20;
  b.ndom = 2;
  b.best_domain = 5;
  th.push(b);
  Hit c;
  c.name = "a_much_longer_name";
  c.evalue = 50;
  th.push(c);
  th.sort();
  th.apply_thresholds(10, 0.01, 1, false, 0, 10, 0.01);
  return th;
}

// The alignment step aligns envelopes of at least 3 residues that lie inside the target; a
// shorter or outlying one keeps no display, model coordinates 0 and its envelope as alignment.
TEST(ScanReport, AlignmentStepSkipsShortAndOutlyingEnvelopes) {
  const Hmm h = testing::random_model(6, Alphabet::dna(), 7);
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, 100);
  const std::string text = "AC" + testing::consensus(h) + "GT";
  const DigitalSequence dsq = Alphabet::dna().digitize(text).value();
  const int L = static_cast<int>(text.size());
  struct Case {
    int ienv, jenv;
    bool aligned;
  };
  for (const Case c : {Case{3, 4, false}, Case{3, 5, true}, Case{3, 8, true}, Case{L - 1, L + 1, false}}) {
    SCOPED_TRACE(::testing::Message() << c.ienv << ".." << c.jenv);
    Hit hit;
    hit.name = "t";
    hit.domains.push_back(hand_domain(1e-5, 10, 0, c.ienv, c.jenv, 1));
    align_hit_domains(hit, gm, h, dsq, L, hit.name);
    const Domain& d = hit.domains[0];
    EXPECT_EQ(d.alignment.has_value(), c.aligned);
    if (c.aligned) {
      EXPECT_GE(d.ihmm, 1);
      EXPECT_GE(d.iali, c.ienv);
      EXPECT_LE(d.jali, c.jenv);
      EXPECT_EQ(d.alignment->target_length, static_cast<std::uint64_t>(L));
    } else {
      EXPECT_EQ(d.ihmm, 0);
      EXPECT_EQ(d.jhmm, 0);
      EXPECT_EQ(d.iali, c.ienv);
      EXPECT_EQ(d.jali, c.jenv);
    }
  }
}

TEST(ScanReport, TargetList) {
  const TopHits th = three_hits();
  std::string out;
  write_target_list(out, th, ReportSettings{});
  const auto l = report_lines(out);
  ASSERT_EQ(l.size(), 6u) << out;
  EXPECT_EQ(l[0], "   --- full sequence ---   --- best 1 domain ---    -#dom-");
  EXPECT_EQ(l[1], "    E-value  score  bias    E-value  score  bias    exp  N  Model" + std::string(13, ' ') +
                      " Description");
  EXPECT_EQ(l[2], "    ------- ------ -----    ------- ------ -----   ---- --  --------" + std::string(10, ' ') +
                      " -----------");
  // The description cut to 120 - (18 + 61) = 41 bytes, short of the character that would be split.
  EXPECT_EQ(l[3], "      1e-30  100.0   0.5      1e-31   99.0   1.0    1.0  1  fam_a" + std::string(13, ' ') + "  " +
                      std::string(40, 'd'));
  EXPECT_EQ(l[4], "  ------ inclusion threshold ------");
  // Best-domain index outside the list: the full-sequence values twice; no expected count: the
  // number of domains.
  EXPECT_EQ(l[5], "        0.5   20.0   0.0        0.5   20.0   0.0    2.0  0  fam_b" + std::string(13, ' ') + "  ");

  // Without a line width the description is whole; with a width of 120 and the minimum name
  // width it is cut to 51 bytes.
  ReportSettings unlimited;
  unlimited.width = 0;
  out.clear();
  write_target_list(out, th, unlimited);
  EXPECT_NE(out.find(*th.hits[th.order[0]].description + "\n"), std::string::npos) << out;
  TopHits one;
  Hit h;
  h.name = "short";
  h.evalue = 1e-5;
  h.description = std::string(60, 'x');
  one.push(h);
  one.sort();
  one.apply_thresholds(10, 0.01, 1, false, 0, 10, 0.01);
  out.clear();
  write_target_list(out, one, ReportSettings{});
  EXPECT_EQ(report_lines(out).at(3).substr(report_lines(out).at(3).find("short") + 10), std::string(51, 'x'));

  TopHits none;
  out.clear();
  write_target_list(out, none, ReportSettings{});
  EXPECT_EQ(out.substr(out.find(" -----------\n") + 13), "\n   [No hits detected that satisfy reporting thresholds]\n");
}

TEST(ScanReport, DomainTableAndAlignments) {
  Hit hit;
  hit.name = "fam";
  // Reported and included, across the whole query and model, without a display: the domain's own
  // coordinates, the model's length and the query's.
  Domain whole = hand_domain(1e-10, 30, 0, 1, 100, 90);
  whole.ihmm = 1;
  whole.jhmm = 50;
  whole.iali = 2;
  whole.jali = 99;
  whole.c_evalue = 1e-10;
  whole.i_evalue = 2e-10;
  whole.is_reported = whole.is_included = true;
  Domain unreported = hand_domain(1, 1, 0, 10, 20, 5);
  // Reported, not included, with a display whose coordinates stand in the table.
  Domain shown = hand_domain(0.5, 5.5f, 0.6931472f, 40, 60, 10.5f);
  shown.c_evalue = 0.5;
  shown.i_evalue = 1;
  shown.is_reported = true;
  AlignmentDisplay a;
  a.model_line = a.match_line = a.target_line = "ACDE";
  a.model_name = "fam";
  a.target_name = "q1";
  a.model_from = 6;
  a.model_to = a.model_length = 50;
  a.target_from = 41;
  a.target_to = a.target_length = 100;
  shown.alignment = a;
  hit.domains = {whole, unreported, shown};
  hit.nreported_domains = 2;
  std::string out;
  write_hit_domains(out, hit, 50, 100, ReportSettings{});
  const auto l = report_lines(out);
  ASSERT_GE(l.size(), 8u) << out;
  EXPECT_EQ(l[0],
            "   #    score  bias  c-Evalue  i-Evalue hmmfrom  hmm to    alifrom  ali to    envfrom  env to     acc");
  EXPECT_EQ(l[1],
            " ---   ------ ----- --------- --------- ------- -------    ------- -------    ------- -------    ----");
  EXPECT_EQ(l[2],
            "   1 !   30.0   0.0     1e-10     2e-10       1      50 []       2      99 ..       1     100 [] 0.90");
  EXPECT_EQ(l[3],
            "   2 ?    5.5   1.0       0.5         1       6      50 .]      41     100 .]      40      60 .. 0.50");
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(l[5], "  Alignments for each domain:");
  // The first reported domain has no display: its number is kept and it has no lines.
  EXPECT_EQ(l[6], "  == domain 2  score: 5.5 bits;  conditional E-value: 0.5");
  EXPECT_EQ(out.find("== domain 1"), std::string::npos);

  // Alignments off: the table alone, then a line break.
  ReportSettings noali;
  noali.show_alignments = false;
  std::string table;
  write_hit_domains(table, hit, 50, 100, noali);
  EXPECT_EQ(table, out.substr(0, out.find("  Alignments for each domain:\n")));

  hit.nreported_domains = 0;
  out.clear();
  write_hit_domains(out, hit, 50, 100, ReportSettings{});
  EXPECT_EQ(out, "   [No individual domains that satisfy reporting thresholds (although complete target did)]\n\n");
}

TEST(ScanReport, AnnotationTitleLine) {
  Hit hit;
  hit.name = "fam_a";
  hit.accession = "PF00001.1";
  hit.description = std::string(40, 'd');
  const Hmm hmm(10, Alphabet::amino());
  const std::vector<std::uint8_t> dsq = {kSentinel, kSentinel};
  // An empty query ends the block at its title; the description is cut to the larger of 32 and
  // the line width less the name's length and 5.
  ReportSettings narrow;
  narrow.width = 40;
  std::string out;
  write_domain_annotation(out, hit, hmm, dsq, 0, "q", narrow);
  EXPECT_EQ(out, ">> fam_a  " + std::string(32, 'd') + "\n");
  ReportSettings acc;
  acc.prefer_accession = true;
  out.clear();
  write_domain_annotation(out, hit, hmm, dsq, 0, "q", acc);
  EXPECT_EQ(out, ">> PF00001.1  " + std::string(40, 'd') + "\n");
  hit.description.reset();
  out.clear();
  write_domain_annotation(out, hit, hmm, dsq, 0, "q", ReportSettings{});
  EXPECT_EQ(out, ">> fam_a  \n");
}

}  // namespace
}  // namespace orvan::profile
