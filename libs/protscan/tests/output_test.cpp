// The report writers: exact texts of the XML pieces, the numbers, and the line formats.
#include "orvan/protscan/output.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "orvan/protscan/sequence.hpp"

namespace orvan::protscan {
namespace {

std::vector<std::int8_t> output_codes(std::string_view text) {
  return Sequence::from_string(text, amino_acid_traits());
}

// WCHK against WCRHK: W C, one subject residue against a gap, H K.
struct Example {
  // The A before and the E after the aligned stretch keep ranges and sequence ends apart, so a
  // writer that ignored the ranges would print the wrong letters.
  std::vector<std::int8_t> q = output_codes("AWCHK"), s = output_codes("WCRHKE");
  Hsp h;
  Example() {
    h.transcript = {'M', 'M', 'I', 'M', 'M'};
    // Ranges are 0-based and half-open. The `I` column uses up a subject residue only, so five
    // columns cover four query residues (1 to 5) and five subject residues (0 to 5).
    h.query_range = h.query_range2 = {1, 5};
    h.subject_range = h.subject_range2 = {0, 5};
    h.score = 30;
    h.evalue = 1.5e-10;
    // The extra digit shows the rounding: the XML prints 38.0 and the line formats 38.
    h.bit_score = 38.04;
    h.length = 5;
    h.identities = 4;
    h.positives = 4;
    h.gaps = 1;
    h.gap_openings = 1;
    h.subject_id = 7;
  }
};

TEST(XmlReport, Pieces) {
  const auto m = ScoreMatrix::default_blosum62();
  const Example ex;
  // Indexes and range starts go up by one in the XML while range ends stay: HSP 0 prints as 1, and
  // query range {1, 5} prints as 2 to 5. The gap leaves a blank in the midline.
  EXPECT_EQ(
      xml_hsp(ex.h, 0, ex.q, ex.s, m),
      "    <Hsp>\n      <Hsp_num>1</Hsp_num>\n      <Hsp_bit-score>38.0</Hsp_bit-score>\n      "
      "<Hsp_score>30</Hsp_score>\n"
      "      <Hsp_evalue>1.50e-10</Hsp_evalue>\n      <Hsp_query-from>2</Hsp_query-from>\n      "
      "<Hsp_query-to>5</Hsp_query-to>\n"
      "      <Hsp_hit-from>1</Hsp_hit-from>\n      <Hsp_hit-to>5</Hsp_hit-to>\n      "
      "<Hsp_query-frame>0</Hsp_query-frame>\n"
      "      <Hsp_hit-frame>0</Hsp_hit-frame>\n      <Hsp_identity>4</Hsp_identity>\n      "
      "<Hsp_positive>4</Hsp_positive>\n"
      "      <Hsp_gaps>1</Hsp_gaps>\n      <Hsp_align-len>5</Hsp_align-len>\n         <Hsp_qseq>WC-HK</Hsp_qseq>\n"
      "         <Hsp_hseq>WCRHK</Hsp_hseq>\n      <Hsp_midline>WC HK</Hsp_midline>\n    </Hsp>\n");
  // The query title ends at the 0x01 that separates joined titles.
  EXPECT_EQ(
      xml_query_intro(0, "q1 first\x01second", 4),
      "<Iteration>\n  <Iteration_iter-num>1</Iteration_iter-num>\n  <Iteration_query-ID>Query_1</Iteration_query-ID>\n"
      "  <Iteration_query-def>q1 first</Iteration_query-def>\n  "
      "<Iteration_query-len>4</Iteration_query-len>\n<Iteration_hits>\n");
  const std::string title = "sp|P12345|X_HUMAN desc1 >other & <b>";
  // The first word of the title becomes the hit id and the rest its definition, with markup
  // characters escaped. The first hit has nothing to close before it.
  EXPECT_EQ(xml_hit_open(0, 7, title, 6, false),
            "<Hit>\n  <Hit_num>1</Hit_num>\n  <Hit_id>sp|P12345|X_HUMAN</Hit_id>\n  <Hit_def>desc1 &gt;other &amp; "
            "&lt;b&gt;</Hit_def>\n"
            "  <Hit_accession>P12345</Hit_accession>\n  <Hit_len>6</Hit_len>\n  <Hit_hsps>\n");
  // Any later hit first closes the one before it, so hits must be opened in order. With the last
  // argument true the id is built from subject number 7 and the whole title moves to the
  // definition, yet the accession still comes from the title.
  EXPECT_EQ(xml_hit_open(1, 7, title, 6, true),
            "  </Hit_hsps>\n</Hit>\n<Hit>\n  <Hit_num>2</Hit_num>\n  <Hit_id>gnl|LS_ORD_ID|7</Hit_id>\n"
            "  <Hit_def>sp|P12345|X_HUMAN desc1 &gt;other &amp; &lt;b&gt;</Hit_def>\n  "
            "<Hit_accession>P12345</Hit_accession>\n"
            "  <Hit_len>6</Hit_len>\n  <Hit_hsps>\n");
  EXPECT_NE(xml_query_epilog(3, 900, 0.041, 0.267)
                .find("      <Statistics_kappa>0.041000</Statistics_kappa>\n      "
                      "<Statistics_lambda>0.267000</Statistics_lambda>\n"),
            std::string::npos);
  XmlHeaderInfo info{"lsearchp", "protscan 0.4.1", "db&x", "a\"b\x01 c", 4, "blosum62", 0.001, 11, 1};
  const std::string header = xml_header(info);
  EXPECT_EQ(header.substr(0, 22), "<?xml version=\"1.0\"?>\n");
  EXPECT_NE(header.find("  <LsearchOutput_db>db&x</LsearchOutput_db>\n"), std::string::npos);
  EXPECT_NE(header.find("  <LsearchOutput_query-def>a&quot;b</LsearchOutput_query-def>\n"), std::string::npos);
  EXPECT_NE(header.find("      <Parameters_expect>0.001</Parameters_expect>\n"), std::string::npos);
  // The header ends with the iterations element open, ready for the per-query pieces.
  EXPECT_EQ(header.substr(header.size() - 27), "<LsearchOutput_iterations>\n");
}

TEST(XmlReport, TitlesAndAccessions) {
  // Both " >" and 0x01 separate titles, and each becomes the given separator. The literal is split
  // because `\x01c` would be read as the single byte 0x1c.
  EXPECT_EQ(xml_title("a >b\x01"
                      "c",
                      true, " &gt;"),
            "a &gt;b &gt;c");
  // Without the flag only the first title is kept.
  EXPECT_EQ(xml_title("a >b\x01"
                      "c",
                      false, ""),
            "a");
  EXPECT_EQ(xml_title("", true, " &gt;"), "");
  // Escaping lets 0x01 through unchanged; handling it as a separator is the work of `xml_title`.
  EXPECT_EQ(xml_escape("\"&'<>\x01"), "&quot;&amp;&apos;&lt;&gt;\x01");
  struct Case {
    const char* id;
    const char* accession;
  };
  // A leading gi pair is skipped when another identifier follows and is used when it stands alone.
  // A version suffix such as ".1" and the UniRef90 prefix are cut, but a plain name keeps its
  // underscores.
  for (const Case& c : std::vector<Case>{{"sp|P0A7B8|NAME", "P0A7B8"},
                                         {"gi|12345|ref|NP_000001.1|", "NP_000001"},
                                         {"gb|AAA25550.1|x", "AAA25550"},
                                         {"UniRef90_A0A0B4", "A0A0B4"},
                                         {"WP_012345.1", "WP_012345"},
                                         {"gi|12345", "12345"},
                                         {"blaTEM-1_1", "blaTEM-1_1"}})
    EXPECT_EQ(xml_accession(c.id), c.accession) << c.id;
}

TEST(XmlReport, Numbers) {
  struct Case {
    double x;
    const char *g6, *e, *bits;
  };
  // The last column has one decimal below 100 and whole numbers, cut and not rounded, from there
  // on: 123.9 gives 123. The choice looks at the value before rounding, so 99.96 still prints as
  // 100.0. Zero has its own e-value text, "0.0", in place of an exponent form.
  for (const Case& c : std::vector<Case>{{0, "0", "0.0", "0.0"},
                                         {0.001, "0.001", "1.00e-03", "0.0"},
                                         {10, "10", "1.00e+01", "10.0"},
                                         {0.5, "0.5", "5.00e-01", "0.5"},
                                         {1e-5, "1e-05", "1.00e-05", "0.0"},
                                         {1234567, "1.23457e+06", "1.23e+06", "1234567"},
                                         {45.67, "45.67", "4.57e+01", "45.7"},
                                         {99.96, "99.96", "1.00e+02", "100.0"},
                                         {123.9, "123.9", "1.24e+02", "123"},
                                         {250.7, "250.7", "2.51e+02", "250"}}) {
    EXPECT_EQ(c_g6(c.x), c.g6) << c.x;
    EXPECT_EQ(format_e_protscan(c.x), c.e) << c.x;
    EXPECT_EQ(format_double_protscan(c.x), c.bits) << c.x;
  }
  EXPECT_EQ(c_exp(0.00012345, 2), "1.23e-04");
}

TEST(LineFormats, TabularPairwiseJsonSamPaf) {
  const auto m = ScoreMatrix::default_blosum62();
  const Example ex;
  // Four identities in five columns give 80.0. The remaining column is the gap, hence no mismatch
  // and one gap opening.
  EXPECT_EQ(format_default_line({ex.h, "q1", "s1"}), "q1\ts1\t80.0\t5\t0\t1\t2\t5\t1\t5\t1.50e-10\t38\n");
  Hsp full = ex.h;
  full.identities = 5;
  // Full identity prints as a bare 100, without the decimal that other percentages carry.
  EXPECT_EQ(format_default_line({full, "q", "s"}).substr(0, 8), "q\ts\t100\t");
  EXPECT_EQ(format_pairwise(ex.h, "q", "s1 title", 6),
            ">s1 title\nLength=6\n\n Score = 38 bits (30),  Expect = 1.50e-10\n"
            " Identities = 4/5 (80%), Positives = 4/5 (80%), Gaps = 1/5 (20%)\n\n");
  // Positives count the similar pairs beside the identical ones, never fewer than the identities.
  for (const auto& [identities, positives, shown] :
       std::vector<std::tuple<int, int, std::string>>{{3, 4, "Identities = 3/5 (60%), Positives = 4/5 (80%)"},
                                                      {4, 3, "Identities = 4/5 (80%), Positives = 4/5 (80%)"}}) {
    Hsp similar = ex.h;
    similar.identities = identities;
    similar.positives = positives;
    EXPECT_NE(format_pairwise(similar, "q", "s", 6).find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(format_alignment_block_with_matrix(ex.h, ex.q, ex.s, 60, &m),
            "Query  2  WC-HK 5\n          WC HK\nSbjct  1  WCRHK 5\n\n");
  // At width 3 the five columns split into three and two. The gap uses no query residue, so the
  // query's first block ends at 3 while the subject's also ends at 3 from a start one lower; both
  // go on at 4.
  EXPECT_EQ(format_alignment_block(ex.h, ex.q, ex.s, 3),
            "Query  2  WC- 3\n          WC \nSbjct  1  WCR 3\n\n"
            "Query  4  HK 5\n          HK\nSbjct  4  HK 5\n\n");
  // The identifier holds a quote, a backslash, a tab and a control byte, each of which JSON
  // forbids unescaped inside a string.
  EXPECT_EQ(
      format_json(ex.h, "q\"\\\t\x01", "s"),
      "{\"qseqid\":\"q\\\"\\\\\\t\\u0001\",\"sseqid\":\"s\",\"pident\":80.00,\"length\":5,\"mismatch\":0,\"gapopen\":1,"
      "\"qstart\":2,\"qend\":5,\"sstart\":1,\"send\":5,\"evalue\":1.50e-10,\"bitscore\":38,\"score\":30}");
  // SAM treats the subject as the reference, so the transcript's `I` (a residue in the subject
  // only) turns into `D`. The position is 1-based, and the edit distance of 1 is that one gap
  // column.
  EXPECT_EQ(format_sam(ex.h, "q", "s", 0), "q\t0\ts\t1\t255\t2M1D2M\t*\t0\t0\t*\t*\tAS:i:30\tNM:i:1\n");
  // PAF keeps the 0-based half-open ranges as they are: 1 to 5 and 0 to 5, then four matches over
  // five columns.
  EXPECT_EQ(format_paf(ex.h, "q", 5, "s", 6), "q\t5\t1\t5\t+\ts\t6\t0\t5\t4\t5\t255\n");
  Hsp mixed;
  // Matches and mismatches share one `M` run, so ten `M` and two `X` make 12M. The three `D`
  // become 3I and the single `I` becomes 1D.
  for (char c : std::string(10, 'M') + "XXDDD" + std::string(5, 'M') + "I" + std::string(4, 'M'))
    mixed.transcript.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(sam_cigar(mixed), "12M3I5M1D4M");
  EXPECT_EQ(output_format_from_code(104), OutputFormatKind::Json);
  // An unknown code throws instead of falling back to a default format.
  EXPECT_THROW(output_format_from_code(7), base::Error);
}

}  // namespace
}  // namespace orvan::protscan
