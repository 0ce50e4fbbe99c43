// Small helpers shared by the runner tests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvan::engine::testing {

struct TempDir {
  std::filesystem::path path;
  // Process id, counter and clock together keep apart the folders of parallel processes, of one
  // process, and of a reused id.
  TempDir() {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("orvan-runner-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A file that cannot be opened gives "", like an empty one.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes within the statement, so the text is readable on return.
inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline const std::string kStageTool = ORVAN_BINARY_DIR "/test-helpers/stage_tool";

}  // namespace orvan::engine::testing
