#include "ready/child_environment.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"
#include "ready_support.hpp"
#include "records/request.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::ScopedEnv;
using ready_testing::slurp;
using ready_testing::spit;
using ready_testing::TempDir;

TEST(ChildEnvironment, ToolFoldersFirstInKeyOrderThenInheritedPath) {
  ReadyPipeline p;
  p.tools["asmqual"] = Tool{"/bundle/asmqual", "1", ""};
  p.tools["annotwell"] = Tool{"/bundle/annotwell", "1", ""};
  p.tools["mlst"] = Tool{"/other/bin/mlst", "1", ""};
  p.tools["bare"] = Tool{"bare", "1", ""};
  ScopedEnv path("PATH", "/usr/bin:/bin");
  auto env = child_environment(8, p, "/runs/r/S1/tmp");
  ASSERT_EQ(env.size(), 4u);
  EXPECT_EQ(env[0], (std::pair<std::string, std::string>{"TMPDIR", "/runs/r/S1/tmp"}));
  EXPECT_EQ(env[1], (std::pair<std::string, std::string>{kPoolThreadsVariable, "8"}));
  EXPECT_EQ(env[2], (std::pair<std::string, std::string>{"PROFENG_FENETRAGE", "adaptatif"}));
  EXPECT_EQ(env[3], (std::pair<std::string, std::string>{"PATH", "/bundle:/bundle:/other/bin:/usr/bin:/bin"}));
}

TEST(ChildEnvironment, EmptyPathAndForbiddenSeparator) {
  ReadyPipeline p;
  {
    ScopedEnv path("PATH", std::nullopt);
    EXPECT_EQ(child_environment(1, p, "/t")[3].second, "");
  }
  p.tools["x"] = Tool{"/odd:folder/x", "1", ""};
  ScopedEnv path("PATH", "/usr/bin");
  try {
    child_environment(1, p, "/t");
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "path segment contains separator `:`");
  }
}

TEST(CopyDirRecursive, CopiesTreesReplacesFilesAndDoesNotDescendLinks) {
  TempDir dir;
  fs::path src = dir.path / "src", dst = dir.path / "dst";
  spit(src / "card.json", "new");
  spit(src / "a/b/c.txt", "deep");
  spit(dir.path / "outside/secret.txt", "s");
  fs::create_symlink(dir.path / "outside" / "secret.txt", src / "file-link");
  spit(dst / "card.json", "old");
  spit(dst / "keep.txt", "kept");
  copy_dir_recursive(src, dst);
  EXPECT_EQ(slurp(dst / "card.json"), "new");
  EXPECT_EQ(slurp(dst / "a/b/c.txt"), "deep");
  EXPECT_EQ(slurp(dst / "keep.txt"), "kept");
  // A link to a file is copied as that file: the copy does not lead back to the original.
  EXPECT_FALSE(fs::is_symlink(dst / "file-link"));
  EXPECT_EQ(slurp(dst / "file-link"), "s");
  // A folder that cannot be listed is named.
  std::string error;
  try {
    copy_dir_recursive(dir.path / "missing", dir.path / "d2");
  } catch (const base::Error& e) {
    error = e.what();
  }
  EXPECT_EQ(error, (dir.path / "missing").string() + ": No such file or directory (os error 2)");

  // A link to a folder is not descended into: copied as a file, it fails.
  fs::create_directory_symlink(dir.path / "outside", src / "link");
  EXPECT_THROW(copy_dir_recursive(src, dir.path / "d3"), base::Error);
  EXPECT_FALSE(fs::exists(dir.path / "d3" / "link" / "secret.txt"));
  EXPECT_FALSE(fs::is_symlink(dir.path / "d3" / "link"));
}

// A file that cannot be copied whole (the file-size limit) is named with the limit, and no cut
// copy is left under its name to be read as the database; an earlier copy there is kept.
TEST(CopyDirRecursive, FileSizeLimitLeavesNoCutFile) {
  TempDir dir;
  fs::path src = dir.path / "card", dst = dir.path / "localDB";
  spit(src / "card.json", std::string(200000, '{'));
  spit(dst / "card.json", "earlier copy");
  std::string error;
  {
    testing::FileSizeLimit limit(65536);
    try {
      copy_dir_recursive(src, dst);
    } catch (const base::Error& e) {
      error = e.what();
    }
  }
  EXPECT_EQ(error, (dst / "card.json").string() +
                       ": File too large (os error 27) ; limite de taille de fichier du système atteinte (ulimit -f : "
                       "65536 octets)");
  EXPECT_EQ(slurp(dst / "card.json"), "earlier copy");
  EXPECT_EQ(std::distance(fs::directory_iterator(dst), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace orvan::engine
