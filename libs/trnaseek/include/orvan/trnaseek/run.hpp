// The tRNA and tmRNA finder, driven by a command-line word list in process.
#pragma once

#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::trnaseek {

// Thrown where the finder, run as a program of its own, ends the process: after one of its
// fatal input messages (already written to standard error) or after the help text. The status
// is the one the program then ends with. A caller that runs the finder in process catches it;
// the output file is closed and whatever was written to it stays.
class RunEnded : public base::Error {
 public:
  RunEnded(std::string message, int status) : base::Error(std::move(message)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Runs the finder over the words of a command line (word 0 is the program name): the report
// goes to the output file the words name, or to standard output; progress and error messages
// go to standard error. Returns once the sequence file and output file are closed.
// Throws RunEnded where the program would end (see above). The search runs on `threads`
// threads; 0 takes the pool variable the engine sets, or every core the process may use, and
// no count goes above those cores.
void run(const std::vector<std::string>& words, int threads = 0);

}  // namespace orvan::trnaseek
