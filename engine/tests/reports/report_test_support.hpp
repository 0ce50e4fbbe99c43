// Temporary sample folders for the report tests.
#pragma once

#include <filesystem>
#include <string>

#include "../support/test_support.hpp"

namespace orvan::engine::testing {

struct SampleDir : TempDir {
  // Writes `text` at the relative path, creating folders.
  std::filesystem::path put(const std::string& relative, const std::string& text = "x") const {
    auto file = path / relative;
    spit(file, text);
    return file;
  }
};

}  // namespace orvan::engine::testing
