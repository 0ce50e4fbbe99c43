// A supervised child process: started in its own process group with its standard streams
// sent to files, polled without blocking, stopped together with every descendant, and
// never outliving the process that started it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::engine::platform {

// A program file opened once, so that the bytes that are checked are the bytes that run:
// a file swapped at the same path afterwards is neither hashed nor started.
class ProgramFile {
 public:
  // Opens the file for reading. Throws base::Error "<path>: <system text>".
  static ProgramFile open(const std::filesystem::path& path);

  ProgramFile(ProgramFile&& other) noexcept;
  ProgramFile& operator=(ProgramFile&& other) noexcept;
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;
  ~ProgramFile();

  // SHA-256 of the whole file read through the descriptor, lower-case hexadecimal.
  // Throws base::Error with the system's text.
  std::string sha256() const;
  // Whether the file begins with "#!": its interpreter then reads it through the
  // descriptor, which must therefore stay open across the exec.
  bool is_script() const { return script_; }
  int descriptor() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  ProgramFile(int fd, std::filesystem::path path, bool script) : fd_(fd), path_(std::move(path)), script_(script) {}
  int fd_ = -1;
  std::filesystem::path path_;
  bool script_ = false;
};

// Whether a variable of the starter's environment configures one of our programs (its output
// folder, database, threads, logging, debugging dumps, a service's token): such variables are
// not passed on, so that what a stage does is what its command line says.
bool is_program_configuration_variable(std::string_view name);

struct SpawnOptions {
  std::string program;  // a path, or a bare name looked up on PATH
  // When given, this file is executed through its descriptor and `program` is only the
  // child's argv[0].
  const ProgramFile* program_file = nullptr;
  std::vector<std::string> arguments;  // without the program itself
  // Added to the inherited environment (less its programs' configuration variables); a name
  // already present is overridden.
  std::vector<std::pair<std::string, std::string>> extra_environment;
  std::filesystem::path stdout_path;  // created or truncated, before stderr_path
  std::filesystem::path stderr_path;  // created or truncated
  // When not AT_FDCWD (-100), the folder descriptor each log is made beneath, at its path below
  // that folder (`*_below`; its last name when empty), no link followed on the way: a folder
  // swapped for a link meanwhile does not take the log elsewhere (the paths name them in
  // messages).
  int stdout_folder = -100;
  int stderr_folder = -100;
  std::filesystem::path stdout_below;
  std::filesystem::path stderr_below;
  std::optional<std::filesystem::path> working_folder;
  // Called in the starter with the child's id once the child exists (leading its own group)
  // and before it runs the program, so that whatever the starter notes about it is on record
  // before the program can start anything of its own.
  std::function<void(pid_t)> before_program_starts;
  // Descriptors (above the standard streams) that the program inherits, open, across its
  // exec: a verified program it starts in turn is named by its /proc/self/fd path.
  std::vector<int> inherited_descriptors;
};

// The child leads its own process group and is killed by the system when the thread that
// started it ends (the engine runs its stages on the main thread). A small keeper process
// forked beside it kills the whole group when the starter ends without dismissing it, so
// grandchildren die with the engine too, even after kill -9.
class ChildProcess {
 public:
  // Starts the program. Standard input is the null device. Throws base::Error carrying
  // "<path>: <system text>" when a log file cannot be created or the program cannot be
  // started.
  static ChildProcess spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running when its owner lets go is stopped with its whole tree.
  ~ChildProcess();

  // Also the id of the child's process group.
  pid_t pid() const { return pid_; }

  // Non-blocking exit query: the exit code once the child has ended, nothing while it
  // runs. A child ended by a signal reports 128 + the signal number, as shells do.
  // Throws base::Error with the system's text when the query fails.
  std::optional<int> try_wait();

  // The signal that ended the child, once try_wait has seen it end by one; nothing while it
  // runs or when it exited by itself.
  std::optional<int> terminating_signal() const { return signal_; }

  // Waits at most `limit` for the child to end, without reaping it (try_wait does that):
  // a poll loop's pause that ends as soon as the child does. Where the system cannot watch
  // a process, or the watch fails, it simply pauses for `limit`. Never fails.
  void wait_for_end(std::chrono::milliseconds limit) noexcept;

  // Stops the child and every descendant (even those that left the process group), then
  // reaps the child. Never fails.
  void kill_tree() noexcept;

 private:
  ChildProcess(pid_t pid, pid_t keeper, int keeper_fd) : pid_(pid), keeper_pid_(keeper), keeper_fd_(keeper_fd) {}
  // Tells the keeper that the group needs no more watching and waits for it; done before
  // the child is reaped, while its group id cannot yet be reused.
  void dismiss_keeper() noexcept;
  void reap(int status) noexcept;
  pid_t pid_ = -1;
  pid_t keeper_pid_ = -1;
  int keeper_fd_ = -1;
  bool reaped_ = false;
  std::optional<int> exit_code_;
  std::optional<int> signal_;
};

// The exit code that a wait status stands for (128 + signal for a signalled process).
int exit_code_from_status(int status);

}  // namespace orvan::engine::platform
