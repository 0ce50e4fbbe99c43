// mutscan: finds chromosomal point mutations of resistance in a sample.
#include "orvan/mutscan/run.hpp"

int main(int argc, char** argv) { return orvan::mutscan::main_entry(argc, argv); }
