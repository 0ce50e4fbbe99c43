/*
 * Writes small FASTQ and gzip files to a temporary directory, reads them back, and compares the
 * records, or the text of the InputError, with what is expected. Single-file cases mostly go
 * through read_all, which drains a file, and error_of, which runs read_all and hands back what it
 * threw. Pair tests call the reader step by step, so that the pairs delivered before a failure can
 * be counted. Messages are matched as text, so rewording one in the reader means changing it here
 * too.
 */
#include <gtest/gtest.h>

#include "orvan/readscrub/fastq_reader.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

using test::TempDir;

// Stops when try_read returns false, the normal end of input. Malformed input throws InputError
// instead, which passes through to the caller, and the records gathered so far are lost with it.
std::vector<Read> read_all(const std::string& path, bool phred64 = false) {
  FastqReader r(path, phred64);
  std::vector<Read> out;
  Read rec;
  while (r.try_read(rec)) out.push_back(rec);
  return out;
}

// Catches errors from opening the file as well as from any record in it, since read_all does both.
// If nothing is thrown, the test is marked failed but goes on with an empty error, so the caller's
// message comparison fails too.
InputError error_of(const std::string& path) {
  try {
    read_all(path);
  } catch (const InputError& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << path;
  return InputError("");
}

TEST(FastqReader, ReadsRecordsAcrossLineEndings) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> seqs;
  };
  // The expected sequences also fix how carriage returns are cut: "AC\r\r\n" gives "AC", so more
  // than one before the line feed is dropped, while in a file without any line feed a lone one
  // ends the line. An empty sequence with an empty quality is still a record, not an end of input.
  std::vector<Case> cases = {
      {"last line without line end", "@a\nACGT\n+\nIIII\n@b\nGG\n+\nII", {"ACGT", "GG"}},
      {"blank lines skipped", "\n\n@a\nAC\n+\nII\n\n\n@b\nT\n+\nI\n", {"AC", "T"}},
      {"blank lines only", "\n\n\n", {}},
      // Lines outside a record are skipped, a record that lost its header with them.
      {"stray lines skipped", "notes\n@a\nAC\n+\nII\n>junk\n@b\nT\n+\nI\nG\n+\nI\n", {"AC", "T"}},
      {"empty sequence", "@r\n\n+\n\n", {""}},
      {"carriage returns", "@a\r\nAC\r\n+\r\nII\r\n@b\nAC\r\r\n+\nII\n", {"AC", "AC"}},
      {"lone carriage returns (old Mac)", "@a\rAC\r+\rII\r\r@b\rGTT\r+\rIII", {"AC", "GTT"}},
      // In a file with LFs a CR that no LF follows is a byte of its line: the header's here.
      {"a carriage return inside a header line", "@r1 desc\rx\nAC\n+\nII\n@b\nG\r\r\n+\nI\n", {"AC", "G"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.file("in.fq");
    test::write_file(path, c.content);
    auto reads = read_all(path);
    // ASSERT, because the loop below indexes c.seqs by the position in reads and would run past
    // its end if extra records came back.
    ASSERT_EQ(reads.size(), c.seqs.size()) << c.name;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].seq, c.seqs[i]) << c.name;
      EXPECT_EQ(reads[i].quality.size(), reads[i].seq.size()) << c.name;
    }
  }
}

TEST(FastqReader, MalformedRecordsGiveTheirMessages) {
  TempDir dir;
  std::string path = dir.file("bad.fq");
  test::write_file(path, "@r\n");
  InputError e = error_of(path);
  EXPECT_EQ(e.message(), "'+' expected at line 3 of " + path);
  EXPECT_EQ(e.lines(), std::vector<std::string>{"Expected '+', got "});
  // The line named is the separator's, counted over blank lines and earlier records.
  const std::pair<std::string, std::string> misplaced[] = {
      {"@a\nAC\n+\nII\n\n@b\nAC\nX\nII\n", "'+' expected at line 8 of "},
      {"@a\nACGT\n-\nIIII\n", "'+' expected at line 3 of "},
  };
  for (const auto& [content, start] : misplaced) {
    test::write_file(path, content);
    e = error_of(path);
    EXPECT_EQ(e.message(), start + path);
  }

  test::write_file(path, "@r\nACGT\n+\nIII\n");
  e = error_of(path);
  EXPECT_EQ(e.message(), "sequence and quality have different length at line 4 of " + path);
  EXPECT_EQ(e.lines(),
            (std::vector<std::string>{"ERROR: sequence and quality have different length:", "@r", "ACGT", "+", "III"}));
  // The line named is the quality line of the record, counted over blank lines and earlier records;
  // a last record without a final line end is named the same.
  for (const auto& [content, line] : std::vector<std::pair<std::string, int>>{
           {"@a\nAC\n+\nII\n\n@b\nACGT\n+\nIIIII\n", 9}, {"@a\nAC\n+\nII\n@b\nACGT\n+\nII", 8}}) {
    test::write_file(path, content);
    e = error_of(path);
    EXPECT_EQ(e.message(),
              "sequence and quality have different length at line " + std::to_string(line) + " of " + path);
  }

  // The index in the message counts from 0 and includes the '@': in "@b\xff" the bad byte is at 2.
  // The record number counts from 1, so the good record before it makes this one record 2.
  test::write_file(path, "@ok\nA\n+\nI\n@b\xff\nA\n+\nI\n");
  e = error_of(path);
  EXPECT_EQ(e.message(), "readscrub: non-UTF-8 byte in a read name of " + path +
                             " (record 2): invalid utf-8 sequence of 1 bytes from index 2");
}

// Stray lines around real records are skipped, as ReadsRecordsAcrossLineEndings shows. Here no
// line starts with '@', so no record is ever found and the first non-blank line is reported.
TEST(FastqReader, InputThatIsNotFastqNamesFileAndLine) {
  struct Case {
    const char* what;
    std::string content;
    std::string expected;  // the message after the file name
  };
  // Holds the four characters \x01 forty times, the escaped form in the message and not the raw
  // byte. The input has 50 such bytes, so the quote is cut after 40 input bytes, not 40 printed
  // characters, and "..." follows.
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "\\x01";
  // The xz bytes need an explicit length because they contain NULs, which would end a plain
  // literal early. Its first byte is a separate literal since the '7' after it would otherwise be
  // read as part of the hex escape.
  const std::vector<Case> cases = {
      {"FASTA", ">contig1\nACGT\n", "line 1 should begin a record with '@' but reads \">contig1\""},
      {"plain text", "\nsome notes\n", "line 2 should begin a record with '@' but reads \"some notes\""},
      {"FASTA of several records", ">contig1\nACGT\n>contig2\nGG\n", "line 1 should begin a record with '@' but reads \">contig1\""},
      {"a long binary line", std::string(50, '\x01'), "reads \"" + forty + "...\""},
      // A compression it does not read is named after the first bytes.
      {"bzip2", "BZh91AY&SY\xfc\x85",
       "reads \"BZh91AY&SY\\xfc\\x85\" (bzip2 data: readscrub reads plain or gzip FASTQ only)"},
      {"xz",
       std::string("\xfd"
                   "7zXZ\0\0\x04",
                   8),
       "\\x00\\x04\" (xz data: readscrub reads plain or gzip FASTQ only)"},
      {"zstd", "\x28\xb5\x2f\xfd$P", "(zstd data: readscrub reads plain or gzip FASTQ only)"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.file("in.fq");
    test::write_file(path, c.content);
    std::string msg = error_of(path).message();
    // rfind with position 0 can match only at the start, so this checks the prefix. The expected
    // part is searched for anywhere, as some cases give only the tail of the message.
    EXPECT_EQ(msg.rfind("readscrub: " + path + " is not FASTQ: ", 0), 0u) << c.what << ": " << msg;
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
  }
}

TEST(FastqReader, GzipDetectionFollowsTheExactSuffix) {
  TempDir dir;
  std::string content = "@a\nACGT\n+\nIIII\n";
  // upper-case suffix: read as plain text
  test::write_file(dir.file("reads.fq.GZ"), content);
  EXPECT_EQ(read_all(dir.file("reads.fq.GZ")).size(), 1u);
  // gzip content without the suffix: plain text, which is not FASTQ
  test::write_gzip(dir.file("reads.fq"), {content});
  EXPECT_NE(error_of(dir.file("reads.fq")).message().find("is not FASTQ: line 1"), std::string::npos);
  EXPECT_NE(error_of(dir.file("reads.fq")).message().find("(gzip data: a compressed input needs a name ending in"),
            std::string::npos);
  // a nine-byte ".gz" file fails at opening
  test::write_file(dir.file("tiny.gz"), std::string("\x1f\x8b\x08\0\0\0\0\0\0", 9));
  // Only the constructor is called, so the error has to come from opening. The fixed part of a
  // gzip header takes ten bytes, one more than this file has.
  try {
    FastqReader r(dir.file("tiny.gz"), false);
    FAIL();
  } catch (const InputError& e) {
    EXPECT_EQ(e.message(), "igzip: Error invalid gzip header found: " + dir.file("tiny.gz"));
  }
  try {
    FastqReader r(dir.file("missing.fq"), false);
    FAIL();
  } catch (const InputError& e) {
    EXPECT_EQ(e.message(), "Failed to open file: " + dir.file("missing.fq"));
  }
}

TEST(FastqReader, GzipMembersAndTruncation) {
  TempDir dir;
  std::string a = "@a\nACGT\n+\nIIII\n", b = "@b\nGG\n+\nII\n";
  // Three gzip members in one file: reading must carry on past the end of the first to return all
  // three records.
  test::write_gzip(dir.file("multi.fq.gz"), {a, b, a});
  EXPECT_EQ(read_all(dir.file("multi.fq.gz")).size(), 3u);

  std::string big;
  for (int i = 0; i < 2000; ++i)
    big += "@r" + std::to_string(i) + "\n" + test::random_bases(100, i) + "\n+\n" + std::string(100, 'I') + "\n";
  test::write_gzip(dir.file("full.fq.gz"), {big});
  std::string bytes = test::read_file(dir.file("full.fq.gz"));
  // Half of the compressed bytes ends inside the data. The records before the cut do not turn this
  // into a normal end of input: the reader must still throw.
  test::write_file(dir.file("cut.fq.gz"), bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(error_of(dir.file("cut.fq.gz")).message(), "igzip: unexpected eof: " + dir.file("cut.fq.gz"));

  test::write_file(dir.file("trail.fq.gz"), bytes + "garbage!");
  EXPECT_EQ(error_of(dir.file("trail.fq.gz")).message(),
            "igzip: invalid gzip header found: " + dir.file("trail.fq.gz"));
  // Zero bytes after the last member (a copy padded to a block size) are no data; a byte after
  // them is refused as any other trailing byte.
  test::write_file(dir.file("padded.fq.gz"), bytes + std::string(10000, '\0'));
  EXPECT_EQ(read_all(dir.file("padded.fq.gz")).size(), 2000u);
  test::write_file(dir.file("padded-trail.fq.gz"), bytes + std::string(10000, '\0') + "x");
  EXPECT_EQ(error_of(dir.file("padded-trail.fq.gz")).message(),
            "igzip: invalid gzip header found: " + dir.file("padded-trail.fq.gz"));

  std::string corrupt = bytes;
  // Bytes 20 to 59 are changed and the start of the file is left alone, so the header is accepted
  // and the failure comes from decompression. Only the message's beginning is compared, leaving
  // the detail after the last colon open.
  for (std::size_t i = 20; i < 60; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  test::write_file(dir.file("corrupt.fq.gz"), corrupt);
  EXPECT_EQ(error_of(dir.file("corrupt.fq.gz"))
                .message()
                .rfind("igzip: encountered while decompressing file: " + dir.file("corrupt.fq.gz") + ": ", 0),
            0u);
}

TEST(FastqReader, Phred64IsConverted) {
  TempDir dir;
  test::write_file(dir.file("p64.fq"), "@a\nACGTAC\n+\n;;@@hh\n");
  auto reads = read_all(dir.file("p64.fq"), true);
  ASSERT_EQ(reads.size(), 1u);
  // Converting lowers each character by 31 and stops at '!', the lowest Phred+33 score: 'h' (104)
  // becomes 'I' (73), '@' (64) becomes '!' (33), and ';' (59) would give 28 and is raised to 33.
  EXPECT_EQ(reads[0].quality, "!!!!II");
}

TEST(Read, FixMgiAndReverseComplement) {
  struct Case {
    std::string in, out;
  };
  // A space goes in only before a final "/1" or "/2". Another digit, another separator or a name
  // too short to hold the suffix leaves the name as it was.
  for (const auto& c :
       std::vector<Case>{{"@r/2", "@r /2"}, {"@r7/1", "@r7 /1"}, {"@r/3", "@r/3"}, {"@r_1", "@r_1"}, {"@1", "@1"}}) {
    Read r{c.in, "", "+", ""};
    r.fix_mgi();
    EXPECT_EQ(r.name, c.out);
  }
  // Lower-case bases come out in upper case and a letter that is no base becomes N: the final x
  // turns into the leading N.
  EXPECT_EQ(reverse_complement("ACGTNacgtx"), "NACGTNACGT");
  EXPECT_EQ(reverse_complement(""), "");
}

std::string records(int n, const char* prefix) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("@") + prefix + std::to_string(i) + "\nACGT\n+\nIIII\n";
  return s;
}

TEST(FastqReaderPair, DifferentLengthsReportThePack) {
  struct Case {
    int n1, n2;
    std::uint64_t pairs;
    std::string pack, size1, size2;
  };
  TempDir dir;
  // Packs hold 1000 records and are numbered from 0. With 2500 and 2503 records, packs 0 and 1
  // match and pack 2 has 500 against 503. With 1500 and 999, pack 0 already differs, and its size
  // is given as 1000, not the file's 1500.
  for (const auto& c : std::vector<Case>{{2500, 2503, 2500, "2", "500", "503"}, {1500, 999, 999, "0", "1000", "999"}}) {
    test::write_file(dir.file("a.fq"), records(c.n1, "a"));
    test::write_file(dir.file("b.fq"), records(c.n2, "b"));
    FastqReaderPair pair(dir.file("a.fq"), dir.file("b.fq"), false, false);
    Read r1, r2;
    std::uint64_t n = 0;
    try {
      while (pair.read(r1, r2)) ++n;
      // Reached if read() returns false, which would pass off files of unequal length as a normal
      // end.
      FAIL();
    } catch (const InputError& e) {
      // The pairs that do match inside the uneven pack are delivered before the error: 2500 in the
      // first case, 999 in the second.
      EXPECT_EQ(n, c.pairs);
      EXPECT_EQ(e.message(), "input files don't contain identical amount of reads");
      EXPECT_EQ(e.lines(),
                (std::vector<std::string>{"", "WARNNIG: different read numbers of the " + c.pack + " pack",
                                          "Read1 pack size: " + c.size1, "Read2 pack size: " + c.size2, ""}));
    }
  }
}

TEST(FastqReaderPair, InterleavedDropsALoneLastRecord) {
  TempDir dir;
  test::write_file(dir.file("i.fq"), records(3, "x"));
  FastqReaderPair pair(dir.file("i.fq"), "", false, true);
  Read r1, r2;
  ASSERT_TRUE(pair.read(r1, r2));
  EXPECT_EQ(r1.name, "@x0");
  EXPECT_EQ(r2.name, "@x1");
  // x2 has no mate, so it is dropped without an error, unlike the uneven files of the test above.
  EXPECT_FALSE(pair.read(r1, r2));

  test::write_file(dir.file("e1.fq"), "");
  test::write_file(dir.file("e2.fq"), "");
  FastqReaderPair empty(dir.file("e1.fq"), dir.file("e2.fq"), false, false);
  // Two files without records are equal in length, so this is a plain end of input and nothing is
  // thrown.
  EXPECT_FALSE(empty.read(r1, r2));
}

}  // namespace
}  // namespace orvan::readscrub
