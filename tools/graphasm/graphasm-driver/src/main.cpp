#include "orvan/base/program_start.hpp"
#include "orvan/graphasm/driver/entree.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  // Its standard output carries its run log, which never fails the run: a line that fails there is lost.
  orvan::base::standard_output_carries_a_log();
  return orvan::graphasm::driver::principal(argc, argv);
}
