// searchshim: stands for the nucleotide search program; runs the one of its folder.
// It answers no word itself: "--help" too goes to the search program, as every argument does.
#include "shim.hpp"

int main(int argc, char** argv) { orvan::adapters::run_adapter(argc, argv, orvan::searchshim::run_lsearchn); }
