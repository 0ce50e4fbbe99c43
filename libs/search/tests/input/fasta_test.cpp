#include "orvan/search/input/fasta.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "../../src/input/large_buffer.hpp"
#include "../db/db_test_util.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/input/query.hpp"

namespace orvan::search::input {
namespace {

using db::testing::TempDir;
using db::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }

db::Result<std::vector<Sequence>, InputError> read_text(std::string_view text) {
  TempDir dir;
  write_file(dir / "q", text);
  return read_fasta(dir / "q");
}

TEST(ReadFasta, FastaRecords) {
  const std::string text = "> q1 sample one\r\nACGT\r\nacgn\n>\n>   \n>q2\tx\nMK*-1\n";
  auto r = read_text(text);
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r->size(), 4u);
  // The text already in memory gives the same records.
  auto t = read_fasta_text(text);
  ASSERT_TRUE(t.ok()) << t.error().message;
  ASSERT_EQ(t->size(), r->size());
  for (std::size_t i = 0; i < t->size(); ++i) {
    EXPECT_EQ((*t)[i].id, (*r)[i].id);
    EXPECT_EQ((*t)[i].description, (*r)[i].description);
    EXPECT_EQ((*t)[i].seq, (*r)[i].seq);
  }
  EXPECT_EQ((*r)[0].id, "q1");
  EXPECT_EQ((*r)[0].description, "q1 sample one");
  EXPECT_EQ((*r)[0].seq, b("ACGTacgn"));
  EXPECT_EQ((*r)[1].id, "");
  EXPECT_TRUE((*r)[1].seq.empty());
  EXPECT_EQ((*r)[2].description, "");
  EXPECT_EQ((*r)[3].id, "q2");
  EXPECT_EQ((*r)[3].description, "q2\tx");
  EXPECT_EQ((*r)[3].seq, b("MK*-1"));
}

// Blanks, tabs and CRs inside a FASTA sequence line are no residues, as the database builder
// drops them: kept, each moved every hit after it on a contig by one. The valid twins (CR LF,
// no final line end, old Mac line ends) read alike; a FASTQ read keeps its line as written.
TEST(ReadFasta, BlanksInsideSequenceLinesAreNoResidues) {
  const std::string contig = "ACGTACGTAACCGGTTACGTACGTAACCGGTTACGTACGTAACCGGTTACGTACGTAACCGGTTACGTAC";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"clean", ">c1 one\n" + contig + "\nGGCC\n>c2\nTTAA\n"},
      {"a blank and a tab", ">c1 one\n" + contig.substr(0, 5) + " " + contig.substr(5, 60) + "\t" + contig.substr(65) +
                                "\nGGCC\n>c2\nTT AA\n"},
      {"a CR inside an LF line", ">c1 one\n" + contig + "\nGG\rCC\n>c2\nTTAA\r\r\n"},
      {"runs and line ends", ">c1 one\n \t" + contig + " \t\r\nG G\t\tC C\f\n>c2\n\tTTAA \n"},
      {"CR LF", ">c1 one\r\n" + contig + "\r\nGGCC\r\n>c2\r\nTTAA\r\n"},
      {"no final line end", ">c1 one\n" + contig + "\nGGCC\n>c2\nTT\tAA"},
      {"old Mac", ">c1 one\r" + contig.substr(0, 9) + "\t" + contig.substr(9) + "\rGGCC\r>c2\rTTAA\r"},
  };
  for (const Case& c : cases) {
    for (const bool from_file : {true, false}) {
      auto r = from_file ? read_text(c.text) : read_fasta_text(c.text);
      ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message;
      ASSERT_EQ(r->size(), 2u) << c.what;
      EXPECT_EQ((*r)[0].description, "c1 one") << c.what;
      EXPECT_EQ((*r)[0].seq, b(contig + "GGCC")) << c.what << (from_file ? " (file)" : " (text)");
      EXPECT_EQ((*r)[1].seq, b("TTAA")) << c.what;
    }
  }
  auto q = read_text("@r\nAC GT\n+\nIIIII\n");
  ASSERT_TRUE(q.ok()) << q.error().message;
  EXPECT_EQ(q->front().seq, b("AC GT"));
}

TEST(ReadFasta, FastqRecordsAndInvalidUtf8Headers) {
  auto r = read_text("@r1 x\xFF\nACGT\n+\nIIII\n\n@r2\r\nAC\r\n+r2\r\nII\r\n");
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].id, "r1");
  EXPECT_EQ((*r)[0].description, "r1 x\xEF\xBF\xBD");
  EXPECT_EQ((*r)[0].seq, b("ACGT"));
  EXPECT_EQ((*r)[1].seq, b("AC"));
}

TEST(ReadFasta, CompressedInputIsRead) {
  TempDir dir;
  const std::string text = ">g\nACGT\n";
  gzFile gz = gzopen((dir / "q.gz").c_str(), "wb");
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  auto r = read_fasta(dir / "q.gz");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*r)[0].seq, b("ACGT"));
}

// The whole text comes back whatever the file size says: a plain file, one that compresses far
// below its content (the buffer sized from the file must grow), and an empty file.
TEST(ReadFasta, WholeTextOfPlainAndCompressedFiles) {
  TempDir dir;
  std::string genome = ">chr big\n";
  for (int i = 0; i < 40000; ++i) genome += "ACGTTGCAAC" + std::string(i % 7 == 0 ? "\n" : "");
  genome += "\n>plasmid\nGGGG\n";
  struct Case {
    std::string name;
    std::string text;
    bool gzip;
  };
  const std::vector<Case> cases = {
      {"plain", genome, false}, {"big.gz", genome, true}, {"empty", "", false}, {"empty.gz", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.gzip) {
      gzFile gz = gzopen((dir / c.name).c_str(), "wb9");
      if (!c.text.empty()) gzwrite(gz, c.text.data(), static_cast<unsigned>(c.text.size()));
      gzclose(gz);
    } else {
      write_file(dir / c.name, c.text);
    }
    EXPECT_EQ(input::read_text(dir / c.name), c.text);
    EXPECT_EQ(search::detail::read_large_text(dir / c.name).view(), c.text);
  }
  auto r = read_fasta(dir / "big.gz");
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].seq.size(), 400000u);
  EXPECT_EQ((*r)[1].seq, b("GGGG"));
  EXPECT_THROW(input::read_text(dir / "missing"), std::exception);
  EXPECT_THROW(search::detail::read_large_text(dir / "missing"), std::exception);
}

// A large plain file is read by several workers, each into its own large pages: the whole
// text, whatever its size next to the pages; anything else is left to the stream reader.
TEST(ReadFasta, LargePlainFileReadSideBySide) {
  TempDir dir;
  std::string text = ">chr\n";
  for (std::size_t i = 0; text.size() < (std::size_t{5} << 20) + 12345; ++i) text += "ACGTTGCAAC"[i % 10];
  text += "\n";
  write_file(dir / "genome.fa", text);
  write_file(dir / "small.fa", ">q\nACGT\n");
  gzFile gz = gzopen((dir / "genome.fa.gz").c_str(), "wb1");
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  // A named pipe is left alone (opening it would wait for a writer).
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (int threads : {1, 4}) {
    base::ThreadPool pool(threads);
    auto read = search::detail::read_plain_file_side_by_side(dir / "genome.fa", pool);
    ASSERT_TRUE(read.has_value()) << threads;
    EXPECT_TRUE(read->view() == text) << threads;
    for (const char* other : {"small.fa", "genome.fa.gz", "missing", "-", "pipe"})
      EXPECT_FALSE(search::detail::read_plain_file_side_by_side(dir / other, pool).has_value()) << other;
  }
}

TEST(ReadFasta, Errors) {
  const std::string joined =
      "line ends change from lone CR to LF: a lone CR before @, > or +, or several in a header, in a line ended by "
      "an LF (files with different line ends joined?), whose lines would be read as one line: convert the file to "
      "LF line ends";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "Failed to read the first two bytes. Is the file empty?"},
      {">", "Failed to read the first two bytes. Is the file empty?"},
      {"ACGT\n", "Expected '@' or '>' at the start of the file but found 'A'."},
      {"@r1\nACGT\n+\nIII\n", "Sequence length is 4 but quality length is 3 (record 'r1' at line 1)"},
      {"@r1\nACGT\n-\nIIII\n", "Expected '+' separator but found '- (record 'r1' at line 1)"},
      {"@r1\nAC\n+\nII\nxx\n", "Expected '@' but found 'x (line 5)"},
      {"@r1\nAC\n+\nII\n@r2 d\nAC\n", "Unexpected end of input (record 'r2' at line 5)."},
      {"@r1\nAC\n", "Unexpected end of input (record 'r1' at line 1)."},
      // A byte that is no text is the shared reader's refusal, naming the byte, in FASTA and in
      // FASTQ (not an end of input).
      {">q1\nACGT\001ACGT\n", "record 1 (line 2): binary byte 0x01 (not FASTA or FASTQ text)"},
      {">c1\nACGTACGTAC\n>c2\nAC\nGT\002AA\n", "record 2 (line 5): binary byte 0x02 (not FASTA or FASTQ text)"},
      {"@r1\nACGT\001ACGT\n+\nIIIIIIIII\n", "record 1 (line 2): binary byte 0x01 (not FASTA or FASTQ text)"},
      {std::string("@r1\nACGT\n+\nIIII\n@r2\nAC\0T\n+\nIIII\n", 32),
       "record 2 (line 6): binary byte 0x00 (not FASTA or FASTQ text)"},
      // Records in lone CRs joined to LF lines, which would be one header line (the record of a
      // lone-CR file, or with a CR inside an LF line before another byte, are read).
      {">q1\rACGT\r>q2\rAC\r>q3\nGG\n", "line 1: " + joined},
      {">q1\nACGT\n>q2\rAC\r>q3\rGG\n", "line 3: " + joined},
      {"@r1\rAC\r+\rII\r@r2\nGG\n+\nII\n", "line 1: " + joined},
      // Lines joined by lone CRs with no record start among them: a header that would swallow them.
      {">q1\rACGT\rAC\nGG\n", "line 1: " + joined},
  };
  for (const auto& c : cases) {
    auto r = read_text(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message, c.message);
    auto t = read_fasta_text(c.text);
    ASSERT_FALSE(t.ok()) << c.text;
    EXPECT_EQ(t.error().message, c.message);
  }
  TempDir dir;
  auto missing = read_fasta(dir / "absent.fa");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message.rfind("I/O error: ", 0), 0u);
  EXPECT_EQ(InputError{"x"}.display(), "Erreur de parsing FASTA/FASTQ : x");
}

TEST(Query, Encoders) {
  EXPECT_EQ(encode_query_nucl(b("ACGTA")), (Bytes{0x1B, 0x00}));
  EXPECT_EQ(encode_query_nucl(b("ACGN")), (Bytes{0x18}));
  EXPECT_EQ(encode_query_nucl(b("acgt")), (Bytes{0x1B}));
  EXPECT_TRUE(encode_query_nucl(b("")).empty());
  EXPECT_EQ(encode_query_prot(b("acd*")), (Bytes{1, 3, 4, 25}));
  EXPECT_EQ(encode_query_prot(b("A1-")), (Bytes{1, 0, 0}));
  EXPECT_EQ(encode_query_prot(b("BJOUXZ\x80")), (Bytes{2, 27, 26, 24, 21, 23, 0}));
  EXPECT_EQ(reverse_complement(b("AcgtNRu")), b("UYNACGT"));
  EXPECT_EQ(reverse_complement(b("swmkbdhvx-")), b("-XBDHVMKWS"));
  auto [plus, minus] = split_query(b("ACGG"));
  EXPECT_EQ(plus, b("ACGG"));
  EXPECT_EQ(minus, b("CCGT"));
}

}  // namespace
}  // namespace orvan::search::input
