// The nucleotide kernels and the nucleotide search command.
#include "orvan/protscan/lsearchn.hpp"

#include <gtest/gtest.h>

#include "orvan/protscan/dp.hpp"
#include "orvan/protscan/io.hpp"
#include "test_files.hpp"

namespace orvan::protscan {
namespace {

std::vector<std::int8_t> dna(std::string_view s) { return fasta_bytes_to_dna(s); }

TEST(DnaAlign, WindowMaskAndKernels) {
  auto ac = dna(std::string(20, 'A') + std::string(20, 'C'));
  std::string alternating;
  for (int i = 0; i < 40; ++i) alternating += i % 2 ? 'C' : 'A';
  auto alt = dna(alternating);
  dust_mask_window(alt, 32, 2);
  for (auto b : alt) EXPECT_TRUE(static_cast<std::uint8_t>(b) & 0x80);
  auto short_one = dna(alternating.substr(0, 31));
  const auto before = short_one;
  dust_mask_window(short_one, 32, 2);
  EXPECT_EQ(short_one, before);
  dust_mask_window(short_one, 3, 2);
  EXPECT_EQ(short_one, before);
  auto three = dna("ACG" + std::string(29, 'A'));
  dust_mask_window(three, 32, 2);
  EXPECT_FALSE(static_cast<std::uint8_t>(three[0]) & 0x80);

  const DnaScoring scoring;
  const auto palindrome = dna("ACGTACGT");
  const auto h = align_dna_with_strand(palindrome, palindrome, scoring, 4, 4, 8);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->score, 16);
  EXPECT_EQ(h->strand, 0);
  EXPECT_EQ(std::string(h->transcript.begin(), h->transcript.end()), "MMMMMMMM");

  const auto subject = dna("GGGGAAACCCTTTGACGGGG");
  const auto query = dna("CGTCAAAGGGTTT");  // the reverse complement of AAACCCTTTGACG
  const auto r = align_dna_with_strand(query, subject, scoring, query.size() / 2, subject.size() / 2, 16);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->strand, 1);
  EXPECT_EQ(r->identities, 13);

  // N against N scores 0 and reads "X"; a masked base against the same base reads "M".
  auto masked = dna("ACGTNACGT");
  masked[2] = static_cast<std::int8_t>(masked[2] | 0x80);
  const auto n = dna_banded_sw_traceback(masked, dna("ACGTNACGT"), scoring, 4, 4, 8);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(std::string(n->transcript.begin(), n->transcript.end()), "MMMMXMMMM");
  EXPECT_EQ(n->score, 14);
  EXPECT_FALSE(dna_banded_sw_traceback(dna("AC"), dna("AC"), scoring, 2, 0, 8).has_value());
}

class Lsearchn : public testing::TempDir {
 protected:
  void put(const std::string& name, const std::string& text) { write_bytes(path(name), {text.begin(), text.end()}); }
  std::string get(const std::string& name) {
    const auto b = read_bytes(path(name));
    return {b.begin(), b.end()};
  }
};

TEST_F(Lsearchn, ReadsSearchesAndWrites) {
  EXPECT_EQ(fasta_bytes_to_dna("ACGTUacgtuNR 1"), (std::vector<std::int8_t>{0, 1, 2, 3, 3, 0, 1, 2, 3, 3, 4, 4, 4, 4}));
  put("db.fa",
      ">s1 first "
      "subject\r\nTTGCATGCGATCGATCGTAGCTAGCTAGGATCCGATCGATGCATGCTAGCTAGGCTAGCATCGACGT\n>\nACGT\n>s3\nGGGGGGGGGGCCCCC");
  const auto records = read_dna_fasta(path("db.fa"));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].title, "s1 first subject");
  EXPECT_EQ(records[1].title, "");
  EXPECT_EQ(records[2].sequence.size(), 15u);
  // Old Mac line ends (a lone CR) read as LFs.
  put("cr.fa", ">s1 first subject\rTTGCA\rTGCGA\r>\rACGT\r>s3\rGGGGGGGGGGCCCCC\r");
  const auto cr = read_dna_fasta(path("cr.fa"));
  ASSERT_EQ(cr.size(), 3u);
  EXPECT_EQ(cr[0].title, "s1 first subject");
  EXPECT_EQ(cr[0].sequence, fasta_bytes_to_dna("TTGCATGCGA"));
  EXPECT_EQ(cr[1].title, "");
  EXPECT_EQ(cr[2].sequence.size(), 15u);

  put("q.fa", ">q1 a query\nGCATGCGATCGATCGTAGCTAGCTAGGATCCGATCGATGCATGC\n>q2\nTTTTTTTTTTTTTTTTTTTT\n");
  LsearchnArgs args;
  args.db = path("db.fa");
  args.query = path("q.fa");
  args.out = path("out.tsv");
  const auto counts = run_lsearchn_command(args);
  EXPECT_EQ(counts, (LsearchnCounts{1, 1}));
  const std::string out = get("out.tsv");
  EXPECT_EQ(out.substr(0, out.find('\t', out.find('\t') + 1)), "q1\ts1");
  EXPECT_NE(out.find("\t100.00\t44\t0\t0\t1\t44\t"), std::string::npos) << out;

  args.general.total_nodes = 2;
  args.general.node_id = 1;  // only q2, which finds nothing
  EXPECT_EQ(run_lsearchn_command(args), (LsearchnCounts{0, 0}));
  EXPECT_EQ(get("out.tsv"), "");

  args.general.total_nodes = 0;
  try {
    run_lsearchn_command(args);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "File format error: --total-nodes must be >= 1");
  }
  args.query.reset();
  EXPECT_THROW(run_lsearchn_command(args), IoError);
  args.query = path("missing.fa");
  EXPECT_THROW(run_lsearchn_command(args), IoError);
}

// In a file with LFs a CR inside a sequence line stays and encodes as an unknown base: a subject
// with a CR after its base 150 is searched as its twin with an N there (one mismatch in the hit),
// not as a subject cut into two lines.
TEST_F(Lsearchn, CrInsideASequenceLineIsAnUnknownBase) {
  std::string subject;
  std::uint32_t x = 7;
  for (int i = 0; i < 300; ++i) subject += "ACGT"[(x = x * 1103515245u + 12345u) >> 30];
  put("q.fa", ">q\n" + subject.substr(100, 150) + "\n");
  std::string outs[2];
  for (int twin = 0; twin < 2; ++twin) {
    put("db.fa", ">s\n" + subject.substr(0, 150) + (twin == 0 ? "\r" : "N") + subject.substr(150) + "\n");
    LsearchnArgs args;
    args.db = path("db.fa");
    args.query = path("q.fa");
    args.out = path("out.tsv");
    run_lsearchn_command(args);
    outs[twin] = get("out.tsv");
  }
  EXPECT_EQ(outs[0], outs[1]);
  EXPECT_NE(outs[1].find("\t99.34\t151\t"), std::string::npos) << outs[1];
  EXPECT_NE(outs[1].find("\t251\t"), std::string::npos) << outs[1];
}

TEST_F(Lsearchn, BytesThatAreNoFastaTextAreRefusedNamingTheFile) {
  // A file of zeros has no header and would be a file of no sequence; a NUL in a sequence line
  // would be read as an unknown base. Either file, query or database, is refused.
  const std::string good = ">s1\nGCATGCGATCGATCGTAGCTAGCTAGGATCCGATCGATGCATGC\n";
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"zeros", std::string(300, '\0'), "line 1: binary byte 0x00 (not FASTA text)"},
      {"a NUL in a sequence line", std::string(">s1\nGCATGCG\nATCG") + '\0' + "ATCG\n",
       "line 3: binary byte 0x00 (not FASTA text)"},
      {"a control byte before the header", "\x02\n" + good, "line 1: binary byte 0x02"},
  };
  put("good.fa", good);
  for (const Case& c : cases) {
    put("bad.fa", c.text);
    for (const bool query : {true, false}) {
      LsearchnArgs args;
      args.query = path(query ? "bad.fa" : "good.fa");
      args.db = path(query ? "good.fa" : "bad.fa");
      args.out = path("out.tsv");
      put("out.tsv", "before");
      try {
        run_lsearchn_command(args);
        ADD_FAILURE() << c.name << (query ? " query" : " database") << ": accepted";
      } catch (const IoError& e) {
        EXPECT_EQ(e.kind(), IoError::Kind::Format);
        EXPECT_NE(std::string(e.what()).find(path("bad.fa") + ": " + c.reason), std::string::npos) << e.what();
      }
      EXPECT_EQ(get("out.tsv"), "before") << c.name;
    }
  }
  // A header may hold any byte (some databases separate titles with 0x01); text without a header
  // is still a file of no sequence.
  put("titles.fa", ">s1\x01other title\nGCATGCGATCGATCGTAGCTAGCTAGGATCCGATCGATGCATGC\n");
  EXPECT_EQ(read_dna_fasta(path("titles.fa")).size(), 1u);
  put("bare.fa", "ACGT\n");
  EXPECT_TRUE(read_dna_fasta(path("bare.fa")).empty());
}

TEST_F(Lsearchn, ADatabaseOfNoSequenceOrACompressedFileIsRefusedNamingIt) {
  // Searched, a database of no sequence passed for one that found no hit; a compressed file was
  // refused as text that is not UTF-8.
  put("good.fa", ">s1\nGCATGCGATCGATCGTAGCTAGCTAGGATCCGATCGATGCATGC\n");
  const std::string none = ": no sequence: the database is empty or holds blank lines only";
  const std::string packed = ": gzip-compressed; this command reads plain text (decompress it first)";
  struct Case {
    const char* name;
    std::string text;
    bool query;
    std::string reason;  // empty: searched
  };
  const Case cases[] = {
      {"an empty database", "", false, none},
      {"a database of blank lines", "\n \n\r\n\t\n", false, none},
      {"a compressed database", std::string("\x1f\x8b\x08\x00\xff\xfe", 6), false, packed},
      {"a compressed query", std::string("\x1f\x8b\x08\x00\xff\xfe", 6), true, packed},
      {"an empty query (no query: no hit)", "", true, ""},
  };
  for (const Case& c : cases) {
    put("bad.fa", c.text);
    LsearchnArgs args;
    args.query = path(c.query ? "bad.fa" : "good.fa");
    args.db = path(c.query ? "good.fa" : "bad.fa");
    args.out = path("out.tsv");
    try {
      run_lsearchn_command(args);
      EXPECT_TRUE(c.reason.empty()) << c.name << ": accepted";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(path("bad.fa") + c.reason), std::string::npos) << c.name << ": " << e.what();
      EXPECT_FALSE(c.reason.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace orvan::protscan
