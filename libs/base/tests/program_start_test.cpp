#include "orvan/base/program_start.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "test_util.hpp"

namespace base = orvan::base;
namespace fs = std::filesystem;

namespace {

// Where a child started as a program tells what was not so: a descriptor it holds from before its
// start, far from the numbers its files take.
constexpr int kReport = 200;

struct StartedChild {
  int status = -1;
  std::string said;
};

// Runs `prepare` (the state the program is started in: descriptors closed or redirected), closes
// every other descriptor above 2 but `keep`, then runs start_program and `body` in a child process,
// which returns what it found wrong (empty when all is well).
// With `exits`, a child that found all well leaves through exit(0), as a program's main returns.
StartedChild run_started(const fs::path& dir, const std::function<void()>& prepare,
                         const std::function<std::string()>& body, int keep = -1, bool exits = false) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  // Nothing of the test's own buffered output is written twice by the child's exit.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0 || ::dup2(ends[1], kReport) != kReport) ::_exit(90);
    ::close(ends[0]);
    ::close(ends[1]);
    prepare();
    // Nothing else open above the standard descriptors, as in a program just started.
    for (int fd = 3; fd < kReport; ++fd)
      if (fd != keep) ::close(fd);
    const char* argv[] = {"program", nullptr};
    base::start_program(1, argv);
    std::string wrong;
    try {
      wrong = body();
    } catch (const std::exception& e) {
      wrong = std::string("unexpected failure: ") + e.what();
    }
    if (!wrong.empty() && ::write(kReport, wrong.data(), wrong.size()) < 0) ::_exit(91);
    if (exits && wrong.empty()) std::exit(0);
    ::_exit(wrong.empty() ? 0 : 1);
  }
  ::close(ends[1]);
  StartedChild r;
  char buf[4096];
  for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) r.said.append(buf, static_cast<std::size_t>(n));
  ::close(ends[0]);
  if (child > 0) ::waitpid(child, &r.status, 0);
  return r;
}

bool is_null_device(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

// Puts `path` (created, truncated) on descriptor `fd` of the child about to start.
void put_on(int fd, const char* path, int flags = O_WRONLY | O_CREAT | O_TRUNC) {
  const int opened = ::open(path, flags, 0644);
  if (opened < 0 || ::dup2(opened, fd) != fd) ::_exit(94);
  if (opened != fd) ::close(opened);
}

// What `call` threw (its whole chain), or "" when it threw nothing.
std::string thrown_by(const std::function<void()>& call) {
  try {
    call();
  } catch (const base::Error& e) {
    return e.chain();
  }
  return "";
}

// The message of the refusal of `write`, or what was wrong when it was not refused naming `name`.
std::string refused_naming(const std::string& name, const std::function<void()>& write) {
  try {
    write();
  } catch (const base::Error& e) {
    const std::string text = e.chain();
    if (text.find(name) != std::string::npos && text.find("not open when the program started") != std::string::npos)
      return "";
    return name + ": refused with another message: " + text + "\n";
  }
  return name + ": written, not refused\n";
}

}  // namespace

// A program started with its standard descriptors closed finds them open on /dev/null, so that the
// first file it opens does not take number 1 (its printed text would land in that file); a name of
// those descriptors is refused, for they were not the caller's. SIGXFSZ is ignored.
TEST(ProgramStart, ClosedStandardDescriptorsAreOpenedOnNullAndTheirNamesRefused) {
  base::testing::TempDir dir;
  const StartedChild r = run_started(
      dir.path(), [] { ::close(0), ::close(1), ::close(2); },
      [] {
        std::string wrong;
        for (int fd = 0; fd <= 2; ++fd)
          if (!is_null_device(fd)) wrong += "descriptor " + std::to_string(fd) + " is not /dev/null\n";
        base::OutputSet set;
        const int own = set.open("own.txt");
        if (own <= 2) wrong += "a file of the program's own took descriptor " + std::to_string(own) + "\n";
        for (const char* name : {"/dev/stdout", "/dev/stderr", "/dev/fd/1", "/proc/self/fd/2"}) {
          wrong += refused_naming(name, [&] {
            base::OutputSet other;
            other.write(name, "text");
            other.commit();
          });
        }
        wrong += refused_naming("/dev/stdout", [] { base::write_file_atomic("/dev/stdout", "text"); });
        struct sigaction now {};
        if (::sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) wrong += "SIGXFSZ not ignored\n";
        return wrong;
      });
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(r.said, "");
  // Nothing but the file the child committed never: the refusals made none.
  EXPECT_FALSE(fs::exists(dir / "own.txt"));
}

// A descriptor closed at the start takes the number of the program's first file: its names
// (/dev/fd/3, /proc/self/fd/3) would write into that file, and are refused naming them, by every
// way of writing an output. A descriptor open at the start is still written through.
TEST(ProgramStart, ADescriptorNameNotOpenAtStartIsRefusedAndOneOpenIsWrittenThrough) {
  base::testing::TempDir dir;
  const StartedChild r = run_started(
      dir.path(),
      [] {
        // Descriptor 4 is the caller's (a file opened for appending); 3 is closed.
        const int fd = ::open("given.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0 || ::dup2(fd, 4) != 4 || ::write(4, "PREVIOUS\n", 9) != 9) ::_exit(92);
        if (fd != 4) ::close(fd);
      },
      [] {
        std::string wrong;
        base::OutputSet set;
        const int own = set.open("own.txt");
        if (own != 3) return "the program's first file took " + std::to_string(own) + ", not 3\n";
        for (const std::string name : {"/dev/fd/3", "/proc/self/fd/3"}) {
          wrong += refused_naming(name, [&] {
            base::OutputSet other;
            other.write(name, "stolen");
            other.commit();
          });
          wrong += refused_naming(name, [&] { base::write_file_atomic(name, "stolen"); });
          wrong += refused_naming(name, [&] { base::open_output(name)->finish(); });
          wrong += refused_naming(name, [&] { base::refuse_device_prefix(name); });
          // Resolved alone (by a writer of its own that takes a name it cannot resolve for a file's),
          // the name is one to write through that refuses its opening: no file is made at it.
          const base::OutputNode node = base::resolve_output(name);
          if (!node.through || !node.closed_at_start || base::open_through(node) != -1 || errno != EBADF)
            wrong += name + ": resolved as a name to write at or through\n";
        }
        if (::write(own, "own", 3) != 3) wrong += "cannot write the own file\n";
        set.close(own);
        set.commit();
        base::OutputSet given;
        given.write("/dev/fd/4", "through ");
        given.commit();
        base::write_file_atomic("/proc/self/fd/4", "again\n");
        return wrong;
      },
      4);
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(r.said, "");
  EXPECT_EQ(base::read_file(dir / "own.txt"), "own");
  EXPECT_EQ(base::read_file(dir / "given.txt"), "PREVIOUS\nthrough again\n");
}

// Standard output open at the start, into a pipe: /dev/stdout is written into the pipe as before.
TEST(ProgramStart, StandardOutputIntoAPipeIsStillWrittenThrough) {
  base::testing::TempDir dir;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const StartedChild r = run_started(
      dir.path(),
      [&] {
        if (::dup2(ends[1], 1) != 1) ::_exit(93);
      },
      [] {
        base::OutputSet set;
        set.write("/dev/stdout", "into the pipe");
        set.commit();
        return std::string();
      });
  ::close(ends[1]);
  std::string piped;
  char buf[256];
  for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) piped.append(buf, static_cast<std::size_t>(n));
  ::close(ends[0]);
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(piped, "into the pipe");
}

// A standard input closed at the start is no empty input: its number holds a /dev/null that every
// read fails on, and each of its names ("-", /dev/stdin, /dev/fd/0, /proc/self/fd/0) is refused as
// closed by the input opener, never read as empty nor called a device. Open on a file, each name
// reads that file.
TEST(ProgramStart, AClosedStandardInputIsRefusedAsClosedByEveryName) {
  base::testing::TempDir dir;
  base::write_file_atomic(dir / "given.txt", "given\n");
  const auto names_read = [](bool closed) {
    std::string wrong;
    char byte = 0;
    if (closed && (::read(0, &byte, 1) != -1 || errno != EBADF)) wrong += "a read of descriptor 0 did not fail\n";
    for (const std::string name : {"-", "/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
      if ((base::special_file(name) == base::SpecialFile::closed) != closed)
        wrong += name + ": not told " + (closed ? "closed" : "open") + "\n";
      std::string read;
      const std::string refusal = thrown_by([&] { read = base::read_all(*base::open_input(name)); });
      if (!closed) {
        if (read != "given\n" || !refusal.empty()) wrong += name + ": not read: " + refusal + "\n";
        continue;
      }
      const std::string expected =
          "cannot read " + name + ": it is a standard stream closed when the program started: there is nothing to read";
      if (refusal != expected) wrong += name + ": " + (refusal.empty() ? "read " + read : refusal) + "\n";
      if (name != "-" && thrown_by([&] { ::close(base::open_input_descriptor(name)); }) != expected)
        wrong += name + ": opened as a descriptor\n";
    }
    return wrong;
  };
  StartedChild r = run_started(
      dir.path(), [] { ::close(0); }, [&] { return names_read(true); });
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(r.said, "");
  r = run_started(
      dir.path(), [] { put_on(0, "given.txt", O_RDONLY); }, [&] { return names_read(false); });
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(r.said, "");
}

// A standard output closed at the start takes no result: a write to its number fails, a run that
// writes its result there (claimed, "-" as an output, opened as "-") is refused before anything is
// written, one that printed there anyway publishes nothing, and its exit with status 0 becomes a
// failure naming the cause.
TEST(ProgramStart, AClosedStandardOutputRefusesTheRunAndPublishesNothing) {
  base::testing::TempDir dir;
  const std::string closed = "cannot write to the standard output: it was closed when the program started";
  const StartedChild r = run_started(
      dir.path(),
      [] {
        ::close(1);
        put_on(2, "err.txt");
      },
      [&] {
        std::string wrong;
        if (::write(1, "x", 1) != -1 || errno != EBADF) wrong += "a write to descriptor 1 did not fail\n";
        const std::string claimed = thrown_by([] { base::claim_standard_output("the table"); });
        if (claimed != "cannot write the table to the standard output: it was closed when the program started")
          wrong += "claimed: " + claimed + "\n";
        const std::string dash =
            "cannot write the output - to the standard output: it was closed when the program started";
        // Opened with nothing to write there, "-" is no refusal; its first write is.
        if (!thrown_by([] { base::open_output("-")->finish(); }).empty()) wrong += "\"-\" refused unwritten\n";
        if (thrown_by([] { base::open_output("-")->write("the result\n"); }) != dash) wrong += "\"-\" written\n";
        if (thrown_by([] { base::OutputSet().add_output("-"); }) != dash) wrong += "\"-\" declared\n";
        if (base::standard_output_failed()) wrong += "failed before anything was written\n";
        std::fputs("the result\n", stdout);
        const std::string committed = thrown_by([] {
          base::OutputSet set;
          set.write("out.txt", "file");
          set.commit();
        });
        if (committed != closed) wrong += "committed: " + committed + "\n";
        if (thrown_by([] { base::write_file_atomic("atomic.txt", "file", "atomic.txt.tmp"); }) != closed)
          wrong += "written whole\n";
        return wrong;
      },
      -1, true);
  EXPECT_EQ(r.said, "");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
  EXPECT_EQ(base::read_file(dir / "err.txt"), "program: " + closed + "\n");
  for (const char* made : {"out.txt", "atomic.txt", "atomic.txt.tmp"}) EXPECT_FALSE(fs::exists(dir / made)) << made;
}

// What a run prints on its standard output must reach it: into a full device, or into a pipe whose
// reader is gone (SIGPIPE ignored, the write failing with EPIPE), the run fails at its exit naming
// the cause; with SIGPIPE as it comes, the signal ends it. Into a file, it ends with status 0.
TEST(ProgramStart, AFailedWriteToTheStandardOutputFailsTheRun) {
  base::testing::TempDir dir;
  const auto prints = [] {
    std::fputs("the result\n", stdout);
    return std::string();
  };
  const auto into_gone_reader = [](bool ignored) {
    return [ignored] {
      int ends[2];
      if (::pipe(ends) != 0 || ::dup2(ends[1], 1) != 1) ::_exit(95);
      ::close(ends[0]);
      ::close(ends[1]);
      if (ignored) std::signal(SIGPIPE, SIG_IGN);
      put_on(2, "err.txt");
    };
  };
  const struct {
    const char* way;
    std::function<void()> prepare;
    const char* cause;
  } cases[] = {
      {"a full device", [] { put_on(1, "/dev/full", O_WRONLY), put_on(2, "err.txt"); }, "No space left on device"},
      {"a reader gone", into_gone_reader(true), "Broken pipe"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    const StartedChild r = run_started(dir.path(), c.prepare, prints, -1, true);
    EXPECT_EQ(r.said, "");
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(base::read_file(dir / "err.txt"),
              std::string("program: cannot write to the standard output: ") + c.cause + "\n");
  }
  StartedChild r = run_started(dir.path(), into_gone_reader(false), prints, -1, true);
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGPIPE) << r.status;
  r = run_started(
      dir.path(), [] { put_on(1, "out.txt"), put_on(2, "err.txt"); }, prints, -1, true);
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(base::read_file(dir / "out.txt"), "the result\n");
  EXPECT_EQ(base::read_file(dir / "err.txt"), "");
}

// A closed standard error keeps the run's status: what it prints there is lost, as asked.
TEST(ProgramStart, AClosedStandardErrorKeepsTheStatus) {
  base::testing::TempDir dir;
  const StartedChild r = run_started(
      dir.path(), [] { ::close(2), put_on(1, "out.txt"); },
      [] {
        std::fputs("a warning\n", stderr);
        std::fputs("the result\n", stdout);
        base::OutputSet set;
        set.write("file.txt", "file");
        set.commit();
        return ::write(2, "x", 1) == 1 ? std::string() : std::string("a write to descriptor 2 failed\n");
      },
      -1, true);
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(base::read_file(dir / "out.txt"), "the result\n");
  EXPECT_EQ(base::read_file(dir / "file.txt"), "file");
}

// A program whose standard output carries only its run log, each failed line of which is lost as
// the log's rule says, keeps its status and publishes its files into a full device.
TEST(ProgramStart, ARunLogLostOnTheStandardOutputKeepsTheStatus) {
  base::testing::TempDir dir;
  const StartedChild r = run_started(
      dir.path(), [] { put_on(1, "/dev/full", O_WRONLY), put_on(2, "err.txt"); },
      [] {
        base::standard_output_carries_a_log();
        std::fputs("a line of the log\n", stdout);
        std::fflush(stdout);
        base::OutputSet set;
        set.write("file.txt", "file");
        set.commit();
        return std::string(base::standard_output_failed() ? "" : "the failed line not seen\n");
      },
      -1, true);
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(base::read_file(dir / "file.txt"), "file");
  EXPECT_EQ(base::read_file(dir / "err.txt"), "");
}
