// taxsorter: classifies sequencing reads taxonomically against a minimizer database.
#include <cstdio>
#include <string>
#include <vector>

#include "orvan/base/program_start.hpp"
#include "orvan/taxsorter/driver.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  const std::vector<std::string> args(argv, argv + argc);
  return orvan::taxsorter::run_program(args, orvan::taxsorter::process_environment(), stderr);
}
