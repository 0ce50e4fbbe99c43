// The engine as users meet it when things go wrong: the engine killed in the middle of a
// stage, helper programs left behind, runs that finish while history is polled, and stop
// requests for runs that are over.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <orvan/base/json.hpp>
#include <set>
#include <thread>

#include "engine_process.hpp"
#include "platform/process_table.hpp"
#include "runner/activity.hpp"
#include "runner/run_history.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;

namespace {

// Alive and not a zombie waiting for its parent.
bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  platform::ProcessInfo info;
  return platform::read_process_info(pid, info) && !info.zombie;
}

// Every one of `pids` gone, waited for up to a limit generous for a loaded machine and still
// well short of the minute the stand-ins' helpers sleep, so that only a stop ends them here.
bool all_gone(const std::set<pid_t>& pids) {
  return wait_until(
      [&] {
        for (pid_t p : pids)
          if (alive(p)) return false;
        return true;
      },
      std::chrono::milliseconds(20), std::chrono::seconds(30));
}

pid_t wait_for_pid_file(const fs::path& file) {
  pid_t pid = 0;
  wait_until([&] {
    std::ifstream(file) >> pid;
    return pid > 0;
  });
  return pid;
}

fs::path only_run_folder(const fs::path& out) {
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.path().filename().string().rfind("run-", 0) == 0) return e.path();
  }
  return {};
}

// A quality-control run whose trimmer first starts a grandchild in its group (which notes
// its pid in `pidfile`) and then sleeps; returns the engine with its run folder.
struct StartedRun {
  platform::ChildProcess engine;
  fs::path folder;
  pid_t grandchild = 0;
};

StartedRun start_sleeping_run(const fs::path& dir, int sleep_ms) {
  fs::path request = qc_request(dir);
  fs::path pidfile = dir / "grandchild.pid";
  StartedRun run{start_engine(dir, {"run", request.string()},
                              {{"FAKE_SLEEP_MS", std::to_string(sleep_ms)}, {"FAKE_GRANDCHILD", pidfile.string()}}),
                 {},
                 0};
  run.grandchild = wait_for_pid_file(pidfile);
  run.folder = only_run_folder(dir / "out");
  return run;
}

// A process of the user's that has nothing to do with any run, leading its own group.
pid_t start_bystander() {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  return pid;
}

// A process that works in `folder` (its working folder), leading its own group.
pid_t start_worker_in(const fs::path& folder) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  return pid;
}

std::size_t manifest_count(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += is_manifest_file(e.path());
  return n;
}

// The last line of a text, its final line feed taken off.
std::string last_line(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  const size_t start = text.rfind('\n');
  return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

// The line the engine ends its standard error with for a run that did not complete: the time,
// the run, its status and its error's first line as the record holds it.
void expect_run_line(const std::string& err, const nlohmann::json& record) {
  const std::string line = last_line(err);
  const std::string error = record["error"].get<std::string>();
  const std::string tail = " " + record["id"].get<std::string>() + " " + record["status"].get<std::string>() + " : " +
                           error.substr(0, error.find('\n'));
  EXPECT_TRUE(line.size() == 10 + tail.size() && line.starts_with("[") && line.ends_with(tail)) << err;
}

fs::path trimmer_report(const fs::path& folder) { return folder / "S1" / "01_qc" / "readscrub" / "S1_readscrub.json"; }

}  // namespace

// kill -9 of the engine takes the stage's program and everything in its group along: nothing
// goes on writing into the interrupted run.
TEST(EngineCrash, KilledEngineTakesItsProgramsAlong) {
  TempDir dir;
  const int sleep_ms = 1500;
  StartedRun run = start_sleeping_run(dir.path, sleep_ms);
  ASSERT_GT(run.grandchild, 0);
  ASSERT_FALSE(run.folder.empty());
  auto killed_at = std::chrono::steady_clock::now();
  std::set<pid_t> below = platform::current_descendants(run.engine.pid());
  EXPECT_TRUE(below.count(run.grandchild));
  ::kill(run.engine.pid(), SIGKILL);
  finish(run.engine, dir.path);
  EXPECT_TRUE(all_gone(below));

  // Past the time the programs would have written their outputs: nothing came.
  std::this_thread::sleep_until(killed_at + std::chrono::milliseconds(sleep_ms + 500));
  EXPECT_FALSE(fs::exists(trimmer_report(run.folder)));
  EXPECT_FALSE(fs::exists(trimmer_report(run.folder).string() + ".late"));

  TempDir other;
  EngineResult h = run_engine(other.path, {"history", (dir.path / "out").string()});
  ASSERT_EQ(h.code, 0) << h.err;
  EXPECT_EQ(nlohmann::json::parse(h.out)[0]["status"], "interrupted");
  EXPECT_EQ(h.err, "");  // nothing was left to stop
}

// After kill -9 of the engine during a stage, a crowd of readers at once (the desktop's polling
// of history and activity from several windows): every one answers "interrupted", the run is
// settled by one of them only, and its stage is told interrupted too.
TEST(EngineCrash, EveryReaderAtOnceAnswersInterrupted) {
  TempDir dir;
  StartedRun run = start_sleeping_run(dir.path, 60000);
  ASSERT_GT(run.grandchild, 0);
  ASSERT_FALSE(run.folder.empty());
  ::kill(run.engine.pid(), SIGKILL);
  finish(run.engine, dir.path);
  ASSERT_TRUE(all_gone({run.grandchild}));
  const std::size_t manifests = manifest_count(run.folder);

  constexpr int kEach = 12;
  std::vector<std::unique_ptr<TempDir>> places;
  std::vector<platform::ChildProcess> readers;
  for (int i = 0; i < 2 * kEach; ++i) {
    places.push_back(std::make_unique<TempDir>());
    const bool history = i >= kEach;  // the activity calls first, then the history calls
    readers.push_back(start_engine(places.back()->path, {history ? "history" : "activity",
                                                         history ? (dir.path / "out").string() : run.folder.string()}));
  }
  int interrupted = 0;
  for (int i = 0; i < 2 * kEach; ++i) {
    EngineResult r = finish(readers[i], places[i]->path);
    ASSERT_EQ(r.code, 0) << r.err;
    auto answer = nlohmann::json::parse(r.out);
    const nlohmann::json& told = i >= kEach ? answer.at(0) : answer;
    const nlohmann::json& stage = i >= kEach ? told["stages"].back() : told["stage"];
    interrupted += told["status"] == "interrupted" && stage["status"] == "interrupted";
  }
  EXPECT_EQ(interrupted, 2 * kEach);
  EXPECT_EQ(manifest_count(run.folder), manifests + 1);
}

// When the engine and its keeper die together (its whole job killed), the program's helpers
// that outlive it are stopped by the next history or cancel of the run, which say so.
TEST(EngineCrash, LeftoversAreStoppedByHistoryAndByCancel) {
  for (const std::string word : {"history", "cancel"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    StartedRun run = start_sleeping_run(dir.path, 60000);
    ASSERT_GT(run.grandchild, 0);
    // The test started the engine as the leader of its own group: this kills the engine
    // and its keeper at once; the stage's program dies with the engine, its helper stays.
    ::kill(-run.engine.pid(), SIGKILL);
    finish(run.engine, dir.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(alive(run.grandchild));
    // The run folder is its user's to write: a line naming another group of theirs is forged.
    const pid_t bystander = start_bystander();
    platform::ProcessInfo info;
    ASSERT_TRUE(platform::read_process_info(bystander, info));
    std::ofstream(run.folder / "process-groups", std::ios::app)
        << platform::boot_id() << ' ' << bystander << ' ' << info.start_ticks << '\n';

    TempDir other;
    const std::string target = word == "history" ? (dir.path / "out").string() : run.folder.string();
    EngineResult r = run_engine(other.path, {word, target});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(all_gone({run.grandchild}));
    EXPECT_TRUE(alive(bystander));
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, nullptr, 0);
    auto answer = nlohmann::json::parse(r.out);
    if (word == "history") {
      EXPECT_EQ(answer[0]["status"], "interrupted");
      EXPECT_EQ(r.err,
                run.folder.string() + " : processus restants arrêtés (" + std::to_string(run.grandchild) + ")\n");
    } else {
      EXPECT_EQ(answer["stop_requested"], true);
      EXPECT_EQ(answer["stopped_processes"], nlohmann::json::array({run.grandchild}));
      EXPECT_EQ(answer["run_status"], "interrupted");
      // Once nothing of it is left, a stop is refused as for an interrupted run.
      EngineResult again = run_engine(other.path, {word, target});
      EXPECT_EQ(again.code, 1);
      EXPECT_EQ(again.err, "Analyse interrompue (interrupted) : son moteur s'est arrêté, rien à arrêter\n");
      EXPECT_FALSE(fs::exists(run.folder / "CANCEL"));
      // The run was settled as interrupted on the way.
      EngineResult h = run_engine(other.path, {"history", (dir.path / "out").string()});
      EXPECT_EQ(nlohmann::json::parse(h.out)[0]["status"], "interrupted");
      EXPECT_EQ(h.err, "");
    }
  }
}

// Runs that finish while history is being polled by several callers: no call fails, and no
// run is taken for interrupted while its engine finishes it.
TEST(EngineHistory, ConcurrentCallsWhileRunsFinish) {
  TempDir dir;
  fs::path request = qc_request(dir.path);
  std::vector<platform::ChildProcess> engines;
  std::vector<std::unique_ptr<TempDir>> engine_dirs;
  for (int i = 0; i < 3; ++i) {
    engine_dirs.push_back(std::make_unique<TempDir>());
    engines.push_back(start_engine(engine_dirs.back()->path, {"run", request.string()}, {{"FAKE_SLEEP_MS", "300"}}));
  }
  std::atomic<bool> done{false};
  std::atomic<int> calls{0};
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  auto poll = [&] {
    TempDir mine;
    while (!done) {
      EngineResult h = run_engine(mine.path, {"history", (dir.path / "out").string()});
      ++calls;
      bool bad = h.code != 0;
      if (!bad) {
        for (const auto& run : nlohmann::json::parse(h.out)) bad = bad || run["status"] == "interrupted";
      }
      if (bad) {
        std::lock_guard<std::mutex> lock(failures_mutex);
        failures.push_back(h.err + h.out);
      }
    }
  };
  std::thread a(poll), b(poll);
  for (size_t i = 0; i < engines.size(); ++i) {
    EngineResult r = finish(engines[i], engine_dirs[i]->path);
    EXPECT_EQ(r.code, 0) << r.err;
  }
  done = true;
  a.join();
  b.join();
  EXPECT_GT(calls.load(), 2);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EngineResult h = run_engine(dir.path, {"history", (dir.path / "out").string()});
  auto runs = nlohmann::json::parse(h.out);
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& run : runs) EXPECT_EQ(run["status"], "completed");
}

// A stop request for a run that is over is refused and leaves the run untouched.
TEST(EngineCancel, FinishedRunsAreRefused) {
  TempDir dir;
  fs::path request = qc_request(dir.path);
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string status;
  };
  for (const Case& c : std::vector<Case>{{{}, "completed"}, {{{"FAKE_READS_AFTER", "0"}}, "failed"}}) {
    SCOPED_TRACE(c.status);
    EngineResult r = run_engine(dir.path, {"run", request.string()}, c.env);
    fs::path folder = nlohmann::json::parse(r.out)["directory"].get<std::string>();
    EngineResult cancel = run_engine(dir.path, {"cancel", folder.string()});
    EXPECT_EQ(cancel.code, 1);
    EXPECT_EQ(cancel.out, "");
    EXPECT_EQ(cancel.err, "Analyse déjà terminée (" + c.status + ") : rien à arrêter\n");
    EXPECT_FALSE(fs::exists(folder / "CANCEL"));
  }
}

// A damaged run folder beside a sound one: history still answers, lists the sound run and
// shows the damaged one with its folder and the reason, and ends with exit code 0.
TEST(EngineHistory, DamagedRunDoesNotHideTheOthers) {
  TempDir dir;
  EngineResult r = run_engine(dir.path, {"run", qc_request(dir.path).string()});
  ASSERT_EQ(r.code, 0) << r.err;
  fs::path damaged = dir.path / "out" / "run-damaged";
  fs::create_directory(damaged);
  spit(damaged / "manifest.0000001.json", "{\"id\": \"run-dam");
  EngineResult h = run_engine(dir.path, {"history", (dir.path / "out").string()});
  ASSERT_EQ(h.code, 0) << h.err;
  auto runs = nlohmann::json::parse(h.out);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["status"], "completed");
  EXPECT_EQ(runs[1]["status"], "damaged");
  EXPECT_EQ(runs[1]["id"], "run-damaged");
  EXPECT_EQ(runs[1]["directory"], damaged.string());
  EXPECT_EQ(runs[1]["error"].get<std::string>().rfind((damaged / "manifest.0000001.json").string() + ": ", 0), 0u)
      << runs[1]["error"];
}

// A run folder that is a link to another folder (pointed at a shared folder, it would cover every
// process working there): history and cancel refuse it, and a process working in the link's
// target, noted in the "process-groups" found there, survives both.
TEST(EngineHistory, LinkedRunFolderStopsNothing) {
  TempDir dir;
  const fs::path area = dir.path / "area";
  const fs::path parent = dir.path / "parent";
  fs::create_directories(area);
  fs::create_directories(parent);
  // What a settled run leaves: its request, its record (interrupted), its lock and its groups.
  spit(area / "request.json", "{}");
  spit(area / "run.lock", "");
  orvan::engine::Run record;
  record.id = "run-x";
  record.batch_name = "lot";
  record.directory = area;
  record.status = "interrupted";
  record.created_at = "2026-01-01T00:00:00+00:00";
  record.snapshot = 1;
  spit(area / "manifest.0000001.json", record.to_json(json::Layout::pretty) + "\n");
  const pid_t decoy = start_worker_in(area);
  const fs::path decoy_cwd = "/proc/" + std::to_string(decoy) + "/cwd";
  std::error_code ec;
  wait_until([&] { return fs::read_symlink(decoy_cwd, ec) == area; });
  ASSERT_EQ(fs::read_symlink(decoy_cwd, ec), area);  // it works there
  platform::ProcessInfo info;
  ASSERT_TRUE(platform::read_process_info(decoy, info));
  std::ofstream(area / "process-groups") << platform::boot_id() << ' ' << decoy << ' ' << info.start_ticks << '\n';
  fs::create_directory_symlink(area, parent / "run-x");

  EngineResult h = run_engine(dir.path, {"history", parent.string()});
  EXPECT_EQ(h.code, 0) << h.err;
  auto runs = nlohmann::json::parse(h.out);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["status"], "damaged");
  EXPECT_EQ(h.err, "");
  EngineResult c = run_engine(dir.path, {"cancel", (parent / "run-x").string()});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, std::string(kRefusedRunFolder) + "\n");
  EXPECT_FALSE(fs::exists(area / "CANCEL"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(alive(decoy));
  ::kill(decoy, SIGKILL);
  ::waitpid(decoy, nullptr, 0);
}

// The engine under a file-size limit (ulimit -f) smaller than the space it holds for its final
// record: it used to die of SIGXFSZ and leave a run folder that history never listed. The run is
// now recorded as failed, with the system's reason, and listed.
TEST(EngineCrash, FileSizeLimitStillLeavesAListedRun) {
  TempDir dir;
  const fs::path request = qc_request(dir.path);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{256 * 1024, 256 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string out = (dir.path / "engine.out").string();
    const std::string err = (dir.path / "engine.err").string();
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
    ::execl(kEngine.c_str(), kEngine.c_str(), "run", request.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const auto record = nlohmann::json::parse(slurp(dir.path / "engine.out"));
  EXPECT_EQ(record["status"], "failed");
  EXPECT_NE(record["error"].get<std::string>().find("File too large"), std::string::npos) << record["error"];
  // Standard error says it last, where the person at the terminal looks.
  expect_run_line(slurp(dir.path / "engine.err"), record);
  EXPECT_TRUE(last_line(slurp(dir.path / "engine.err")).ends_with(".record-reserve: File too large (os error 27)"))
      << slurp(dir.path / "engine.err");

  EngineResult h = run_engine(dir.path, {"history", (dir.path / "out").string()});
  ASSERT_EQ(h.code, 0) << h.err;
  const auto runs = nlohmann::json::parse(h.out);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["status"], "failed");
  EXPECT_EQ(runs[0]["directory"], record["directory"]);
}

// A document the run cannot write for a reason of the system's names the file in the run's error,
// as the person at the terminal and the record read it: the sample's results document, whose
// temporary name the trimmer left taken (by a folder), fails its exclusive creation with "File
// exists" after that temporary's path. The same run with the name free completes.
TEST(EngineRun, ASystemFailureOfADocumentNamesItsPath) {
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "temporary name taken" : "temporary name free");
    TempDir dir;
    const fs::path request = qc_request(dir.path);
    std::vector<std::pair<std::string, std::string>> env;
    if (taken) env = {{"FAKE_FOLDER_BESIDE_REPORT", "../../resultats.json.tmp"}};
    const EngineResult r = run_engine(dir.path, {"run", request.string()}, env);
    const auto record = nlohmann::json::parse(r.out);
    const fs::path sample = fs::path(record["directory"].get<std::string>()) / "S1";
    if (!taken) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(record["status"], "completed");
      EXPECT_TRUE(fs::is_regular_file(sample / "resultats.json"));
      continue;
    }
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(record["status"], "failed");
    EXPECT_EQ(record["error"], (sample / "resultats.json.tmp").string() + ": File exists (os error 17)");
    expect_run_line(r.err, record);
    EXPECT_FALSE(fs::exists(sample / "resultats.json"));
  }
}

// SIGTERM, SIGHUP, and SIGINT to the engine's group (a Ctrl-C at its terminal) are a cancel: the
// stage and everything it started are stopped, the run is saved "cancelled" with its final
// record, and standard error says so last.
TEST(EngineStop, StopSignalsCancelTheRun) {
  struct Case {
    int signal;
    bool to_group;
    std::string name;
  };
  for (const Case& c : {Case{SIGTERM, false, "SIGTERM"}, Case{SIGHUP, false, "SIGHUP"}, Case{SIGINT, true, "SIGINT"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    StartedRun run = start_sleeping_run(dir.path, 60000);
    ASSERT_GT(run.grandchild, 0);
    ASSERT_FALSE(run.folder.empty());
    const std::set<pid_t> below = platform::current_descendants(run.engine.pid());
    ASSERT_TRUE(below.count(run.grandchild));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(c.to_group ? -run.engine.pid() : run.engine.pid(), c.signal);
    EngineResult r = finish(run.engine, dir.path);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_EQ(r.code, 1) << r.err;
    const auto record = nlohmann::json::parse(r.out);
    const std::string error = "CANCELLED : processus arrêtés (signal " + c.name + " reçu par le moteur)";
    EXPECT_EQ(record["status"], "cancelled");
    EXPECT_EQ(record["error"], error);
    ASSERT_EQ(record["stages"].size(), 1u);
    EXPECT_EQ(record["stages"][0]["status"], "cancelled");
    EXPECT_EQ(record["stages"][0]["error"], error);
    EXPECT_FALSE(record["finished_at"].is_null());
    expect_run_line(r.err, record);
    EXPECT_TRUE(all_gone(below));

    // The final record is on disk as the last manifest: history reads it as it is.
    EXPECT_EQ(manifest_count(run.folder), record["snapshot"].get<std::size_t>());
    EngineResult h = run_engine(dir.path, {"history", (dir.path / "out").string()});
    ASSERT_EQ(h.code, 0) << h.err;
    EXPECT_EQ(nlohmann::json::parse(h.out)[0]["status"], "cancelled");
    EXPECT_EQ(manifest_count(run.folder), record["snapshot"].get<std::size_t>());
  }
}

// A run that fails outside any stage (an input changed once validated, here the second
// sample's while the first one's stage runs) ends its standard error with its error.
TEST(EngineStop, FailureOutsideAStageEndsStandardError) {
  TempDir dir;
  Request request;
  const fs::path path = qc_request(dir.path, &request);
  Sample second = request.samples[0];
  second.sample_id = "S2";
  second.files = {write_fastq(dir.path / "second.fastq")};
  request.samples.push_back(second);
  spit(path, request.to_json(json::Layout::pretty));
  const fs::path pidfile = dir.path / "grandchild.pid";
  auto engine =
      start_engine(dir.path, {"run", path.string()}, {{"FAKE_SLEEP_MS", "800"}, {"FAKE_GRANDCHILD", pidfile.string()}});
  ASSERT_GT(wait_for_pid_file(pidfile), 0);
  write_fastq(dir.path / "second.fastq", 5);
  EngineResult r = finish(engine, dir.path);
  EXPECT_EQ(r.code, 1);
  const auto record = nlohmann::json::parse(r.out);
  EXPECT_EQ(record["status"], "failed");
  EXPECT_EQ(record["error"].get<std::string>().rfind("Entrée modifiée après validation ; copie refusée : ", 0), 0u)
      << record["error"];
  expect_run_line(r.err, record);
}

// A stop signal while `run` still validates its inputs (here while it reads a large FASTQ) ends
// the engine by that signal, as before, with nothing made in the output folder; standard error
// says that the run was stopped before it began, where it used to say nothing. `validate` stopped
// so says that its check did not end, where it too said nothing.
TEST(EngineStop, StopSignalDuringValidationIsSaid) {
  TempDir dir;
  Request request;
  const fs::path path = qc_request(dir.path, &request);
  // Enough reads that their inspection takes the engine a while.
  const fs::path reads = dir.path / "large.fastq";
  {
    std::ofstream out(reads);
    const std::string record = "@r\n" + std::string(150, 'A') + "\n+\n" + std::string(150, 'I') + "\n";
    std::string block;
    for (int i = 0; i < 4096; ++i) block += record;
    for (int i = 0; i < 80; ++i) out << block;
  }
  request.samples[0].files = {reads};
  spit(path, request.to_json(json::Layout::pretty));
  for (const std::string word : {"run", "validate"})
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      const std::string name = std::string("SIG") + ::sigabbrev_np(signal);
      SCOPED_TRACE(word + " " + name);
      auto engine = start_engine(dir.path, {word, path.string()});
      // The engine is validating once it holds the reads open.
      const bool reading = wait_until(
          [&] {
            std::error_code ec;
            for (fs::directory_iterator it("/proc/" + std::to_string(engine.pid()) + "/fd", ec), end; !ec && it != end;
                 it.increment(ec)) {
              std::error_code link_error;
              if (fs::read_symlink(it->path(), link_error) == reads) return true;
            }
            return false;
          },
          std::chrono::milliseconds(1));
      ASSERT_TRUE(reading);
      ::kill(engine.pid(), signal);
      EngineResult r = finish(engine, dir.path);
      EXPECT_EQ(r.code, 128 + signal) << r.err;
      EXPECT_EQ(engine.terminating_signal(), signal);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, word == "run" ? "Analyse arrêtée avant son début (signal " + name +
                                           " reçu par le moteur) : aucun dossier d'analyse créé\n"
                                     : "Validation arrêtée avant sa fin (signal " + name +
                                           " reçu par le moteur) : requête non validée, rien n'a été écrit\n");
      EXPECT_TRUE(fs::is_empty(dir.path / "out"));
    }
}

// A stop signal that comes as the last stage ends, after the engine's last look for one during
// it (here once the engine has taken the trimmer's exit status): every stage completed and the
// sample's results are written, so the run is saved "completed", exit 0, where it used to be
// saved "cancelled"; standard error ends saying that the stop came once the stages were over.
TEST(EngineStop, AStopAfterTheLastStageLeavesTheRunComplete) {
  const std::string late =
      " completed : arrêt demandé (signal SIGTERM reçu par le moteur) après la fin de toutes ses "
      "étapes ; l'analyse est complète";
  bool seen_late = false;
  // The signal may come once the run is saved (then nothing is said): a few runs see one in time.
  for (int attempt = 0; attempt < 5 && !seen_late; ++attempt) {
    SCOPED_TRACE(attempt);
    TempDir dir;
    EngineResult r =
        run_engine(dir.path, {"run", qc_request(dir.path).string()}, {{"FAKE_STOP_ENGINE_ONCE_REAPED", "1"}});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto record = nlohmann::json::parse(r.out);
    EXPECT_EQ(record["status"], "completed") << r.out;
    EXPECT_TRUE(record["error"].is_null()) << r.out;
    ASSERT_FALSE(record["stages"].empty());
    for (const auto& stage : record["stages"]) EXPECT_EQ(stage["status"], "completed") << stage.dump();
    const fs::path folder = record["directory"].get<std::string>();
    EXPECT_TRUE(fs::is_regular_file(folder / "S1" / "resultats.json"));
    EXPECT_EQ(manifest_count(folder), record["snapshot"].get<std::size_t>());
    EngineResult h = run_engine(dir.path, {"history", (dir.path / "out").string()});
    ASSERT_EQ(h.code, 0) << h.err;
    EXPECT_EQ(nlohmann::json::parse(h.out)[0]["status"], "completed");
    const std::string line = last_line(r.err);
    seen_late = line.ends_with(" " + record["id"].get<std::string>() + late);
    if (!seen_late) {
      EXPECT_EQ(r.err.find("arrêt demandé"), std::string::npos) << r.err;
    }
  }
  EXPECT_TRUE(seen_late) << "the stop never came before the run was saved";
}
