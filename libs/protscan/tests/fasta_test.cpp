/*
 * Checks how FASTA text becomes records of a title and numeric letter codes, and which inputs are
 * refused with an error. The fixture writes a string to a temporary file, opens it and returns its
 * records; the nucleotide and block tests open their reader themselves because they step through
 * it. The last test carries parsed records on into a database file and back, and is skipped where
 * the gene file is not installed.
 */
#include "orvan/protscan/fasta.hpp"

#include <filesystem>

#include "test_files.hpp"

namespace orvan::protscan {
namespace {

using Codes = std::vector<std::int8_t>;
class FastaTest : public testing::TempDir {
 protected:
  // Each call overwrites in.fa, so one test can run many texts in turn, and the file stays there
  // for a test that opens it again. NUL bytes and invalid UTF-8 reach the reader unchanged.
  std::vector<FastaRecord> read(const std::string& text) {
    write_bytes(path("in.fa"), std::vector<std::uint8_t>(text.begin(), text.end()));
    return FastaFile::open(path("in.fa")).read_all();
  }
};

TEST_F(FastaTest, RecordsAndTheirEdges) {
  struct Case {
    std::string text;
    std::vector<FastaRecord> want;
  };
  // Text before the first header is skipped if a header follows, and a blank line does not end a
  // record. In the >t record OU-*_bjzx give nine codes, while '.', '1' and '[' are dropped. The
  // byte 0xff is not valid UTF-8 and becomes U+FFFD in the title.
  const std::vector<Case> cases = {
      {"", {}},
      {" \n\r\n", {}},
      {">\nA\n", {{"", {0}}}},
      {">x\nacgt\n", {{"x", {0, 4, 7, 16}}}},
      {">x\r\nAC G\t \r\n", {{"x", {0, 4, 7}}}},
      {"junk\n>  a  b \n\nA\n\nR\n>c\n", {{"a  b", {0, 1}}, {"c", {}}}},
      {">a\n>b\nW", {{"a", {}}, {"b", {17}}}},
      {">a\nW\n>last", {{"a", {17}}, {"last", {}}}},
      {">t\nOU-*_bjzx.1[\n", {{"t", {23, 23, 23, 24, 25, 20, 21, 22, 23}}}},
      {">\xff title\nA\n", {{"\xef\xbf\xbd title", {0}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << c.text;
}

// An input that is no FASTA is not read as one that holds no record, nor a sequence with binary
// bytes as letters dropped: a FASTQ (whose quality lines may begin with '>'), NUL bytes, text
// without a header, a header followed by binary bytes (random bytes, or a file whose end was zeroed).
TEST_F(FastaTest, InputThatIsNoFastaIsAnError) {
  const std::string in = path("in.fa");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"@r1\nMKV\n+\n>>>\n", in + ": FASTQ, not FASTA (its first record begins with '@')"},
      {std::string(4096, '\0'), in + ": not FASTA (binary byte 0x00 before any '>' header)"},
      {"\n\x01\x02>x\n", in + ": not FASTA (binary byte 0x01 before any '>' header)"},
      {"no header\nACGT\n", in + ": not FASTA (no line begins with '>')"},
      {">p1\nMKV\n" + std::string(100, '\0'), in + ": record 1 (line 3): binary byte 0x00 (not FASTA or FASTQ text)"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(message);
    try {
      read(text);
      ADD_FAILURE() << "read as FASTA";
    } catch (const IoError& e) {
      EXPECT_EQ(e.kind(), IoError::Kind::Format);
      EXPECT_EQ(std::string(e.what()), "File format error: " + message);
    }
  }
}

TEST_F(FastaTest, NucleotideCodes) {
  // Codes differ from the protein ones: c is 1 here, 4 there. Both t and u give 3, N and r give 4,
  // and E, X and o are dropped, so ten letters leave seven codes.
  write_bytes(path("dna.fa"), {'>', 'd', '\n', 'a', 'c', 'g', 't', 'u', 'N', 'r', 'E', 'X', 'o', '\n'});
  auto in = DnaFastaFile::open(path("dna.fa"));
  const auto r = in.read_record();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sequence, (Codes{0, 1, 2, 3, 3, 4, 4}));
  EXPECT_FALSE(in.read_record());
}

TEST_F(FastaTest, GzipInputReadsTheSame) {
  const std::string text = ">p1 one\nMKV\nLA\n>p2\nW\n";
  write_bytes(path("in.fa.gz"), gzip(std::vector<std::uint8_t>(text.begin(), text.end())));
  EXPECT_EQ(FastaFile::open(path("in.fa.gz")).read_all(), read(text));
}

TEST_F(FastaTest, BlocksStopOnceTheyReachTheLetterBound) {
  // Called for the file it leaves behind; the result is not needed.
  read(">a\nAAAAAA\n>b\nRRRRRR\n>c\nNNNNNN\n");
  FastaSequenceFile file(FastaFile::open(path("in.fa")));
  // A bound of 0 is reached before a record is taken, so record a is still there for the next
  // call.
  EXPECT_TRUE(file.load_block(0).sequences.empty());
  // Record a brings 6 letters, still under 10, so b is taken whole and the block ends at 12.
  const Block first = file.load_block(10);
  EXPECT_EQ(first.titles, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(first.total_letters, 12u);
  const Block second = file.load_block(10);
  EXPECT_EQ(second.titles, (std::vector<std::string>{"c"}));
  EXPECT_TRUE(file.load_block(10).sequences.empty());
  EXPECT_EQ(file.records_read(), 3u);
  EXPECT_EQ(file.letters_read(), 18u);
}

// The reference genes read as nucleotides, stored in a database and read back unchanged.
TEST_F(FastaTest, ReferenceGenesRoundTripThroughTheDatabase) {
  const std::string genes = "/usr/share/resfinder/db/beta-lactam.fsa";
  if (!std::filesystem::exists(genes)) GTEST_SKIP() << "reference genes not installed";
  auto in = DnaFastaFile::open(genes);
  std::vector<SequenceRecord> records;
  while (auto r = in.read_record()) records.emplace_back(std::move(r->sequence), std::move(r->title));
  ASSERT_GT(records.size(), 100u);
  for (const auto& [seq, title] : records) {
    EXPECT_FALSE(seq.empty()) << title;
    EXPECT_FALSE(title.empty());
  }
  make_db(path("genes.psdb"), records, 178);
  EXPECT_EQ(read_all_sequences(path("genes.psdb")).second, records);
}

}  // namespace
}  // namespace orvan::protscan
