// The sliding command: every sequence cut into fixed windows at a fixed step.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct SlidingArgs {
  std::vector<std::string> inputs;
  std::optional<std::string> out_file;
  std::int64_t window = 0;
  std::int64_t step = 0;
  bool greedy = false;
  bool circular = false;
  std::string suffix = "_sliding";
};

// Writes the windows of every record of one input; returns how many were written.
std::uint64_t run_sliding(LineReader& in, OutputWriter& out, const SlidingArgs& o);

}  // namespace orvan::molbench
