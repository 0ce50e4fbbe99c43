// The restart command (alias rotate): circular sequences rotated to begin at a new position.
#pragma once
#include <cstdint>

#include "../io.hpp"

namespace orvan::molbench {

// Writes every record of one input rotated to start at `new_start` (1-based; negative counts from
// the end); returns how many were written.
std::uint64_t run_restart(LineReader& in, OutputWriter& out, std::int64_t new_start);

}  // namespace orvan::molbench
