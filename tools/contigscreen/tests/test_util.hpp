// Helpers shared by the contigscreen tests: temporary folders, small files, error texts.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "orvan/base/error.hpp"

namespace cs_test {

// A fresh folder under the system's temporary directory, removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_text(const std::filesystem::path& path, std::string_view text);
std::string read_text(const std::filesystem::path& path);

template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const orvan::base::Error& e) {
    return e.chain();
  }
  return "(no error)";
}

// Runs a shell command line; returns its exit status, with standard output and error.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};
Outcome run_command(const std::string& command_line);

// The built program and a quoted argument for command lines.
std::string program();
std::string quote(const std::filesystem::path& p);

}  // namespace cs_test
