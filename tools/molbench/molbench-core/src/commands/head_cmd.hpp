// The head command: the first N records of the inputs taken as one run of records.
#pragma once
#include <cstdint>

#include "../io.hpp"

namespace orvan::molbench {

// What is left to write across the inputs of one command; -1 until the first input is taken.
struct HeadProgress {
  std::int64_t remaining = -1;
};

// Writes records of one input until the limit is reached; returns how many were written.
std::uint64_t run_head(LineReader& in, OutputWriter& out, std::int64_t number, HeadProgress& progress);

}  // namespace orvan::molbench
