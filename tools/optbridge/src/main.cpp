// optbridge: stands for the old submission tool; runs its successor of the same folder.
// It takes only the option pairs it translates: "--help" is an option without its value.
#include "bridge.hpp"

int main(int argc, char** argv) { orvan::adapters::run_adapter(argc, argv, orvan::optbridge::run_table2asn); }
