// A search output file of a fixed name inside a private folder of the temporary folder:
// the folder is made with mode 0700 under a fresh name, so that no other user can place a
// link where the search writes.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::markerhunt {

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Keeps the file (and its folder) for inspection after a failed search, when the search
  // wrote it.
  void keep() { keep_ = true; }

 private:
  std::filesystem::path folder_, path_;
  bool keep_ = false;
};

}  // namespace orvan::markerhunt
