// The sample command: a seeded random subset of the records of one input, in input order, by
// number (one pass in memory, or two passes that count first) or by proportion (streamed).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct SampleOpts {
  std::vector<std::string> inputs;
  std::int64_t number = 0;  // 0: not given
  double proportion = 0;    // 0: not given
  std::int64_t rand_seed = 11;
  bool two_pass = false;
};

// Fixed notation with six decimals; "+Inf", "-Inf" and "NaN" for the special values.
std::string go_float(double x);
// The number of records of a file (opened and read to its end, one record held at a time), the
// first of two passes: a FIFO is refused.
std::uint64_t count_records(const std::string& path);
// Writes the selected records; returns how many. Throws base::Error.
std::int64_t run_sample(OutputWriter& out, const SampleOpts& o);

}  // namespace orvan::molbench
