// readlens: one quality report per input of FASTQ, SAM or BAM reads.
#include "orvan/readlens/cli.hpp"

int main(int argc, char** argv) { return orvan::readlens::main_entry(argc, argv); }
