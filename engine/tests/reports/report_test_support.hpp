// Temporary sample folders and small helpers for the report tests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "orvan/base/error.hpp"

namespace orvan::engine::testing {

struct SampleDir {
  std::filesystem::path path;
  SampleDir() {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("orvan-reports-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path);
  }
  ~SampleDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  SampleDir(const SampleDir&) = delete;
  SampleDir& operator=(const SampleDir&) = delete;

  // Writes `text` at the relative path, creating folders.
  std::filesystem::path put(const std::string& relative, const std::string& text = "x") const {
    auto file = path / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
};

inline std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace orvan::engine::testing
