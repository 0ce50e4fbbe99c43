// contigscreen: screens assembled contigs against a gene database and prints a table.
#include "orvan/base/program_start.hpp"
#include "orvan/contigscreen/cli.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  return orvan::contigscreen::main_entry(argc, argv);
}
