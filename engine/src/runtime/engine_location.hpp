// Where the engine runs: in the caller's own process (native) or as a program inside a
// distribution of the Linux subsystem, and how paths are handed to it there.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::engine {

struct EngineLocation {
  enum class Kind { native, linux_subsystem };
  Kind kind = Kind::native;
  std::string distribution;  // as the launcher lists it (Linux only)
  std::string engine;        // absolute Linux path of the engine program (Linux only)

  static EngineLocation native() { return {}; }
  static EngineLocation in_distribution(std::string distribution, std::string engine) {
    return EngineLocation{Kind::linux_subsystem, std::move(distribution), std::move(engine)};
  }
  bool is_native() const { return kind == Kind::native; }
};

// The path as the engine sees it: unchanged for a native engine; for a Linux engine, a
// share path of its own distribution is rewritten directly and anything else is asked of
// "wslpath" inside the distribution. Throws base::Error with command_stdout's texts.
std::filesystem::path to_linux_path(const EngineLocation& location, const std::filesystem::path& path);

// "Exécution native", or "Exécution via Linux installé · WSL <distribution>".
std::string execution_mode_label(const EngineLocation& location);

}  // namespace orvan::engine
