// The engine's answer on standard output reaches its reader or the command fails: a full device,
// a reader that is gone and a standard output closed at start (whose number the engine fills with
// /dev/null) each give a message on standard error and a non-zero status, for every command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <orvan/base/json.hpp>
#include <thread>

#include "engine_process.hpp"
#include "main/dispatch.hpp"

extern char** environ;

namespace orvan::engine::answer_delivery_test {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

enum class Output { kFile, kFullDevice, kReaderGone, kClosed };

struct Ended {
  bool exited = false;
  int code = -1;
  std::string err;
  std::string out;
};

// Runs the engine with its standard output as `how` says, its standard error in a file, and
// waits for its end.
Ended run_with_output(const fs::path& dir, Output how, const std::vector<std::string>& args) {
  const fs::path out_file = dir / "answer.out", err_file = dir / "answer.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_ends[2] = {-1, -1};
  switch (how) {
    case Output::kFile:
      posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      break;
    case Output::kFullDevice:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Output::kReaderGone:
      // The reader's end is closed before the engine starts: its first write finds no reader.
      EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
      ::close(pipe_ends[0]);
      posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
      break;
    case Output::kClosed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{testing::kEngine};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, testing::kEngine.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
  Ended ended;
  EXPECT_EQ(spawned, 0);
  if (spawned != 0) return ended;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ended.exited = WIFEXITED(status);
  ended.code = ended.exited ? WEXITSTATUS(status) : -1;
  ended.err = testing::slurp(err_file);
  if (how == Output::kFile) ended.out = testing::slurp(out_file);
  return ended;
}

TEST(AnswerDelivery, AnAnswerThatCannotBeWrittenFailsTheCommand) {
  TempDir dir;
  const fs::path request = testing::qc_request(dir.path);
  const fs::path input = dir.path / "reads.fastq";
  struct Command {
    const char* what;
    std::vector<std::string> args;
  };
  const fs::path gff = dir.path / "a.gff";
  testing::spit(gff, "##gff-version 3\nc1\tx\tCDS\t1\t12\t.\t+\t0\tID=g1;product=p\n##FASTA\n>c1\nACGTACGTACGT\n");
  const std::vector<Command> commands = {
      {"hash", {"hash", input.string()}},
      {"history", {"history", (dir.path / "out").string()}},
      {"resources", {"resources"}},
      {"validate", {"validate", request.string()}},
      {"resource-plan", {"resource-plan", request.string()}},
      {"annotations", {"annotations", gff.string()}},
      {"run", {"run", request.string()}},
      {"help", {"--help"}},
  };
  struct Way {
    const char* what;
    Output how;
    const char* said;
  };
  const std::vector<Way> ways = {
      {"a full device", Output::kFullDevice, "Réponse non transmise sur la sortie standard : No space left on device"},
      {"a reader gone", Output::kReaderGone, "Réponse non transmise sur la sortie standard : Broken pipe"},
      {"closed at start", Output::kClosed, kAnswerOutputClosed},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.what);
    // The valid twin: the answer delivered, exit 0.
    const Ended delivered = run_with_output(dir.path, Output::kFile, command.args);
    EXPECT_TRUE(delivered.exited);
    EXPECT_EQ(delivered.code, 0) << delivered.err;
    EXPECT_FALSE(delivered.out.empty());
    for (const Way& way : ways) {
      SCOPED_TRACE(way.what);
      const Ended ended = run_with_output(dir.path, way.how, command.args);
      EXPECT_TRUE(ended.exited) << "ended by a signal, saying nothing";
      EXPECT_EQ(ended.code, 1) << ended.err;
      EXPECT_NE(ended.err.find(way.said), std::string::npos) << ended.err;
    }
  }
}

// A run whose record cannot be delivered still ran and saved it: the message says where it is;
// a run refused because standard output was closed at start makes no run folder at all.
TEST(AnswerDelivery, ARunSaysWhereItsUndeliveredRecordIs) {
  TempDir dir;
  const fs::path request = testing::qc_request(dir.path);
  const Ended full = run_with_output(dir.path, Output::kFullDevice, {"run", request.string()});
  EXPECT_EQ(full.code, 1) << full.err;
  std::vector<fs::path> runs;
  for (const auto& entry : fs::directory_iterator(dir.path / "out")) runs.push_back(entry.path());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(full.err.find("état de l'analyse (completed) enregistré dans " + runs[0].string()), std::string::npos)
      << full.err;
  fs::remove_all(runs[0]);
  const Ended closed = run_with_output(dir.path, Output::kClosed, {"run", request.string()});
  EXPECT_EQ(closed.code, 1) << closed.err;
  EXPECT_EQ(closed.err, std::string(kAnswerOutputClosed) + "\n");
  EXPECT_TRUE(fs::is_empty(dir.path / "out"));
}

// With standard output closed at start a command is refused before it acts: a stop asked of a
// running run is not made (the run completes), where the same request with its answer delivered
// stops it. A run folder's pages and activity into a full device fail as every answer does.
TEST(AnswerDelivery, ACommandWhoseOutputIsClosedIsRefusedBeforeItActs) {
  TempDir dir;
  const fs::path request = testing::qc_request(dir.path);
  const fs::path go = dir.path / "go", waiting = dir.path / "go.waiting";
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "delivered");
    fs::remove(go);
    fs::remove(waiting);
    fs::remove_all(dir.path / "out");
    fs::create_directories(dir.path / "out");
    const fs::path run_dir = dir.path / (closed ? "closed" : "delivered");
    fs::create_directories(run_dir);
    auto child = testing::start_engine(run_dir, {"run", request.string()}, {{"FAKE_WAIT_FOR", go.string()}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(waiting) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(waiting));
    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(dir.path / "out")) runs.push_back(entry.path());
    ASSERT_EQ(runs.size(), 1u);
    const fs::path run_folder = runs[0];
    const Ended cancel =
        run_with_output(dir.path, closed ? Output::kClosed : Output::kFile, {"cancel", run_folder.string()});
    EXPECT_EQ(cancel.code, closed ? 1 : 0) << cancel.err;
    if (closed) {
      EXPECT_EQ(cancel.err, std::string(kAnswerOutputClosed) + "\n");
    }
    EXPECT_EQ(fs::exists(run_folder / "CANCEL"), !closed);
    testing::spit(go, "");
    const testing::EngineResult run = testing::finish(child, run_dir);
    ASSERT_FALSE(run.out.empty()) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["status"], closed ? "completed" : "cancelled") << run.err;
    for (const char* command : {"reports", "activity"}) {
      SCOPED_TRACE(command);
      const Ended full = run_with_output(dir.path, Output::kFullDevice, {command, run_folder.string()});
      EXPECT_EQ(full.code, 1) << full.err;
      EXPECT_NE(full.err.find(kAnswerNotDelivered), std::string::npos) << full.err;
    }
  }
}

}  // namespace
}  // namespace orvan::engine::answer_delivery_test
