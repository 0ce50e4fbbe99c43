// The binary alignment archive: exact bytes of its pieces and a full write/read round trip.
#include "orvan/protscan/psa.hpp"

#include <gtest/gtest.h>

#include "test_files.hpp"

namespace orvan::protscan {
namespace {

class PsaTest : public testing::TempDir {};

// Fills only the score, the two begins and the transcript, which the expected bytes in these tests
// spell out; the rest of Hsp keeps its defaults.
Hsp psa_hsp(std::int32_t score, std::int32_t qbegin, std::int32_t sbegin, const std::string& transcript) {
  Hsp h;
  h.score = score;
  h.query_range.begin = qbegin;
  h.subject_range.begin = sbegin;
  h.transcript.assign(transcript.begin(), transcript.end());
  return h;
}

TEST_F(PsaTest, InitWritesTheEmptyHeaders) {
  {
    OutputFile out = OutputFile::create(path("a.psa"));
    psa::init_psa(out);
    out.close();
  }
  const auto bytes = read_bytes(path("a.psa"));
  ASSERT_EQ(bytes.size(), 2448u);
  const std::vector<std::uint8_t> head = {0x6b, 0xe3, 0x3e, 0x6d, 0x47, 0x53, 0x0e, 0x3c, 1, 0, 0, 0,
                                          0,    0,    0,    0,    178,  0,    0,    0,    0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 24), head);
  // The zeros hold the place of the header values that finish_psa fills in once the records are
  // written.
  EXPECT_TRUE(std::all_of(bytes.begin() + 24, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  // Without finish_psa the archive is refused.
  EXPECT_THROW(read_psa(path("a.psa")), IoError);
}

TEST_F(PsaTest, PackedFieldsFlagsAndTranscripts) {
  // Each residue takes five bits, lowest bits first: 1 | 2 << 5 | 3 << 10 is 0x0c41, stored low
  // byte first. Ten residues need 50 bits and so 7 bytes; eight fill exactly 40 bits and must not
  // gain a sixth byte.
  EXPECT_EQ(psa::pack_aa_sequence(std::vector<std::int8_t>{1, 2, 3}), (std::vector<std::uint8_t>{0x41, 0x0c}));
  EXPECT_EQ(psa::pack_aa_sequence(std::vector<std::int8_t>(10, 7)).size(), 7u);
  EXPECT_EQ(psa::pack_aa_sequence(std::vector<std::int8_t>(8, 7)).size(), 5u);

  struct Case {
    Hsp hsp;
    std::int32_t frame;
    std::vector<std::uint8_t> bytes;  // after the subject ordinal
  };
  // The first byte is the flag. Its bit pairs 0-1, 2-3 and 4-5 give the widths of score, query
  // begin and subject begin: 0 for one byte, 1 for two, 2 for four. So 0x21 means a two-byte score
  // (300), a one-byte query begin (5) and a four-byte subject begin (70000). Frame 3 sets bit 6,
  // frames 0 and 1 leave it clear. A score of -4 is stored as 0, Z gets the same code as M, and a
  // zero ends the transcript.
  const std::vector<Case> cases = {
      {psa_hsp(300, 5, 70000, ""), 0, {0x21, 0x2c, 0x01, 5, 0x70, 0x11, 0x01, 0x00, 0}},
      {psa_hsp(-4, 255, 256, "MXID"), 3, {0x50, 0, 255, 0x00, 0x01, 1, 2, 3, 4, 0}},
      {psa_hsp(65535, 65536, 0, "MZ"), 1, {0x09, 0xff, 0xff, 0x00, 0x00, 0x01, 0x00, 0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buf;
    psa::write_hsp_record(buf, c.hsp, 0x01020304, c.frame);
    // Stops the test here if the record is too short, since the iterators below step four bytes
    // into it.
    ASSERT_GE(buf.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 4), (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin() + 4, buf.end()), c.bytes) << c.hsp.score;
  }
  // The last argument adds the top bit: 0x21 becomes 0xa1.
  EXPECT_EQ(psa::get_segment_flag(psa_hsp(300, 5, 70000, ""), 0, true), 0xa1);

  // The two bytes already in the buffer show that a record is appended and that start is its
  // offset in the buffer, not zero.
  std::vector<std::uint8_t> buf = {9, 9};
  const std::size_t start = psa::write_query_record(buf, "  q1 first query", std::vector<std::int8_t>{1, 2, 3}, 7);
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(psa::finish_query_record(buf, start), 6u);
  // The size field leaves itself out: 4 bytes of residue count, 3 of name with its zero, 1 of flag
  // and 2 of packed residues make 10. The name is the first word of the title, leading blanks
  // skipped.
  EXPECT_EQ(buf, (std::vector<std::uint8_t>{9, 9, 10, 0, 0, 0, 3, 0, 0, 0, 'q', '1', 0, 7, 0x41, 0x0c}));
  // Three bytes before the end there is no room for the four-byte size field.
  EXPECT_THROW(psa::finish_query_record(buf, buf.size() - 3), base::Error);

  const DaaHeader2 h =
      DaaHeader2::with_alignment_params(3, 900, 11, 1, 0, 0, 0.041, 0.267, 1e-3, "A_MATRIX_NAME_OF_20B", 2);
  // The name is cut to 15 characters so that a terminating zero still fits; without it, reading
  // the field as a C string would run on.
  EXPECT_EQ(std::string(h.score_matrix.data()), "A_MATRIX_NAME_O");
  EXPECT_EQ(h.block_types[2], 3);
  EXPECT_EQ(h.block_types[3], 0);
}

TEST_F(PsaTest, RoundTripAndTrailingBlocks) {
  const std::vector<std::string> names = {"subj1", "subj2", "subj3"};
  const std::vector<std::int32_t> lengths = {120, 70000, 5};
  DaaHeader2 header = DaaHeader2::with_alignment_params(3, 70125, 11, 1, 0, 0, 0.041, 0.267, 1e-3, "BLOSUM62", 2);
  std::vector<std::int8_t> q1;
  for (int i = 0; i < 37; ++i) q1.push_back(static_cast<std::int8_t>(i % 25));
  {
    OutputFile out = OutputFile::create(path("r.psa"));
    psa::init_psa(out);
    std::vector<std::uint8_t> buf;
    std::size_t start = psa::write_query_record(buf, "query_one desc", q1, 1);
    // Transcripts of matches only, and ones ending in a match: their ends must still be found.
    psa::write_hsp_record(buf, psa_hsp(300, 5, 69000, "MMMMM"), 1, 0);
    psa::write_hsp_record(buf, psa_hsp(40, 0, 3, "MXIDM"), 2, 4);
    psa::finish_query_record(buf, start);
    start = psa::write_query_record(buf, "", {}, 0);
    psa::finish_query_record(buf, start);
    out.write_all(buf);
    psa::finish_psa(out, header, names, lengths, 2);
    out.close();
  }
  // finish_psa has filled in the caller's header: three names of five characters and a zero take
  // 18 bytes, three four-byte lengths take 12.
  EXPECT_EQ(header.block_sizes[1], 18u);
  EXPECT_EQ(header.block_sizes[2], 12u);
  EXPECT_EQ(header.db_sequences_used, 3u);
  const PsaArchive a = read_psa(path("r.psa"));
  EXPECT_EQ(a.header, header);
  EXPECT_EQ(a.subject_names, names);
  EXPECT_EQ(a.subject_lengths, lengths);
  ASSERT_EQ(a.queries.size(), 2u);
  EXPECT_EQ(a.queries[0].name, "query_one");
  EXPECT_EQ(a.queries[0].flag, 1);
  EXPECT_EQ(a.queries[0].residues, q1);
  EXPECT_EQ(a.queries[0].alignments,
            (std::vector<PsaAlignment>{{1, 0x21, 300, 5, 69000, "MMMMM"}, {2, 0x40, 40, 0, 3, "MXIDM"}}));
  EXPECT_EQ(a.queries[1], (PsaQuery{"", 0, {}, {}}));

  // A truncated archive is refused, and a compressed output cannot be finished.
  auto bytes = read_bytes(path("r.psa"));
  bytes.resize(bytes.size() - 2);
  write_bytes(path("cut.psa"), bytes);
  EXPECT_THROW(read_psa(path("cut.psa")), IoError);
  OutputFile gz = OutputFile::create(path("z.psa.gz"), Compressor::Gzip);
  // Starting a compressed archive works; only finishing fails, because the headers at the front
  // must then be rewritten.
  psa::init_psa(gz);
  try {
    psa::finish_psa(gz, header, names, lengths, 0);
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::NotSupported);
  }
}

}  // namespace
}  // namespace orvan::protscan
