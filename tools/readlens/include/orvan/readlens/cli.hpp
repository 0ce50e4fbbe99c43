// The command line of readlens.
#pragma once

#include <optional>

namespace orvan::readlens {

// The number of inputs analysed at once: -t/--threads when given (at least 1), else the
// engine's pool variable, else 1; never above the cores the process may use.
unsigned run_threads(std::optional<unsigned long> option);

// Parses the arguments, runs, and returns the exit status (0, 1 or 2).
int main_entry(int argc, char** argv);

}  // namespace orvan::readlens
