#pragma once
// The toolkit's entry called in this process (a program start per case costs seconds, more under
// the sanitizers), its standard output and error caught in files of a folder.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "../src/cli.hpp"
#include "program_run.hpp"

namespace orvan::molbench::testing {

inline ProgramResult run_entry(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int saved_out = ::dup(1), saved_err = ::dup(2);
  ::dup2(out, 1);
  ::dup2(err, 2);
  const int code = orvan::molbench::run_cli(args);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  for (const int fd : {out, err, saved_out, saved_err}) ::close(fd);
  return {code, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

}  // namespace orvan::molbench::testing
