// The mutate command: point mutations, one deletion or one insertion applied to the sequences of
// FASTA records, all of them or those chosen by identifier or name.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct MutateOpts {
  std::vector<std::string> point;
  std::string deletion;
  std::string insertion;
  std::vector<std::string> pattern;
  std::string out_file = "-";
  std::optional<std::string> pattern_file;
  bool use_regexp = false;
  bool invert_match = false;
  bool by_name = false;
  bool ignore_case = false;
};

// First and last positions (1-based) of a requested pair on a sequence of length `len`, when the
// pair fits (negative positions count from the end).
std::optional<std::pair<std::int64_t, std::int64_t>> mutate_range(std::int64_t len, std::int64_t a, std::int64_t b);

// Edits the records of every input into `out`. Throws base::Error.
void run_mutate_files(const std::vector<std::string>& inputs, OutputWriter& out, const MutateOpts& o);

}  // namespace orvan::molbench
