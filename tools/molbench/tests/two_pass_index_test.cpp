// The FASTA index of the two-pass roads: building, reading back and fetching stored bytes.
#include "../molbench-core/src/commands/two_pass_index.hpp"

#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

// Both helpers write their text to the same in.fa in the test's folder, so each call replaces the
// input and index of the one before.
class TwoPassIndex : public testing::FolderTest {
 protected:
  TwoPassIndex() : FolderTest("molbench_tpi_") {}
  // Builds the index of `text`; returns the index file or the error message.
  std::string build(const std::string& text, std::string* error = nullptr) {
    const std::string fa = write("in.fa", text), idx = fa + ".molbench.fai";
    // An index left by an earlier call must go first, or the existence check after a refusal could
    // report that one instead of a file left by this build.
    fs::remove(idx);
    try {
      two_pass::build_index(fa, idx);
    } catch (const base::Error& e) {
      // With no place for the message, the exception goes on to the test framework and fails the
      // test, so a case that expects an index cannot pass on a refusal.
      if (!error) throw;
      *error = e.top();
      // The marker makes a leftover index visible to a caller that compares the result with an
      // empty string.
      return fs::exists(idx) ? "(index left)" : "";
    }
    return testing::read_file(idx);
  }
  // Every record of the index fetched, joined as "name=bytes;".
  std::string fetch_all(const std::string& text) {
    const std::string fa = write("in.fa", text), idx = fa + ".molbench.fai";
    fs::remove(idx);
    const FaiIndex map = two_pass::build_index(fa, idx);
    // Binary mode keeps offsets equal to stored bytes, carriage returns included.
    std::FILE* f = std::fopen(fa.c_str(), "rb");
    std::string s;
    // The names come from the index file and set the order of the joined text; the map only
    // supplies each record's offsets and line values.
    for (const auto& [name, len] : two_pass::read_index_names(idx, true))
      s += name + "=" + two_pass::fetch_record(f, map.at(name), fa) + ";";
    std::fclose(f);
    return s;
  }
};

// 100 bases in lines of 60 and 40, taking 102 bytes with the two line feeds.
const std::string kA100 = std::string(60, 'A') + "\n" + std::string(40, 'A') + "\n";

TEST_F(TwoPassIndex, BuildsTheIndexLines) {
  struct Case {
    const char* what;
    std::string fasta, index;
  };
  // Index columns are name, bases, offset of the first base, bases per line and bytes per line. In
  // the first case a starts after the 3 bytes of ">a\n", its sequence takes 102 bytes and ">b\n" 3
  // more, so b starts at 108. Lines ending in CR LF hold two more bytes than bases, as in 3 and 5.
  const Case cases[] = {
      {"two records", ">a\n" + kA100 + ">b\n" + std::string(60, 'C') + "\n", "a\t100\t3\t60\t61\nb\t60\t108\t60\t61\n"},
      {"carriage returns", ">a\r\nACG\r\nT\r\n", "a\t4\t4\t3\t5\n"},
      {"a carriage return ending a file cut short", ">a\r\nACG\r\nT\r", "a\t5\t4\t3\t5\n"},
      {"a carriage return inside a line of an LF file", ">a\nAC\rGT\n", "a\t5\t3\t5\t6\n"},
      {"tabs in the header", ">x\t\ty\tz\nAC\n", "x y z\t2\t8\t2\t3\n"},
      {"short lines at the end", ">a\nAAAA\nAAAA\nAA\nAA\n", "a\t12\t3\t4\t5\n"},
      {"blank lines after the sequence", ">a\nAC\n\n\n>b\nG\n", "a\t2\t3\t2\t3\nb\t1\t11\t1\t2\n"},
      {"no sequence line takes the line values before", ">a\nACG\n>b\n>c\nA\n",
       "a\t3\t3\t3\t4\nb\t0\t10\t3\t4\nc\t1\t13\t1\t2\n"},
      {"first record without line feed", ">a\nACGT", "a\t4\t3\t0\t0\n"},
      {"a last header without line feed counts as sequence", ">a\nAC\n>b", "a\t4\t3\t2\t3\n"},
      {"duplicate names", ">a\nAC\n>a\nGG\n", "a\t2\t3\t2\t3\n"},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(build(c.fasta), c.index) << c.what;
}

TEST_F(TwoPassIndex, RefusalsLeaveNoIndex) {
  struct Case {
    std::string fasta, error;
  };
  const std::string old_mac = (dir_ / "in.fa").string() + ": old Mac line ends (a CR with no LF after it in line ";
  const Case cases[] = {
      {"@r\nACGT\n+\nIIII\n", "FASTQ format not supported"},
      {"\n>a\nAC\n", "invalid fasta file: " + (dir_ / "in.fa").string()},
      // Bytes with no line feed and no header (NUL bytes, a bare sequence) are no FASTA either.
      {std::string(64, '\0'), "invalid fasta file: " + (dir_ / "in.fa").string()},
      {"ACGT", "invalid fasta file: " + (dir_ / "in.fa").string()},
      {">a\nAAAA\nAA\nAAAA\n", "different line length in sequence: a. Please format the file with 'molbench seq'"},
      {">b\nAAAA\n\nAAAA\n", "different line length in sequence: b. Please format the file with 'molbench seq'"},
      // Old Mac line ends (a lone CR) cannot be read back by offset; CRs before an LF, or ending a
      // file cut short, are a line end's.
      {">a\rACGT\rAC\r", old_mac + "1): a FASTA index counts LF line ends only. Please format the file with "
                                   "'molbench seq'"},
  };
  for (const auto& c : cases) {
    std::string error;
    // An empty file also builds to an empty string, so this check alone does not prove a refusal;
    // the message compared next does.
    EXPECT_EQ(build(c.fasta, &error), "") << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(TwoPassIndex, FetchesStoredBytes) {
  // The 100 bases of a end inside a 60-base line, so its last line feed is left out: 61 + 40 = 101
  // bytes. The 60 bases of b fill their line, and its line feed comes along.
  EXPECT_EQ(fetch_all(">a\n" + kA100 + ">b\n" + std::string(60, 'C') + "\n"),
            "a=" + std::string(60, 'A') + "\n" + std::string(40, 'A') + ";b=" + std::string(60, 'C') + "\n;");
  EXPECT_EQ(fetch_all(">a\r\nACG\r\nTTT\r\n>b\r\nAC\r\n"), "a=ACG\r\nTTT\r\n;b=AC\r\n;");
  // Record e has no bases and gives nothing, although its index line carries the line values of a.
  EXPECT_EQ(fetch_all(">a\nACG\n>e\n>c\nA"), "a=ACG\n;e=;c=A;");
  // Two shorter lines at the end, and a record whose only line has no line feed.
  EXPECT_EQ(fetch_all(">a\nAAAA\nCCCC\nGG\nTT\n>b\nAC\n"), "a=AAAA\nCCCC\nGG\nTT\n;b=AC\n;");
  // Both line values are 0 in this index, yet the 4 bases come back whole.
  EXPECT_EQ(fetch_all(">a\nACGT"), "a=ACGT;");
}

TEST_F(TwoPassIndex, ReadsIndexFiles) {
  // The carriage return and the blank line are skipped, and a name may hold a space because only
  // tabs part the columns.
  const std::string idx = write("x.fai", "a\t3\t4\t3\t4\r\n\nb c\t5\t9\t5\t6\n");
  const FaiIndex map = two_pass::read_index_map(idx, true);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("b c").offset, 9);
  EXPECT_EQ(two_pass::read_index_names(idx, true),
            (std::vector<std::pair<std::string, std::int64_t>>{{"a", 3}, {"b c", 5}}));
  // A line of six columns is passed over when names are read, but the map reader refuses the file.
  const std::string six = write("six.fai", "a\t3\t4\t3\t4\tx\nb\t1\t2\t1\t2\n");
  EXPECT_EQ(two_pass::read_index_names(six, true), (std::vector<std::pair<std::string, std::int64_t>>{{"b", 1}}));
  try {
    two_pass::read_index_map(six, true);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "invalid fai records: a\t3\t4\t3\t4\tx");
  }
  const std::string bad = write("bad.fai", "a\t3\t4\t3\t4\nb\tx\t2\t1\t2\nc\t1\t2\t1\t2\n");
  // With false, reading ends quietly at the faulty length and keeps what came before: c is not
  // listed although its line is well formed. With true the same line throws.
  EXPECT_EQ(two_pass::read_index_names(bad, false), (std::vector<std::pair<std::string, std::int64_t>>{{"a", 3}}));
  try {
    two_pass::read_index_names(bad, true);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "seq length should be integer: x");
  }
  try {
    // A file that cannot be opened throws even with false.
    two_pass::read_index_map((dir_ / "none.fai").string(), false);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "read faidx: open " + (dir_ / "none.fai").string() + ": no such file or directory");
  }
}

}  // namespace
}  // namespace orvan::molbench
