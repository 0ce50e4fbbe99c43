// makelsearchdb: builds a one-volume search database from a FASTA file.
#include "orvan/base/output_set.hpp"
#include "orvan/search/cli/entries.hpp"
#include "program_main.hpp"

int main(int argc, char** argv) {
  // A link at a name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::outputs_named_by_command_line(argc, argv);
  namespace cli = orvan::search::cli;
  return run_program(argc, argv, cli::makelsearchdb::parse_command_line, cli::makelsearchdb::run_command);
}
