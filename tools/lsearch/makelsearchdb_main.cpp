// makelsearchdb: builds a one-volume search database from a FASTA file.
#include "orvan/search/cli/entries.hpp"
#include "program_main.hpp"

int main(int argc, char** argv) {
  namespace cli = orvan::search::cli;
  return run_program(argc, argv, cli::makelsearchdb::parse_command_line, cli::makelsearchdb::run_command);
}
