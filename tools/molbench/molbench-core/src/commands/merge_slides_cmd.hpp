// The merge-slides command: overlapping sliding windows of one reference merged into regions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../io.hpp"
#include "../pattern.hpp"

namespace orvan::molbench {

struct MergeSlidesOpts {
  std::string regexp = "^(.+)_sliding:(\\d+)\\-(\\d+)";
  std::string comment_prefixes = "#,//";
  std::string buffer_size = "1G";
  std::int64_t max_gap = 0;
  std::int64_t min_overlap = 1;
};

// A decimal integer that never fails: 0 for anything unreadable, clamped beyond 64 bits.
std::int64_t lenient_atoi(const std::string& text);
// Lexical cleaning of a "/"-separated path.
std::string clean_path(const std::string& path);
// Merges the windows of one input into "name<TAB>begin-1<TAB>end" lines.
void merge_windows(LineReader& in, OutputWriter& out, const Pattern& re, const std::vector<std::string>& comments,
                   std::int64_t max_gap, std::int64_t min_overlap, std::int64_t line_limit);

}  // namespace orvan::molbench
