// anchormap: long reads or contigs against reference sequences, as PAF lines.
#include "orvan/anchormap_cli/run.hpp"
#include "orvan/base/program_start.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  return orvan::anchormap_cli::main_entry(argc, argv);
}
