// readscrub: trims and filters FASTQ reads and reports on them.
#include "orvan/readscrub/driver.hpp"

int main(int argc, char** argv) { return orvan::readscrub::run_main(argc, argv); }
