// The built program run as users run it: in a folder of its own, standard input from a file,
// standard output and error caught in files.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "record_io.hpp"

namespace orvan::molbench::testing {

inline const std::filesystem::path kProgram = std::filesystem::path(ORVAN_BINARY_DIR) / "bin" / "molbench";

struct ProgramResult {
  int code;
  std::string out, err;
};

// Runs the program with `args` (words as the shell reads them) in `dir`; its streams are left in
// out.txt and err.txt there.
inline ProgramResult run_program(const std::filesystem::path& dir, const std::string& args,
                                 const std::string& stdin_file = "/dev/null") {
  const std::string cmd =
      "cd '" + dir.string() + "' && '" + kProgram.string() + "' " + args + " <" + stdin_file + " >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  return {WEXITSTATUS(status), read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

// A fresh folder per test (named from `prefix`, the process and the test), removed afterwards.
class ProgramFolder : public ::testing::Test {
 protected:
  explicit ProgramFolder(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  ProgramResult run(const std::string& args, const std::string& stdin_file = "/dev/null") {
    return run_program(dir_, args, stdin_file);
  }
  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

}  // namespace orvan::molbench::testing
