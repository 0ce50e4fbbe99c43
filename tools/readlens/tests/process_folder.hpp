// A folder of the test process under the temporary folder, removed when the test program ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace orvan::readlens::testing {

class ProcessFolder {
 public:
  explicit ProcessFolder(const std::string& stem)
      : path_(std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()))) {}
  ~ProcessFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvan::readlens::testing
