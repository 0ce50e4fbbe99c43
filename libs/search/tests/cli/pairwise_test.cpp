// The pairwise report on fixed reports: a whole small report, then the layout rules.
#include <gtest/gtest.h>

#include "orvan/search/cli/pairwise.hpp"
#include "report_fixture.hpp"

namespace orvan::search::cli {
namespace {

using testing::nucleotide_report;

// A failed write makes the returned WriteResult test true, so EXPECT_FALSE here means that the
// whole report went out. The text is returned even after a failure, which lets the caller's
// comparison show how far it got.
std::string run(const LsearchResults& r) {
  StringSink s;
  EXPECT_FALSE(format_pairwise(r, s));
  return s.text;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The fixture is cut to one query, one hit and one HSP so that the whole text can be compared. The
// statistics come out with three significant digits: 1.37406 as 1.37, 0.710603 as 0.711 and
// 1.30725 as 1.31.
TEST(Pairwise, WholeNucleotideReport) {
  LsearchResults r = nucleotide_report();
  r.queries.resize(1);
  r.queries[0].hits.resize(1);
  r.queries[0].hits[0].hsps.resize(1);
  r.ungapped_lambda = 1.37406;
  r.ungapped_k = 0.710603;
  r.ungapped_h = 1.30725;
  // The counts are grouped with commas in the head (1,234 sequences), while the footer prints the
  // sequence count and the search space plain. In the summary row the 32 bytes of id and title are
  // padded with 36 spaces to column 68, and the score follows after two more. The raw score 40 is
  // the fixture's 20.1 * 2, truncated.
  const std::string expected = std::string("LSEARCHN 2.17.0+\n\n\nReference: ") + std::string(citation(0)) +
                               "\n\n\n"
                               "Database: genes\n"
                               "           1,234 sequences; 1,234,567 total letters\n"
                               "\n"
                               "\nQuery= contig_1\n\nLength=100\n" +
                               std::string(70, ' ') + "Score     E\n" +
                               "Sequences producing significant alignments:" + std::string(26, ' ') +
                               "(Bits)  Value\n\n" + "blaTEM-1 blaTEM-1 beta-lactamase" + std::string(36, ' ') +
                               "  20.1    3.46e-20\n\n"
                               "\n>blaTEM-1 blaTEM-1 beta-lactamase\nLength=861\n"
                               "\n Score = 20.1 bits (40),  Expect = 3.46e-20\n"
                               " Identities = 10/10 (100%), Gaps = 0/10 (0%)\n"
                               " Strand=Plus/Plus\n\n"
                               "Query  1   ACGTACGTAC  10\n"
                               "           ||||||||||\n"
                               "Sbjct  5   ACGTACGTAC  14\n\n"
                               "Lambda      K        H\n"
                               "    1.37    0.711     1.31 \n\n"
                               "Gapped\nLambda      K        H\n"
                               "    1.28    0.460    0.850 \n\n"
                               "Effective search space used: 123456\n\n\n"
                               "  Database: genes\n"
                               "  Number of letters in database: 1,234,567\n"
                               "  Number of sequences in database:  1234\n"
                               "\n\nMatrix: lsearchn matrix 1 -2\n";
  EXPECT_EQ(run(r), expected);
}

// Erasing the first query leaves contig_2, which has no hits: the notice takes the place of the
// summary table, and the statistics still follow. Program 1 switches the footer to a matrix name
// with gap penalties. The name is BLOSUM62 as long as r.matrix is left untouched.
TEST(Pairwise, QueryWithoutHitsAndProteinFooter) {
  LsearchResults r = nucleotide_report();
  r.program = 1;
  r.gap_open = 11;
  r.gap_extend = 1;
  r.queries.erase(r.queries.begin());
  const std::string text = run(r);
  EXPECT_TRUE(contains(text, "Length=50\n\n\n***** No significant similarity found. *****\n\nLambda      K        H\n"));
  EXPECT_FALSE(contains(text, "Sequences producing"));
  EXPECT_TRUE(contains(text, "\n\nMatrix: BLOSUM62\nGap Penalties: Existence: 11, Extension: 1\n"));
  r.matrix = "PAM30";
  EXPECT_TRUE(contains(run(r), "Matrix: PAM30\n"));
  // Without queries the head of the report is still written.
  r.queries.clear();
  EXPECT_TRUE(run(r).starts_with("LSEARCHP 2.17.0+\n\n\nReference: "));
}

TEST(Pairwise, MinusStrandSubjectAndChunks) {
  LsearchResults r = nucleotide_report();
  r.queries.resize(1);
  HitEntry& hit = r.queries[0].hits[0];
  // 61 columns are one more than a row of 60 holds, so the last column gets a chunk of its own.
  // The subject runs down from 999: the first chunk ends at 999 - 59 = 940 and the second starts
  // and ends at 939.
  hit.hsps = {testing::hsp(1000, 1060, 999, 939, 50, 1e-10, 61, 61)};
  HspEntry& h = hit.hsps[0];
  h.qseq = std::string(61, 'A');
  h.hseq = std::string(61, 'T');
  h.midline = std::string(61, ' ');
  h.query_frame = 0;
  const std::string text = run(r);
  EXPECT_TRUE(contains(text, " Strand=Plus/Minus\n"));
  // Start positions are padded to the widest coordinate, here the four digits of 1000, in every
  // chunk. The midline is indented by 13 to match: 7 for the label, 4 for the number and 2 spaces.
  EXPECT_TRUE(contains(text, "Query  1000  " + std::string(60, 'A') + "  1059\n" + std::string(13, ' ') +
                                 std::string(60, ' ') + "\nSbjct  999   " + std::string(60, 'T') + "  940\n\n" +
                                 "Query  1060  A  1060\n" + std::string(13, ' ') + " \nSbjct  939   T  939\n\n"));
}

// All 60 query letters (5 to 64) fall in the first chunk, and the second holds only dashes. An
// empty chunk starts at the next unread letter, 65, and ends at the last one read, 64, so its
// start is greater than its end.
TEST(Pairwise, GapOnlyChunkKeepsQueryPosition) {
  LsearchResults r = nucleotide_report();
  r.queries.resize(1);
  HitEntry& hit = r.queries[0].hits[0];
  hit.hsps = {testing::hsp(5, 64, 1, 120, 50, 1e-10, 60, 120, 60, 1)};
  HspEntry& h = hit.hsps[0];
  h.qseq = std::string(60, 'A') + std::string(60, '-');
  h.hseq = std::string(120, 'A');
  h.midline = std::string(60, '|') + std::string(60, ' ');
  const std::string text = run(r);
  EXPECT_TRUE(contains(text, "Query  5    " + std::string(60, 'A') + "  64\n"));
  EXPECT_TRUE(contains(text, "Query  65   " + std::string(60, '-') + "  64\n"));
  EXPECT_TRUE(contains(text, "Sbjct  61   " + std::string(60, 'A') + "  120\n"));
  EXPECT_TRUE(contains(text, " Identities = 60/120 (50%), Gaps = 60/120 (50%)\n"));
}

// The summary text has room for 66 bytes. Anything longer is cut to at most 63 bytes plus three
// dots, which keeps the score column in place.
TEST(Pairwise, SummaryDescriptionCut) {
  LsearchResults r = nucleotide_report();
  r.queries.resize(1);
  HitEntry& hit = r.queries[0].hits[0];
  hit.id = "x";
  hit.title = std::string(64, 't');  // 66 bytes with "x "
  std::string text = run(r);
  EXPECT_TRUE(contains(text, "\nx " + std::string(64, 't') + "    20.1  "));
  hit.title = std::string(65, 't');  // 67 bytes
  text = run(r);
  EXPECT_TRUE(contains(text, "\nx " + std::string(61, 't') + "...    20.1  "));
  // An empty title still leaves the space after the id in the subject's heading.
  hit.title = "";
  text = run(r);
  EXPECT_TRUE(contains(text, "\n>x \nLength=861\n"));
  // A cut inside a two-byte character falls back to the character's start.
  hit.title = std::string(60, 't') + "ééé";
  text = run(r);
  // "x " and 60 letters make 62 bytes, so a cut at 63 would split the first é. Falling back to 62
  // gives 65 bytes with the dots, and one more space of padding makes up for the lost byte.
  EXPECT_TRUE(contains(text, "\nx " + std::string(60, 't') + "...     20.1  "));
}

// For program 2 the frame line stands where nucleotide reports have the strand line, and the two
// must not appear together.
TEST(Pairwise, FrameLineForTranslatedQueries) {
  LsearchResults r = nucleotide_report();
  r.program = 2;
  r.queries.resize(1);
  r.queries[0].hits[0].hsps.resize(1);
  r.queries[0].hits[0].hsps[0].query_frame = -2;
  const std::string text = run(r);
  EXPECT_TRUE(contains(text, " Frame = -2\n\n"));
  EXPECT_FALSE(contains(text, "Strand="));
}

TEST(Pairwise, StopsAtFirstRefusedWrite) {
  testing::FailingSink sink(3);
  const WriteResult e = format_pairwise(nucleotide_report(), sink);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, FormatError::Kind::Io);
  // The three accepted writes end just after the citation, so this text also fixes how the head is
  // split into writes. Joining or splitting them in the writer changes what is expected here.
  EXPECT_EQ(sink.text, "LSEARCHN 2.17.0+\n\n\nReference: " + std::string(citation(0)) + "\n\n");
}

}  // namespace
}  // namespace orvan::search::cli
