// The built program run as users run it: in a folder of its own, standard input from a file,
// standard output and error caught in files.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "orvan/base/nucleotide.hpp"
#include "record_io.hpp"

namespace orvan::molbench::testing {

inline const std::filesystem::path kProgram = std::filesystem::path(ORVAN_BINARY_DIR) / "bin" / "molbench";

struct ProgramResult {
  int code;
  std::string out, err;
};

// Seconds a case gives a run that it hands a FIFO or a device: a program that blocked on one, or
// read one for ever, fails that case at once instead of holding the suite until its time-out.
inline constexpr int kFifoOrDeviceRunSeconds = 10;

// Runs the program with `args` (words as the shell reads them) in `dir`; its streams are left in
// out.txt and err.txt there. A run given `limit` seconds is stopped after them (status 124, or
// 137 when it ignored the stop) and says so at the end of its standard error.
inline ProgramResult run_program(const std::filesystem::path& dir, const std::string& args,
                                 const std::string& stdin_file = "/dev/null", int limit = 0) {
  const std::string bound = limit > 0 ? "timeout -k 5 " + std::to_string(limit) + " " : "";
  const std::string cmd = "cd '" + dir.string() + "' && " + bound + "'" + kProgram.string() + "' " + args + " <" +
                          stdin_file + " >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  ProgramResult r{WEXITSTATUS(status), read_file(dir / "out.txt"), read_file(dir / "err.txt")};
  if (limit > 0 && (r.code == 124 || r.code == 137))
    r.err += "\n[stopped: the run had not ended after " + std::to_string(limit) + " s]\n";
  return r;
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
  ProgramResult run(const std::string& args, const std::string& stdin_file = "/dev/null", int limit = 0) {
    return run_program(dir_, args, stdin_file, limit);
  }
  // A run handed a FIFO or a device, bounded in time.
  ProgramResult run_bounded(const std::string& args) { return run(args, "/dev/null", kFifoOrDeviceRunSeconds); }
  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

// A program folder with a table of command lines and what each must give.
class ProgramChecks : public ProgramFolder {
 protected:
  explicit ProgramChecks(std::string prefix) : ProgramFolder(std::move(prefix)) {}

  struct Case {
    std::string args;
    int code;
    std::string out;  // standard output (its start only when `prefix` is set)
    std::string err;  // expected part of standard error
  };

  void check(const std::vector<Case>& cases, bool prefix) {
    for (const auto& c : cases) {
      const ProgramResult r = run(c.args);
      EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
      EXPECT_EQ(prefix ? r.out.substr(0, c.out.size()) : r.out, c.out) << c.args;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    }
  }
};

// The records of a FASTA file, sequence lines joined.
inline std::vector<std::pair<std::string, std::string>> read_fasta(const std::filesystem::path& p) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream f(p);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    if (line[0] == '>')
      out.push_back({line.substr(1), ""});
    else
      out.back().second += line;
  }
  return out;
}

inline std::string wrap60(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 60) out += s.substr(i, 60) + "\n";
  return out.empty() ? "\n" : out;
}

// Runs each case's command line (`args`) in `dir` and checks its exit status (`code`), its whole
// standard output (`out`) and a part of its standard error (`err`).
template <typename Cases>
void expect_runs(const std::filesystem::path& dir, const Cases& cases) {
  for (const auto& c : cases) {
    const ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
}

// The four capitals complement; other bytes stay.
inline std::string reverse_complement(std::string s) {
  static constexpr auto kTable =
      base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  base::nucleotide::reverse_complement_in_place(s, kTable);
  return s;
}

}  // namespace orvan::molbench::testing
