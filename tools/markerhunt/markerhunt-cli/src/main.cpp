// markerhunt: finds resistance, stress and virulence markers against the marker database.
#include "driver.hpp"

int main(int argc, char** argv) { return orvan::markerhunt::main_entry(argc, argv); }
