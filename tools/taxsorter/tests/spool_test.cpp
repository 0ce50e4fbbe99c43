#include "orvan/taxsorter/spool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "orvan/taxsorter/pipeline_types.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const PipelineError& e) {
    return e.text();
  }
  return "";
}

std::size_t files_in(const TempDir& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.str())) ++n;
  return n;
}

TEST(Spool, StaysInMemoryUpToItsBufferThenSpills) {
  TempDir dir("spool_spill");
  Spool s(dir.str(), 8, 1000);
  s.write_all("12345678");
  EXPECT_FALSE(s.has_file());
  s.write_all("9");
  EXPECT_TRUE(s.has_file());
  EXPECT_EQ(s.spilled_bytes(), 8u);
  EXPECT_EQ(s.contents(), "123456789");
  // The file is private: its name is gone from the folder at once.
  EXPECT_EQ(files_in(dir), 0u);

  // Three buffers' worth into an empty buffer goes straight to the file; into a half-full one
  // it tops the buffer up, spills it and writes the rest straight through.
  Spool a(dir.str(), 8, 1000), b(dir.str(), 8, 1000);
  const std::string big(24, 'x');
  a.write_all(big);
  EXPECT_EQ(a.spilled_bytes(), 24u);
  b.write_all("abcd");
  b.write_all(big);
  EXPECT_EQ(b.spilled_bytes(), 28u);
  EXPECT_EQ(b.contents(), "abcd" + big);
}

TEST(Spool, LimitFailureAndClear) {
  TempDir dir("spool_limit");
  Spool s(dir.str(), 4, 10);
  s.write_all("0123456789");
  EXPECT_EQ(error_of([&] { s.write_all("a"); }), "spool record limit");
  EXPECT_EQ(s.total(), 10u);
  EXPECT_EQ(error_of([&] { s.write_all(""); }), "spool failed for this record");
  std::string sink;
  struct Into {
    std::string& s;
    void write_all(std::string_view v) { s.append(v); }
  } into{sink};
  EXPECT_EQ(error_of([&] { s.copy_prefix(into, 1); }), "spool copy on failed, discarded or short record");
  s.clear();
  EXPECT_TRUE(s.has_file());  // cleared, not deleted
  s.write_all("ok");
  EXPECT_EQ(s.contents(), "ok");

  // Copies: a prefix across file and buffer, nothing, and more than the content.
  Spool c(dir.str(), 4, 100);
  c.write_all("abcdefghij");
  c.copy_prefix(into, 6);
  EXPECT_EQ(sink, "abcdef");
  c.copy_prefix(into, 0);
  EXPECT_EQ(sink, "abcdef");
  EXPECT_EQ(error_of([&] { c.copy_prefix(into, 11); }), "spool copy on failed, discarded or short record");
  EXPECT_EQ(error_of([] { Spool z("/tmp", 0, 1); }), "spool buffer must be positive");
}

TEST(Spool, CountOnlyAndTail) {
  TempDir dir("spool_count");
  Spool s(dir.str(), 4, 100);
  s.set_count_only(true);
  s.write_all("frag/");
  s.write_all("2");
  EXPECT_EQ(s.total(), 6u);
  EXPECT_EQ(s.tail(), std::make_pair('/', '2'));
  EXPECT_FALSE(s.has_file());
  std::string sink;
  struct Into {
    std::string& s;
    void write_all(std::string_view v) { s.append(v); }
  } into{sink};
  EXPECT_EQ(error_of([&] { s.copy_prefix(into, 1); }), "spool copy on failed, discarded or short record");
  s.clear();
  EXPECT_EQ(s.tail(), std::make_pair('\0', '\0'));
}

TEST(Spool, ClearingTruncatesTheFileAndManySpoolsCoexist) {
  TempDir dir("spool_clear");
  std::vector<Spool> spools;
  for (int i = 0; i < 20; ++i) {
    spools.emplace_back(dir.str(), 2, 100);
    spools.back().write_all("abcdef" + std::to_string(i));
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(spools[i].contents(), "abcdef" + std::to_string(i));
  Spool& s = spools[0];
  s.clear();
  EXPECT_EQ(s.spilled_bytes(), 0u);
  s.write_all("xyz");
  EXPECT_EQ(s.contents(), "xyz");
  // A folder that cannot hold files: the spill fails and the spool stays failed.
  Spool bad(dir.file("missing"), 2, 100);
  EXPECT_NE(error_of([&] { bad.write_all("abcdef"); }), "");
  EXPECT_TRUE(bad.failed());
}

}  // namespace
}  // namespace orvan::taxsorter
