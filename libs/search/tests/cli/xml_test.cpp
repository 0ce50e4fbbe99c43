// The XML report on fixed reports.
#include <gtest/gtest.h>

#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/pairwise.hpp"
#include "orvan/search/cli/xml.hpp"
#include "report_fixture.hpp"

namespace orvan::search::cli {
namespace {

using testing::nucleotide_report;

// Writes without a pool. The pool test takes this text as its reference.
std::string run(const LsearchResults& r) {
  StringSink s;
  EXPECT_FALSE(format_xml(r, s));
  return s.text;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// With no first query to describe, the head leaves out the query elements, but the iterations
// container is still opened and closed, so the document stays well formed. The match and mismatch
// scores appear because the fixture is a nucleotide report.
TEST(Xml, ReportWithoutQueries) {
  LsearchResults r = nucleotide_report();
  r.queries.clear();
  const std::string text = run(r);
  const std::string expected_tail =
      "  <LsearchOutput_db>/data/genes</LsearchOutput_db>\n"
      "  <LsearchOutput_param>\n"
      "    <Parameters>\n"
      "      <Parameters_expect>10</Parameters_expect>\n"
      "      <Parameters_sc-match>1</Parameters_sc-match>\n"
      "      <Parameters_sc-mismatch>-2</Parameters_sc-mismatch>\n"
      "      <Parameters_gap-open>0</Parameters_gap-open>\n"
      "      <Parameters_gap-extend>0</Parameters_gap-extend>\n"
      "      <Parameters_filter>L;</Parameters_filter>\n"
      "    </Parameters>\n"
      "  </LsearchOutput_param>\n"
      "<LsearchOutput_iterations>\n"
      "</LsearchOutput_iterations>\n"
      "</LsearchOutput>\n";
  ASSERT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<!DOCTYPE LsearchOutput PUBLIC "
                               "\"-//NCBI//NCBI LsearchOutput/EN\" \""));
  EXPECT_TRUE(text.ends_with(expected_tail));
  EXPECT_TRUE(contains(text, "\n<LsearchOutput>\n  <LsearchOutput_program>lsearchn</LsearchOutput_program>\n"
                             "  <LsearchOutput_version>LSEARCHN 2.17.0+</LsearchOutput_version>\n"));
  EXPECT_FALSE(contains(text, "query-ID"));
  // The citation loses its line breaks and its quotes become entities.
  EXPECT_TRUE(contains(text, "(2000),&quot;A greedy algorithm for aligning DNA sequences&quot;,J Comput Biol"));
}

TEST(Xml, IterationsHitsAndHsps) {
  LsearchResults r = nucleotide_report();
  // Without an XML id the hit falls back to its plain id, which then serves as the accession too.
  // For the other hit the accession is what follows the last bar: 0 from gnl|LS_ORD_ID|0.
  r.queries[0].hits[1].xml_id = "";
  r.queries[0].hits[0].title = "a&b <c> \"d\" 'e'";
  // The copy carries the id contig_2 but must come out as Query_3: the XML ids are made from the
  // position in the report, not from the stored id.
  r.queries.push_back(r.queries[1]);
  const std::string text = run(r);
  // The head repeats the id, definition and length of the first query.
  EXPECT_TRUE(contains(text, "  <LsearchOutput_query-ID>Query_1</LsearchOutput_query-ID>\n"
                             "  <LsearchOutput_query-def>contig_1 len=100</LsearchOutput_query-def>\n"
                             "  <LsearchOutput_query-len>100</LsearchOutput_query-len>\n"));
  EXPECT_TRUE(contains(text, "<Iteration>\n  <Iteration_iter-num>3</Iteration_iter-num>\n"
                             "  <Iteration_query-ID>Query_3</Iteration_query-ID>\n"));
  // All five characters with a predefined XML entity are in the title, so each replacement is
  // checked. The ampersand has to be handled so that the entities made for the others are not
  // escaped again.
  EXPECT_TRUE(contains(text, "<Hit>\n  <Hit_num>1</Hit_num>\n  <Hit_id>gnl|LS_ORD_ID|0</Hit_id>\n"
                             "  <Hit_def>a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;</Hit_def>\n"
                             "  <Hit_accession>0</Hit_accession>\n  <Hit_len>861</Hit_len>\n  <Hit_hsps>\n"));
  EXPECT_TRUE(contains(text, "  <Hit_id>sul1</Hit_id>\n  <Hit_def></Hit_def>\n  <Hit_accession>sul1</Hit_accession>\n"));
  // Numbers are written in their shortest form here, 15 and 0.5, where the tabular report has 15.0
  // and 0.500. The coordinates of the minus-strand subject stay in descending order, and both
  // frames are written.
  EXPECT_TRUE(contains(text,
                       "    <Hsp>\n      <Hsp_num>2</Hsp_num>\n      <Hsp_bit-score>15</Hsp_bit-score>\n"
                       "      <Hsp_score>30</Hsp_score>\n      <Hsp_evalue>0.5</Hsp_evalue>\n"
                       "      <Hsp_query-from>21</Hsp_query-from>\n      <Hsp_query-to>30</Hsp_query-to>\n"
                       "      <Hsp_hit-from>30</Hsp_hit-from>\n      <Hsp_hit-to>21</Hsp_hit-to>\n"
                       "      <Hsp_query-frame>-1</Hsp_query-frame>\n      <Hsp_hit-frame>-1</Hsp_hit-frame>\n"
                       "      <Hsp_identity>9</Hsp_identity>\n      <Hsp_positive>0</Hsp_positive>\n"
                       "      <Hsp_gaps>0</Hsp_gaps>\n      <Hsp_align-len>10</Hsp_align-len>\n"
                       "      <Hsp_qseq>ACGTTCGTAC</Hsp_qseq>\n      <Hsp_hseq>ACGTACGTAC</Hsp_hseq>\n"
                       "      <Hsp_midline>|||| |||||</Hsp_midline>\n    </Hsp>\n"));
  // A query without hits: its hit container closes on the next line.
  EXPECT_TRUE(contains(text, "  <Iteration_query-len>50</Iteration_query-len>\n<Iteration_hits>\n</Iteration_hits>\n"
                             "  <Iteration_stat>\n    <Statistics>\n      <Statistics_db-num>1234</Statistics_db-num>\n"
                             "      <Statistics_db-len>1234567</Statistics_db-len>\n"
                             "      <Statistics_hsp-len>0</Statistics_hsp-len>\n"
                             "      <Statistics_eff-space>0</Statistics_eff-space>\n"
                             "      <Statistics_kappa>0</Statistics_kappa>\n"));
  EXPECT_TRUE(contains(text, "      <Statistics_kappa>0.46</Statistics_kappa>\n"
                             "      <Statistics_lambda>1.28</Statistics_lambda>\n"
                             "      <Statistics_entropy>0.85</Statistics_entropy>\n    </Statistics>\n"
                             "  </Iteration_stat>\n</Iteration>\n"));
}

// A protein report has gap costs but no match and mismatch scores. As long as r.matrix is
// untouched there is no matrix element, so the expect value comes first. Once a name is set, the
// matrix element goes ahead of it. An infinite expect value is written as INF.
TEST(Xml, ProteinParameterBlock) {
  LsearchResults r = nucleotide_report();
  r.program = 1;
  r.gap_open = 11;
  r.gap_extend = 1;
  r.expect = std::numeric_limits<double>::infinity();
  r.filter = "";
  std::string text = run(r);
  EXPECT_TRUE(contains(text, "    <Parameters>\n      <Parameters_expect>INF</Parameters_expect>\n"
                             "      <Parameters_gap-open>11</Parameters_gap-open>\n"
                             "      <Parameters_gap-extend>1</Parameters_gap-extend>\n"
                             "      <Parameters_filter></Parameters_filter>\n    </Parameters>\n"));
  EXPECT_FALSE(contains(text, "sc-match"));
  r.matrix = "PAM30";
  text = run(r);
  EXPECT_TRUE(contains(text, "    <Parameters>\n      <Parameters_matrix>PAM30</Parameters_matrix>\n"));
  EXPECT_TRUE(contains(text, "<LsearchOutput_program>lsearchp</LsearchOutput_program>"));
}

TEST(Xml, StopsAtFirstRefusedWrite) {
  testing::FailingSink sink(2);
  const WriteResult e = format_xml(nucleotide_report(), sink);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), "Erreur I/O lors du formatage : disque plein");
  // Both accepted writes come before the root element, so a refusal this early must leave it out.
  EXPECT_FALSE(contains(sink.text, "<LsearchOutput>"));
}

// Iterations made on a pool are written in query order, byte for byte as one after the other:
// more queries than one window holds, queries with and without hits and escaped texts, at
// several pool sizes; a refused write stops the report where the plain form stops.
TEST(Xml, PoolWritesTheSameBytes) {
  LsearchResults r = nucleotide_report();
  // These must be copies, since the clear on the next line destroys the queries they are taken
  // from.
  const QueryResults with_hits = r.queries[0], without = r.queries[1];
  r.queries.clear();
  for (int i = 0; i < 700; ++i) {
    // Every third query has no hits, which makes 233 of the 700. The others start with both
    // subjects, and every seventh of those loses its second one below, so iterations differ in
    // size and in the work they take.
    QueryResults q = i % 3 == 2 ? without : with_hits;
    // The numbered definition and the length make each iteration's text distinct, so two
    // iterations in the wrong order would change the bytes.
    q.query_def = "q" + std::to_string(i) + (i % 5 == 0 ? " <&>" : "");
    q.query_len = 100 + i;
    if (i % 7 == 0 && !q.hits.empty()) q.hits.pop_back();
    r.queries.push_back(std::move(q));
  }
  const std::string plain = run(r);
  // Guards the comparisons below: the reference must really reach the last query.
  ASSERT_TRUE(contains(plain, "<Iteration_iter-num>700</Iteration_iter-num>"));
  // A pool of one thread is included, so the pooled path is also run without any parallel work
  // between threads.
  for (int threads : {1, 2, 3, 8}) {
    base::ThreadPool pool(threads);
    StringSink s;
    EXPECT_FALSE(format_xml(r, s, &pool));
    EXPECT_EQ(s.text, plain) << threads << " threads";
  }
  // The limits stop the report at the very first write, early on and far into the iterations. The
  // plain form has to fail at each of them, so the report must need more than 650 writes. That
  // form supplies the expected message.
  for (int accepted : {0, 20, 300, 650}) {
    testing::FailingSink alone(accepted);
    const WriteResult expected = format_xml(r, alone);
    ASSERT_TRUE(expected);
    // Each round has a new pool, so no state from a stopped report reaches the next one.
    base::ThreadPool pool(2);
    testing::FailingSink pooled(accepted);
    const WriteResult e = format_xml(r, pooled, &pool);
    ASSERT_TRUE(e) << accepted;
    EXPECT_EQ(e->message(), expected->message());
    // Whatever was written before the refusal must be an unbroken beginning of the plain report,
    // with no iteration out of turn. For the limit 0 the text is empty and this holds trivially.
    EXPECT_TRUE(plain.starts_with(pooled.text));
  }
}

}  // namespace
}  // namespace orvan::search::cli
