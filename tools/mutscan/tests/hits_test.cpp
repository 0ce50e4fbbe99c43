// Report and FASTA readers, hit assembly of the local search, and the aligner's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "orvan/base/error.hpp"
#include "orvan/mutscan/hitcore.hpp"
#include "orvan/mutscan/hitfinder.hpp"

namespace orvan::mutscan {
namespace {

namespace fs = std::filesystem;

// Checks the report and FASTA readers, the assembly and extension of gene hits, and the aligner's
// result files and arguments, by giving each small hand-made inputs and comparing exact values.
// The assembly rules are tested on records built in memory by query_with, report_hit and pair;
// code that takes paths gets files in the temporary directory. Their names carry the process id,
// so test processes running side by side do not overwrite each other's files.
fs::path temp_file(const std::string& name, const std::string& text) {
  fs::path p = fs::temp_directory_path() / ("mutscan-hits-" + std::to_string(getpid()) + "-" + name);
  // Binary mode keeps the bytes as given, which the \r line ends and the 0xFF byte of the FASTA
  // test rely on. The unnamed stream closes at the end of the statement, so the file is complete
  // before its path is returned.
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

TEST(Readers, SearchReport) {
  EXPECT_TRUE(read_search_report("").empty());
  // The Hsp_evalue under Param stands outside any Hsp. Its 9 goes into the pending pair, where the
  // 1e-180 of the first Hsp replaces it before that pair is taken.
  auto q = read_search_report(
      "<?xml version=\"1.0\"?><Output><Param><Hsp_evalue>9</Hsp_evalue></Param><Iteration>"
      "<Iteration_query-ID>Q1</Iteration_query-ID><Iteration_query-def>c&gt;1 x</Iteration_query-def>"
      "<Iteration_query-len>500</Iteration_query-len><Iteration_hits>"
      "<Hit><Hit_id>S1</Hit_id><Hit_def>gyrA</Hit_def><Hit_len>+12</Hit_len><Hit_hsps>"
      "<Hsp><Hsp_evalue>1e-180</Hsp_evalue><Hsp_bit-score>abc</Hsp_bit-score><Hsp_query-from>-12</Hsp_query-from>"
      "<Hsp_query-to>12 </Hsp_query-to><Hsp_hit-from>7</Hsp_hit-from><Hsp_qseq>AC-T</Hsp_qseq></Hsp>"
      "</Hit_hsps></Hit><Hit><Hit_id>S2</Hit_id></Hit></Iteration_hits></Iteration></Output>");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].query_def, "c>1 x");
  EXPECT_EQ(q[0].query_len, 500u);
  ASSERT_EQ(q[0].hits.size(), 2u);
  // One leading plus sign is dropped before the digits are parsed, so "+12" is 12.
  EXPECT_EQ(q[0].hits[0].hit_len, 12u);
  ASSERT_EQ(q[0].hits[0].pairs.size(), 1u);
  const ReportPair& p = q[0].hits[0].pairs[0];
  EXPECT_EQ(p.evalue, 1e-180);
  // Numbers that do not parse in full become zero instead of failing the report: "abc" here, then
  // "-12" for its sign and "12 " for its trailing blank.
  EXPECT_EQ(p.bit_score, 0.0);
  EXPECT_EQ(p.query_from, 0u);
  EXPECT_EQ(p.query_to, 0u);
  EXPECT_EQ(p.hit_from, 7u);
  EXPECT_EQ(p.query_text, "AC-T");
  // The second Hit holds no Hsp but is still taken at its end tag, with an empty list of pairs.
  EXPECT_TRUE(q[0].hits[1].pairs.empty());
  // A mismatched end tag, an unclosed tag, an unknown entity and a reference to no character are faults.
  for (const char* bad : {"<Output><Iteration></Output>", "<Output><Iteration", "<Hit_def>a&nbsp;b</Hit_def>",
                          "<Hit_def>&#0;</Hit_def>", "<Hit_def>a & b</Hit_def>", "</Output>"}) {
    try {
      read_search_report(bad);
      ADD_FAILURE() << bad;
    } catch (const base::Error& e) {
      // rfind from position 0 can match only at the very start, so this is a prefix test; the rest
      // of the message, with its byte offset, is left free.
      EXPECT_EQ(std::string(e.what()).rfind("XML mal formé : ", 0), 0u) << bad;
    }
  }
  // No Iteration element: no query, whatever else the text holds.
  for (const char* none : {"  \n", "<?xml version=\"1.0\"?>", "<!-- c --><!DOCTYPE Output [<!ELEMENT x ANY>]>",
                           "<Output/>"}) {
    // The DOCTYPE case has a '>' inside its brackets, which must not end the declaration: it ends
    // only at a '>' outside quotes and brackets.
    EXPECT_TRUE(read_search_report(none).empty()) << none;
  }
  // A record is taken at its end tag: a report that stops early keeps the queries it completed;
  // references are decoded, an empty element tag adds no pair, text outside the fields is skipped.
  auto cut = read_search_report(
      "<Output><Iteration><Iteration_query-def>c&#x3E;1&amp;&#65;</Iteration_query-def><Hit><Hsp/>"
      "<Hsp><Hsp_qseq>AC<!-- x -->GT</Hsp_qseq></Hsp></Hit></Iteration><Iteration><Iteration_query-def>c2"
      "</Iteration_query-def><Hit><Hsp><Hsp_qseq>TT</Hsp_qseq></Hsp></Hit>");
  // The second Iteration is never closed, so c2 is not returned, although its Hit was complete.
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].query_def, "c>1&A");
  ASSERT_EQ(cut[0].hits.size(), 1u);
  ASSERT_EQ(cut[0].hits[0].pairs.size(), 1u);
  // The comment splits the text into two pieces, and each piece is stored over the one before, so
  // GT remains and AC does not.
  EXPECT_EQ(cut[0].hits[0].pairs[0].query_text, "GT");
}

TEST(Readers, Fasta) {
  // The text mixes the cases of interest: bases before the first header, CRLF line ends, blanks
  // and a lone \r within sequence lines, an empty header, and a last header with no line end.
  fs::path f = temp_file("a.fa", "ac\n>one \r\n  AC\tG T \r\n\nG\rG\n>\n>two");
  auto r = read_fasta_records(f);
  ASSERT_EQ(r.size(), 3u);
  // The header loses its \r but keeps its trailing blank.
  EXPECT_EQ(r[0].name, "one ");
  // The leading "ac" joins the first record and keeps its lower case, while every blank in or
  // around the sequence lines is gone.
  EXPECT_EQ(r[0].sequence, "acACGTGG");
  EXPECT_EQ(r[1].name, "");
  // A header without any sequence still gives a record, even as the last line of the file.
  EXPECT_EQ(r[2].name, "two");
  fs::remove(f);
  // The byte 0xFF cannot occur in valid UTF-8, so the file is refused before any record is read.
  fs::path bad = temp_file("b.fa", ">x\n\xff\n");
  EXPECT_THROW(read_fasta_records(bad), base::Error);
  fs::remove(bad);
  // The same path now names no file, so this error comes from opening it, not from its content.
  EXPECT_THROW(read_fasta_records(bad), base::Error);
}

ReportQuery query_with(const std::string& contig, std::vector<ReportHit> hits) {
  ReportQuery q;
  q.query_def = contig;
  q.hits = std::move(hits);
  return q;
}

// The definition has a second word so that a test can see the subject name stop at the first
// blank.
ReportHit report_hit(std::uint32_t len, std::vector<ReportPair> pairs) {
  ReportHit h;
  h.hit_id = "id";
  h.hit_def = "geneA_1 extra";
  h.hit_len = len;
  h.pairs = std::move(pairs);
  return h;
}

// The texts are filler whose length is set apart from the coordinates, so a caller must keep
// text_len in step with the span and gaps it describes. The default e-value and the score of 100
// make a significant pair.
ReportPair pair(std::uint32_t qf, std::uint32_t qt, std::uint32_t hf, std::uint32_t ht, std::uint32_t identity,
                std::size_t text_len, std::uint32_t gaps = 0, double evalue = 1e-50) {
  ReportPair p;
  p.query_from = qf;
  p.query_to = qt;
  p.hit_from = hf;
  p.hit_to = ht;
  p.identity = identity;
  p.gaps = gaps;
  p.evalue = evalue;
  p.bit_score = 100;
  p.query_text = std::string(text_len, 'A');
  p.subject_text = std::string(text_len, 'A');
  p.match_text = std::string(text_len, '|');
  return p;
}

TEST(HitAssembly, WorkedExampleAndSpanRules) {
  GeneHit h = hit_from_pair(query_with("c>1", {}), report_hit(1000, {}), pair(100, 1100, 1, 1000, 990, 1001, 1));
  EXPECT_EQ(h.subject_name, "geneA_1");
  // The '>' inside the contig name is removed, and the cleaned name also begins the hit key.
  EXPECT_EQ(h.contig_name, "c1");
  EXPECT_DOUBLE_EQ(h.coverage, 1.0);
  // 990 identities over 1001 positions is 98.901099 percent, written with six decimals.
  EXPECT_EQ(h.hit_key, "c1:100..1100:geneA_1:98.901099");

  // Same span: the higher identity replaces, a lower one is rejected.
  HitMap retained;
  SplitGroups groups;
  // The identities come as 95, 99 and 90 percent, so one run shows both a replacement and a
  // rejection.
  assemble_gene_hits({query_with("c1", {report_hit(1000, {pair(1, 1000, 1, 1000, 950, 1000)}),
                                        report_hit(1000, {pair(1, 1000, 1, 1000, 990, 1000)}),
                                        report_hit(1000, {pair(1, 1000, 1, 1000, 900, 1000)})})},
                     false, 0, retained, groups);
  ASSERT_EQ(retained.size(), 1u);
  EXPECT_EQ(retained.begin()->second.percent_identity, 99.0);

  // A first pair that is not significant stops the report hit; the previous candidate is
  // submitted again and leaves the map unchanged.
  HitMap r2;
  SplitGroups g2;
  assemble_gene_hits(
      {query_with("c1", {report_hit(1000, {pair(1, 1000, 1, 1000, 1000, 1000)}), report_hit(1000, {[] {
                                                                                              ReportPair p = pair(
                                                                                                  1, 10, 1, 10, 1, 10);
                                                                                              p.evalue = 1.0;
                                                                                              p.bit_score = 0;
                                                                                              return p;
                                                                                            }()})})},
      false, 0, r2, g2);
  EXPECT_EQ(r2.size(), 1u);

  // Two pieces of one gene on one contig form a split group judged on their joint length.
  HitMap r3;
  SplitGroups g3;
  assemble_gene_hits({query_with("c1", {report_hit(200, {pair(1, 100, 1, 100, 100, 100)}),
                                        report_hit(200, {pair(101, 200, 101, 200, 100, 100)})})},
                     false, 0, r3, g3);
  ASSERT_EQ(r3.size(), 2u);
  // The pieces cover 100 bases each of a gene of 200: jointly 200/200, above the 0.9 asked for, so
  // both stay.
  auto kept = apply_coverage(r3, g3, 0.9);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(r3.begin()->second.combined_length, 200u);
  // Alone, each piece covers half of the gene.
  HitMap r4 = r3;
  // Without groups each piece is judged alone at 100/200 = 0.5. The map passed in is emptied too,
  // not just the returned list, which is why a copy is used.
  SplitGroups none;
  EXPECT_TRUE(apply_coverage(r4, none, 0.9).empty());
  EXPECT_TRUE(r4.empty());

  // Reverse strand: coordinates swapped, texts reverse-complemented.
  ReportPair rev = pair(1, 4, 4, 1, 4, 4);
  // AACG is not its own reverse complement, so a text left unturned would show.
  rev.query_text = "AACG";
  rev.subject_text = "AACG";
  rev.match_text = "||| ";
  GeneHit back = hit_from_pair(query_with("c", {}), report_hit(4, {}), rev);
  EXPECT_TRUE(back.reverse_strand);
  EXPECT_EQ(back.subject_start, 1u);
  EXPECT_EQ(back.subject_end, 4u);
  EXPECT_EQ(back.query_aligned, "CGTT");
  // The match line is only reversed, as its marks have no complement: the blank moves from the end
  // to the front.
  EXPECT_EQ(back.match_line, " |||");
}

TEST(HitAssembly, PartialHitsAreExtendedFromContigAndReference) {
  // The contig has GGGGG at 101 to 105 and the 25 T at 106 to 130. The gene has AAAAA before the
  // same 25 T, so the reported hit lacks the gene's first five bases.
  std::string contig = std::string(100, 'C') + "GGGGG" + std::string(25, 'T') + std::string(370, 'C');
  fs::path sample = temp_file("sample.fa", ">c1\n" + contig + "\n");
  fs::path folder = fs::temp_directory_path() / ("mutscan-hits-" + std::to_string(getpid()) + "-db");
  fs::create_directories(folder);
  std::ofstream(folder / "g.fsa") << ">geneA_1\nAAAAA" << std::string(25, 'T') << "\n";
  std::string report =
      "<Output><Iteration><Iteration_query-def>c1</Iteration_query-def><Hit><Hit_id>x</Hit_id>"
      "<Hit_def>geneA_1</Hit_def><Hit_len>30</Hit_len><Hsp><Hsp_evalue>1e-10</Hsp_evalue>"
      "<Hsp_bit-score>50</Hsp_bit-score><Hsp_query-from>106</Hsp_query-from><Hsp_query-to>130</Hsp_query-to>"
      "<Hsp_hit-from>6</Hsp_hit-from><Hsp_hit-to>30</Hsp_hit-to><Hsp_identity>25</Hsp_identity>"
      "<Hsp_gaps>0</Hsp_gaps><Hsp_qseq>" +
      std::string(25, 'T') + "</Hsp_qseq><Hsp_hseq>" + std::string(25, 'T') + "</Hsp_hseq><Hsp_midline>" +
      std::string(25, '|') + "</Hsp_midline></Hsp></Hit></Iteration></Output>";
  std::ofstream(folder / "out_g.xml") << report;
  // One folder serves as both folder arguments, since it holds g.fsa and out_g.xml. The gene
  // "missing" has neither file and must give empty entries, not an error.
  CollectRequest req{sample, {"g", "missing"}, folder, folder, 0.01, 0.9, 0, false};
  SearchResults res = collect_gene_hits(req);
  ASSERT_EQ(res.hits.find("g")->size(), 1u);
  EXPECT_TRUE(res.hits.find("missing")->empty());
  EXPECT_TRUE(res.query_alignments.find("missing")->empty());
  // The five added bases come from the contig here and from the gene file in the subject text; the
  // match line gets five blanks for them.
  EXPECT_EQ(res.query_alignments.find("g")->begin()->second, "GGGGG" + std::string(25, 'T'));
  EXPECT_EQ(res.subject_alignments.find("g")->begin()->second, "AAAAA" + std::string(25, 'T'));
  EXPECT_EQ(res.match_alignments.find("g")->begin()->second, "     " + std::string(25, '|'));
  fs::remove_all(folder);
  fs::remove(sample);
}

TEST(AlignerFiles, NamesBlocksAndSpans) {
  std::string header = "#Template\tScore\n";
  fs::path aln = temp_file("x.aln",
                           "stray line\n# X\ntemplate: \tACGTACGTA\n          \t__|||||__\nquery:    \t--ACG-T--\n\n"
                           "# X\ntemplate: \tAAAA\n          \t||||\nquery:    \tAAAA\n\n"
                           "# Y\ntemplate\n");
  std::string messages;
  AlignerResults r = read_aligner_results(
      header + "X\t1\t2\t   120 \t99.5\t80\t1\t1\t7.5\t1\t0.05\nX\t1\t2\t120.0\t1\t1\t1\t1\t1\t1\t1\n", aln, messages);
  // A template name that comes again gets a numbered key, so the second row does not replace the
  // first.
  EXPECT_EQ(r.hits.keys(), (std::vector<std::string>{"X", "X_2"}));
  const AlignerHit& x = *r.hits.find("X");
  EXPECT_EQ(x.subject_length, 120u);
  // The length "120.0" is not a whole number and reads as 0, whereas the blanks around "   120 "
  // do no harm.
  EXPECT_EQ(r.hits.find("X_2")->subject_length, 0u);
  EXPECT_EQ(x.depth, 7.5);
  // The outer dashes are cut from the query and the same columns from the template, while the
  // inner gap stays: columns 3 to 7 give ACG-T against GTACG.
  EXPECT_EQ(x.query_aligned, "ACG-T");
  EXPECT_EQ(x.subject_aligned, "GTACG");
  EXPECT_EQ(std::get<std::int64_t>(x.subject_start), 3);
  // The end is one past the last kept column: start 3 plus 5 columns is 8.
  EXPECT_EQ(std::get<std::int64_t>(x.subject_end), 8);
  EXPECT_EQ(std::get<std::int64_t>(x.alignment_length), 5);
  EXPECT_EQ(*r.query_alignments.find("X"), "--ACG-T--");
  // The stray line ahead of the first # header accounts for _0, and Y has a block but no row. The
  // second X block goes unreported because X_2 has a row.
  EXPECT_EQ(messages, "_0 not in results\nY not in results\n");

  // A template without any query line fails the call.
  std::string ignored;
  EXPECT_THROW(read_aligner_results(header + "Z\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n", aln, ignored), base::Error);
  // Only the header: no hits, and the alignment file is not needed.
  EXPECT_TRUE(read_aligner_results(header, "/nonexistent", ignored).hits.empty());
  fs::remove(aln);

  FinderRequest req;
  req.input_1 = "r1";
  req.min_relative_score = 1.0;
  req.gap_open = -3;
  req.pairing_method = "p";
  req.cge_preset = true;
  req.nanopore = true;
  req.extra_arguments = "  -ts 1\t-k  16 ";
  // The comparison includes the order of the arguments. The extra arguments come last, split at
  // runs of blanks and tabs with no empty pieces, and the whole value 1.0 keeps its decimal.
  EXPECT_EQ(refhits_arguments(req, "db/x", "out/p"),
            (std::vector<std::string>{"-t_db", "db/x", "-o",       "out/p", "-e",   "1.0", "-i",   "r1",
                                      "-mrs",  "1.0",  "-gapopen", "-3",    "-apm", "p",   "-wyk", "-bcNano",
                                      "-mp",   "20",   "-ts",      "1",     "-k",   "16"}));
}

}  // namespace
}  // namespace orvan::mutscan
