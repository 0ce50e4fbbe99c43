// A run whose own saves fail mid-run (its folder made immutable, or every name its records go
// through taken) ends "failed" for that reason, its record on standard output; the record is
// written where it can still be: into the space the run held for it, renamed as the next
// manifest, or kept there until the history can save it. Never "interrupted".
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <orvan/base/json.hpp>
#include <thread>

#include "engine_process.hpp"
#include "runner/run_history.hpp"
#include "runner/run_lifecycle.hpp"

namespace orvan::engine::final_record_test {
namespace {

namespace fs = std::filesystem;
using testing::EngineResult;
using testing::TempDir;

// The one run folder below `out`, once its stage's program runs (it waits for `go`).
fs::path run_folder_with_stage_started(const fs::path& out, const fs::path& go) {
  const fs::path waiting = go.string() + ".waiting";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(waiting) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(out, ec)) {
    if (fs::exists(waiting) && fs::exists(entry.path() / "manifest.0000002.json")) return entry.path();
  }
  return {};
}

// Sets or clears the folder's immutable flag; false when the system does not let us.
bool set_immutable(const fs::path& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

nlohmann::json latest_manifest(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("manifest.") && name.ends_with(".json")) names.push_back(entry.path());
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? nlohmann::json() : nlohmann::json::parse(testing::slurp(names.back()));
}

struct Outcome {
  EngineResult engine;
  fs::path folder;
};

// Runs a quality-control run whose stage waits while `change` is done to the run folder.
Outcome run_changed_mid_run(const fs::path& dir, const std::function<bool(const fs::path&)>& change) {
  const fs::path request = testing::qc_request(dir);
  const fs::path go = dir / "go";
  auto child = testing::start_engine(dir, {"run", request.string()}, {{"FAKE_WAIT_FOR", go.string()}});
  Outcome outcome;
  outcome.folder = run_folder_with_stage_started(dir / "out", go);
  const bool changed = !outcome.folder.empty() && change(outcome.folder);
  testing::spit(go, "");
  outcome.engine = testing::finish(child, dir);
  if (!changed) outcome.folder.clear();
  return outcome;
}

// `final_unsaved`: the final record itself could not be saved the usual way.
void expect_failed_for_its_save(const nlohmann::json& record, const std::string& reason, bool final_unsaved = true) {
  EXPECT_EQ(record["status"], "failed") << record.dump();
  const std::string error = record["error"].is_string() ? record["error"].get<std::string>() : "";
  EXPECT_EQ(error.find(std::string(kFinalRecordUnsaved)) != std::string::npos, final_unsaved) << error;
  EXPECT_NE(error.find(reason), std::string::npos) << error;
  EXPECT_EQ(error.find(kInterruptedMessage), std::string::npos) << error;
}

// Every name the remaining records go through is taken (a folder at each "manifest.N.json.tmp"):
// no record can be written the usual way, yet the run's final one, failed with the save that
// failed, becomes the next manifest through the space held for it.
TEST(FinalRecord, ARunWhoseSavesFailIsRecordedFailedInItsHeldSpace) {
  TempDir dir;
  const Outcome outcome = run_changed_mid_run(dir.path, [](const fs::path& folder) {
    for (int n = 3; n < 12; ++n) fs::create_directory(folder / fmt::format("manifest.{:07}.json.tmp", n));
    return true;
  });
  ASSERT_FALSE(outcome.folder.empty());
  EXPECT_EQ(outcome.engine.code, 1) << outcome.engine.err;
  const auto printed = nlohmann::json::parse(outcome.engine.out);
  expect_failed_for_its_save(printed, "File exists", false);
  const nlohmann::json saved = latest_manifest(outcome.folder);
  expect_failed_for_its_save(saved, "File exists", false);
  EXPECT_EQ(saved["snapshot"], printed["snapshot"]);
  EXPECT_FALSE(fs::exists(outcome.folder / kRecordReserveName));
  const EngineResult listed = testing::run_engine(dir.path, {"history", (dir.path / "out").string()});
  ASSERT_EQ(listed.code, 0) << listed.err;
  expect_failed_for_its_save(nlohmann::json::parse(listed.out)[0], "File exists", false);
}

// The run folder made immutable while a stage runs: nothing can be made or renamed in it. The
// run ends failed with the reason on standard output and its record kept in the held space; once
// the folder can be written again, the history saves that record, not "interrupted".
TEST(FinalRecord, AnImmutableRunFolderIsRecordedFailedNotInterrupted) {
  TempDir dir;
  fs::path made_immutable;
  const Outcome outcome = run_changed_mid_run(dir.path, [&](const fs::path& folder) {
    if (!set_immutable(folder, true)) return false;
    made_immutable = folder;
    return true;
  });
  if (!made_immutable.empty()) {
    EXPECT_TRUE(set_immutable(made_immutable, false));
  }
  if (outcome.folder.empty()) GTEST_SKIP() << "the immutable flag cannot be set here";
  EXPECT_EQ(outcome.engine.code, 1) << outcome.engine.err;
  expect_failed_for_its_save(nlohmann::json::parse(outcome.engine.out), "Operation not permitted");
  EXPECT_EQ(latest_manifest(outcome.folder)["status"], "running");
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const EngineResult listed = testing::run_engine(dir.path, {"history", (dir.path / "out").string()});
    ASSERT_EQ(listed.code, 0) << listed.err;
    expect_failed_for_its_save(nlohmann::json::parse(listed.out)[0], "Operation not permitted");
    expect_failed_for_its_save(latest_manifest(outcome.folder), "Operation not permitted");
  }
}

}  // namespace
}  // namespace orvan::engine::final_record_test
