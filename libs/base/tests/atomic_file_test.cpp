#include "orvan/base/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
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

// A temporary name that could be known before the run: a link planted there, or a folder, or a
// file left there, is refused naming it and never followed; a link to a folder is no folder made.
TEST(TempFiles, PlantedNamesAreRefusedNeverFollowed) {
  base::testing::TempDir dir;
  const auto victim = dir / "victim.txt", victim_folder = dir / "victims";
  base::testing::write_bytes(victim, "precious");
  std::filesystem::create_directory(victim_folder);
  const auto link = dir / "planted", folder_link = dir / "planted_folder", premade = dir / "premade";
  std::filesystem::create_symlink(victim, link);
  std::filesystem::create_directory_symlink(victim_folder, folder_link);
  std::filesystem::create_directory(premade);
  for (const auto& at : {link, folder_link, premade}) {
    SCOPED_TRACE(at.string());
    try {
      ::close(base::create_new_file(at));
      ADD_FAILURE() << "a file made over what was there";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(at.string()), std::string::npos) << e.what();
    }
    try {
      base::create_new_folder(at);
      ADD_FAILURE() << "a folder made over what was there";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(at.string()), std::string::npos) << e.what();
    }
    const auto p = dir / "doc.txt";
    EXPECT_THROW(base::write_file_atomic(p, "new", at), base::Error);
    EXPECT_FALSE(std::filesystem::exists(p));
  }
  EXPECT_EQ(base::read_file(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_empty(victim_folder));

  // Beside a target, under a name no one knows before the run: a link at the target's ".tmp" name
  // is passed over, and each call makes a file of its own.
  std::filesystem::create_symlink(victim, dir / "doc.txt.tmp");
  std::filesystem::path first, second;
  const int a = base::open_temp_beside(dir / "doc.txt", first), b = base::open_temp_beside(dir / "doc.txt", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ::close(a);
  ::close(b);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), dir.path());
  EXPECT_EQ(first.filename().string().rfind("doc.txt.tmp", 0), 0u) << first;
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(first)));
  EXPECT_EQ(base::read_file(victim), "precious");

  // The valid twins: a new name, a new folder with its missing parents (private to its owner).
  const int fd = base::create_new_file(dir / "new.tmp");
  EXPECT_GE(fd, 0);
  ::close(fd);
  base::create_new_folder(dir / "a" / "b" / "scratch");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "a" / "b" / "scratch").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
}
