// Runs one protscan command line: what the program prints and its exit status.
#pragma once
#include <string>
#include <vector>

namespace orvan::protscan_cli {

struct CommandOutcome {
  int status = 0;
  std::string out, err;  // texts for standard output and standard error
};

// args[0] is the program name. Search reports without --out go to standard output directly.
CommandOutcome run_command(const std::vector<std::string>& args);

}  // namespace orvan::protscan_cli
