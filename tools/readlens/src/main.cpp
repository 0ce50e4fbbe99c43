// readlens: one quality report per input of FASTQ, SAM or BAM reads.
#include "orvan/base/output_set.hpp"
#include "orvan/readlens/cli.hpp"

int main(int argc, char** argv) {
  // A link at a name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::readlens::main_entry(argc, argv);
}
