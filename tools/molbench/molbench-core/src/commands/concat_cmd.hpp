// The concat command (alias concate): the sequences of one identifier joined across inputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct ConcatOpts {
  std::string fill;
  std::string separator = "|";
  bool full = false;
};

// Every combination that takes one element from each list, the first list varying slowest.
std::vector<std::vector<std::int64_t>> product(const std::vector<std::vector<std::int64_t>>& lists);

// Loads every input, then writes one joined record per combination of an identifier's
// occurrences, identifiers in the order they were first met.
void run_concat(const std::vector<std::string>& inputs, OutputWriter& out, const ConcatOpts& o);

}  // namespace orvan::molbench
