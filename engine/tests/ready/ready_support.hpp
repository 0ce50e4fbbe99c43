// Helpers shared by the readiness, resource and runtime tests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "orvan/base/digest.hpp"
#include "records/request.hpp"

namespace orvan::engine::ready_testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("orvan-ready-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(ORVAN_SOURCE_DIR) / "engine/tests/fixtures/ready" / name;
}

inline const std::string kFakeTool = ORVAN_BINARY_DIR "/test-helpers/ready_fake_tool";
inline const std::string kLauncher = ORVAN_BINARY_DIR "/test-helpers/ready_launcher";

// A tool record whose digest matches the file.
inline Tool tool_at(const std::filesystem::path& path, const std::string& version = "1.0") {
  return Tool{path, version, base::sha256_file(path)};
}

// Sets an environment variable for the life of the object, restoring the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace orvan::engine::ready_testing
