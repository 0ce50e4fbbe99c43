#include "runner/run_history.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "orvan/base/error.hpp"
#include "platform/file_lock.hpp"
#include "run_fixture.hpp"
#include "runner/run_lifecycle.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;
using RunRecord = orvan::engine::Run;

namespace {

// A run folder with its lock file and one manifest per given state.
void add_run(const fs::path& out, const std::string& folder, const std::string& created, const std::string& status,
             const std::vector<std::string>& manifest_names) {
  RunRecord run = make_run(out, folder);
  run.created_at = created;
  run.status = status;
  orvan::engine::platform::FileLock::create_and_lock(run.directory / "run.lock").close();
  for (const auto& name : manifest_names) {
    run.id = folder + "/" + name;
    // The record's save counter is the number in its name, as the engine writes it.
    if (name.size() > 16 && std::isdigit(static_cast<unsigned char>(name[9]))) run.snapshot = std::stoull(name.substr(9, 7));
    write_run_record(run.directory / name, run);
  }
}

}  // namespace

TEST(RunHistory, FoldersManifestsAndOrder) {
  TempDir dir;
  spit(dir.path / "run-file", "not a folder");
  fs::create_directory(dir.path / "other");
  fs::create_directory(dir.path / "run-empty");
  add_run(dir.path, "run-", "2026-01-01T00:00:00+00:00", "completed", {"manifest.0000001.json"});
  add_run(dir.path, "run-b", "2026-03-01T00:00:00+00:00", "failed",
          {"manifest.0000002.json", "manifest.0000010.json", "manifest.0000004.JSON"});
  add_run(dir.path, "run-c", "2026-02-01T00:00:00+00:00", "completed", {"manifest.0000003.json", "manifest.json"});
  std::vector<RunRecord> runs = list_history(dir.path);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].id, "run-b/manifest.0000010.json");
  EXPECT_EQ(runs[1].id, "run-c/manifest.json");
  EXPECT_EQ(runs[2].id, "run-/manifest.0000001.json");
}

TEST(RunHistory, AbandonedRunIsMarkedOnceLiveRunUntouched) {
  TempDir dir;
  add_run(dir.path, "run-dead", "2026-01-01T00:00:00+00:00", "running", {"manifest.0000001.json"});
  RunRecord live = make_run(dir.path, "run-live");
  auto lock = orvan::engine::platform::FileLock::create_and_lock(live.directory / "run.lock");
  live.status = "running";
  live.snapshot = 0;
  save_run_manifest(live);

  auto runs = list_history(dir.path);
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& run : runs) {
    if (run.directory.filename() == "run-live") {
      EXPECT_EQ(run.status, "running");
    } else {
      EXPECT_EQ(run.status, "interrupted");
      EXPECT_EQ(run.error, kInterruptedMessage);
      EXPECT_TRUE(run.finished_at);
    }
  }
  EXPECT_TRUE(fs::exists(dir.path / "run-dead" / "manifest.0000002.json"));
  EXPECT_EQ(list_history(dir.path).size(), 2u);
  EXPECT_FALSE(fs::exists(dir.path / "run-dead" / "manifest.0000003.json"));
  EXPECT_FALSE(fs::exists(live.directory / "manifest.0000002.json"));
}

TEST(RunHistory, Failures) {
  TempDir dir;
  EXPECT_THROW(list_history(dir.path / "absent"), orvan::base::Error);
  add_run(dir.path, "run-nolock", "2026-01-01T00:00:00+00:00", "running", {"manifest.0000001.json"});
  fs::remove(dir.path / "run-nolock" / "run.lock");
  try {
    list_history(dir.path);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_STREQ(e.what(), "No such file or directory (os error 2)");
  }
  TempDir bad;
  fs::create_directory(bad.path / "run-x");
  spit(bad.path / "run-x" / "manifest.0000001.json", "{");
  EXPECT_THROW(list_history(bad.path), orvan::base::Error);
}
