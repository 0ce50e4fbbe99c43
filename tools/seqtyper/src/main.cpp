#include "orvan/seqtyper/run.hpp"

int main(int argc, char** argv) { return orvan::seqtyper::entry(argc, argv); }
