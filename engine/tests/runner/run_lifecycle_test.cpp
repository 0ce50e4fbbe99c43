#include "runner/run_lifecycle.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"
#include "run_fixture.hpp"
#include "runner/clock.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;
using RunRecord = orvan::engine::Run;

TEST(RunLifecycle, IdentifierAndTimes) {
  using namespace std::chrono;
  auto t = sys_days(year(2026) / 1 / 2) + hours(3) + minutes(4) + seconds(5) + nanoseconds(123456700);
  EXPECT_EQ(run_identifier(time_point_cast<system_clock::duration>(t), 4242), "run-20260102T030405123456700-4242");
  auto whole = sys_days(year(2026) / 1 / 2) + hours(3);
  EXPECT_EQ(format_rfc3339(whole), "2026-01-02T03:00:00+00:00");
  EXPECT_EQ(format_rfc3339(whole + milliseconds(120)), "2026-01-02T03:00:00.120+00:00");
  EXPECT_EQ(format_rfc3339(whole + microseconds(5)), "2026-01-02T03:00:00.000005+00:00");
  EXPECT_EQ(format_rfc3339(time_point_cast<system_clock::duration>(whole + nanoseconds(7))),
            "2026-01-02T03:00:00.000000007+00:00");
}

TEST(RunLifecycle, FinalStatus) {
  const std::pair<const char*, const char*> cases[] = {{"CANCELLED : demande d'arrêt", "cancelled"},
                                                       {"CANCELLED", "cancelled"},
                                                       {"CANCEL", "failed"},
                                                       {"cancelled", "failed"}};
  for (const auto& [error, status] : cases) {
    std::string e = error;
    EXPECT_EQ(final_status(&e), status);
  }
  EXPECT_EQ(final_status(nullptr), "completed");
}

TEST(RunLifecycle, ManifestsAreNumberedAndNeverOverwritten) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-m");
  save_run_manifest(run);
  EXPECT_TRUE(fs::exists(run.directory / "manifest.0000001.json"));
  EXPECT_EQ(read_run_record(run.directory / "manifest.0000001.json").snapshot, 1u);
  spit(run.directory / "manifest.0000002.json.tmp", "");
  try {
    save_run_manifest(run);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              (run.directory / "manifest.0000002.json.tmp").string() + ": File exists (os error 17)");
  }
  EXPECT_EQ(run.snapshot, 2u);  // stays incremented
  spit(run.directory / "manifest.0000003.json", "{}");
  EXPECT_THROW(save_run_manifest(run), orvan::base::Error);
  run.snapshot = 9999999;
  save_run_manifest(run);
  EXPECT_TRUE(fs::exists(run.directory / "manifest.10000000.json"));
}

TEST(RunLifecycle, MissingOutputFolderCreatesNothing) {
  TempDir dir;
  Request request = small_request(dir.path / "absent");
  request.profile = "quality_control";
  try {
    run_analysis(request);
    FAIL();
  } catch (const orvan::base::Error& e) {
    SUCCEED() << e.what();
  }
  EXPECT_FALSE(fs::exists(dir.path / "absent"));
}
