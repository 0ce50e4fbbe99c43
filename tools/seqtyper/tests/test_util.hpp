// Small helpers shared by seqtyper's tests: scratch folders and file writing.
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace orvan::seqtyper::testing {

// Scratch folders live until the test program ends.
struct ScratchFolders {
  std::vector<std::filesystem::path> paths;
  ~ScratchFolders() {
    for (auto& p : paths) {
      // The error_code overload keeps a failed removal from throwing out of the destructor; a
      // folder the test already removed is no error.
      std::error_code ec;
      std::filesystem::remove_all(p, ec);
    }
  }
};

inline std::filesystem::path scratch(const std::string& tag) {
  // Built on the first call and destroyed at normal exit, which triggers the clean-up.
  static ScratchFolders folders;
  std::random_device rd;
  auto p = std::filesystem::temp_directory_path() / ("seqtyper_test_" + tag + "_" + std::to_string(rd()));
  std::filesystem::create_directories(p);
  folders.paths.push_back(p);
  return p;
}

// Binary mode keeps CR and LF as given, and the temporary stream closes before the function
// returns, so readers see the whole text.
inline void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, not as a failure.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace orvan::seqtyper::testing
