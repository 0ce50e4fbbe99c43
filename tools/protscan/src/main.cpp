// protscan: the protein aligner's command line.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "orvan/base/output_set.hpp"
#include "orvan/protscan_cli/run_command.hpp"

int main(int argc, char** argv) {
  orvan::base::outputs_named_by_command_line(argc, argv);
  // A write past the file-size limit then fails with EFBIG, which the commands report, and their
  // temporaries are removed; the signal's default would end the process and leave them.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv, argv + argc);
  const auto outcome = orvan::protscan_cli::run_command(args);
  std::fputs(outcome.out.c_str(), stdout);
  std::fputs(outcome.err.c_str(), stderr);
  return outcome.status;
}
