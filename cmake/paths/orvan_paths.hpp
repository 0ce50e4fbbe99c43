// Where a test or benchmark program finds the source tree, its own wing and the built programs.
// The folders are compiled into one small generated file per program (see orvan_embed_paths in
// cmake/OrvanTargets.cmake) instead of into every compile line, so that the compiler cache
// serves a clone of the tree in another folder. That file is compiled anew in every clone, so
// it sees only the plain declarations below (ORVAN_PATHS_GENERATED): no standard header.
//
// Each macro is a std::string expression that also joins a string literal written after it:
//   ORVAN_BINARY_DIR "/bin/readscrub"   std::string(ORVAN_SOURCE_DIR) + "/data"
#pragma once

namespace orvan::paths {
const char* source_dir_text();  // top of the source tree
const char* binary_dir_text();  // top of the build folder
const char* test_dir_text();    // the wing of the program (fixtures sit below it)
}  // namespace orvan::paths

#ifndef ORVAN_PATHS_GENERATED
#include <string>

namespace orvan::paths {
inline std::string source_dir() { return source_dir_text(); }
inline std::string binary_dir() { return binary_dir_text(); }
inline std::string test_dir() { return test_dir_text(); }
}  // namespace orvan::paths

#define ORVAN_SOURCE_DIR ::orvan::paths::source_dir() + ""
#define ORVAN_BINARY_DIR ::orvan::paths::binary_dir() + ""
#define ORVAN_TEST_DIR ::orvan::paths::test_dir() + ""
#endif
