#include "orvan/base/output_set.hpp"
#include "orvan/seqtyper/run.hpp"

int main(int argc, char** argv) {
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::seqtyper::entry(argc, argv);
}
