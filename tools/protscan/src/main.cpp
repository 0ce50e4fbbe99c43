// protscan: the protein aligner's command line.
#include <cstdio>
#include <string>
#include <vector>

#include "orvan/base/program_start.hpp"
#include "orvan/protscan_cli/run_command.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open, the outputs the command line names told, and SIGXFSZ ignored: a write
  // past the file-size limit fails with EFBIG, which the commands report, and their temporaries are
  // removed.
  orvan::base::start_program(argc, argv);
  const std::vector<std::string> args(argv, argv + argc);
  const auto outcome = orvan::protscan_cli::run_command(args);
  std::fputs(outcome.out.c_str(), stdout);
  std::fputs(outcome.err.c_str(), stderr);
  return outcome.status;
}
