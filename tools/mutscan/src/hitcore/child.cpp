// Starting and waiting for child programs.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvan/base/error.hpp"
#include "orvan/mutscan/hitfinder.hpp"

namespace orvan::mutscan {

// Blocks until the child ends and returns the raw waitpid status. It throws when the child cannot
// be started; a failing exit status is left to the caller.
int run_child(const std::string& program, const std::vector<std::string>& args, bool quiet) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into words, which must not change until exec.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  // A successful exec closes the write end, so the parent reads end of file; a failed one sends
  // errno.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw base::Error("lancement de " + program + " : " + std::strerror(errno));
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(fds[0]);
    close(fds[1]);
    throw base::Error("lancement de " + program + " : " + std::strerror(err));
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl, no signal would come.
    if (getppid() != parent) _exit(127);
    if (quiet) {
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
    }
    execvp(argv[0], argv.data());
    int err = errno;
    ssize_t w = write(fds[1], &err, sizeof err);
    (void)w;
    _exit(127);
  }
  // With this end open, the read below would not reach end of file.
  close(fds[1]);
  int err = 0;
  ssize_t got;
  do {
    got = read(fds[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(fds[0]);
  int status = 0;
  // Reaps the child before any throw.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof err)) {
    throw base::Error("lancement de " + program + " : " + std::strerror(err));
  }
  return status;
}

// Takes the raw waitpid status: 256 gives "exit status: 1".
std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "status: " + std::to_string(status);
}

}  // namespace orvan::mutscan
