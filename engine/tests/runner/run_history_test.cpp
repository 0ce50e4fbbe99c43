#include "runner/run_history.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/base/folder_lock.hpp"
#include "platform/file_lock.hpp"
#include "run_fixture.hpp"
#include "runner/activity.hpp"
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
    if (name.size() > 16 && std::isdigit(static_cast<unsigned char>(name[9])))
      run.snapshot = std::stoull(name.substr(9, 7));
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
  // An upper-case extension is no manifest, however it sorts; a folder not named "run-…" is no run.
  add_run(dir.path, "run-b", "2026-03-01T00:00:00+00:00", "failed",
          {"manifest.0000002.json", "manifest.0000010.json", "manifest.0000099.JSON"});
  add_run(dir.path, "runx", "2026-04-01T00:00:00+00:00", "completed", {"manifest.0000001.json"});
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

TEST(RunHistory, MissingOutputFolderFailsNamingIt) {
  TempDir dir;
  try {
    list_history(dir.path / "absent");
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_EQ(std::string(e.what()), (dir.path / "absent").string() + ": No such file or directory (os error 2)");
  }
}

// One damaged run folder never hides the sound ones: it is listed as damaged, with its
// folder and the reason naming the file concerned.
TEST(RunHistory, DamagedRunsAreListedBesideSoundOnes) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;  // given the run folder
    std::string file;                             // the file the reason names
    std::string reason;                           // a part of the reason
  };
  const std::vector<Case> cases = {
      {"empty manifest", [](const fs::path& f) { spit(f / "manifest.0000002.json", ""); }, "manifest.0000002.json", ""},
      {"truncated manifest",
       [](const fs::path& f) {
         std::string text = slurp(f / "manifest.0000001.json");
         spit(f / "manifest.0000002.json", text.substr(0, text.size() / 2));
       },
       "manifest.0000002.json", ""},
      {"stray manifest", [](const fs::path& f) { spit(f / "manifest.json", "not json"); }, "manifest.json", ""},
      {"running without its lock", [](const fs::path& f) { fs::remove(f / "run.lock"); }, "run.lock",
       "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    add_run(dir.path, "run-good", "2026-02-01T00:00:00+00:00", "completed", {"manifest.0000001.json"});
    add_run(dir.path, "run-bad", "2026-03-01T00:00:00+00:00", "running", {"manifest.0000001.json"});
    auto lock = orvan::engine::platform::FileLock::open_existing(dir.path / "run-bad" / "run.lock");
    ASSERT_TRUE(lock.try_lock());  // its engine is alive
    c.damage(dir.path / "run-bad");
    std::vector<RunRecord> runs = list_history(dir.path);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, "run-good/manifest.0000001.json");
    EXPECT_EQ(runs[0].status, "completed");
    EXPECT_EQ(runs[1].id, "run-bad");
    EXPECT_EQ(runs[1].status, kDamagedStatus);
    EXPECT_EQ(runs[1].directory, dir.path / "run-bad");
    ASSERT_TRUE(runs[1].error);
    EXPECT_EQ(runs[1].error->rfind((dir.path / "run-bad" / c.file).string() + ": ", 0), 0u) << *runs[1].error;
    EXPECT_NE(runs[1].error->find(c.reason), std::string::npos) << *runs[1].error;
    // Nothing was written into the damaged run.
    EXPECT_FALSE(fs::exists(dir.path / "run-bad" / "manifest.0000003.json"));
  }
}

// A run seen "running" whose engine saves its last record before the lock is tried: the
// record is read again under the lock, so the finished run is neither marked interrupted nor
// raced for the next manifest number.
TEST(RunHistory, RunFinishedBeforeTheLockIsTriedKeepsItsLastRecord) {
  TempDir dir;
  add_run(dir.path, "run-x", "2026-01-01T00:00:00+00:00", "running", {"manifest.0000001.json"});
  RunRecord last = read_run_record(dir.path / "run-x" / "manifest.0000001.json");
  ASSERT_EQ(last.status, "running");  // what a reader saw first
  last.status = "completed";
  last.finished_at = "2026-01-01T00:01:00+00:00";
  save_run_manifest(last);  // the engine's last save, then its lock is released
  RunFolderState state = settle_if_abandoned(dir.path / "run-x");
  EXPECT_FALSE(state.damage);
  ASSERT_TRUE(state.run);
  EXPECT_EQ(state.run->status, "completed");
  EXPECT_EQ(state.run->snapshot, 2u);
  EXPECT_FALSE(fs::exists(dir.path / "run-x" / "manifest.0000003.json"));
}

// A reader that finds an abandoned run while another reader holds its lock to settle it waits
// for that one instead of taking the held lock for a live engine, and reads its verdict; the
// activity answer says the same. A live engine's lock is still told apart at once.
TEST(RunHistory, RunBeingSettledByAnotherReaderIsInterruptedForEveryReader) {
  for (const bool history : {true, false}) {
    SCOPED_TRACE(history ? "history" : "activity");
    TempDir dir;
    add_run(dir.path, "run-dead", "2026-01-01T00:00:00+00:00", "running", {"manifest.0000001.json"});
    const fs::path folder = dir.path / "run-dead";
    std::atomic<bool> holding{false};
    // The other reader, in the middle of its save: its turn on the folder and the run's lock held.
    std::thread settler([&] {
      std::optional<orvan::base::FolderLock> turn(std::in_place, folder / "run.lock",
                                                  orvan::base::FolderLock::Kind::exclusive);
      auto lock = orvan::engine::platform::FileLock::open_existing(folder / "run.lock");
      EXPECT_TRUE(turn->held());
      EXPECT_TRUE(lock.try_lock());
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      lock.close();
    });
    while (!holding) std::this_thread::yield();
    if (history) {
      auto runs = list_history(dir.path);
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].status, "interrupted");
    } else {
      auto answer = read_activity(folder);
      EXPECT_EQ(answer["status"], "interrupted");
      EXPECT_EQ(answer["error"], kInterruptedMessage);
    }
    settler.join();
    EXPECT_EQ(read_run_record(folder / "manifest.0000002.json").status, "interrupted");
    // Settled once: later readers read that record.
    EXPECT_EQ(read_activity(folder)["status"], "interrupted");
    EXPECT_EQ(list_history(dir.path).at(0).status, "interrupted");
    EXPECT_FALSE(fs::exists(folder / "manifest.0000003.json"));
  }
  // A live engine's lock is told apart at once, by both.
  TempDir dir;
  RunRecord live = make_run(dir.path, "run-live");
  auto engine = orvan::engine::platform::FileLock::create_and_lock(live.directory / "run.lock");
  live.snapshot = 0;
  save_run_manifest(live);
  EXPECT_EQ(read_activity(live.directory)["status"], "running");
  EXPECT_EQ(list_history(dir.path).at(0).status, "running");
  EXPECT_FALSE(fs::exists(live.directory / "manifest.0000002.json"));
}

// An engine that died while writing a record (a full disk, a crash) left its temporary: the
// history settles the run all the same, not calling it damaged at every listing.
TEST(RunHistory, LeftoverTemporaryOfADeadEngineDoesNotDamageTheRun) {
  TempDir dir;
  add_run(dir.path, "run-dead", "2026-01-01T00:00:00+00:00", "running", {"manifest.0000001.json"});
  spit(dir.path / "run-dead" / "manifest.0000002.json.tmp", "");
  auto runs = list_history(dir.path);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].status, "interrupted") << runs[0].error.value_or("");
  EXPECT_FALSE(fs::exists(dir.path / "run-dead" / "manifest.0000002.json.tmp"));
  EXPECT_EQ(read_run_record(dir.path / "run-dead" / "manifest.0000002.json").status, "interrupted");
}

// A record's "directory" is only what was written in it: a folder moved or copied after its engine
// died, or a record forged to name another folder, is settled in the folder where it was found,
// and listed under that folder. Nothing is written anywhere else.
TEST(RunHistory, AbandonedRunIsSettledInTheFolderFound) {
  struct Case {
    std::string name;
    // Given the test folder and the run folder that its engine left: the output folder to list.
    std::function<fs::path(const fs::path&, const fs::path&)> place;
  };
  const std::vector<Case> cases = {
      {"forged record",
       [](const fs::path& top, const fs::path& run) {
         // The record names a folder of someone else's.
         RunRecord forged = read_run_record(run / "manifest.0000001.json");
         forged.directory = top / "victim";
         forged.snapshot = 2;
         write_run_record(run / "manifest.0000002.json", forged);
         return run.parent_path();
       }},
      {"moved folder",
       [](const fs::path& top, const fs::path& run) {
         fs::create_directory(top / "elsewhere");
         fs::rename(run, top / "elsewhere" / "run-dead");
         return top / "elsewhere";
       }},
      {"copied folder",
       [](const fs::path& top, const fs::path& run) {
         fs::create_directories(top / "copy" / "run-dead");
         fs::copy(run, top / "copy" / "run-dead", fs::copy_options::recursive);
         return top / "copy";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.path / "out");
    fs::create_directories(dir.path / "victim");
    add_run(dir.path / "out", "run-dead", "2026-01-01T00:00:00+00:00", "running", {"manifest.0000001.json"});
    const fs::path listed = c.place(dir.path, dir.path / "out" / "run-dead");
    const fs::path found = fs::canonical(listed / "run-dead");
    const std::uint64_t before =
        read_run_record(
            found / (fs::exists(found / "manifest.0000002.json") ? "manifest.0000002.json" : "manifest.0000001.json"))
            .snapshot;
    for (int call = 0; call < 2; ++call) {
      std::vector<RunRecord> runs = list_history(listed);
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].status, "interrupted") << runs[0].error.value_or("");
      EXPECT_EQ(runs[0].error, kInterruptedMessage);
      EXPECT_EQ(runs[0].directory, found);
      EXPECT_EQ(runs[0].snapshot, before + 1);
    }
    char settled[32];
    std::snprintf(settled, sizeof settled, "manifest.%07llu.json", static_cast<unsigned long long>(before + 1));
    EXPECT_EQ(read_run_record(found / settled).directory, found);
    EXPECT_TRUE(fs::is_empty(dir.path / "victim"));
  }
}

// A run folder that is a link leads elsewhere: it is listed as refused, and nothing is read,
// written or stopped through it.
TEST(RunHistory, LinkedRunFolderIsRefused) {
  TempDir dir;
  fs::create_directories(dir.path / "out");
  fs::create_directories(dir.path / "area");
  add_run(dir.path / "area", "run-real", "2026-01-01T00:00:00+00:00", "running", {"manifest.0000001.json"});
  fs::create_directory_symlink(dir.path / "area" / "run-real", dir.path / "out" / "run-link");
  std::vector<RunRecord> runs = list_history(dir.path / "out");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].status, kDamagedStatus);
  EXPECT_EQ(runs[0].directory, dir.path / "out" / "run-link");
  EXPECT_EQ(runs[0].error, (dir.path / "out" / "run-link").string() + ": " + kRefusedRunFolder);
  EXPECT_FALSE(fs::exists(dir.path / "area" / "run-real" / "manifest.0000002.json"));
  EXPECT_EQ(run_folder_refusal(dir.path / "out" / "run-link"), kRefusedRunFolder);
  EXPECT_EQ(run_folder_refusal(dir.path / "out" / "run-link/"), kRefusedRunFolder);
  EXPECT_EQ(run_folder_refusal(dir.path / "area" / "run-real"), std::nullopt);
}
