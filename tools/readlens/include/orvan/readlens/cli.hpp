// The command line of readlens.
#pragma once

namespace orvan::readlens {

// Parses the arguments, runs, and returns the exit status (0, 1 or 2).
int main_entry(int argc, char** argv);

}  // namespace orvan::readlens
