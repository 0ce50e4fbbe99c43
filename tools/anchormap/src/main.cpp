// anchormap: long reads or contigs against reference sequences, as PAF lines.
#include "orvan/anchormap_cli/run.hpp"

int main(int argc, char** argv) { return orvan::anchormap_cli::main_entry(argc, argv); }
