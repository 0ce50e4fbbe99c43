/*
 * Runs one child program for an adapter and makes the adapter end the way the child did.
 * run_adapter hands the collected arguments to a road and passes what it returns to
 * exit_with_result, which does not come back. In between, a failure travels as a RoadError value
 * and a finished child as a ChildEnd. launcher_dir and join_name build paths beside the running
 * executable.
 */
#include "orvan/adapters/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::adapters {
namespace fs = std::filesystem;

namespace {
constexpr const char* kFailurePrefix = "ORVAN native dependency: ";
constexpr const char* kNoParent = "launcher directory missing";
}  // namespace

ArgList collect_args(int argc, char** argv) {
  ArgList out;
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

RoadError RoadError::message(std::string text) {
  RoadError e;
  e.message_ = std::move(text);
  return e;
}

RoadError RoadError::system(int code) {
  RoadError e;
  e.system_ = true;
  e.code_ = code;
  return e;
}

std::string RoadError::text() const {
  if (!system_) return message_;
  return std::string(std::strerror(code_)) + " (os error " + std::to_string(code_) + ")";
}

Found<fs::path> launcher_dir() {
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return RoadError::system(errno);
    // readlink cuts a long path without an error and adds no NUL, so a result that fills the
    // buffer may be incomplete. A path of exactly 4096 bytes is therefore read again with 8192.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const fs::path exe(buffer);
  // The root "/" counts as its own parent, so has_parent_path alone would let it through.
  if (!exe.has_parent_path() || exe.parent_path() == exe) return RoadError::message(kNoParent);
  return exe.parent_path();
}

fs::path join_name(const fs::path& folder, std::string_view name) {
  // Joined as text, because the path operator / would drop the folder for a name that starts with
  // "/". An empty folder adds no separator, which keeps the name relative.
  std::string joined = folder.native();
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return fs::path(joined);
}

RoadResult run_and_wait(Command command) {
  std::vector<char*> argv;
  // argv points into this string and into command.args, so neither may change before the exec.
  std::string program = command.program.native();
  argv.push_back(program.data());
  for (auto& a : command.args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child reports a failed start through a pipe that closes on a successful exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return RoadError::system(errno);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Kept first, since the closes may overwrite errno.
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return RoadError::system(e);
  }
  if (pid == 0) {
    // The child dies with the adapter; it stays in the adapter's process group, so that an
    // interrupt from the console reaches both.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the adapter died before prctl took effect, no signal would come; the changed parent id
    // shows that case.
    if (::getppid() != parent) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    const int e = errno;
    [[maybe_unused]] const ssize_t w = ::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  int start_error = 0;
  ssize_t got;
  do {
    // Gives 0 bytes once exec has closed the last write end, or a whole int when exec failed. The
    // parent's own write end must be closed before this, or the read would never end.
    got = ::read(report[0], &start_error, sizeof start_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) return RoadError::system(errno);
  // Tested before the status, because a child that failed to start exits with 127, which would
  // pass for a program's own code. It has been reaped by now in either case.
  if (got == static_cast<ssize_t>(sizeof start_error)) {
    return RoadError::system(start_error);
  }
  // A child killed by SIGTERM (15) gives {143, 15}.
  if (WIFSIGNALED(status)) return ChildEnd{128 + WTERMSIG(status), WTERMSIG(status)};
  return ChildEnd{WEXITSTATUS(status), 0};
}

void exit_with_result(const RoadResult& result) {
  if (const auto* end = std::get_if<ChildEnd>(&result)) {
    // _Exit does not flush stdio buffers, so it is done by hand.
    std::fflush(stdout);
    if (end->signal != 0) {
      // End the way the child ended, so that the caller sees the same signal (without a
      // second core file: the child's is the one that matters).
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      // An ignored or blocked signal would not end the process, so both states are undone before
      // the raise. Should raise return, the 128-based code below is used.
      std::signal(end->signal, SIG_DFL);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, end->signal);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      ::raise(end->signal);
    }
    std::_Exit(end->exit_code);
  }
  const std::string line = kFailurePrefix + std::get<RoadError>(result).text() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

bool is_text(std::string_view s) { return base::utf8::is_valid(s); }

void run_adapter(int argc, char** argv, RoadResult (*road)(const ArgList&)) {
  base::start_program(argc, argv);
  exit_with_result(road(collect_args(argc, argv)));
}

}  // namespace orvan::adapters
