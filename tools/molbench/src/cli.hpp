// The program's entry: global options, the subcommand word and its options, error lines.
#pragma once
#include <string>
#include <vector>

namespace orvan::molbench {

// Runs one command line (program name not included); returns the exit code.
int run_cli(const std::vector<std::string>& args);

}  // namespace orvan::molbench
