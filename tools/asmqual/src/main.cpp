// asmqual: the quality of genome assemblies, with or without a reference.
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/base/output_set.hpp"

int main(int argc, char** argv) {
  // A link at a name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::asmqual::pipeline::main_entry(argc, argv);
}
