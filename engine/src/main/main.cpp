// orvan-engine: runs one command and ends.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "main/dispatch.hpp"

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with its reason (and the run records it) instead of the
  // engine dying with its run folder unrecorded. The stages get the default back.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvan::engine::dispatch_command(args, std::cout, std::cerr);
}
