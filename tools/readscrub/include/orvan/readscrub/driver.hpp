// The readscrub program: options, adapter detection, processing, console summary and reports.
#pragma once

namespace orvan::readscrub {

// Runs the program; returns the exit status (0 success, 1 failure, 2 refused command line).
int run_main(int argc, char** argv);

}  // namespace orvan::readscrub
