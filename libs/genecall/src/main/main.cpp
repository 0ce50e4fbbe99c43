// genecall: predicts the protein-coding genes of prokaryotic contigs.
#include <iostream>

#include "orvan/base/cli.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/genecall/cli.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  orvan::genecall::Args args;
  try {
    args = orvan::genecall::from_arg_matches(argc, argv);
  } catch (const orvan::base::cli::ParseError& e) {
    orvan::genecall::Args shown = orvan::genecall::command_line_defaults();
    // The parser's own codes (105 for a bad number...) mean nothing to a caller: a refused command line is 2.
    return orvan::genecall::command(shown)->exit(e) == 0 ? 0 : 2;
  }
  try {
    orvan::genecall::run(std::move(args));
  } catch (const orvan::base::Error& e) {
    std::cerr << "Error: " << e.chain("\nCaused by: ") << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
