// The finder as a program of its own: the words of the command line go to `run`; where the
// finder ends the run (a fatal input message, the help text) the process ends with its status.
#include <cstdio>

#include "orvan/base/program_start.hpp"
#include "orvan/trnaseek/run.hpp"

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  std::vector<std::string> words(argv, argv + argc);
  try {
    orvan::trnaseek::run(words);
  } catch (const orvan::trnaseek::RunEnded& e) {
    return e.status();
  } catch (const orvan::base::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
