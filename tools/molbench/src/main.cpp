#include <string>
#include <vector>

#include "cli.hpp"
#include "orvan/base/program_start.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvan::molbench::run_cli(args);
}
