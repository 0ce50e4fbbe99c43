#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "orvan/base/error.hpp"
#include "platform/process_table.hpp"
#include "platform/system_error.hpp"

extern char** environ;

namespace orvan::engine::platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int open_log(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw_system(errno);
  return fd;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resolves a bare program name on the engine's PATH before the fork, so the child only has
// to call execve.
std::string resolve_program(const std::string& program) {
  if (program.empty()) throw_system(ENOENT);
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string candidate;
    candidate.reserve(colon == std::string_view::npos ? dirs.size() + program.size() + 2 : colon + program.size() + 2);
    candidate.append(dirs.substr(0, colon));
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(program);
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  throw_system(ENOENT);
}

std::vector<std::string> build_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& [key, value] : extra) {
      if (key == name) overridden = true;
    }
    if (!overridden) env.emplace_back(entry);
  }
  for (const auto& [key, value] : extra) {
    // A name given twice keeps its last value.
    std::string entry = key;
    entry.append("=").append(value);
    bool replaced = false;
    for (auto& existing : env) {
      if (existing.size() > key.size() && existing.compare(0, key.size(), key) == 0 && existing[key.size()] == '=') {
        existing = entry;
        replaced = true;
      }
    }
    if (!replaced) env.push_back(std::move(entry));
  }
  return env;
}

}  // namespace

int exit_code_from_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

ChildProcess ChildProcess::spawn(const SpawnOptions& options) {
  Fd out(open_log(options.stdout_path));
  Fd err(open_log(options.stderr_path));
  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_in.get() < 0) throw_system(errno);

  std::string program = resolve_program(options.program);
  std::vector<std::string> args;
  args.push_back(options.program);
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = build_environment(options.extra_environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string folder = options.working_folder ? options.working_folder->string() : std::string();

  // The child reports a failed chdir or exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw_system(errno);
  Fd report_read(report[0]);
  Fd report_write(report[1]);

  pid_t pid = ::fork();
  if (pid < 0) throw_system(errno);
  if (pid == 0) {
    // Child: only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    int code = 0;
    if (::dup2(null_in.get(), 0) < 0 || ::dup2(out.get(), 1) < 0 || ::dup2(err.get(), 2) < 0) {
      code = errno;
    } else if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
      code = errno;
    } else {
      ::execve(program.c_str(), argv.data(), envp.data());
      code = errno;
    }
    ssize_t ignored = ::write(report_write.get(), &code, sizeof code);
    (void)ignored;
    ::_exit(127);
  }
  // Parent: also set the group here so a kill right after the start already reaches it.
  ::setpgid(pid, pid);
  report_write.reset();
  int code = 0;
  ssize_t n;
  do {
    n = ::read(report_read.get(), &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof code)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw_system(code);
  }
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(other.reaped_), exit_code_(other.exit_code_) {
  other.reaped_ = true;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !reaped_) kill_tree();
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = std::exchange(other.reaped_, true);
    exit_code_ = other.exit_code_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) kill_tree();
}

std::optional<int> ChildProcess::try_wait() {
  if (reaped_) return exit_code_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) throw_system(errno);
  if (r == 0) return std::nullopt;
  reaped_ = true;
  exit_code_ = exit_code_from_status(status);
  return exit_code_;
}

void ChildProcess::kill_tree() noexcept {
  if (pid_ <= 0) return;
  try {
    // Freeze the tree first so that nobody forks or escapes while we collect it; a process
    // that left the group (setsid) is still found through its parent links.
    std::set<pid_t> stopped;
    for (int round = 0; round < 50; ++round) {
      std::set<pid_t> tree = current_descendants(pid_);
      if (!reaped_) tree.insert(pid_);
      bool grew = false;
      for (pid_t p : tree) {
        if (stopped.insert(p).second) {
          ::kill(p, SIGSTOP);
          grew = true;
        }
      }
      if (!grew) break;
    }
    // The group id stays reserved while any member lives, so this is safe after reaping.
    ::kill(-pid_, SIGKILL);
    for (pid_t p : stopped) ::kill(p, SIGKILL);
  } catch (...) {
    ::kill(-pid_, SIGKILL);
  }
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    exit_code_ = exit_code_from_status(status);
  }
}

}  // namespace orvan::engine::platform
