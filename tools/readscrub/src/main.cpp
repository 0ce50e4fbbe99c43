// readscrub: trims and filters FASTQ reads and reports on them.
#include "orvan/base/output_set.hpp"
#include "orvan/readscrub/driver.hpp"

int main(int argc, char** argv) {
  // A link at a name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::readscrub::run_main(argc, argv);
}
