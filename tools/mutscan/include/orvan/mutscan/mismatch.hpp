// Comparison of an aligned reference gene with the sample: found mutations and codon helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::mutscan {

struct MutationDatabase;

struct FoundMutation {
  std::string kind;
  std::string change;
  std::string name;
  std::string ref_codon;
  std::string sample_codon;
  std::string ref_aa;
  std::string sample_aa;
  std::int64_t position = 0;
  std::int64_t end_position = 0;
  bool operator==(const FoundMutation&) const = default;
};

// Standard genetic code; "?" for anything that is not three of A, C, G, T (any case).
std::string translate_codon(std::string_view codon);
std::string translate_chunks(std::string_view text);
// Slice with bounds counted from the end when negative, clamped to the text.
std::string clamped_slice(std::string_view text, std::int64_t from, std::int64_t to);
std::string strip_gaps(std::string_view text);
std::string reverse_text(std::string_view text);

// Moves every gap run of two aligned texts to the 3'-most place where the texts still spell the
// same two sequences with the same pairing elsewhere (the normal form of an indel in a repeat).
void shift_gaps_to_3prime(std::string& ref, std::string& sample);

std::vector<FoundMutation> find_mutations(const MutationDatabase& db, const std::string& gene_name, std::int64_t start,
                                          const std::string& ref_aligned, const std::string& sample_aligned);
std::vector<FoundMutation> find_codon_mutations(std::string ref, std::string sample, std::int64_t start,
                                                bool ignore_indels, bool ignore_stop_codons);
std::vector<FoundMutation> find_nucleotide_mutations(std::int64_t start, std::string_view ref, std::string_view sample,
                                                     bool promoter);

}  // namespace orvan::mutscan
