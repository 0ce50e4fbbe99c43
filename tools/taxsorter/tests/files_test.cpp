#include "orvan/taxsorter/files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "orvan/base/stream.hpp"
#include "orvan/taxsorter/pipeline_types.hpp"
#include "program_support.hpp"

namespace orvan::taxsorter {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string read_through(Reader& r) {
  std::string out;
  for (;;) {
    const auto b = r.fill();
    if (b.empty()) return out;
    out.append(b);
    r.consume(b.size());
  }
}

TEST(Inputs, CompressionIsDecidedOnceFromTheFirstInput) {
  TempDir dir("inputs");
  std::string gz;
  base::gzip_member(">a\nAC\n", 6, gz);
  base::gzip_member(">b\nGT\n", 6, gz);
  spit(dir.file("two.gz"), gz);
  spit(dir.file("plain.fa"), ">a\nAC\n");
  spit(dir.file("bz.fa"), "BZh9");
  spit(dir.file("one.fa"), ">");
  struct Case {
    std::string path;
    bool gzip_flag, bzip2_flag;
    std::optional<InputCompression> want;  // none: refused
  };
  const Case cases[] = {
      {dir.file("two.gz"), false, false, InputCompression::gzip},
      {dir.file("plain.fa"), false, false, InputCompression::plain},
      {dir.file("plain.fa"), true, false, InputCompression::gzip},
      {dir.file("one.fa"), false, false, InputCompression::plain},
      {dir.file("absent"), false, false, InputCompression::plain},  // reported when opened
      {dir.str(), false, false, InputCompression::plain},
      {dir.file("bz.fa"), false, false, std::nullopt},
      {dir.file("plain.fa"), false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(detect_input_compression(c.gzip_flag, c.bzip2_flag, c.path), c.want) << c.path;
    } catch (const Sortie& s) {
      EXPECT_FALSE(c.want) << c.path;
      EXPECT_EQ(std::string(s.what()), "taxsorter: bzip2 n'est pas porté");
      EXPECT_EQ(s.code(), 2);
    }
  }
  // Every member of a gzip file; a plain file read as gzip fails at its first read.
  auto r = open_input_reader(dir.file("two.gz"), InputCompression::gzip);
  EXPECT_EQ(read_through(*r), ">a\nAC\n>b\nGT\n");
  auto wrong = open_input_reader(dir.file("plain.fa"), InputCompression::gzip);
  EXPECT_THROW(read_through(*wrong), PipelineError);
  spit(dir.file("cut.gz"), gz.substr(0, gz.size() - 5));
  auto cut = open_input_reader(dir.file("cut.gz"), InputCompression::gzip);
  EXPECT_THROW(read_through(*cut), PipelineError);
  try {
    open_input_reader(dir.file("absent"), InputCompression::plain);
    ADD_FAILURE();
  } catch (const Sortie& s) {
    EXPECT_EQ(std::string(s.what()), "taxsorter: " + dir.file("absent") + ": No such file or directory");
  }
}

TEST(Outputs, TemporaryNamesAndPublication) {
  TempDir dir("outputs");
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(temporary_name("out/sample.txt"), "out/.sample.txt.orvan-partial-" + pid);
  EXPECT_EQ(temporary_name("s.txt"), ".s.txt.orvan-partial-" + pid);

  // Nothing written: no file, an existing one untouched.
  spit(dir.file("out.txt"), "old");
  {
    Destination d = Destination::file(dir.file("out.txt"));
    d.write_all("");
    d.publish();
  }
  EXPECT_EQ(slurp(dir.file("out.txt")), "old");
  // Written but released unpublished: no trace. Published: the new content.
  {
    Destination d = Destination::file(dir.file("out.txt"));
    d.write_all(std::string(20000, 'x'));
    EXPECT_TRUE(fs::exists(temporary_name(dir.file("out.txt"))));
  }
  EXPECT_FALSE(fs::exists(temporary_name(dir.file("out.txt"))));
  EXPECT_EQ(slurp(dir.file("out.txt")), "old");
  {
    Destination d = Destination::file(dir.file("out.txt"));
    d.write_all("new\n");
    d.publish();
  }
  EXPECT_EQ(slurp(dir.file("out.txt")), "new\n");
  // A leftover temporary of the same name: the write fails naming the final path.
  spit(temporary_name(dir.file("out.txt")), "left");
  {
    Destination d = Destination::file(dir.file("out.txt"));
    try {
      d.write_all("x");
      ADD_FAILURE();
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.text(), dir.file("out.txt") + ": File exists");
    }
  }
  fs::remove(temporary_name(dir.file("out.txt")));

  // Reports: an empty one still gives a file; a rename failure on the second leaves the
  // first published and the second's temporary removed.
  {
    Publication p;
    p.prepare(dir.file("a.txt"), "A");
    p.prepare(dir.file("empty.txt"), "");
    fs::create_directories(dir.file("b.txt/inside"));
    p.prepare(dir.file("b.txt"), "B");
    try {
      p.publish();
      ADD_FAILURE();
    } catch (const Sortie& s) {
      EXPECT_EQ(std::string(s.what()).rfind("taxsorter: " + dir.file("b.txt") + ": ", 0), 0u) << s.what();
    }
  }
  EXPECT_EQ(slurp(dir.file("a.txt")), "A");
  EXPECT_TRUE(fs::exists(dir.file("empty.txt")));
  EXPECT_FALSE(fs::exists(temporary_name(dir.file("b.txt"))));
  try {
    Publication p;
    p.prepare(dir.file("missing/r.txt"), "x");
    ADD_FAILURE();
  } catch (const Sortie& s) {
    EXPECT_EQ(std::string(s.what()), "taxsorter: " + dir.file("missing/r.txt") + ": No such file or directory");
  }
}

}  // namespace
}  // namespace orvan::taxsorter
