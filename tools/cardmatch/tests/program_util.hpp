// Running the built cardmatch program in a temporary folder, for the program tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_util.hpp"

namespace orvan::cardmatch::testing_util {

namespace fs = std::filesystem;

inline std::string program() { return ORVAN_BINARY_DIR + std::string("/bin/cardmatch"); }
inline fs::path card_json() { return fs::path(ORVAN_TEST_DIR) / "tests" / "data" / "card.json"; }

inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Seconds a case gives a run that it hands a FIFO or a device: a run that blocked on one, or read
// one for ever, fails its case at once instead of holding the suite until its time-out.
inline constexpr int kFifoOrDeviceRunSeconds = 10;

struct Output {
  int status = -1;
  std::string out, err;
};

// Runs the program in `folder`; `tag` names its output files there, so that runs may overlap.
// A run given `limit` seconds is stopped after them (status 124, or 137 when it ignored the stop).
inline Output run_in(const fs::path& folder, const std::string& args, const std::string& tag = "", int limit = 0) {
  const fs::path out = folder / (".out" + tag), err = folder / (".err" + tag);
  const std::string bound = limit > 0 ? "timeout -k 5 " + std::to_string(limit) + " " : "";
  const std::string cmd = "cd " + quote(folder.string()) + " && " + bound + program() + " " + args + " > " +
                          quote(out.string()) + " 2> " + quote(err.string());
  int rc = std::system(cmd.c_str());
  Output o;
  o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  o.out = read_text(out);
  o.err = read_text(err);
  return o;
}

struct Dir {
  fs::path path;
  explicit Dir(const std::string& tag) {
    path = fs::temp_directory_path() / ("cardmatch_program_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Runs the program in the folder (see run_in).
  Output run(const std::string& args, const std::string& tag = "", int limit = 0) const {
    return run_in(path, args, tag, limit);
  }
};

}  // namespace orvan::cardmatch::testing_util
