#include "orvan/base/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "test_util.hpp"

namespace base = orvan::base;

TEST(AtomicFile, WritesReplacesAndCleansUp) {
  base::testing::TempDir dir;
  auto p = dir / "doc.json";
  base::write_file_atomic(p, "{}\n");
  EXPECT_EQ(base::read_file(p), "{}\n");
  base::write_file_atomic(p, "{\"a\":1}\n", dir / "doc.json.tmp");
  EXPECT_EQ(base::read_file(p), "{\"a\":1}\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "doc.json.tmp"));
  // A scratch file replaces the same way, without forcing it to disk.
  base::write_scratch_file(p, "scratch");
  EXPECT_EQ(base::read_file(p), "scratch");
}

TEST(AtomicFile, FailureKeepsTheOldContent) {
  base::testing::TempDir dir;
  auto p = dir / "doc.json";
  base::write_file_atomic(p, "old");
  // A temporary path in a missing folder cannot be created.
  EXPECT_THROW(base::write_file_atomic(p, "new", dir / "missing" / "t"), base::Error);
  EXPECT_EQ(base::read_file(p), "old");
  EXPECT_THROW(base::read_file(dir / "absent"), base::Error);
}

// Every whole-file writer follows the shared output rules: a link is followed (the file it
// names gets the text, the link stays a link), and a FIFO is written into, never replaced.
TEST(AtomicFile, WritersKeepLinksAndFifos) {
  const std::function<void(const std::filesystem::path&, const std::string&)> writers[] = {
      [](const auto& p, const auto& text) { base::write_file_atomic(p, text); },
      [](const auto& p, const auto& text) { base::write_file_atomic(p, text, p.string() + ".t"); },
      [](const auto& p, const auto& text) { base::write_scratch_file(p, text); },
      [](const auto& p, const auto& text) {
        auto out = base::open_output(p);
        out->write(text);
        out->finish();
      },
      [](const auto& p, const auto& text) {
        auto out = base::open_output(p, {.compression = base::Compression::gzip});
        out->write(text);
        out->finish();
      },
  };
  int index = 0;
  for (const auto& write : writers) {
    SCOPED_TRACE("writer " + std::to_string(index++));
    base::testing::TempDir dir;
    const auto real = dir / "real.txt", link = dir / "link.txt", dangling = dir / "dangling.txt";
    base::testing::write_bytes(real, "old");
    std::filesystem::create_symlink("real.txt", link);
    std::filesystem::create_symlink("absent.txt", dangling);
    write(link, "new text");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(base::read_file(real), "old");
    write(dangling, "made");
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "absent.txt"));

    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that does not wait for the writer, so the FIFO holds what is written.
    const int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rfd, 0);
    write(fifo, "through the pipe");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    char buf[256];
    const ssize_t got = ::read(rfd, buf, sizeof buf);
    ::close(rfd);
    EXPECT_GT(got, 0) << "nothing came through the FIFO";
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++names;
    EXPECT_EQ(names, 5u) << "a temporary was left behind";
  }
}
