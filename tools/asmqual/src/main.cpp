// asmqual: the quality of genome assemblies, with or without a reference.
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/base/program_start.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  return orvan::asmqual::pipeline::main_entry(argc, argv);
}
