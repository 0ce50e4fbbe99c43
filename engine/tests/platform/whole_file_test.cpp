#include "platform/whole_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = orvan::engine::platform;
using orvan::engine::testing::error_of;
using orvan::engine::testing::FileSizeLimit;
using orvan::engine::testing::slurp;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

// The entries of a folder, sorted: what a write left behind, temporaries included.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whatever holds the target's name is replaced by the new file, never written through: a file
// with another name outside, a link, a pipe without a reader (which a plain open would wait on).
TEST(ReplaceFile, ReplacesWhatHoldsTheNameNeverWritesThroughIt) {
  const std::vector<std::pair<std::string, std::function<void(const fs::path&, const fs::path&)>>> cases = {
      {"absent", [](const fs::path&, const fs::path&) {}},
      {"regular file", [](const fs::path& target, const fs::path&) { spit(target, "old content"); }},
      {"hard link", [](const fs::path& target, const fs::path& outside) { fs::create_hard_link(outside, target); }},
      {"symbolic link", [](const fs::path& target, const fs::path& outside) { fs::create_symlink(outside, target); }},
      {"pipe", [](const fs::path& target, const fs::path&) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }},
  };
  for (const auto& [name, place] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path folder = dir.path / "run", target = folder / "CANCEL", outside = dir.path / "outside";
    fs::create_directory(folder);
    spit(outside, "kept");
    place(target, outside);
    platform::replace_file(target, "requested\n");
    EXPECT_EQ(slurp(outside), "kept");
    struct stat info {};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(slurp(target), "requested\n");
    EXPECT_EQ(entries_of(folder), std::vector<std::string>{"CANCEL"});
  }
}

// A temporary of a fixed name is made anew as well: a link or a file with another name left
// under it is removed, not written through.
TEST(ReplaceFile, FixedTemporaryIsMadeAnew) {
  TempDir dir;
  const fs::path tmp = dir.path / "activity.tmp", target = dir.path / "activity.json";
  spit(dir.path / "outside", "kept");
  fs::create_hard_link(dir.path / "outside", tmp);
  platform::replace_file(target, "{}", tmp);
  EXPECT_EQ(slurp(dir.path / "outside"), "kept");
  EXPECT_EQ(slurp(target), "{}");
  EXPECT_FALSE(fs::exists(tmp));
}

// A file not committed leaves nothing; a copy keeps the source's permission bits; a pipe as
// the source is refused at once, not waited on.
TEST(NewFile, UncommittedLeavesNothingAndCopiesKeepTheirMode) {
  TempDir dir;
  {
    platform::NewFile file(dir.path / "out.fa");
    file.write(">c\nACGT\n");
  }
  EXPECT_TRUE(entries_of(dir.path).empty());

  spit(dir.path / "tool.sh", "#!/bin/sh\n");
  fs::permissions(dir.path / "tool.sh", fs::perms(0750));
  platform::copy_file_whole(dir.path / "tool.sh", dir.path / "copy.sh");
  EXPECT_EQ(slurp(dir.path / "copy.sh"), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(dir.path / "copy.sh").permissions(), fs::perms(0750));

  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(error_of([&] { platform::copy_file_whole(dir.path / "pipe", dir.path / "from-pipe"); }),
            (dir.path / "pipe").string() + ": Entrée absente ou fichier non régulier (tube nommé)");
  EXPECT_FALSE(fs::exists(dir.path / "from-pipe"));
  EXPECT_EQ(error_of([&] { platform::copy_file_whole(dir.path / "missing", dir.path / "from-missing"); }),
            (dir.path / "missing").string() + ": No such file or directory (os error 2)");
}

// Past the file-size limit ("ulimit -f") a copy fails naming its file and the limit, and leaves
// neither a cut copy nor its temporary (it used to say only "Input/output error (os error 5)" and
// leave the first mebibyte under the final name).
TEST(CopyFileWhole, FileSizeLimitNamesTheFileAndTheLimitAndLeavesNothing) {
  TempDir dir;
  spit(dir.path / "card.json", std::string(300000, 'x'));
  fs::create_directory(dir.path / "localDB");
  const fs::path copy = dir.path / "localDB" / "card.json";
  std::string error;
  {
    FileSizeLimit limit(100000);
    error = error_of([&] { platform::copy_file_whole(dir.path / "card.json", copy); });
  }
  EXPECT_EQ(error, copy.string() +
                       ": File too large (os error 27) ; limite de taille de fichier du système atteinte (ulimit -f : "
                       "100000 octets)");
  EXPECT_TRUE(entries_of(dir.path / "localDB").empty());
  EXPECT_EQ(platform::write_failure_text(copy, ENOSPC), copy.string() + ": No space left on device (os error 28)");
}

}  // namespace
