// The version command: four lines naming the program, its version, origin and licence.
#pragma once
#include "../io.hpp"

namespace orvan::molbench {

void run_version(OutputWriter& out);

}  // namespace orvan::molbench
