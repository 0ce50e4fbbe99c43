// The head-genome command: the leading records whose descriptions share their first words.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

// The comparison state of one command, kept across its inputs.
struct GenomeWords {
  std::optional<std::vector<std::string>> first_words;
  std::uint64_t common = 0;  // leading words the genome's records share; 0: not fixed yet
  bool done = false;

  // True when a record with these description words starts another genome (and sets `done`).
  bool starts_other_genome(const std::vector<std::string>& words, std::int64_t mini_common_words);
};

// The header after its first blank or tab (and the blanks and tabs after it), only under the
// default identifier rule; empty otherwise.
std::string description_of(const std::string& header);
// Words separated by blanks and tabs, empty pieces dropped.
std::vector<std::string> split_words(std::string_view text);
// Writes the records of one input that belong to the first genome; returns how many.
std::uint64_t run_head_genome(LineReader& in, OutputWriter& out, std::int64_t mini_common_words, GenomeWords& state);

}  // namespace orvan::molbench
