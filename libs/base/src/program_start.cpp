#include "orvan/base/program_start.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <vector>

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

void take_start_state() {
  if (g_started.exchange(true)) return;
  std::vector<int> fds = list_open();
  for (int fd = 0; fd <= 2; ++fd) {
    if (is_open(fd)) continue;
    // The lowest free number is this one: 0, 1 and 2 are filled in order.
    const int null = ::open("/dev/null", O_RDWR);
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
}

}  // namespace

void start_program(int argc, const char* const* argv) {
  const bool first = !g_started.load();
  take_start_state();
  if (first) outputs_named_by_command_line(argc, argv);
}

void start_program() { take_start_state(); }

bool open_at_start(int fd) {
  if (!g_recorded.load()) return true;
  const std::vector<int>& fds = open_descriptors();
  return std::binary_search(fds.begin(), fds.end(), fd);
}

}  // namespace orvan::base
