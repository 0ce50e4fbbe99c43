#include "runner/stage_runner.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "run_fixture.hpp"
#include "runner/activity.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;
using RunRecord = orvan::engine::Run;

namespace {

std::string stage_error(RunRecord& run, const std::string& name, std::vector<std::string> command,
                        std::vector<fs::path> outputs = {}, const Environment& env = {},
                        std::optional<fs::path> stdout_file = std::nullopt) {
  try {
    run_stage(run, "S1", name, command, outputs, env, stdout_file, std::nullopt);
  } catch (const orvan::base::Error& e) {
    return e.what();
  }
  return "";
}

std::vector<fs::path> manifests(const fs::path& folder) {
  std::vector<fs::path> out = list_run_manifests(folder);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(RunStage, CompletedStageIsSavedBeforeAndAfter) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-a");
  fs::path output = run.directory / "S1" / "result.txt";
  EXPECT_EQ(stage_error(run, "molbench", {kStageTool, "out", "bonjour", "write", output.string(), "x"}, {output},
                        {{"ORVAN_X", "1"}}),
            "");
  auto files = manifests(run.directory);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "manifest.0000001.json");
  RunRecord first = read_run_record(files[0]);
  ASSERT_EQ(first.stages.size(), 1u);
  EXPECT_EQ(first.stages[0].status, "running");
  EXPECT_FALSE(first.stages[0].finished_at);
  RunRecord last = read_run_record(files[1]);
  const Stage& s = last.stages.at(0);
  EXPECT_EQ(s.status, "completed");
  EXPECT_EQ(s.return_code, 0);
  EXPECT_FALSE(s.error);
  EXPECT_TRUE(s.finished_at);
  EXPECT_EQ(s.stdout, run.directory / "S1" / "logs" / "molbench.stdout.log");
  EXPECT_EQ(s.stderr, run.directory / "S1" / "logs" / "molbench.stderr.log");
  EXPECT_EQ(slurp(s.stdout), "bonjour\n");
  EXPECT_EQ(last.snapshot, 2u);
}

TEST(RunStage, FailuresAreRecordedWithTheirStatus) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-b");
  EXPECT_EQ(stage_error(run, "graphasm", {kStageTool, "exit", "3"}), "graphasm : code de retour 3");
  EXPECT_EQ(run.stages.back().status, "failed");
  EXPECT_EQ(run.stages.back().return_code, 3);
  // A program that the run's request does not declare never starts.
  const std::string undeclared = (dir.path / "tools/readscrub").string();
  const std::string refused = "Identité/version déclarée invalide du binaire " + undeclared;
  EXPECT_EQ(stage_error(run, "readscrub", {undeclared, "--in1", "a"}), refused);
  EXPECT_EQ(run.stages.back().status, "failed");
  EXPECT_FALSE(run.stages.back().return_code);
  EXPECT_EQ(run.stages.back().error, refused);
  EXPECT_EQ(run.snapshot, 4u);
}

// A failed stage says why in the program's own words, in the stage's and the run's error, not
// only its exit code; a silent program gives the code alone.
TEST(RunStage, FailureNamesTheCauseFromTheEndOfTheErrorLog) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-t");
  std::vector<std::string> command{kStageTool};
  for (int i = 1; i <= 7; ++i) command.insert(command.end(), {"err", "line " + std::to_string(i)});
  command.insert(command.end(),
                 {"err", "Contig name too long: NODE_17_length_111681_cov_0.635253_ID_2827", "exit", "1"});
  const std::string log = (run.directory / "S1" / "logs" / "annotwell.stderr.log").string();
  const std::string expected = "annotwell : code de retour 1 ; fin de " + log +
                               " :\nline 4\nline 5\nline 6\nline 7\n"
                               "Contig name too long: NODE_17_length_111681_cov_0.635253_ID_2827";
  EXPECT_EQ(stage_error(run, "annotwell", command), expected);
  EXPECT_EQ(run.stages.back().error, expected);
  EXPECT_EQ(stage_error(run, "mlst", {kStageTool, "exit", "2"}), "mlst : code de retour 2");
}

// Each stage starts in a folder of its own inside the run, never in the engine's (where a stray
// configuration file would be read).
TEST(RunStage, StageStartsInItsOwnWorkingFolderInsideTheRun) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-w");
  EXPECT_EQ(stage_error(run, "reportfold", {kStageTool, "cwd"}), "");
  EXPECT_EQ(slurp(run.stages.back().stdout),
            fs::canonical(run.directory / "S1" / "tmp" / "work-reportfold").string() + "\n");
}

// The stages get a home of their own inside the run: a configuration file in the operator's home
// (a ~/.reportfold_config.yaml with markup for the QC page) never reaches them. A variable the
// caller gives still wins.
TEST(RunStage, StagesHaveAHomeOfTheirOwnInsideTheRun) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-h");
  const fs::path home = run.directory / "S1" / "tmp" / "home";
  EXPECT_EQ(stage_error(run, "reportfold",
                        {kStageTool, "env", "HOME", "env", "XDG_CONFIG_HOME", "env", "XDG_DATA_HOME", "env",
                         "XDG_STATE_HOME", "env", "XDG_CACHE_HOME"}),
            "");
  EXPECT_EQ(slurp(run.stages.back().stdout),
            "HOME=" + home.string() + "\nXDG_CONFIG_HOME=" + (home / ".config").string() + "\nXDG_DATA_HOME=" +
                (home / ".local/share").string() + "\nXDG_STATE_HOME=" + (home / ".local/state").string() +
                "\nXDG_CACHE_HOME=" + (home / ".cache").string() + "\n");
  EXPECT_TRUE(fs::is_directory(home / ".config"));
  EXPECT_NE(home.string(), std::getenv("HOME") ? std::string(std::getenv("HOME")) : std::string());

  EXPECT_EQ(stage_error(run, "asmqual", {kStageTool, "env", "XDG_CACHE_HOME"}, {}, {{"XDG_CACHE_HOME", "/given"}}), "");
  EXPECT_EQ(slurp(run.stages.back().stdout), "XDG_CACHE_HOME=/given\n");
}

TEST(RunStage, GivenStdoutFileReceivesOutputAndLogsFolderStillExists) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-c");
  fs::path out = dir.path / "captured.txt";
  EXPECT_EQ(stage_error(run, "mlst", {kStageTool, "out", "typed"}, {}, {}, out), "");
  EXPECT_EQ(slurp(out), "typed\n");
  EXPECT_EQ(run.stages.back().stdout, out);
  EXPECT_TRUE(fs::is_directory(run.directory / "S1" / "logs"));
}

TEST(RunStage, CancelBeforeStartRecordsNothing) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-d");
  spit(run.directory / "CANCEL", "requested\n");
  EXPECT_EQ(stage_error(run, "readscrub", {kStageTool}), "CANCELLED : demande d'arrêt");
  EXPECT_TRUE(run.stages.empty());
  EXPECT_FALSE(fs::exists(run.directory / "S1"));
  EXPECT_TRUE(manifests(run.directory).empty());
}

TEST(RunStage, CancelWhileRunningEndsCancelled) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-e");
  const fs::path started = dir.path / "started";
  // The cancel comes once the stage's program runs.
  std::thread canceller([&] {
    for (int tick = 0; tick < 12000 && !fs::exists(started); ++tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    spit(run.directory / "CANCEL", "requested\n");
  });
  EXPECT_EQ(stage_error(run, "graphasm", {kStageTool, "touch", started.string(), "sleep", "30000"}),
            "CANCELLED : processus arrêtés");
  canceller.join();
  EXPECT_EQ(run.stages.back().status, "cancelled");
  EXPECT_FALSE(run.stages.back().return_code);
}

// A database changed during the run is not used: the stage that names it fails before its
// program starts, naming the changed file; a stage that does not name it is not held up.
TEST(RunStage, DatabaseChangedDuringTheRunStopsTheStageThatUsesIt) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-d");
  const fs::path db = dir.path / "db";
  fs::create_directories(db);
  spit(db / "genes.fa", ">g\nACGT\n");
  Request request = read_request_document(run.directory / "request.json");
  request.amr_database = Database{db, "1", {DatabaseFile{"genes.fa", orvan::base::sha256_file(db / "genes.fa")}}};
  fs::remove(run.directory / "request.json");
  write_request_document(run.directory / "request.json", request);

  const fs::path out = run.directory / "S1" / "out.txt";
  const std::vector<std::string> command{kStageTool, "write", out.string(), "x", "out", (db / "genes.fa").string()};
  EXPECT_EQ(stage_error(run, "markerhuntplus", command), "");
  fs::remove(out);
  spit(db / "genes.fa", ">g\nACGA\n");
  // The database and the stage are named, as the checks before the run name the database.
  EXPECT_EQ(stage_error(run, "markerhuntplus", command),
            "Empreinte de base modifiée : genes.fa (base markerhunt, étape markerhuntplus)");
  EXPECT_EQ(run.stages.back().status, "failed");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(stage_error(run, "readscrub", {kStageTool, "exit", "0"}), "");
}

TEST(RunStage, UnreadableRequestFailsTheRecordedStage) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-f");
  fs::remove(run.directory / "request.json");
  std::string error = stage_error(run, "graphasm", {kStageTool});
  // The file that could not be opened is named.
  EXPECT_EQ(error, (run.directory / "request.json").string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(run.stages.back().status, "failed");
}

TEST(RunStage, LeftoverManifestFailsTheSave) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-g");
  spit(run.directory / "manifest.0000002.json", "{}");
  EXPECT_EQ(stage_error(run, "graphasm", {kStageTool}), "Refus d'écraser une preuve existante");
  EXPECT_EQ(run.stages.back().status, "completed");  // only in memory
}

// A stage that failed and whose end cannot be recorded (the disk it filled) ends with its own
// error, the first cause, and the user is told the record was not written; the stage's record
// stays in memory for the run's final record.
TEST(RunStage, FailedStageWhoseEndCannotBeSavedKeepsItsError) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-g1");
  spit(run.directory / "manifest.0000002.json", "{}");
  std::vector<std::string> lines;
  set_stage_progress([&](const std::string& line) { lines.push_back(line); });
  const std::string error = stage_error(run, "graphasm", {kStageTool, "err", "plus de place", "exit", "4"});
  set_stage_progress({});
  EXPECT_EQ(error.rfind("graphasm : code de retour 4 ; fin de ", 0), 0u) << error;
  EXPECT_NE(error.find("plus de place"), std::string::npos) << error;
  EXPECT_EQ(run.stages.back().status, "failed");
  EXPECT_EQ(run.stages.back().error, error);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "    enregistrement de l'étape impossible : Refus d'écraser une preuve existante");
}

// The record of the stage's start cannot be saved (a full disk, a leftover): the stage does not
// start, and the run's record keeps no stage "running" that never ran.
TEST(RunStage, StartThatCannotBeRecordedStartsNothing) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-g2");
  spit(run.directory / "manifest.0000001.json", "{}");
  fs::path trace = dir.path / "ran";
  EXPECT_EQ(stage_error(run, "graphasm", {kStageTool, "touch", trace.string()}),
            "Refus d'écraser une preuve existante");
  EXPECT_TRUE(run.stages.empty());
  EXPECT_FALSE(fs::exists(trace));
}

TEST(RecordSkippedStage, LogsAndRecord) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-h");
  record_skipped_stage(run, "S1", "taxsorter", "Taxsorter désactivé");
  const Stage& s = run.stages.at(0);
  EXPECT_EQ(s.status, "skipped");
  EXPECT_TRUE(s.command.empty());
  EXPECT_FALSE(s.return_code);
  EXPECT_EQ(s.error, "Taxsorter désactivé");
  EXPECT_EQ(slurp(s.stdout), "");
  EXPECT_EQ(slurp(s.stderr), "Taxsorter désactivé");
  EXPECT_EQ(read_run_record(run.directory / "manifest.0000001.json").stages.at(0).status, "skipped");
}

TEST(ActivityAnswer, FollowsTheLatestStage) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-i");
  try {
    read_activity(run.directory);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_STREQ(e.what(), "Manifeste absent");
  }
  // The stage ends once the supervisor has written its first sample (a second in).
  stage_error(run, "molbench",
              {kStageTool, "await", (run.directory / "activity.json").string(), "err", std::string(10000, 'e')});
  nlohmann::json answer = read_activity(run.directory);
  EXPECT_EQ(answer["run_id"], "run-i");
  EXPECT_EQ(answer["status"], "running");
  EXPECT_EQ(answer["stage"]["status"], "completed");
  ASSERT_TRUE(answer["activity"].is_object()) << answer.dump();
  EXPECT_EQ(answer["activity"]["stage"], "molbench");
  ASSERT_EQ(answer["logs"].size(), 2u);
  EXPECT_EQ(answer["logs"][0]["bytes"], 0);
  EXPECT_EQ(answer["logs"][1]["bytes"], 10001);
  EXPECT_EQ(answer["logs"][1]["truncated"], true);
  EXPECT_EQ(answer["logs"][1]["tail"].get<std::string>().size(), 8192u);

  // A new stage makes the old sample stale; its logs missing or a folder give error entries.
  record_skipped_stage(run, "S1", "taxsorter", "raison");
  fs::remove(run.stages.back().stdout);
  fs::remove(run.stages.back().stderr);
  fs::create_directory(run.stages.back().stderr);
  answer = read_activity(run.directory);
  EXPECT_TRUE(answer["activity"].is_null());
  EXPECT_EQ(answer["logs"][0]["error"], "No such file or directory (os error 2)");
  EXPECT_EQ(answer["logs"][1]["error"], "Journal non régulier");
}

TEST(ActivityAnswer, RunWithoutStages) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-j");
  run.snapshot = 0;
  write_run_record(run.directory / "manifest.0000009.json", run);
  run.id = "newer";
  write_run_record(run.directory / "manifest.0000010.json", run);
  auto answer = read_activity(run.directory);
  EXPECT_EQ(answer.dump(),
            R"({"activity":null,"error":null,"logs":[],"run_id":"newer","stage":null,"status":"running"})");
}

// The activity record is shown only while its sample, stage and start are those of the latest
// stage; anything else about the file gives null, never an error.
TEST(ActivityAnswer, ShownOnlyWhenSampleStageAndStartAllMatch) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-m");
  run.snapshot = 0;
  Stage stage;
  stage.sample_id = "S1";
  stage.name = "molbench";
  stage.status = "running";
  stage.started_at = "2027-01-04T10:00:00.5+00:00";
  stage.stdout = run.directory / "out.log";
  stage.stderr = run.directory / "err.log";
  // A tail that begins inside a two-byte character: its first byte is replaced.
  spit(stage.stdout, "\xC3\xA9" + std::string(8191, 'a'));
  spit(stage.stderr, "");
  run.stages = {stage};
  // The only record is named manifest.json: it counts as the latest.
  write_run_record(run.directory / "manifest.json", run);
  const std::string matching =
      R"({"pid":7,"sample_id":"S1","stage":"molbench","stage_started_at":"2027-01-04T10:00:00.5+00:00"})";
  struct Case {
    std::string text;
    bool shown;
  };
  const std::vector<Case> cases = {
      {matching, true},
      {R"({"sample_id":"S1","stage":"molbench","stage_started_at":"2027-01-04T10:00:00.6+00:00"})", false},
      {R"({"sample_id":"S2","stage":"molbench","stage_started_at":"2027-01-04T10:00:00.5+00:00"})", false},
      {R"({"sample_id":"S1","stage":"asmqual","stage_started_at":"2027-01-04T10:00:00.5+00:00"})", false},
      {R"({"sample_id":"S1","stage":"molbench"})", false},
      {R"({"sample_id":"S1","stage":["molbench"],"stage_started_at":"2027-01-04T10:00:00.5+00:00"})", false},
      {matching.substr(0, 20), false},
  };
  for (const auto& c : cases) {
    fs::remove(run.directory / "activity.json");
    spit(run.directory / "activity.json", c.text);
    nlohmann::json answer = read_activity(run.directory);
    EXPECT_EQ(answer["activity"].is_object(), c.shown) << c.text;
    if (c.shown) {
      EXPECT_EQ(answer["activity"]["pid"], 7);
    }
  }
  fs::remove(run.directory / "activity.json");
  nlohmann::json answer = read_activity(run.directory);
  EXPECT_TRUE(answer["activity"].is_null());
  EXPECT_EQ(answer["stage"]["started_at"], stage.started_at);
  const std::string tail = answer["logs"][0]["tail"];
  EXPECT_EQ(answer["logs"][0]["bytes"], 8193);
  EXPECT_EQ(answer["logs"][0]["truncated"], true);
  EXPECT_EQ(tail.size(), 3 + 8191u);
  EXPECT_EQ(tail.substr(0, 4), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(answer["logs"][1]["tail"], "");
  EXPECT_EQ(answer["logs"][1]["truncated"], false);
}

TEST(ActivityAnswer, ManifestAndLogsOutsideTheRunFolder) {
  TempDir dir, outside;
  RunRecord run = make_run(dir.path, "run-k");
  Stage stage;
  stage.sample_id = "S1";
  stage.name = "molbench";
  stage.status = "completed";
  stage.started_at = "t";
  spit(outside.path / "out.log", "elsewhere");
  stage.stdout = outside.path / "out.log";
  stage.stderr = run.directory / "err.log";
  spit(stage.stderr, "here");
  run.stages = {stage};
  write_run_record(outside.path / "manifest.0000001.json", run);
  fs::create_symlink(outside.path / "manifest.0000001.json", run.directory / "manifest.0000001.json");
  try {
    read_activity(run.directory);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_STREQ(e.what(), "Manifeste hors dossier");
  }
  fs::remove(run.directory / "manifest.0000001.json");
  write_run_record(run.directory / "manifest.0000001.json", run);
  auto answer = read_activity(run.directory);
  EXPECT_EQ(answer["logs"][0]["error"], "Journal hors du dossier d'analyse");
  EXPECT_EQ(answer["logs"][1]["tail"], "here");
  EXPECT_EQ(answer["logs"][1]["truncated"], false);
}

// A program replaced at its declared path after the request was validated never starts:
// the stage fails with the identity message and the replacement leaves no trace.
TEST(RunStage, SwappedProgramNeverStarts) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-swap");
  fs::path program = dir.path / "tools" / "graphasm";
  fs::create_directories(program.parent_path());
  fs::copy_file(helper("fake_graphasm"), program);
  Request request = read_request_document(run.directory / "request.json");
  request.tools.graphasm = tool_for(program);
  fs::remove(run.directory / "request.json");
  write_request_document(run.directory / "request.json", request);

  fs::path replacement = dir.path / "tools" / "replacement";
  fs::copy_file(kStageTool, replacement);
  fs::rename(replacement, program);
  fs::path trace = dir.path / "ran";
  const std::string refused = "Identité/version déclarée invalide du binaire " + program.string();
  EXPECT_EQ(stage_error(run, "graphasm", {program.string(), "touch", trace.string()}), refused);
  EXPECT_FALSE(fs::exists(trace));
  EXPECT_EQ(run.stages.back().status, "failed");
  EXPECT_FALSE(run.stages.back().return_code);
  EXPECT_EQ(read_run_record(run.directory / "manifest.0000002.json").stages.at(0).error, refused);
}

// The assembler driver finds its core through GRAPHASM_BIN: the core that runs is the one
// whose bytes were checked, even when another file is renamed over its path while the driver
// is starting.
TEST(RunStage, CoreHandedThroughTheEnvironmentRunsAsVerified) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-core");
  fs::path core = dir.path / "tools" / "graphasm-bin";
  fs::create_directories(core.parent_path());
  fs::copy_file(kStageTool, core);
  fs::path swapped = dir.path / "tools" / "swapped";
  spit(swapped, "#!/bin/sh\necho swapped\n");
  fs::permissions(swapped, fs::perms::owner_all);
  Request request = read_request_document(run.directory / "request.json");
  request.tools.graphasm_bin = tool_for(core);
  fs::remove(run.directory / "request.json");
  write_request_document(run.directory / "request.json", request);

  EXPECT_EQ(stage_error(
                run, "graphasm",
                {kStageTool, "rename", swapped.string(), core.string(), "exec-env", "GRAPHASM_BIN", "out", "verified"},
                {}, {{"GRAPHASM_BIN", core.string()}}),
            "");
  EXPECT_EQ(slurp(run.directory / "S1" / "logs" / "graphasm.stdout.log"), "verified\n");

  // A core that no longer matches its declaration when the stage starts is refused before
  // the driver runs.
  fs::path trace = dir.path / "ran";
  const std::string refused = "Identité/version déclarée invalide du binaire " + core.string();
  EXPECT_EQ(stage_error(run, "graphasm", {kStageTool, "touch", trace.string()}, {}, {{"GRAPHASM_BIN", core.string()}}),
            refused);
  EXPECT_FALSE(fs::exists(trace));
}
