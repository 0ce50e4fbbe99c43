// Helpers shared by the readiness, resource and runtime tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../support/test_support.hpp"
#include "orvan/base/scoped_env.hpp"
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
using base::ScopedEnv;

}  // namespace orvan::engine::ready_testing
