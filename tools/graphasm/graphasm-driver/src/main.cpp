#include "orvan/base/output_set.hpp"
#include "orvan/graphasm/driver/entree.hpp"

int main(int argc, char** argv) {
  // A link at a name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::graphasm::driver::principal(argc, argv);
}
