// cardmatch: resistance gene identifier (ORF prediction, protein search, four detection models).
#include "orvan/cardmatch/run.hpp"

int main(int argc, char** argv) { return orvan::cardmatch::main_entry(argc, argv); }
