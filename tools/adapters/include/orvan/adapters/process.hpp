// What the three adapter programs (jarlauncher, optbridge, searchshim) share: their arguments,
// their own folder, running one child that inherits everything and waiting for it, and ending
// the program with the child's result. Each adapter stands, by path, for an outside tool kept
// in its folder; the roads and `run_and_wait` never print, the entry alone writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvan::adapters {

// The program's arguments without its name, byte for byte (not checked as text).
using ArgList = std::vector<std::string>;

ArgList collect_args(int argc, char** argv);

// A failure of an adapter: a message of its own, or the code of a failed system call.
class RoadError {
 public:
  static RoadError message(std::string text);
  static RoadError system(int code);

  bool is_system() const { return system_; }
  int code() const { return code_; }
  // A message as written; a system error as the system's text, " (os error ", the code, ")".
  std::string text() const;

 private:
  bool system_ = false;
  int code_ = 0;
  std::string message_;
};

// How a child ended: its exit code, or the signal that killed it.
struct ChildEnd {
  int exit_code = 0;
  int signal = 0;  // 0 when the child exited
  friend bool operator==(const ChildEnd&, const ChildEnd&) = default;
};

using RoadResult = std::variant<ChildEnd, RoadError>;
template <class T>
using Found = std::variant<T, RoadError>;

// The folder of the running executable, as the system reports it; "launcher directory
// missing" when the path has no parent.
Found<std::filesystem::path> launcher_dir();

// `name` (which may hold "/") put after the folder with one separator between them.
std::filesystem::path join_name(const std::filesystem::path& folder, std::string_view name);

struct Command {
  std::filesystem::path program;  // used as given, never looked up on PATH
  ArgList args;
};

// Starts the program with exactly these arguments, the caller's environment, folder and
// standard streams, waits without a time limit and returns how it ended. The child is killed
// if the adapter dies first. A child that cannot be started gives the system error alone.
RoadResult run_and_wait(Command command);

// Ends the process as the child ended (the same exit code, or the same signal); an error is
// one line "ORVAN native dependency: <text>" on standard error and exit code 1.
[[noreturn]] void exit_with_result(const RoadResult& result);

// True when the bytes are well-formed UTF-8.
bool is_text(std::string_view s);

// An adapter's whole entry: its command line told to the output check, then `road` run on its
// arguments and the process ended as the road ends (exit_with_result). An adapter answers no word
// itself: "--help" goes to the program it runs like any other argument.
[[noreturn]] void run_adapter(int argc, char** argv, RoadResult (*road)(const ArgList&));

}  // namespace orvan::adapters
