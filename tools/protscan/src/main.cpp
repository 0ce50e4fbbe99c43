// protscan: the protein aligner's command line.
#include <cstdio>
#include <string>
#include <vector>

#include "orvan/protscan_cli/run_command.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const auto outcome = orvan::protscan_cli::run_command(args);
  std::fputs(outcome.out.c_str(), stdout);
  std::fputs(outcome.err.c_str(), stderr);
  return outcome.status;
}
