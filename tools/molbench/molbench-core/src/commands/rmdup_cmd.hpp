// The rmdup command: the first record of every identifier, header or sequence, across all inputs.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct RmdupOpts {
  std::optional<std::string> dup_num_file;
  std::optional<std::string> dup_seqs_file;
  bool by_name = false;
  bool by_seq = false;
  bool ignore_case = false;
  bool only_positive_strand = false;
};

// The form a duplicate key is remembered in: short keys as they are, longer ones as their
// SHA-256 (33 bytes, a length no short key has), so memory follows the number of distinct keys
// rather than the length of the sequences.
std::string compact_key(std::string_view key);

// Writes the first record of every key; returns how many were kept.
std::uint64_t run_rmdup(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const RmdupOpts& o);

}  // namespace orvan::molbench
