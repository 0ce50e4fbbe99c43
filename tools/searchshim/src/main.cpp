// searchshim: stands for the nucleotide search program; runs the one of its folder.
#include "orvan/base/program_start.hpp"
#include "shim.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  namespace a = orvan::adapters;
  const a::ArgList args = a::collect_args(argc, argv);
  if (a::asks_for_help(args)) {
    a::exit_with_usage(
        "Usage: searchshim [nucleotide search arguments...]\n\n"
        "Stands for the nucleotide search program: runs the one kept in this program's folder with\n"
        "the arguments passed on (a -db value holding white space put in double quotes), and ends\n"
        "as it ends. The program:\n",
        {orvan::searchshim::kSearchProgram});
  }
  a::exit_with_result(orvan::searchshim::run_lsearchn(args));
}
