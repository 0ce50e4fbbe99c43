// tlsearchn: searches protein queries against a translated nucleotide search database.
#include "orvan/search/cli/entries.hpp"
#include "program_main.hpp"

int main(int argc, char** argv) {
  namespace cli = orvan::search::cli;
  return run_program(argc, argv, cli::tlsearchn::parse_command_line, cli::tlsearchn::run);
}
