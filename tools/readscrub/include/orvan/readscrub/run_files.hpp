// The files a run reads and writes, declared to an output set before anything is opened.
#pragma once

#include "orvan/readscrub/options.hpp"

namespace orvan::base {
class OutputSet;
}

namespace orvan::readscrub {

// Declares every input of the run, then every output the processing will write (and the two
// reports when `reports` is set). Throws base::Error when an output is an input or another
// output, exists under --dont-overwrite, or cannot be created in its folder.
void declare_run_files(const Options& o, base::OutputSet& set, bool reports);

}  // namespace orvan::readscrub
