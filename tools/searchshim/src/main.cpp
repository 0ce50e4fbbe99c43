// searchshim: stands for the nucleotide search program; runs the one of its folder.
#include "shim.hpp"

int main(int argc, char** argv) {
  orvan::adapters::run_adapter(
      argc, argv,
      "Usage: searchshim [nucleotide search arguments...]\n\n"
      "Stands for the nucleotide search program: runs the one kept in this program's folder with\n"
      "the arguments passed on (a -db value holding white space put in double quotes), and ends\n"
      "as it ends. The program:\n",
      {orvan::searchshim::kSearchProgram}, orvan::searchshim::run_lsearchn);
}
