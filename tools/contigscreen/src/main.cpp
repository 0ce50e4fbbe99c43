// contigscreen: screens assembled contigs against a gene database and prints a table.
#include "orvan/base/output_set.hpp"
#include "orvan/contigscreen/cli.hpp"

int main(int argc, char** argv) {
  // A link at a name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::contigscreen::main_entry(argc, argv);
}
