#include "platform/process.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "platform/process_table.hpp"
#include "platform/system_error.hpp"

extern char** environ;

namespace orvan::engine::platform {

bool is_program_configuration_variable(std::string_view name) {
  // Each program's own prefix, the prefixes of the libraries they share, and the few names
  // without one.
  static constexpr std::string_view kPrefixes[] = {
      "ANCHORMAP_",   "ANNOTWELL_",  "ASMQUAL_",    "CARDMATCH_", "CONTIGSCREEN_", "GASM_",      "GRAPHASM_",
      "JARLAUNCHER_", "LSEARCH_",    "MARKERHUNT_", "MEGAQC_",    "MIMALLOC_",     "MOLBENCH_",  "MUTSCAN_",
      "OPTBRIDGE_",   "ORVAN_",      "PROFENG_",    "PROTSCAN_",  "READLENS_",     "READSCRUB_", "REFHITS_",
      "REPORTFOLD_",  "SEARCHSHIM_", "SEQENG_",     "SEQTYPER_",  "TAXSORTER_"};
  static constexpr std::string_view kNames[] = {"KEEP_SCAN", "PHASE_TRACE", "PROFILE_LONG_TARGET_DETAIL", "SHOW_HITS"};
  for (std::string_view prefix : kPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  for (std::string_view exact : kNames) {
    if (name == exact) return true;
  }
  return false;
}

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

[[noreturn]] void throw_system_at(const std::string& path, int errno_value) {
  throw base::Error(path + ": " + system_text(errno_value));
}

int open_log(const std::filesystem::path& path, int folder, const std::filesystem::path& below) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  if (folder == AT_FDCWD) {
    const int fd = ::open(path.c_str(), kFlags, 0644);
    if (fd < 0) throw_system_at(path.string(), errno);
    return fd;
  }
  const std::string name = below.empty() ? path.filename().string() : below.string();
  // Beneath the folder held, through no link: a folder on the way swapped for one is refused.
  open_how how{};
  how.flags = kFlags;
  how.mode = 0644;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) {
    fd = ::openat(folder, name.c_str(), kFlags | O_NOFOLLOW, 0644);
  }
  if (fd < 0) throw_system_at(path.string(), errno);
  return fd;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resolves a bare program name on the engine's PATH before the fork, so the child only has
// to call execve.
std::string resolve_program(const std::string& program) {
  if (program.empty()) throw_system_at(program, ENOENT);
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
  throw_system_at(program, ENOENT);
}

// The keeper: a fork of this process that only waits for its socket to close. A byte first
// means "done"; a close without it means the starter is gone, and the whole group is
// killed. Only async-signal-safe calls: the starter may have other threads.
pid_t start_keeper(pid_t group, int socket_fd) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(sig, SIG_IGN);
  // Hold nothing of the starter's: not its run lock, not the other end of the socket.
  if (::dup2(socket_fd, 0) < 0) ::_exit(1);
  if (::close_range(1, ~0U, 0) != 0) {
    for (int fd = 1; fd < 4096; ++fd) ::close(fd);
  }
  char byte = 0;
  ssize_t n;
  do {
    n = ::read(0, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) ::kill(-group, SIGKILL);
  ::_exit(0);
}

std::vector<std::string> build_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    if (is_program_configuration_variable(name)) continue;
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

ProgramFile ProgramFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_system_at(path.string(), errno);
  if (fd <= 2) {
    // Keep it clear of the standard streams that the child's set-up replaces.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int e = errno;
    ::close(fd);
    if (moved < 0) throw_system_at(path.string(), e);
    fd = moved;
  }
  char head[2] = {0, 0};
  ssize_t n;
  do {
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int e = errno;
    ::close(fd);
    throw_system_at(path.string(), e);
  }
  return ProgramFile(fd, path, n == 2 && head[0] == '#' && head[1] == '!');
}

ProgramFile::ProgramFile(ProgramFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), script_(other.script_) {}

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    script_ = other.script_;
  }
  return *this;
}

ProgramFile::~ProgramFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ProgramFile::sha256() const {
  constexpr std::size_t kBlock = 65536;
  auto buffer = std::make_unique<char[]>(kBlock);
  base::Digest digest(base::DigestKind::sha256);
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd_, buffer.get(), kBlock, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_system(errno);
    }
    if (n == 0) break;
    digest.update(buffer.get(), static_cast<std::size_t>(n));
    offset += n;
  }
  return digest.hex_final();
}

int exit_code_from_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

namespace {
// In the child (async-signal-safe calls only): clears close-on-exec on each descriptor.
bool keep_open_across_exec(const std::vector<int>& descriptors, int& code) {
  for (int fd : descriptors) {
    if (::fcntl(fd, F_SETFD, 0) != 0) {
      code = errno;
      return false;
    }
  }
  return true;
}

// In the child (async-signal-safe calls only): true once the starter sends its byte.
bool wait_for_go(int read_end, int write_end) {
  ::close(write_end);
  char byte = 0;
  ssize_t n;
  do {
    n = ::read(read_end, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1;
}
}  // namespace

ChildProcess ChildProcess::spawn(const SpawnOptions& options) {
  static_assert(AT_FDCWD == -100);
  Fd out(open_log(options.stdout_path, options.stdout_folder, options.stdout_below));
  Fd err(open_log(options.stderr_path, options.stderr_folder, options.stderr_below));
  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_in.get() < 0) throw_system(errno);

  const ProgramFile* file = options.program_file;
  std::string program = file ? options.program : resolve_program(options.program);
  const int program_fd = file ? file->descriptor() : -1;
  const std::vector<int> inherited = options.inherited_descriptors;
  const bool script = file && file->is_script();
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

  // The child waits on this pipe until the starter has done what it must before the program
  // runs; end of file (the starter died) ends the child.
  int go[2];
  if (::pipe2(go, O_CLOEXEC) != 0) throw_system(errno);
  Fd go_read(go[0]);
  Fd go_write(go[1]);

  int keeper_socket[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, keeper_socket) != 0) throw_system(errno);
  Fd keeper_read(keeper_socket[0]);
  Fd keeper_write(keeper_socket[1]);

  const pid_t starter = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) throw_system(errno);
  if (pid == 0) {
    // Child: only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    int code = 0;
    // Die with the starter; it may already be gone, in which case nobody would signal us.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
      code = errno;
    } else if (::getppid() != starter) {
      ::_exit(127);
    } else if (::dup2(null_in.get(), 0) < 0 || ::dup2(out.get(), 1) < 0 || ::dup2(err.get(), 2) < 0) {
      code = errno;
    } else if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
      code = errno;
    } else if (!wait_for_go(go_read.get(), go_write.get())) {
      ::_exit(127);
    } else if (!keep_open_across_exec(inherited, code)) {
      // code holds the failure
    } else if (program_fd >= 0) {
      // A script's interpreter opens it again through /dev/fd: keep the descriptor open.
      if (script && ::fcntl(program_fd, F_SETFD, 0) != 0) {
        code = errno;
      } else {
        ::execveat(program_fd, "", argv.data(), envp.data(), AT_EMPTY_PATH);
        code = errno;
      }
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
  go_read.reset();
  if (options.before_program_starts) {
    try {
      options.before_program_starts(pid);
    } catch (...) {
      ::kill(-pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      throw;
    }
  }
  const char go_byte = 1;
  ssize_t sent;
  do {
    sent = ::write(go_write.get(), &go_byte, 1);
  } while (sent < 0 && errno == EINTR);
  go_write.reset();
  int code = 0;
  ssize_t n;
  do {
    n = ::read(report_read.get(), &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof code)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw_system_at(file ? file->path().string() : program, code);
  }
  pid_t keeper = start_keeper(pid, keeper_read.get());
  if (keeper < 0) {
    int e = errno;
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw_system(e);
  }
  return ChildProcess(pid, keeper, keeper_write.release());
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      keeper_pid_(std::exchange(other.keeper_pid_, -1)),
      keeper_fd_(std::exchange(other.keeper_fd_, -1)),
      reaped_(other.reaped_),
      exit_code_(other.exit_code_),
      signal_(other.signal_) {
  other.reaped_ = true;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !reaped_) kill_tree();
    dismiss_keeper();
    pid_ = std::exchange(other.pid_, -1);
    keeper_pid_ = std::exchange(other.keeper_pid_, -1);
    keeper_fd_ = std::exchange(other.keeper_fd_, -1);
    reaped_ = std::exchange(other.reaped_, true);
    exit_code_ = other.exit_code_;
    signal_ = other.signal_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) kill_tree();
  dismiss_keeper();
}

void ChildProcess::dismiss_keeper() noexcept {
  if (keeper_fd_ >= 0) {
    const char done = 1;
    ssize_t ignored = ::send(keeper_fd_, &done, 1, MSG_NOSIGNAL);
    (void)ignored;
    ::close(keeper_fd_);
    keeper_fd_ = -1;
  }
  if (keeper_pid_ > 0) {
    int status = 0;
    while (::waitpid(keeper_pid_, &status, 0) < 0 && errno == EINTR) {
    }
    keeper_pid_ = -1;
  }
}

void ChildProcess::reap(int status) noexcept {
  reaped_ = true;
  exit_code_ = exit_code_from_status(status);
  if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
}

std::optional<int> ChildProcess::try_wait() {
  if (reaped_) return exit_code_;
  // Look without reaping first: the keeper must be dismissed while the group id is still
  // reserved by the unreaped child.
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0) throw_system(errno);
  if (info.si_pid == 0) return std::nullopt;
  dismiss_keeper();
  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid_, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) throw_system(errno);
  reap(status);
  return exit_code_;
}

void ChildProcess::wait_for_end(std::chrono::milliseconds limit) noexcept {
  if (reaped_ || pid_ <= 0) return;
#if defined(SYS_pidfd_open)
  // A process handle becomes readable when the process ends; the child is not reaped before
  // try_wait, so its id cannot have been reused.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (handle >= 0) {
    pollfd watched{handle, POLLIN, 0};
    int r;
    do {
      r = ::poll(&watched, 1, static_cast<int>(limit.count()));
    } while (r < 0 && errno == EINTR);
    ::close(handle);
    if (r >= 0) return;
  }
#endif
  std::this_thread::sleep_for(limit);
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
  dismiss_keeper();
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reap(status);
  }
}

}  // namespace orvan::engine::platform
