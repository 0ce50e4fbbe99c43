/*
 * Runs the shared start-up first, then returns entry's result as exit status.
 */
#include "orvan/base/program_start.hpp"
#include "orvan/seqtyper/run.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  return orvan::seqtyper::entry(argc, argv);
}
