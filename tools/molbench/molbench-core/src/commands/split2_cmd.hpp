// The split2 command: one file, or both files of a read pair, cut into numbered parts by records
// per part, by number of parts (round robin) or by a minimum total sequence length per part.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::molbench {

struct Split2Args {
  std::vector<std::string> inputs;
  std::optional<std::uint64_t> by_part;
  std::optional<std::uint64_t> by_size;
  std::optional<std::string> by_length;
  std::optional<std::string> out_dir;
  std::optional<std::string> read1;
  std::optional<std::string> read2;
  std::optional<std::string> extension;
  bool force = false;
  std::optional<std::string> by_size_prefix;
  std::optional<std::string> by_part_prefix;
  std::optional<std::string> by_length_prefix;
};

// A size such as "1.5K" or "10 M" as a count of letters; 0 for an empty text. Throws
// base::Error "parsing sequence length: ...".
std::int64_t parse_size(const std::string& text);
// Throws base::Error.
void run_split2(const Split2Args& a);

}  // namespace orvan::molbench
