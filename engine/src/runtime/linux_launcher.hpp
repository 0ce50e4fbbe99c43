// The launcher of the Linux subsystem ("wsl.exe"): how its children are started and their
// output captured. On a machine without the subsystem the launcher is simply not found on
// PATH and every call reports that it cannot be started.
#pragma once

#include <string>
#include <vector>

namespace orvan::engine {

inline constexpr const char* kLinuxLauncher = "wsl.exe";

// A prepared child: the program (a path, or a bare name looked up on PATH) and its
// arguments, without the program itself.
struct ChildCommand {
  std::string program;
  std::vector<std::string> arguments;
};

struct CapturedOutput {
  int exit_code = 0;
  std::string out;  // standard output, whole, as bytes
  std::string err;  // standard error, whole, as bytes
};

// Starts the command without standard input (and, where the platform has consoles, without
// a console window), waits for it without a time-out and returns both streams whole.
// Throws base::Error with the system's text when the command cannot be started.
CapturedOutput run_captured(const ChildCommand& command);

// The launcher with the given arguments.
ChildCommand launcher_command(std::vector<std::string> arguments);

}  // namespace orvan::engine
