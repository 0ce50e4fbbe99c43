/*
 * Checks the FASTQ writers through the files they leave on disk: how records are divided over
 * numbered files, how those files are named, when output is gzipped and what a failed creation
 * reports. Most tests write inside an inner block, so the writer is destroyed before its output is
 * read. Expected contents are regenerated from record numbers or kept in memory.
 */
#include "orvan/readscrub/writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "orvan/base/error.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

namespace fs = std::filesystem;

// Each record depends only on its number, so `records(3, 3)` is exactly what a file holding
// records 3 to 5 must contain.
std::string records(int from, int n) {
  std::string s;
  for (int i = from; i < from + n; ++i) s += "@r" + std::to_string(i) + "\nACGT\n+\nIIII\n";
  return s;
}

TEST(SplitWriter, SpreadsRecordsOverNumberedFiles) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "out");
  {
    // The last two arguments are the digits of the file number and the records per file.
    SplitWriter w(dir.file("out/r.fq"), 4, 4, 3);
    for (int i = 0; i < 10; ++i) w.write_string(records(i, 1));
    w.flush();
  }
  for (int f = 1; f <= 4; ++f) {
    std::string name = dir.file("out/000" + std::to_string(f) + ".r.fq");
    ASSERT_TRUE(fs::exists(name)) << name;
    // Ten records at three per file give 3, 3, 3 and 1, so the fourth file holds only record 9.
    EXPECT_EQ(test::read_file(name), records((f - 1) * 3, f == 4 ? 1 : 3));
  }
  EXPECT_FALSE(fs::exists(dir.file("out/0005.r.fq")));
}

TEST(SplitWriter, OneCallSpanningTwoFiles) {
  test::TempDir dir;
  {
    SplitWriter w(dir.file("r.fq"), 4, 4, 3);
    w.write_string(records(0, 1));
    // Two of these five records fill the first file and the other three go to the second, so a
    // single call has to be split at a record boundary.
    w.write_string(records(1, 5));
    w.flush();
  }
  EXPECT_EQ(test::read_file(dir.file("0001.r.fq")), records(0, 3));
  EXPECT_EQ(test::read_file(dir.file("0002.r.fq")), records(3, 3));
}

// The digit count is a minimum width: 0 adds no padding and 123 keeps its three digits at width 2.
// A leading "./" is dropped, while other folders stay in front of the number.
TEST(SplitWriter, Names) {
  EXPECT_EQ(SplitWriter("r.fq.gz", 4, 4, 1).file_name(1), "0001.r.fq.gz");
  EXPECT_EQ(SplitWriter("./r.fq", 4, 4, 1).file_name(1), "0001.r.fq");
  EXPECT_EQ(SplitWriter("r.fq", 4, 0, 1).file_name(2), "2.r.fq");
  EXPECT_EQ(SplitWriter("a/b/r.fq", 4, 2, 1).file_name(123), "a/b/123.r.fq");
}

TEST(FastqWriter, GzipOutputs) {
  test::TempDir dir;
  { FastqWriter w(dir.file("empty.fq.gz"), 4, false); }
  // The size is checked as well because `gunzip_file` also returns an empty string for a zero-byte
  // file.
  EXPECT_GT(fs::file_size(dir.file("empty.fq.gz")), 0u);
  EXPECT_EQ(test::gunzip_file(dir.file("empty.fq.gz")), "");

  std::string big;
  for (int i = 0; i < 5000; ++i)
    big += "@r" + std::to_string(i) + "\n" + test::random_bases(150, i) + "\n+\n" + std::string(150, 'F') + "\n";
  for (int level : {0, 4, 12}) {
    std::string path = dir.file("out" + std::to_string(level) + ".fq.gz");
    {
      FastqWriter w(path, level, false);
      // Levels outside 1 to 9 are clamped, so 0 becomes 1 and 12 becomes 9.
      EXPECT_EQ(w.level(), std::clamp(level, 1, 9));
      // Records here are 308 to 311 bytes, so pieces of 70000 bytes end in the middle of records
      // and the text must still join up.
      for (std::size_t pos = 0; pos < big.size(); pos += 70000)
        w.write_string(std::string_view(big).substr(pos, 70000));
      w.flush();
    }
    EXPECT_EQ(test::gunzip_file(path), big);
  }
  {
    // The suffix match is case-sensitive: this name gets plain text. There is no flush here, so
    // destroying the writer must write out the record.
    FastqWriter w(dir.file("out.FQ.GZ"), 4, false);
    w.write_string("@a\nA\n+\nI\n");
  }
  EXPECT_EQ(test::read_file(dir.file("out.FQ.GZ")), "@a\nA\n+\nI\n");
}

TEST(FastqWriter, CreateFailureNamesTheFile) {
  // Caught by hand because the message is checked too; FAIL covers a constructor that returns
  // normally.
  try {
    FastqWriter w("/nonexistent-folder/x.fq", 4, false);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "Failed to create file: /nonexistent-folder/x.fq");
  }
}

}  // namespace
}  // namespace orvan::readscrub
