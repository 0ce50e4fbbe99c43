// lsearchp: searches protein queries against a protein search database.
#include "orvan/search/cli/entries.hpp"
#include "program_main.hpp"

int main(int argc, char** argv) {
  namespace cli = orvan::search::cli;
  return run_program(argc, argv, cli::lsearchp::parse_command_line, cli::lsearchp::run_program_search);
}
