// markerhunt: finds resistance, stress and virulence markers against the marker database.
#include "driver.hpp"
#include "orvan/base/output_set.hpp"

int main(int argc, char** argv) {
  orvan::base::outputs_named_by_command_line(argc, argv);
  return orvan::markerhunt::main_entry(argc, argv);
}
