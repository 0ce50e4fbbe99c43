// Where a test or benchmark program finds the source tree, its own wing and the built programs.
// The folders are compiled into one small generated file per program (see orvan_embed_paths in
// cmake/OrvanTargets.cmake) instead of into every compile line, so that the compiler cache
// serves a clone of the tree in another folder.
//
// Each macro is a std::string expression that also joins a string literal written after it:
//   ORVAN_BINARY_DIR "/bin/readscrub"   std::string(ORVAN_SOURCE_DIR) + "/data"
#pragma once

#include <string>

namespace orvan::paths {
std::string source_dir();  // top of the source tree
std::string binary_dir();  // top of the build folder
std::string test_dir();    // the wing of the program (fixtures sit below it)
}  // namespace orvan::paths

#define ORVAN_SOURCE_DIR ::orvan::paths::source_dir() + ""
#define ORVAN_BINARY_DIR ::orvan::paths::binary_dir() + ""
#define ORVAN_TEST_DIR ::orvan::paths::test_dir() + ""
