// A scratch folder per test, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace orvan::taxsorter::testing {

class TempDir {
 public:
  // The process id separates parallel runs; within one process, each live object needs its own
  // name.
  explicit TempDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / ("taxsorter_" + name + "_" + std::to_string(::getpid()))) {
    // A killed run may have left this folder behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // Filesystem errors land here, since throwing from a destructor would terminate.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Builds the path only; creates nothing.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace orvan::taxsorter::testing
