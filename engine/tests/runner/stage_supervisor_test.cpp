#include "runner/stage_supervisor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <orvan/base/json.hpp>
#include <thread>

#include "../support/test_support.hpp"
#include "runner/activity.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using orvan::engine::testing::kStageTool;
using orvan::engine::testing::slurp;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

namespace {

SupervisedStage stage_in(const TempDir& dir, std::vector<std::string> args, std::string name = "graphasm") {
  SupervisedStage s;
  s.run_folder = dir.path;
  s.sample_id = "S1";
  s.stage_name = std::move(name);
  s.started_at = "2026-01-01T00:00:00+00:00";
  s.command = {kStageTool};
  s.program_identities = {orvan::engine::testing::tool_for(kStageTool)};
  s.command.insert(s.command.end(), args.begin(), args.end());
  s.stdout_path = dir.path / "out.log";
  s.stderr_path = dir.path / "err.log";
  s.memory_gib = 1u << 20;
  return s;
}

}  // namespace

TEST(StageSupervisor, ExitCodesAndExpectedOutputs) {
  TempDir dir;
  fs::create_directory(dir.path / "folder");
  spit(dir.path / "empty", "");
  spit(dir.path / "full", "x");
  struct Case {
    std::vector<std::string> args;
    std::vector<fs::path> outputs;
    std::optional<std::int32_t> code;
    std::optional<std::string> error;
  };
  const std::string d = dir.path.string();
  std::vector<Case> cases = {
      {{"out", "hi"}, {dir.path / "full"}, 0, std::nullopt},
      {{"exit", "3"}, {dir.path / "full"}, 3, "graphasm : code de retour 3"},
      {{},
       {dir.path / "full", dir.path / "missing", dir.path / "empty"},
       0,
       "Sortie attendue absente ou vide : " + d + "/missing"},
      {{}, {dir.path / "folder"}, 0, "Sortie attendue absente ou vide : " + d + "/folder"},
      {{}, {dir.path / "empty", dir.path / "missing"}, 0, "Sortie attendue absente ou vide : " + d + "/empty"},
  };
  for (const auto& c : cases) {
    auto s = stage_in(dir, c.args);
    s.expected_outputs = c.outputs;
    StageOutcome o = supervise_stage(s);
    EXPECT_EQ(o.return_code, c.code);
    EXPECT_EQ(o.error, c.error);
  }
  EXPECT_EQ(slurp(dir.path / "out.log"), "");  // truncated by the later stages
}

// A failed program's reason is the end of its error log; one that says nothing there gives the
// lines of its output log that tell of an error (as the assembler driver writes them), never of a
// data file the stage writes as its output; a program killed by a signal is said to be.
TEST(StageSupervisor, FailureCarriesTheProgramsReason) {
  TempDir dir;
  const std::string out = (dir.path / "out.log").string(), err = (dir.path / "err.log").string();
  const std::vector<std::string> driver = {"out", "Mode: without read error correction",
                                           "out", "K21 started",
                                           "out", "ERROR: No space left on device",
                                           "out", "== Error ==  system call finished abnormally, OS return value: 1",
                                           "out", "Thank you for using it",
                                           "out", "  please cite"};
  auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool stdout_is_log;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"reason on the output log", with(driver, {"exit", "1"}), true,
       "graphasm : code de retour 1 ; erreurs dans " + out +
           " :\nERROR: No space left on device\n== Error ==  system call finished abnormally, OS return value: 1"},
      {"the output is a data file", with(driver, {"exit", "1"}), false, "graphasm : code de retour 1"},
      {"the error log has the reason", with(driver, {"err", "disk full", "exit", "1"}), true,
       "graphasm : code de retour 1 ; fin de " + err + " :\ndisk full"},
      {"no line tells of an error",
       {"out", "all went well", "out", "0 errors corrected", "exit", "1"},
       true,
       "graphasm : code de retour 1"},
      {"the forms of an error line",
       {"out", "[error] one", "out", "Error : two", "out", "three ERRORS", "out", "errors: four", "exit", "1"},
       true,
       "graphasm : code de retour 1 ; erreurs dans " + out +
           " :\n[error] one\nError : two\nthree ERRORS\nerrors: four"},
      {"killed", with(driver, {"signal", "9"}), true,
       "graphasm : code de retour 137 ; arrêté par le signal SIGKILL ; erreurs dans " + out +
           " :\nERROR: No space left on device\n== Error ==  system call finished abnormally, OS return value: 1"},
      {"a shell's code for a killed child", {"exit", "137"}, true, "graphasm : code de retour 137"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = stage_in(dir, c.args);
    s.stdout_is_log = c.stdout_is_log;
    StageOutcome o = supervise_stage(s);
    EXPECT_EQ(o.error, c.error);
  }
}

// A program stopped by the system's file-size limit keeps its code (128 + SIGXFSZ), and the
// error says what stopped it: by the signal itself, or by that code from a shell when the limit
// is set; the same code without a limit is only a code.
TEST(StageSupervisor, FileSizeLimitIsNamed) {
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  if (before.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the tests run under a file-size limit";
  TempDir dir;
  const std::string note = " ; arrêté par la limite de taille de fichier du système (ulimit -f";
  const std::string end = ") : un fichier écrit par le programme l'a atteinte";
  auto s =
      stage_in(dir, {"err", "writing", "fsize", "16", "write", (dir.path / "big").string(), "more than sixteen bytes"});
  StageOutcome o = supervise_stage(s);
  EXPECT_EQ(o.return_code, 153);
  EXPECT_EQ(o.error, "graphasm : code de retour 153" + note + end + " ; fin de " + (dir.path / "err.log").string() +
                         " :\nwriting");

  EXPECT_EQ(supervise_stage(stage_in(dir, {"exit", "153"})).error, "graphasm : code de retour 153");
  struct rlimit limited = before;
  limited.rlim_cur = 1u << 30;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  o = supervise_stage(stage_in(dir, {"exit", "153"}));
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(o.error, "graphasm : code de retour 153" + note + " : 1073741824 octets" + end);
}

// The activity sample is written to "activity.tmp" and renamed: a pipe or a link put there is
// refused (the stage runner ignores the failure), never written through nor renamed into place;
// a hard link there is replaced by a new file.
TEST(WriteActivity, PipeOrLinkInPlaceOfTheTemporaryIsRefused) {
  TempDir dir;
  auto write_error = [&] {
    return orvan::engine::testing::error_of([&] { write_activity(dir.path, nlohmann::json{{"a", 1}}); });
  };
  const fs::path tmp = dir.path / "activity.tmp";
  ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
  // A reader is there, so that even a blocking open would return at once.
  const int reader = ::open(tmp.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(write_error(), "Entrée absente ou fichier non régulier (tube nommé)");
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_FALSE(fs::exists(dir.path / "activity.json"));

  fs::remove(tmp);
  spit(dir.path / "elsewhere", "kept");
  fs::create_symlink(dir.path / "elsewhere", tmp);
  EXPECT_EQ(write_error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(slurp(dir.path / "elsewhere"), "kept");

  // A file with another name (outside the run folder) is replaced, not written through.
  fs::remove(tmp);
  fs::create_hard_link(dir.path / "elsewhere", tmp);
  write_activity(dir.path, nlohmann::json{{"a", 1}});
  EXPECT_EQ(slurp(dir.path / "elsewhere"), "kept");
  EXPECT_EQ(slurp(dir.path / "activity.json"), "{\"a\":1}");
  EXPECT_EQ(fs::hard_link_count(dir.path / "activity.json"), 1u);
  EXPECT_FALSE(fs::exists(tmp));
}

TEST(StageSupervisor, MissingProgramIsReportedWithoutReturnCode) {
  TempDir dir;
  auto s = stage_in(dir, {}, "readscrub");
  const std::string missing = (dir.path / "tools" / "readscrub").string();
  s.command = {missing, "--in1", "x"};
  s.program_identities = {Tool{missing, "1", std::string(64, '0')}};
  StageOutcome o = supervise_stage(s);
  EXPECT_FALSE(o.return_code);
  EXPECT_EQ(o.error, missing + ": No such file or directory (os error 2)");
}

TEST(StageSupervisor, CancelStopsTheWholeTreeWithinAPollAndASample) {
  TempDir dir;
  auto pidfile = (dir.path / "grandchild.pid").string();
  // The helper sleeps well past the wait for its end below: only the stop can end it there.
  auto s = stage_in(dir, {"spawn-sleeper", "600000", "pidfile", pidfile, "sleep", "30000"});
  auto start = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    spit(dir.path / "CANCEL", "requested\n");
  });
  StageOutcome o = supervise_stage(s);
  canceller.join();
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(o.error, "CANCELLED : processus arrêtés");
  EXPECT_FALSE(o.return_code);
  EXPECT_LT(elapsed, std::chrono::milliseconds(1300 + 250 + 1000 + 500));
  pid_t grandchild = 0;
  std::ifstream(pidfile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  // Gone, or a zombie its new parent has yet to reap: it was sent its end with the stage's. A
  // killed process still has to be run to end, which a loaded machine can hold back a while.
  std::string state;
  const auto gone = [&] {
    state.clear();
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::getline(stat, state);
    return state.empty() || state.find(") Z") != std::string::npos;
  };
  EXPECT_TRUE(orvan::engine::testing::wait_until(gone, std::chrono::milliseconds(5))) << state;
}

TEST(StageSupervisor, ZeroBudgetTripsTheGuardAtTheFirstSample) {
  TempDir dir;
  auto s = stage_in(dir, {"sleep", "30000"});
  s.memory_gib = 0;
  StageOutcome o = supervise_stage(s);
  ASSERT_TRUE(o.error);
  EXPECT_EQ(o.error->rfind("Garde ressources : RSS descendants=", 0), 0u) << *o.error;
  EXPECT_NE(o.error->find(" octets, budget=0, RAM disponible="), std::string::npos) << *o.error;
  EXPECT_NE(o.error->find(" ; mémoire : l'étape occupe "), std::string::npos) << *o.error;
  EXPECT_TRUE(o.error->ends_with(", plus que le budget de 0 octets")) << *o.error;
  EXPECT_FALSE(o.return_code);
  auto activity = nlohmann::json::parse(slurp(dir.path / "activity.json"));
  EXPECT_TRUE(activity["cpu_percent"].is_null());
  EXPECT_EQ(activity["budget_bytes"], 0);
  EXPECT_EQ(activity["stage"], "graphasm");
  EXPECT_EQ(activity["stage_started_at"], "2026-01-01T00:00:00+00:00");
  EXPECT_GT(activity["rss_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(activity.size(), 10u);
}

TEST(StageSupervisor, LaterSamplesCarryCpuAndShortStagesLeaveNoActivity) {
  TempDir dir;
  StageOutcome quick = supervise_stage(stage_in(dir, {"sleep", "100"}));
  EXPECT_FALSE(quick.error);
  EXPECT_FALSE(fs::exists(dir.path / "activity.json"));
  StageOutcome o = supervise_stage(stage_in(dir, {"sleep", "2400"}));
  EXPECT_FALSE(o.error);
  auto activity = nlohmann::json::parse(slurp(dir.path / "activity.json"));
  EXPECT_TRUE(activity["cpu_percent"].is_number());
  EXPECT_EQ(activity["budget_bytes"], std::uint64_t{1} << 50);
}

// A stage that keeps its data in an anonymous memory file (as the assembler does) shows it in its
// activity's memory figure, counted once, though it is in none of its mappings.
TEST(StageSupervisor, ActivityCountsTheStagesMemoryFiles) {
  TempDir dir;
  StageOutcome o = supervise_stage(stage_in(dir, {"memfile", "96", "sleep", "1600"}));
  EXPECT_FALSE(o.error) << *o.error;
  auto activity = nlohmann::json::parse(slurp(dir.path / "activity.json"));
  const std::uint64_t memory = activity["rss_bytes"].get<std::uint64_t>();
  EXPECT_GE(memory, std::uint64_t{96} << 20);
  // Its own resident memory is a few MiB: the file is not counted twice.
  EXPECT_LT(memory, std::uint64_t{96 + 64} << 20);
}

TEST(StageSupervisor, TrimmerReportWithoutReadsFailsTheStage) {
  TempDir dir;
  auto report = (dir.path / "S1_readscrub.json").string();
  auto s = stage_in(dir, {"write", report, R"({"summary":{"after_filtering":{"total_reads":0}}})", "--json", report},
                    "readscrub");
  s.expected_outputs = {report};
  StageOutcome o = supervise_stage(s);
  EXPECT_EQ(o.return_code, 0);
  ASSERT_TRUE(o.error);
  EXPECT_EQ(
      o.error->rfind("Aucune lecture conservée après nettoyage readscrub. Longueur minimale demandée : 15 bases.", 0),
      0u);
}

TEST(ResourceGuard, Boundaries) {
  const std::uint64_t disk = kFreeDiskFloor, mem = kAvailableMemoryFloor;
  EXPECT_FALSE(resource_guard_message(100, 100, mem, disk));
  EXPECT_TRUE(resource_guard_message(101, 100, mem, disk));
  EXPECT_TRUE(resource_guard_message(0, 100, mem - 1, disk));
  // The guard's own text whole, then each limit met in words, the disk as the user reads it.
  EXPECT_EQ(resource_guard_message(0, 100, mem, disk - 1),
            "Garde ressources : RSS descendants=0 octets, budget=100, RAM disponible=134217728, disque "
            "libre=67108863 ; disque : 63 Mio libres, moins que les 64 Mio à garder libres");
  EXPECT_EQ(resource_guard_message(0, 4ull << 30, 8ull << 30, 7229440),
            "Garde ressources : RSS descendants=0 octets, budget=4294967296, RAM disponible=8589934592, disque "
            "libre=7229440 ; disque : 6,8 Mio libres, moins que les 64 Mio à garder libres");
  EXPECT_EQ(resource_guard_message(5ull << 29, 2ull << 30, mem - 1, disk),
            "Garde ressources : RSS descendants=2684354560 octets, budget=2147483648, RAM disponible=134217727, "
            "disque libre=67108864 ; mémoire : l'étape occupe 2,5 Gio, plus que le budget de 2 Gio ; mémoire de la "
            "machine : 127 Mio disponibles, moins que les 128 Mio à garder disponibles");
  EXPECT_EQ(readable_bytes(512), "512 octets");
  EXPECT_EQ(readable_bytes(1536), "1,5 Kio");
  EXPECT_EQ(readable_bytes((2ull << 30) + 1, SizeRounding::up), "2,1 Gio");
  EXPECT_EQ(readable_bytes(UINT64_MAX), "16 Eio");
  EXPECT_EQ(memory_budget_bytes(0), 0u);
  EXPECT_EQ(memory_budget_bytes(3), 3ull << 30);
  EXPECT_EQ(memory_budget_bytes((1ull << 34) - 1), ((1ull << 34) - 1) << 30);
  EXPECT_EQ(memory_budget_bytes(1ull << 34), 18446744073709551615ull);
}

TEST(Cancellation, NineByteRule) {
  EXPECT_TRUE(is_cancellation("CANCELLED : demande d'arrêt"));
  EXPECT_TRUE(is_cancellation("CANCELLED"));
  EXPECT_FALSE(is_cancellation("CANCEL"));
  EXPECT_FALSE(is_cancellation("cancelled"));
}

// A program starts only with a declaration, and only when every declaration of it holds a
// version and the digest of the very file that is opened.
TEST(StageSupervisor, ProgramIdentityIsCheckedOnTheOpenedFile) {
  TempDir dir;
  const Tool good = orvan::engine::testing::tool_for(kStageTool);
  const std::string refused = "Identité/version déclarée invalide du binaire " + kStageTool;
  struct Case {
    std::string name;
    std::vector<Tool> identities;
    std::string error;  // "" when the program starts
  };
  Tool blank = good;
  blank.version = "  ";
  Tool short_digest = good;
  short_digest.sha256.pop_back();
  Tool other = good;
  other.sha256 = std::string(64, 'a');
  const std::vector<Case> cases = {
      {"declared", {good}, ""},
      {"declared twice", {good, good}, ""},
      {"undeclared", {}, refused},
      {"blank version", {blank}, refused},
      {"digest of 63 characters", {short_digest}, refused},
      {"another digest", {other}, refused},
      {"one declaration disagrees", {good, other}, refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = stage_in(dir, {"out", "started"});
    s.program_identities = c.identities;
    StageOutcome o = supervise_stage(s);
    if (c.error.empty()) {
      EXPECT_FALSE(o.error) << *o.error;
      EXPECT_EQ(slurp(dir.path / "out.log"), "started\n");
    } else {
      EXPECT_EQ(o.error, c.error);
      EXPECT_FALSE(o.return_code);
    }
  }
}
