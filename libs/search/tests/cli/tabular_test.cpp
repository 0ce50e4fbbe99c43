// Tabular writers on fixed reports: the whole text of each format, then the column rules.
#include <gtest/gtest.h>

#include "orvan/search/cli/tabular.hpp"
#include "report_fixture.hpp"

namespace orvan::search::cli {
namespace {

using testing::FailingSink;
using testing::nucleotide_report;

// Format 6 has neither heading nor footer, so the format 7 test can reuse this text as its block
// of rows.
std::string run6(const LsearchResults& r) {
  StringSink s;
  EXPECT_FALSE(format_tabular(r, s));
  return s.text;
}

// Mismatches are the columns that are neither identities nor gaps: 10 - 9 - 0 = 1 in the second
// row and 10 - 8 - 1 = 1 in the third. The score 150.9 is printed as 150, without decimals and not
// rounded up, while smaller scores keep one decimal.
TEST(Tabular, Format6WritesOneLinePerHspInStoredOrder) {
  EXPECT_EQ(run6(nucleotide_report()),
            "contig_1\tblaTEM-1\t100.000\t10\t0\t0\t1\t10\t5\t14\t3.46e-20\t20.1\n"
            "contig_1\tblaTEM-1\t90.000\t10\t1\t0\t21\t30\t30\t21\t0.500\t15.0\n"
            "contig_1\tsul1\t80.000\t10\t1\t1\t40\t48\t1\t10\t1.23e+05\t150\n");
}

// The hit count is the number of HSP rows, 3 here over two subjects. A query without hits still
// gets its comment block, and the closing line counts both queries.
TEST(Tabular, Format7HasCommentBlocksAndProcessedLine) {
  StringSink s;
  ASSERT_FALSE(format_with_comments(nucleotide_report(), s));
  const std::string fields =
      "# Fields: query acc.ver, subject acc.ver, % identity, alignment length, mismatches, gap opens, q. start, "
      "q. end, s. start, s. end, evalue, bit score\n";
  EXPECT_EQ(s.text, "# LSEARCHN 2.17.0+\n# Query: contig_1\n# Database: /data/genes\n" + fields +
                        "# 3 hits found\n" + run6(nucleotide_report()) +
                        "# LSEARCHN 2.17.0+\n# Query: contig_2\n# Database: /data/genes\n" + fields +
                        "# 0 hits found\n# LSEARCH processed 2 queries\n");
}

// Without queries format 6 writes nothing at all, whereas format 7 keeps its closing line.
TEST(Tabular, EmptyReport) {
  LsearchResults r = nucleotide_report();
  r.queries.clear();
  EXPECT_EQ(run6(r), "");
  StringSink s;
  ASSERT_FALSE(format_with_comments(r, s));
  EXPECT_EQ(s.text, "# LSEARCH processed 0 queries\n");
}

TEST(Tabular, CustomFieldsAsTheScreeningProgramAsks) {
  const std::vector<std::string> fields = {"qseqid", "qstart", "qend", "qlen", "sseqid", "sstart", "send", "slen",
                                           "sstrand", "evalue", "length", "pident", "gaps", "gapopen", "stitle"};
  StringSink s;
  // The final false leaves out the comment blocks. An empty last field, such as the title of sul1,
  // still gets its tab, so the number of columns stays the same in every row.
  ASSERT_FALSE(format_tabular_custom(nucleotide_report(), fields, s, false));
  EXPECT_EQ(s.text,
            "contig_1\t1\t10\t100\tblaTEM-1\t5\t14\t861\tplus\t3.46e-20\t10\t100.000\t0\t0\tblaTEM-1 beta-lactamase\n"
            "contig_1\t21\t30\t100\tblaTEM-1\t30\t21\t861\tminus\t0.500\t10\t90.000\t0\t0\tblaTEM-1 beta-lactamase\n"
            "contig_1\t40\t48\t100\tsul1\t1\t10\t840\tplus\t1.23e+05\t10\t80.000\t1\t1\t\n");
}

// Each field is requested alone, so the row is just its value. Names are matched with their case,
// and an unknown one yields a marker instead of an error, which keeps the later columns in place.
TEST(Tabular, CustomFieldTable) {
  LsearchResults r = nucleotide_report();
  r.queries.resize(1);
  r.queries[0].hits.resize(1);
  r.queries[0].hits[0].hsps.resize(1);
  HspEntry& h = r.queries[0].hits[0].hsps[0];
  h.positive = 7;
  h.score = -3;
  const std::pair<const char*, const char*> cases[] = {
      {"qacc", "contig_1"},       {"qaccver", "contig_1"}, {"sacc", "blaTEM-1"},    {"saccver", "blaTEM-1"},
      {"sallseqid", "blaTEM-1"},  {"salltitles", "blaTEM-1 beta-lactamase"},      {"qseq", "ACGTACGTAC"},
      {"sseq", "ACGTACGTAC"},     {"nident", "10"},        {"mismatch", "0"},       {"positive", "7"},
      {"bitscore", "20.1"},       {"score", "-3"},         {"QSEQID", "(unsupported:QSEQID)"},
      {"frames", "(unsupported:frames)"},
  };
  for (const auto& [name, value] : cases) {
    StringSink s;
    ASSERT_FALSE(format_tabular_custom(r, {name}, s, false));
    EXPECT_EQ(s.text, std::string(value) + "\n") << name;
  }
  StringSink twice;
  // With true the comment blocks come back. Their field line repeats the requested names as they
  // are, including the unknown one and the duplicate, rather than the descriptions format 7 uses.
  ASSERT_FALSE(format_tabular_custom(r, {"qseqid", "bogus", "qseqid"}, twice, true));
  EXPECT_EQ(twice.text,
            "# LSEARCHN 2.17.0+\n# Query: contig_1\n# Database: /data/genes\n# Fields: qseqid, bogus, qseqid\n"
            "# 1 hits found\ncontig_1\t(unsupported:bogus)\tcontig_1\n# LSEARCH processed 1 queries\n");
}

TEST(Tabular, DerivedValuesNeverNegativeOrDividedByZero) {
  LsearchResults r = nucleotide_report();
  r.queries.resize(1);
  r.queries[0].hits.resize(1);
  // The alignment length is 0 with 5 identities and 3 gaps. The mismatch count would be 0 - 5 - 3
  // = -8 and is held at 0, and the identity is printed as 0.000 instead of dividing by the length.
  r.queries[0].hits[0].hsps = {testing::hsp(1, 1, 1, 1, 1.0, 1.0, 5, 0, 3, 1)};
  EXPECT_EQ(run6(r), "contig_1\tblaTEM-1\t0.000\t0\t0\t1\t1\t1\t1\t1\t1.00\t1.0\n");
}

TEST(Tabular, StopsAtFirstRefusedWrite) {
  FailingSink sink(1);
  const WriteResult r = format_tabular(nucleotide_report(), sink);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->message(), "Erreur I/O lors du formatage : disque plein");
  // One accepted write gives exactly one full row, so each row goes out in a single write and a
  // refusal does not leave half a row.
  EXPECT_EQ(sink.text, "contig_1\tblaTEM-1\t100.000\t10\t0\t0\t1\t10\t5\t14\t3.46e-20\t20.1\n");
}

}  // namespace
}  // namespace orvan::search::cli
