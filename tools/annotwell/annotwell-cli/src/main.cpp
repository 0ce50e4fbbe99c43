// annotwell: annotates one prokaryotic genome.
#include "orvan/annotwell/cli.hpp"

int main(int argc, char** argv) { return orvan::annotwell::run_main(argc, argv); }
