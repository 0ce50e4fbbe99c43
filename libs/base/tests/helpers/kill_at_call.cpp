// kill-at-call: runs a command and kills each of its processes as that process makes its Kth
// call of one system call (the call is not made), counting each thread's calls on its own and
// keeping the count across exec, from the first call (1). Only that call stops the command: a
// seccomp filter hands the tracer that call alone, so a run costs about what an untraced run does
// (a tracer that stops at every call makes a threaded program many times slower).
//
//   kill-at-call -o RECORD CALL K -- PROGRAM [ARGUMENT...]
//
// RECORD gets one line per process killed: "<thread> killed at <call> <k>". The status is the
// command's own, 128 + the signal's number when a signal ended it; 2 for a bad command line, 1 when
// the command could not be started or traced.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "kill-at-call: no seccomp architecture for this processor"
#endif

struct Call {
  const char* name;
  long number;
};

// The calls that may be counted (their numbers on this processor).
constexpr Call kCalls[] = {
#ifdef SYS_rename
    {"rename", SYS_rename},
#endif
    {"renameat", SYS_renameat}, {"renameat2", SYS_renameat2},
#ifdef SYS_unlink
    {"unlink", SYS_unlink},
#endif
    {"unlinkat", SYS_unlinkat},
#ifdef SYS_rmdir
    {"rmdir", SYS_rmdir},
#endif
    {"write", SYS_write},
};

int usage() {
  std::fprintf(stderr, "usage: kill-at-call -o RECORD CALL K -- PROGRAM [ARGUMENT...]\n");
  return 2;
}

// In the child: traced by the parent, and the one call handed to the tracer, then the program.
[[noreturn]] void start(long number, char** argv) {
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
  raise(SIGSTOP);  // the parent sets its options before the filter exists
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
    std::fprintf(stderr, "kill-at-call: no seccomp filter: %s\n", std::strerror(errno));
    _exit(126);
  }
  execvp(argv[0], argv);
  std::fprintf(stderr, "kill-at-call: %s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::string_view(argv[1]) != "-o" || std::string_view(argv[5]) != "--") return usage();
  const char* record_path = argv[2];
  const std::string_view call = argv[3];
  char* end = nullptr;
  errno = 0;
  const long k = std::strtol(argv[4], &end, 10);
  if (errno != 0 || *end != '\0' || end == argv[4] || k < 1) return usage();
  long number = -1;
  for (const Call& c : kCalls)
    if (call == c.name) number = c.number;
  if (number < 0) {
    std::fprintf(stderr, "kill-at-call: %.*s is not a call it counts\n", static_cast<int>(call.size()), call.data());
    return 2;
  }
  FILE* record = std::fopen(record_path, "we");
  if (record == nullptr) {
    std::fprintf(stderr, "kill-at-call: %s: %s\n", record_path, std::strerror(errno));
    return 1;
  }

  const pid_t child = fork();
  if (child < 0) return std::perror("kill-at-call: fork"), 1;
  if (child == 0) start(number, argv + 6);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    std::fprintf(stderr, "kill-at-call: the command could not be traced\n");
    return 1;
  }
  const long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE |
                       PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0 || ptrace(PTRACE_CONT, child, nullptr, nullptr) != 0) {
    std::perror("kill-at-call: ptrace");
    kill(child, SIGKILL);
    return 1;
  }

  // Each thread's count of the call, and the threads met (a new one's first stop is its SIGSTOP).
  std::unordered_map<pid_t, long> counts;
  counts[child] = 0;
  int result = 1;
  for (;;) {
    const pid_t tid = waitpid(-1, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      break;  // no tracee is left
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      counts.erase(tid);
      if (tid == child) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    const int event = status >> 16;
    long deliver = 0;
    const auto met = counts.find(tid);
    if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) {
      if (++counts[tid] == k) {
        std::fprintf(record, "%d killed at %.*s %ld\n", static_cast<int>(tid), static_cast<int>(call.size()),
                     call.data(), k);
        std::fflush(record);
        // A fatal signal pending as the filter's stop ends skips the call itself.
        kill(tid, SIGKILL);
      }
    } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXEC) {
      // A thread other than the first that executes takes the first one's number: its count too.
      unsigned long former = 0;
      if (ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &former) == 0 && static_cast<pid_t>(former) != tid) {
        counts[tid] = counts[static_cast<pid_t>(former)];
        counts.erase(static_cast<pid_t>(former));
      }
    } else if (signal == SIGTRAP && event != 0) {
      // A fork, a clone: the new tracee shows itself with its own stop.
    } else if (signal == SIGSTOP && met == counts.end()) {
      counts[tid] = 0;  // a new tracee's first stop
    } else {
      siginfo_t info;
      // A group stop has no signal information: it is not a signal to pass on.
      if (ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) == 0) deliver = signal;
    }
    ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(deliver));
  }
  std::fclose(record);
  return result;
}
