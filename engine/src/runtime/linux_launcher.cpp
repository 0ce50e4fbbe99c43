/*
 * Runs a child to its end and returns its exit code with both output streams. The streams go to
 * files in a private temporary folder rather than pipes, so the child cannot block on a full pipe
 * while the parent merely polls for its exit.
 */
#include "runtime/linux_launcher.hpp"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "platform/process.hpp"
#include "platform/system_error.hpp"
#include "runner/file_text.hpp"

namespace orvan::engine {
namespace {

// A private folder for the two capture files, removed with everything in it.
class CaptureFolder {
 public:
  CaptureFolder() {
    std::string pattern = (base::temp_folder() / "orvan-capture-XXXXXX").string();
    // mkdtemp writes the final name into the pattern itself. When it fails the constructor throws,
    // so the destructor does not run and nothing is removed.
    if (::mkdtemp(pattern.data()) == nullptr) platform::throw_system(errno);
    path_ = pattern;
  }
  // A copy would remove the same folder a second time, possibly while it is still in use.
  CaptureFolder(const CaptureFolder&) = delete;
  CaptureFolder& operator=(const CaptureFolder&) = delete;
  ~CaptureFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

CapturedOutput run_captured(const ChildCommand& command) {
  CaptureFolder folder;
  platform::SpawnOptions options;
  options.program = command.program;
  options.arguments = command.arguments;
  options.stdout_path = folder.path() / "stdout";
  options.stderr_path = folder.path() / "stderr";
  platform::ChildProcess child = platform::ChildProcess::spawn(options);
  std::optional<int> code;
  // The wait doubles from 200 µs while it is below 20 ms, so it settles at 25.6 ms: short commands
  // return quickly and long ones cost little polling.
  auto pause = std::chrono::microseconds(200);
  while (!(code = child.try_wait())) {
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  CapturedOutput result;
  result.exit_code = *code;
  result.out = read_bytes_file(options.stdout_path);
  result.err = read_bytes_file(options.stderr_path);
  return result;
}

ChildCommand launcher_command(std::vector<std::string> arguments) {
  return ChildCommand{kLinuxLauncher, std::move(arguments)};
}

}  // namespace orvan::engine
