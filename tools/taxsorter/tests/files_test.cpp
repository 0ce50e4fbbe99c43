#include "orvan/taxsorter/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
  // After the last member, zero bytes (a padded copy) are no data; any other byte, after them or
  // not, is an error naming the file.
  spit(dir.file("empty.gz"), "");
  auto empty = open_input_reader(dir.file("empty.gz"), InputCompression::gzip);
  EXPECT_EQ(read_through(*empty), "");
  spit(dir.file("padded.gz"), gz + std::string(4096, '\0'));
  auto padded = open_input_reader(dir.file("padded.gz"), InputCompression::gzip);
  EXPECT_EQ(read_through(*padded), ">a\nAC\n>b\nGT\n");
  for (const std::string& tail : {std::string("junk\n"), std::string(100, '\0') + "x"}) {
    spit(dir.file("tail.gz"), gz + tail);
    auto trailing = open_input_reader(dir.file("tail.gz"), InputCompression::gzip);
    try {
      read_through(*trailing);
      ADD_FAILURE() << "no error";
    } catch (const PipelineError& e) {
      EXPECT_EQ(std::string(e.what()),
                dir.file("tail.gz") + ": invalid gzip data: trailing data after gzip member is not gzip");
    }
  }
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
  // A file, a link or a folder left at the temporary's name: the write fails naming the name it
  // could not make (not the final one, which may not exist), and leaves both as they were.
  for (const char* left : {"file", "link", "folder"}) {
    SCOPED_TRACE(left);
    const std::string temp = temporary_name(dir.file("out.txt"));
    if (std::string(left) == "file") spit(temp, "left");
    if (std::string(left) == "link") fs::create_symlink(dir.file("outside.txt"), temp);
    if (std::string(left) == "folder") fs::create_directory(temp);
    {
      Destination d = Destination::file(dir.file("out.txt"));
      try {
        d.write_all("x");
        ADD_FAILURE();
      } catch (const PipelineError& e) {
        EXPECT_EQ(e.text(), temp + ": File exists");
      }
    }
    try {
      Publication p;
      p.prepare(dir.file("out.txt"), "report\n");
      ADD_FAILURE();
    } catch (const Sortie& s) {
      EXPECT_EQ(std::string(s.what()), "taxsorter: " + temp + ": File exists");
    }
    EXPECT_EQ(slurp(dir.file("out.txt")), "new\n");
    EXPECT_FALSE(fs::exists(dir.file("outside.txt")));
    fs::remove(temp);
  }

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

// The line file and the reports follow a link (the link stays, the file it names gets the
// text) and write into a FIFO, never replacing either.
TEST(Outputs, LinksAndFifosAreWrittenThrough) {
  TempDir dir("through");
  struct Case {
    const char* what;
    void (*write)(const std::string& path);
  };
  const Case cases[] = {
      {"lines",
       [](const std::string& path) {
         Destination d = Destination::file(path);
         d.write_all("line\n");
         d.publish();
       }},
      {"report",
       [](const std::string& path) {
         Publication p;
         p.prepare(path, "report\n");
         p.publish();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string real = dir.file(std::string(c.what) + ".real"), link = dir.file(std::string(c.what) + ".link");
    spit(real, "old");
    fs::create_symlink(fs::path(real).filename(), link);
    c.write(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(slurp(real), "old");

    const std::string fifo = dir.file(std::string(c.what) + ".fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rfd, 0);
    c.write(fifo);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << "the FIFO was replaced";
    char buf[64];
    EXPECT_GT(::read(rfd, buf, sizeof buf), 0) << "nothing came through the FIFO";
    ::close(rfd);
  }
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.str())) ++names;
  EXPECT_EQ(names, 6u) << "a temporary was left behind";
}

}  // namespace
}  // namespace orvan::taxsorter
