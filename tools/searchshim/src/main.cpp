// searchshim: stands for the nucleotide search program; runs the one of its folder.
#include "shim.hpp"

int main(int argc, char** argv) {
  namespace a = orvan::adapters;
  a::exit_with_result(orvan::searchshim::run_lsearchn(a::collect_args(argc, argv)));
}
