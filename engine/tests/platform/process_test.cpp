/*
 * Exercises the platform layer against the real system: child processes, the process table, memory
 * and disk figures, file locks, opened program files and folder creation. Most child tests build
 * their options with options_in, spawn the stage tool with a list of small commands, wait for its
 * exit and then read the logs it left in a temporary folder. Tests that need a child in a known
 * state wait for a file it writes before they measure or kill it. Long sleepers are ended with
 * kill_tree so that they do not outlast their test.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"
#include "platform/file_lock.hpp"
#include "platform/folders.hpp"
#include "platform/process_table.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine::platform;

namespace {

using orvan::engine::testing::kStageTool;
using orvan::engine::testing::slurp;
using orvan::engine::testing::TempDir;
using orvan::engine::testing::wait_until;

// The lambda stores the code in the same step that tests for it, so the status is not asked for
// twice. A child not seen to end gives -1000, which no test expects as an exit code.
int wait_exit(ChildProcess& child) {
  std::optional<int> code;
  wait_until([&] { return (code = child.try_wait()).has_value(); }, std::chrono::milliseconds(5));
  return code ? *code : -1000;
}

bool alive(pid_t pid) {
  // Signal 0 delivers nothing; the call only checks that the pid can be signalled.
  if (::kill(pid, 0) != 0) return false;
  ProcessInfo info;
  // A zombie waiting for its new parent counts as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The program name stands in parentheses and may itself hold blanks or a closing parenthesis, so
  // the search runs from the end: in "12 (a) b) S 1" the state letter S is two places after the
  // last one. A process that vanished in between leaves the text empty, which gives false.
  auto close = text.rfind(')');
  return close != std::string::npos && text.size() > close + 2 && text[close + 2] != 'Z';
}

// The arguments are commands for the stage tool, each followed by its operands, and both logs land
// in the test's own folder.
SpawnOptions options_in(const TempDir& dir, std::vector<std::string> args) {
  SpawnOptions o;
  o.program = kStageTool;
  o.arguments = std::move(args);
  o.stdout_path = dir.path / "out.log";
  o.stderr_path = dir.path / "err.log";
  return o;
}

}  // namespace

TEST(ChildProcess, RedirectsStreamsAndReportsExitCode) {
  TempDir dir;
  auto child = ChildProcess::spawn(options_in(dir, {"out", "hello", "err", "oops", "exit", "3"}));
  EXPECT_EQ(wait_exit(child), 3);
  EXPECT_EQ(slurp(dir.path / "out.log"), "hello\n");
  EXPECT_EQ(slurp(dir.path / "err.log"), "oops\n");
}

TEST(ChildProcess, EnvironmentOverridesAndWorkingFolder) {
  TempDir dir;
  ::setenv("STAGE_TEST_KEEP", "kept", 1);
  ::setenv("STAGE_TEST_OVER", "old", 1);
  // The first two variables come from this process, the second is also overridden below, and the
  // third exists only in extra_environment.
  auto o = options_in(dir, {"env", "STAGE_TEST_KEEP", "env", "STAGE_TEST_OVER", "env", "STAGE_TEST_NEW", "cwd"});
  o.extra_environment = {{"STAGE_TEST_OVER", "new"}, {"STAGE_TEST_NEW", "x"}};
  fs::create_directory(dir.path / "work");
  o.working_folder = dir.path / "work";
  auto child = ChildProcess::spawn(o);
  EXPECT_EQ(wait_exit(child), 0);
  // The child reports its resolved folder, so the expected path is made canonical in case the
  // temporary folder is reached through a link.
  EXPECT_EQ(slurp(dir.path / "out.log"), "STAGE_TEST_KEEP=kept\nSTAGE_TEST_OVER=new\nSTAGE_TEST_NEW=x\n" +
                                             fs::canonical(dir.path / "work").string() + "\n");
}

// The user's configuration of a program (its output folder, its logging) would override what
// the stage's command line asks: it is not passed on, while what the starter adds is.
TEST(ChildProcess, ProgramConfigurationVariablesAreNotInherited) {
  TempDir dir;
  ::setenv("REPORTFOLD_OUTPUT_DIR", "/elsewhere", 1);
  ::setenv("ORVAN_LOG", "debug", 1);
  ::setenv("GASM_DUMP_GRAPH", "1", 1);
  ::setenv("STAGE_TEST_PLAIN", "kept", 1);
  // ORVAN_LOG and ORVAN_POOL_THREADS share a prefix, but only the second is added by the starter,
  // so only it may arrive with a value. The tool prints a variable it does not have as a name with
  // nothing after the equals sign.
  auto o = options_in(dir, {"env", "REPORTFOLD_OUTPUT_DIR", "env", "ORVAN_LOG", "env", "GASM_DUMP_GRAPH", "env",
                            "STAGE_TEST_PLAIN", "env", "ORVAN_POOL_THREADS"});
  o.extra_environment = {{"ORVAN_POOL_THREADS", "3"}};
  auto child = ChildProcess::spawn(o);
  EXPECT_EQ(wait_exit(child), 0);
  EXPECT_EQ(slurp(dir.path / "out.log"),
            "REPORTFOLD_OUTPUT_DIR=\nORVAN_LOG=\nGASM_DUMP_GRAPH=\nSTAGE_TEST_PLAIN=kept\nORVAN_POOL_THREADS=3\n");
  // The environment belongs to the whole test process, so these are removed before later tests
  // spawn children.
  for (const char* name : {"REPORTFOLD_OUTPUT_DIR", "ORVAN_LOG", "GASM_DUMP_GRAPH", "STAGE_TEST_PLAIN"}) {
    ::unsetenv(name);
  }
  EXPECT_FALSE(is_program_configuration_variable("PATH"));
  EXPECT_FALSE(is_program_configuration_variable("TMPDIR"));
  EXPECT_TRUE(is_program_configuration_variable("MEGAQC_ACCESS_TOKEN"));
}

TEST(ChildProcess, MissingProgramFailsAtStartWithSystemText) {
  TempDir dir;
  auto o = options_in(dir, {});
  o.program = (dir.path / "absent-tool").string();
  try {
    ChildProcess::spawn(o);
    FAIL() << "spawn should fail";
  } catch (const orvan::base::Error& e) {
    // The text is the program's path followed by the system's message for error 2, ENOENT.
    EXPECT_EQ(std::string(e.what()), o.program + ": No such file or directory (os error 2)");
  }
  // The logs were created (stdout first) before the start failed.
  EXPECT_TRUE(fs::exists(dir.path / "out.log"));
}

TEST(ChildProcess, UncreatableLogFails) {
  TempDir dir;
  auto o = options_in(dir, {});
  // The program itself is valid here, so the failure can only come from the log's absent parent
  // folder.
  o.stdout_path = dir.path / "no-such-folder" / "out.log";
  EXPECT_THROW(ChildProcess::spawn(o), orvan::base::Error);
}

TEST(ChildProcess, KillTreeStopsDescendantsEvenOutsideTheGroup) {
  TempDir dir;
  // One sleeper stays an ordinary descendant and the other is detached, so a signal to the child's
  // group alone would miss the second. The child then sleeps too, which keeps it alive as the root
  // of the tree.
  auto o = options_in(dir, {"spawn-sleeper", "60000", "pidfile", (dir.path / "a.pid").string(), "detach-sleeper",
                            "60000", "pidfile", (dir.path / "b.pid").string(), "sleep", "60000"});
  auto child = ChildProcess::spawn(o);
  pid_t a = 0, b = 0;
  wait_until([&] {
    // While a file is absent or empty the read leaves the pid at 0, so the loop goes on.
    std::ifstream(dir.path / "a.pid") >> a;
    std::ifstream(dir.path / "b.pid") >> b;
    return a != 0 && b != 0;
  });
  // A pid of 0 would make the final checks pass without proving anything, since alive(0) finds no
  // /proc/0/stat and returns false.
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ProcessTable table;
  // The refresh comes after both pids are known; a table read earlier could lack the sleepers.
  table.refresh();
  auto tree = table.tree_of(child.pid());
  EXPECT_TRUE(tree.count(a));
  EXPECT_TRUE(tree.count(b));
  EXPECT_GT(table.tree_rss(tree), 0u);
  child.kill_tree();
  // A single try_wait with no polling: the child must already have ended when kill_tree returns.
  // The descendants are polled for instead.
  EXPECT_TRUE(child.try_wait().has_value());
  wait_until([&] { return !alive(a) && !alive(b); });
  EXPECT_FALSE(alive(a));
  EXPECT_FALSE(alive(b));
}

// The pause of a poll loop: it ends when the child does (long before its limit), leaves the
// child for try_wait to reap, and lasts its limit while the child runs.
TEST(ChildProcess, WaitForEndReturnsWhenTheChildEndsWithoutReapingIt) {
  TempDir dir;
  auto quick = ChildProcess::spawn(options_in(dir, {"exit", "4"}));
  const auto start = std::chrono::steady_clock::now();
  quick.wait_for_end(std::chrono::milliseconds(60000));
  // Half the limit is a wide margin for a slow machine, yet still shows that the wait did not run
  // its full 60 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The exit code is still there to collect, so the wait did not consume it.
  EXPECT_EQ(quick.try_wait(), std::optional<int>(4));
  quick.wait_for_end(std::chrono::milliseconds(60000));  // reaped: nothing to wait for

  auto slow = ChildProcess::spawn(options_in(dir, {"sleep", "60000"}));
  slow.wait_for_end(std::chrono::milliseconds(50));
  EXPECT_FALSE(slow.try_wait().has_value());
  slow.kill_tree();
}

TEST(ProcessTable, TreeMemoryGrowsWithAllocation) {
  TempDir dir;
  // The commands run in order, so the ready file appears only once the 64 MiB have been allocated.
  auto child =
      ChildProcess::spawn(options_in(dir, {"alloc", "64", "touch", (dir.path / "ready").string(), "sleep", "20000"}));
  wait_until([&] { return fs::exists(dir.path / "ready"); });
  ProcessTable table;
  table.refresh();
  auto tree = table.tree_of(child.pid());
  // 64u << 20 is 67108864 bytes; the program's own memory comes on top, hence a lower bound only.
  EXPECT_GE(table.tree_rss(tree), 64u << 20);
  child.kill_tree();
}

// An anonymous memory file's pages are in memory though not resident in any mapping: the
// footprint counts them (once, however many descriptors share the file), the resident figure not.
TEST(ProcessTable, FootprintCountsMemoryFiles) {
  const int file = ::memfd_create("footprint-test", MFD_CLOEXEC);
  if (file < 0) GTEST_SKIP() << "no memory files here";
  const std::string block(1 << 20, 'x');
  for (int i = 0; i < 32; ++i) ASSERT_EQ(::write(file, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  // A second descriptor on the same file, to show that its pages are not counted twice.
  const int second = ::dup(file);
  ProcessTable table;
  table.refresh();
  const std::set<pid_t> tree{::getpid()};
  const std::uint64_t rss = table.tree_rss(tree), footprint = table.tree_footprint(tree);
  // The file holds 32 MiB, and 4 MiB of slack leaves a floor of 28 MiB above the resident figure.
  // The ceiling of 48 MiB lies below the 64 MiB that counting both descriptors would give.
  EXPECT_GE(footprint, rss + (std::uint64_t{32} << 20) - (std::uint64_t{4} << 20));
  EXPECT_LT(footprint, rss + (std::uint64_t{48} << 20));
  ::close(second);
  ::close(file);
}

TEST(SystemFigures, MemoryAndDisk) {
  EXPECT_GT(available_memory_bytes(), 0u);
  EXPECT_GT(free_disk_bytes(fs::temp_directory_path()), 0u);
  EXPECT_THROW(free_disk_bytes("/no/such/folder/here"), orvan::base::Error);
}

TEST(FileLock, ExclusiveBetweenHandlesAndReleasedOnClose) {
  TempDir dir;
  auto lock = FileLock::create_and_lock(dir.path / "run.lock");
  // Both handles are in one process, so the lock must belong to the handle, not to the process.
  // The try_lock below also shows that this failed attempt did not release the first lock.
  EXPECT_THROW(FileLock::create_and_lock(dir.path / "run.lock"), orvan::base::Error);
  auto other = FileLock::open_existing(dir.path / "run.lock");
  EXPECT_FALSE(other.try_lock());
  lock.close();
  EXPECT_TRUE(other.try_lock());
  EXPECT_THROW(FileLock::open_existing(dir.path / "absent.lock"), orvan::base::Error);
}

// What runs is the file that was opened (and hashed), even when another file takes its
// path before the start.
TEST(ProgramFile, RunsTheOpenedFileAfterItsPathIsReplaced) {
  TempDir dir;
  fs::path program = dir.path / "program";
  fs::copy_file(kStageTool, program);
  ProgramFile file = ProgramFile::open(program);
  const std::string digest = file.sha256();
  EXPECT_EQ(digest, orvan::base::sha256_file(kStageTool));
  EXPECT_FALSE(file.is_script());
  // The other program is copied beside the first and renamed over it, which gives the path a new
  // file and leaves the opened one intact. Copying straight onto the path would write into the
  // opened file itself.
  fs::copy_file(orvan::engine::testing::helper("fake_readscrub"), dir.path / "swap");
  fs::rename(dir.path / "swap", program);
  auto o = options_in(dir, {"out", "original"});
  o.program = program.string();
  // Only a pointer is handed over, so file must stay alive through the spawn.
  o.program_file = &file;
  auto child = ChildProcess::spawn(o);
  EXPECT_EQ(wait_exit(child), 0);
  EXPECT_EQ(slurp(dir.path / "out.log"), "original\n");
  EXPECT_EQ(file.sha256(), digest);  // hashing again reads from the start
}

// A script starts through its descriptor too: its interpreter reads it from there.
TEST(ProgramFile, ScriptsRunThroughTheirDescriptor) {
  TempDir dir;
  fs::path script = dir.path / "script.sh";
  orvan::engine::testing::spit(script, "#!/bin/sh\necho \"$1 from script\"\n");
  // Owner permissions include execute, which a script needs in order to be started directly.
  fs::permissions(script, fs::perms::owner_all);
  ProgramFile file = ProgramFile::open(script);
  EXPECT_TRUE(file.is_script());
  auto o = options_in(dir, {"hello"});
  o.program = script.string();
  o.program_file = &file;
  auto child = ChildProcess::spawn(o);
  EXPECT_EQ(wait_exit(child), 0);
  EXPECT_EQ(slurp(dir.path / "out.log"), "hello from script\n");
  EXPECT_THROW(ProgramFile::open(dir.path / "absent"), orvan::base::Error);
}

TEST(Folders, FailureNamesTheFolder) {
  TempDir dir;
  orvan::engine::testing::spit(dir.path / "file", "x");
  // The parent is a regular file, so the system answers with error 20, ENOTDIR; the message must
  // name the folder asked for, not the file in its way.
  const fs::path below = dir.path / "file" / "logs";
  try {
    orvan::engine::platform::create_folders(below);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_EQ(std::string(e.what()), below.string() + ": Not a directory (os error 20)");
  }
  orvan::engine::platform::create_folders(dir.path / "a" / "b");
  EXPECT_TRUE(fs::is_directory(dir.path / "a" / "b"));
}

// What the starter notes about a child happens before the program runs: the child already
// leads its own group, and the program has not written anything yet.
TEST(ChildProcess, StarterActsBeforeTheProgramRuns) {
  TempDir dir;
  SpawnOptions o = options_in(dir, {"out", "ran"});
  pid_t seen = 0;
  // A starting value other than the empty string, so the final check fails if the callback never
  // ran.
  std::string output_then = "unset";
  o.before_program_starts = [&](pid_t pid) {
    seen = pid;
    EXPECT_EQ(::getpgid(pid), pid);
    // Time for a program that had not waited to write its line.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    output_then = slurp(dir.path / "out.log");
  };
  auto child = ChildProcess::spawn(o);
  // The callback received the pid of the very child that spawn returned.
  EXPECT_EQ(seen, child.pid());
  EXPECT_EQ(wait_exit(child), 0);
  EXPECT_EQ(output_then, "");
  EXPECT_EQ(slurp(dir.path / "out.log"), "ran\n");
}

// A starter that fails there leaves no child behind.
TEST(ChildProcess, FailureBeforeTheProgramRunsLeavesNoChild) {
  TempDir dir;
  SpawnOptions o = options_in(dir, {"out", "ran"});
  pid_t seen = 0;
  o.before_program_starts = [&](pid_t pid) {
    seen = pid;
    throw std::runtime_error("noting failed");
  };
  // The callback's own exception type comes through, not an Error made from it.
  EXPECT_THROW(ChildProcess::spawn(o), std::runtime_error);
  ASSERT_GT(seen, 0);
  // Checked at once, without polling: the child must be gone by the time spawn throws. The check
  // above it proves that there had been one.
  EXPECT_FALSE(alive(seen));
  EXPECT_EQ(slurp(dir.path / "out.log"), "");
}
