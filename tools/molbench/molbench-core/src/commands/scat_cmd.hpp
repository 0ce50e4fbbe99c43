// The scat command: records of every matching file below some folders, read once or watched
// while files appear, grow, shrink and vanish.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct ScatOpts {
  std::vector<std::string> inputs;
  std::string regexp, format = "fastq", in_format, out_format, time_limit, drop_time = "500ms";
  std::int64_t wait_pid = -1, delta = 5;
  std::int32_t qual_ascii_base = 33;
  bool allow_gaps = false, find_only = false, gz_only = false;
};

// A duration such as "500ms", "1h30m" or "-1.5s" in nanoseconds; throws base::Error.
std::int64_t parse_duration(const std::string& text);
// 0: nothing to do, 1: the file shrank, 2: read it.
int write_decision(std::uint64_t recorded, std::int64_t since_ns, std::int64_t now_ns, std::uint64_t size,
                   std::int64_t drop_ns, std::int64_t threshold);
void run_scat(OutputWriter& out, const ScatOpts& o);

}  // namespace orvan::molbench
