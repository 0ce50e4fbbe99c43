// contigscreen: screens assembled contigs against a gene database and prints a table.
#include "orvan/contigscreen/cli.hpp"

int main(int argc, char** argv) { return orvan::contigscreen::main_entry(argc, argv); }
