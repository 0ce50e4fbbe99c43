// Starts the built taxsorter program as a child with a chosen environment and folder, and
// collects its status and both streams.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.hpp"

namespace orvan::taxsorter::testing {

inline const std::string kProgram = ORVAN_BINARY_DIR "/bin/taxsorter";

// Seconds a case gives a run that it hands a FIFO or a device: a run that blocked on one, or read
// one for ever, fails its case at once instead of holding the suite until its time-out.
inline constexpr int kFifoOrDeviceRunSeconds = 10;

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Where a started child's standard output goes: to the file `file`, made anew, or, where `fd` is
// set, to that write end of a pipe whose read end `other` the child does not keep.
struct ChildStdout {
  std::string file;
  int fd = -1, other = -1;
};

// Starts `program` with `args` in `cwd` (this folder when empty) with only PATH and the given
// variables set, its standard error to the file `err_path`. The child's id, or 0 where it could not
// start.
inline pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& vars, const std::string& cwd,
                           const ChildStdout& out, const std::string& err_path) {
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s{"PATH=/usr/bin:/bin"};
  for (const auto& [k, v] : vars) env_s.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (out.fd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, out.fd, 1);
    posix_spawn_file_actions_addclose(&fa, out.other);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, out.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Runs taxsorter (or another of the wing's programs) in `cwd` with only PATH and the given variables set.
inline Outcome run_program(const std::vector<std::string>& args, const std::map<std::string, std::string>& vars,
                           const TempDir& scratch, const std::string& cwd = "", const std::string& program = kProgram,
                           int limit = 0) {
  const std::string out_path = scratch.file("child.out"), err_path = scratch.file("child.err");
  Outcome o;
  std::string note;
  if (const pid_t pid = start_program(program, args, vars, cwd, {.file = out_path}, err_path); pid != 0) {
    int st = 0;
    // A run given `limit` seconds is killed after them: status 128 + 9, and a line saying so.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    bool stopped = false;
    while (limit > 0 && waitpid(pid, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        stopped = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (limit <= 0) waitpid(pid, &st, 0);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (stopped) note = "\n[stopped: the run had not ended after " + std::to_string(limit) + " s]\n";
  }
  o.out = slurp(out_path);
  o.err = slurp(err_path) + note;
  return o;
}

}  // namespace orvan::taxsorter::testing
