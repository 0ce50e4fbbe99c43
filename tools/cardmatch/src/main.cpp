// cardmatch: resistance gene identifier (ORF prediction, protein search, four detection models).
#include "orvan/base/output_set.hpp"
#include "orvan/cardmatch/run.hpp"

int main(int argc, char** argv) {
  // A link at a name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::cardmatch::main_entry(argc, argv);
}
