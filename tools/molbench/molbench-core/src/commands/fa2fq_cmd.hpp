// The fa2fq command: reads cut down to the known sequence of their ID, on either strand; and the
// alphabet and complement helpers it shares with the sum command.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

enum class SeqAlphabet : std::uint8_t { DNA, RNA, Protein, Unlimit };

// From the global sequence type, or guessed from the first bytes of `seq`.
SeqAlphabet alphabet_for(std::string_view seq);
char pair_letter(SeqAlphabet a, char c);
std::optional<std::size_t> find_subslice(std::string_view haystack, std::string_view needle);
std::unordered_map<std::string, std::string> load_fasta_map(const std::string& path);

struct Fa2fqOpts {
  std::string fasta_file;
  bool only_positive_strand = false;
};

void run_fa2fq(const std::vector<std::string>& inputs, OutputWriter& out, const Fa2fqOpts& o);

}  // namespace orvan::molbench
