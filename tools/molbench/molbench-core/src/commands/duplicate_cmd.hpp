// The duplicate command: every record written N times in a row.
#pragma once
#include <cstdint>

#include "../io.hpp"

namespace orvan::molbench {

// Writes each record of one input `times` times; returns the number of records written.
std::uint64_t run_duplicate(LineReader& in, OutputWriter& out, std::int64_t times);

}  // namespace orvan::molbench
