// A supervised child process: started in its own process group with its standard streams
// sent to files, polled without blocking, and stopped together with every descendant.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::engine::platform {

struct SpawnOptions {
  std::string program;                 // a path, or a bare name looked up on PATH
  std::vector<std::string> arguments;  // without the program itself
  // Added to the inherited environment; a name already present is overridden.
  std::vector<std::pair<std::string, std::string>> extra_environment;
  std::filesystem::path stdout_path;  // created or truncated, before stderr_path
  std::filesystem::path stderr_path;  // created or truncated
  std::optional<std::filesystem::path> working_folder;
};

class ChildProcess {
 public:
  // Starts the program. Standard input is the null device. Throws base::Error carrying the
  // system's text when a log file cannot be created or the program cannot be started.
  static ChildProcess spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running when its owner lets go is stopped with its whole tree.
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Non-blocking exit query: the exit code once the child has ended, nothing while it
  // runs. A child ended by a signal reports 128 + the signal number, as shells do.
  // Throws base::Error with the system's text when the query fails.
  std::optional<int> try_wait();

  // Stops the child and every descendant (even those that left the process group), then
  // reaps the child. Never fails.
  void kill_tree() noexcept;

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<int> exit_code_;
};

// The exit code that a wait status stands for (128 + signal for a signalled process).
int exit_code_from_status(int status);

}  // namespace orvan::engine::platform
