// Helpers shared by the readiness, resource and runtime tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../support/test_support.hpp"
#include "records/request.hpp"

namespace orvan::engine::ready_testing {

using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::tool_for;

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(ORVAN_SOURCE_DIR) / "engine/tests/fixtures/ready" / name;
}

inline const std::string kFakeTool = ORVAN_BINARY_DIR "/test-helpers/ready_fake_tool";
inline const std::string kLauncher = ORVAN_BINARY_DIR "/test-helpers/ready_launcher";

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
