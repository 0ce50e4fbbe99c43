// orvan-engine: runs one command and ends.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "main/dispatch.hpp"
#include "orvan/base/program_start.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open (no file of the engine's takes their number) and SIGXFSZ ignored: past
  // a file-size limit a write fails with its reason (and the run records it) instead of the engine
  // dying with its run folder unrecorded. The stages get the default back. Its outputs are named by
  // its requests, not its command line: links are followed as before.
  orvan::base::start_program();
  // A reader of the answer that is gone is a write error the command reports (it fails), not a
  // death by signal; the stages get the default back.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvan::engine::dispatch_command(args, std::cout, std::cerr, orvan::base::open_at_start(STDOUT_FILENO));
}
