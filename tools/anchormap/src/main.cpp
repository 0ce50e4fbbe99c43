// anchormap: long reads or contigs against reference sequences, as PAF lines.
#include "orvan/anchormap_cli/run.hpp"
#include "orvan/base/output_set.hpp"

int main(int argc, char** argv) {
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::anchormap_cli::main_entry(argc, argv);
}
