// asmqual: the quality of genome assemblies, with or without a reference.
#include "orvan/asmqual/pipeline/pipeline.hpp"

int main(int argc, char** argv) { return orvan::asmqual::pipeline::main_entry(argc, argv); }
