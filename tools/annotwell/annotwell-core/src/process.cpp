// Child processes: fork and exec with a close-on-exec pipe that carries a failed exec's errno
// back, so "cannot be started" is told apart from "started and failed".
#include "orvan/annotwell/process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvan::annotwell {

// Runs a program as a child process, gathers whichever output streams the caller asked to capture,
// waits for it to end and reports the result. An outcome is either a start error with started left
// false, an exit code with exited set, or a signal number. The status text looks at exited first,
// so it is meaningful only once started is true. The call blocks until the captured streams have
// closed and the child has been reaped.
std::string ChildOutcome::status_text(bool hex_when_top_bit) const {
  if (!exited) return fmt::format("signal: {}", signal);
  if (hex_when_top_bit && exit_code < 0) return fmt::format("exit code: 0x{:08x}", static_cast<unsigned>(exit_code));
  return fmt::format("exit code: {}", exit_code);
}

namespace {

// Resetting to -1 makes a second close harmless, which lets the failure path close all the pipes
// whether or not they were opened.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildOutcome run_child(const std::string& program, const std::vector<std::string>& arguments, StreamMode in,
                       StreamMode out, StreamMode err) {
  ChildOutcome outcome;
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers reach into the strings in words, so words must not change between here and the
  // exec.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, exec_pipe[2] = {-1, -1};
  // The error number comes in as an argument because the closes below may overwrite errno.
  auto fail = [&](int code) {
    outcome.start_error = std::strerror(code);
    for (int* p : {out_pipe, err_pipe, exec_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
    return outcome;
  };
  if (out == StreamMode::Capture && ::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno);
  if (err == StreamMode::Capture && ::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(errno);
  // A successful exec closes the write end, so the parent reads end of file; a failed one sends a
  // whole int first.
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) return fail(errno);
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t parent = ::getpid();

  pid_t pid = ::fork();
  if (pid < 0) {
    int code = errno;
    if (null_fd >= 0) ::close(null_fd);
    return fail(code);
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever arrive; a changed
    // parent id reveals that case.
    if (::getppid() != parent) ::_exit(127);
    // Copies made by dup2 do not inherit close-on-exec, so descriptors 0 to 2 survive the exec
    // while the originals vanish.
    if (in != StreamMode::Inherit && null_fd >= 0) ::dup2(null_fd, 0);
    if (out == StreamMode::Capture) ::dup2(out_pipe[1], 1);
    if (out == StreamMode::Discard && null_fd >= 0) ::dup2(null_fd, 1);
    if (err == StreamMode::Capture) ::dup2(err_pipe[1], 2);
    if (err == StreamMode::Discard && null_fd >= 0) ::dup2(null_fd, 2);
    ::execvp(argv[0], argv.data());
    int code = errno;
    [[maybe_unused]] auto n = ::write(exec_pipe[1], &code, sizeof code);
    ::_exit(127);
  }
  if (null_fd >= 0) ::close(null_fd);
  // The parent has to drop its own write ends, or its reads would never see end of file.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(exec_pipe[1]);

  // Read both captured streams until they close, so neither pipe can fill and block the child.
  std::vector<pollfd> fds;
  if (out_pipe[0] >= 0) fds.push_back({out_pipe[0], POLLIN, 0});
  if (err_pipe[0] >= 0) fds.push_back({err_pipe[0], POLLIN, 0});
  char buffer[65536];
  while (!fds.empty()) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size();) {
      if (fds[i].revents == 0) {
        ++i;
        continue;
      }
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (fds[i].fd == out_pipe[0] ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
        ++i;
      } else if (n < 0 && errno == EINTR) {
        ++i;
      } else {
        // Erasing moves the next entry into slot i, so i stays where it is.
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  close_fd(out_pipe[0]);
  close_fd(err_pipe[0]);

  int exec_errno = 0;
  ssize_t got;
  do {
    got = ::read(exec_pipe[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  close_fd(exec_pipe[0]);

  int status = 0;
  // The child is reaped even when exec failed, so no zombie is left behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    outcome.start_error = std::strerror(exec_errno);
    return outcome;
  }
  outcome.started = true;
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace orvan::annotwell
