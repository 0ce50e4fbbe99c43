// markerhunt: finds resistance, stress and virulence markers against the marker database.
#include "driver.hpp"
#include "orvan/base/program_start.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  return orvan::markerhunt::main_entry(argc, argv);
}
