// optbridge: stands for the old submission tool; runs its successor of the same folder.
#include "bridge.hpp"

int main(int argc, char** argv) {
  namespace a = orvan::adapters;
  a::exit_with_result(orvan::optbridge::run_table2asn(a::collect_args(argc, argv)));
}
