#include "orvan/base/program_start.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"

namespace orvan::base {

namespace {

// Set by the first start_program (`g_started` on its entry, `g_recorded` once the descriptors open
// at the start are recorded), before the program starts any thread.
std::atomic<bool> g_started{false};
std::atomic<bool> g_recorded{false};
std::vector<int>& open_descriptors() {
  static std::vector<int> fds;
  return fds;
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The descriptors open now, 0, 1 and 2 among them. The folder read to list them takes a descriptor
// of its own, which is left out.
std::vector<int> list_open() {
  std::vector<int> fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      if (end != e->d_name && *end == '\0' && fd >= 0 && fd != own) fds.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
  }
  // No /proc: every number the process may hold, asked one by one (bounded, for a huge limit).
  struct rlimit lim {};
  long most =
      ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? static_cast<long>(lim.rlim_cur) : 65536;
  most = std::min(most, 65536L);
  for (int fd = 0; fd < most; ++fd)
    if (is_open(fd)) fds.push_back(fd);
  return fds;
}

// The program's name for the message of a failed standard output at its exit.
std::string& program_name() {
  static std::string name;
  return name;
}

// The errno of the last failed flush of the standard output that this file saw (0: none seen).
std::atomic<int> g_flush_error{0};
// Set by standard_output_carries_a_log.
std::atomic<bool> g_log_only{false};

// At the exit of a run that ends with status 0: a write to the standard output that failed makes
// it a failure, with a message (never a silent success into a full device or a reader gone). A
// run that already fails keeps its status and its own message.
void on_program_exit(int status, void*) {
  if (status != 0 || g_log_only.load() || !standard_output_failed()) return;
  remove_pending_outputs();
  std::string text = program_name().empty() ? std::string() : program_name() + ": ";
  try {
    check_standard_output();
  } catch (const Error& e) {
    text += e.what();
  }
  text += "\n";
  [[maybe_unused]] const ssize_t said = ::write(2, text.data(), text.size());
  ::_exit(1);
}

void take_start_state() {
  if (g_started.exchange(true)) return;
  std::vector<int> fds = list_open();
  for (int fd = 0; fd <= 2; ++fd) {
    if (is_open(fd)) continue;
    // The lowest free number is this one: 0, 1 and 2 are filled in order. Standard input is
    // opened for writing only and standard output for reading only, so that no read of the one
    // gives an empty input and no write to the other vanishes: they fail as on a closed descriptor.
    const int null = ::open("/dev/null", fd == 0 ? O_WRONLY : fd == 1 ? O_RDONLY : O_RDWR);
    if (null != fd) {
      // No /dev/null to put there, or a number above it (never expected): a program that cannot be
      // sure of its standard streams does not run, lest its own files take their numbers.
      static constexpr char kText[] = "cannot open /dev/null on a closed standard descriptor\n";
      [[maybe_unused]] const ssize_t said = is_open(2) ? ::write(2, kText, sizeof kText - 1) : 0;
      ::_exit(127);
    }
  }
  open_descriptors() = std::move(fds);
  g_recorded.store(true);
  std::signal(SIGXFSZ, SIG_IGN);
  ::on_exit(on_program_exit, nullptr);
}

}  // namespace

void start_program(int argc, const char* const* argv) {
  const bool first = !g_started.load();
  if (first && argc > 0 && argv != nullptr && argv[0] != nullptr) {
    const std::string_view given = argv[0];
    program_name() =
        std::string(given.substr(given.find_last_of('/') == std::string_view::npos ? 0 : given.find_last_of('/') + 1));
  }
  take_start_state();
  if (first) outputs_named_by_command_line(argc, argv);
}

void start_program() { take_start_state(); }

bool open_at_start(int fd) {
  if (!g_recorded.load()) return true;
  const std::vector<int>& fds = open_descriptors();
  return std::binary_search(fds.begin(), fds.end(), fd);
}

void claim_standard_output(std::string_view what) {
  if (open_at_start(1)) return;
  throw Error("cannot write " + std::string(what) + " to the standard output: it was closed when the program started");
}

void standard_output_carries_a_log() { g_log_only.store(true); }

bool standard_output_failed() {
  if (!g_recorded.load()) return false;
  if (std::fflush(stdout) != 0) g_flush_error.store(errno);
  // std::cout is read, not flushed: another thread may be writing to it.
  return std::ferror(stdout) != 0 || std::cout.bad();
}

void check_standard_output() {
  if (g_log_only.load() || !standard_output_failed()) return;
  std::string why;
  if (!open_at_start(1))
    why = "it was closed when the program started";
  else if (const int err = g_flush_error.load(); err != 0)
    why = std::strerror(err);
  else
    why = "a write failed";
  throw Error("cannot write to the standard output: " + why);
}

}  // namespace orvan::base
