// The test folder of the front-end tests and whole-file reads.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "../support/temp_dir.hpp"

namespace orvan::search::cli::testing {

// Test folders named "orvan-cli-test-<pid>-<n>".
class TempDir : public search::testing::TempDir {
 public:
  TempDir() : search::testing::TempDir("orvan-cli-test-") {}
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace orvan::search::cli::testing
