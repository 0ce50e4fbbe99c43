#include "runner/run_cancel.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "orvan/base/error.hpp"
#include "platform/file_lock.hpp"
#include "run_fixture.hpp"
#include "runner/run_history.hpp"
#include "runner/run_lifecycle.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;
using RunRecord = orvan::engine::Run;

// What a stop request does depends on the run's latest record and on whether an engine
// still holds the run.
TEST(RequestCancel, ByStateOfTheRun) {
  struct Case {
    std::optional<std::string> status;  // none: no manifest yet
    bool engine_alive;
    std::string error;         // "" when accepted
    bool writes_cancel;        // the live engine is told through "CANCEL"
    std::string status_after;  // the latest record's status afterwards
  };
  const std::vector<Case> cases = {
      {"completed", false, "Analyse déjà terminée (completed) : rien à arrêter", false, "completed"},
      {"failed", false, "Analyse déjà terminée (failed) : rien à arrêter", false, "failed"},
      {"cancelled", true, "Analyse déjà terminée (cancelled) : rien à arrêter", false, "cancelled"},
      {"running", true, "", true, "running"},
      // The engine is gone and left nothing running: the run is said to be interrupted.
      {"running", false, "Analyse interrompue (interrupted) : son moteur s'est arrêté, rien à arrêter", false,
       "interrupted"},
      {"interrupted", false, "Analyse interrompue (interrupted) : son moteur s'est arrêté, rien à arrêter", false,
       "interrupted"},
      {std::nullopt, true, "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.value_or("no manifest") + (c.engine_alive ? ", engine alive" : ", engine gone"));
    TempDir dir;
    RunRecord run = make_run(dir.path, "run-c");
    auto lock = orvan::engine::platform::FileLock::create_and_lock(run.directory / "run.lock");
    if (!c.engine_alive) lock.close();
    if (c.status) {
      run.status = *c.status;
      save_run_manifest(run);
    }
    std::optional<CancelOutcome> outcome;
    std::string error = error_of([&] { outcome = request_cancel(run.directory); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fs::exists(run.directory / "CANCEL"), c.writes_cancel);
    if (c.writes_cancel) {
      EXPECT_EQ(slurp(run.directory / "CANCEL"), "requested\n");
    }
    if (outcome) {
      // Only a live engine is asked to stop.
      EXPECT_TRUE(c.writes_cancel);
      EXPECT_FALSE(outcome->stopped_processes);
    }
    if (c.status) {
      EXPECT_EQ(settle_run_folder(run.directory).run->status, c.status_after);
    }
  }
}
