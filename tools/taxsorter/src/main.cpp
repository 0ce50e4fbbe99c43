// taxsorter: classifies sequencing reads taxonomically against a minimizer database.
#include <cstdio>
#include <string>
#include <vector>

#include "orvan/base/output_set.hpp"
#include "orvan/taxsorter/driver.hpp"

int main(int argc, char** argv) {
  orvan::base::outputs_named_by_command_line(argc, argv);
  const std::vector<std::string> args(argv, argv + argc);
  return orvan::taxsorter::run_program(args, orvan::taxsorter::process_environment(), stderr);
}
