// Small helpers of the marker finder's tests: scratch folders and files.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::markerhunt::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// The small marker database kept with the tests.
std::filesystem::path small_database();

}  // namespace orvan::markerhunt::testing
