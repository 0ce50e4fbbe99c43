// The common body of the programs' mains: parse, run, and print a failure with its
// context chain on one line, ending with status 1.
#pragma once

#include <cstdio>
#include <exception>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"

template <typename Parse, typename Run>
int run_program(int argc, char** argv, Parse parse, Run run) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names whatever is there is replaced.
  orvan::base::start_program(argc, argv);
  try {
    auto args = parse(argc, argv);
    if (!args) return 0;
    run(std::move(*args));
    return 0;
  } catch (const orvan::base::Error& e) {
    std::fprintf(stderr, "Erreur : %s\n", e.chain().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Erreur : %s\n", e.what());
  }
  return 1;
}
