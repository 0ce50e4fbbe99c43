// Translation of NCBI4na nucleotide sequences into NCBIstdaa reading frames.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvan::search {

// One translation table. Codon (x, y, z) is at 16 i(x) + 4 i(y) + i(z), i(T)=0, i(C)=1,
// i(A)=2, i(G)=3; stop codons hold 25.
struct GeneticCode {
  std::array<std::uint8_t, 64> start_codons;
  std::uint32_t id;
  std::array<std::uint8_t, 64> amino_acids;
};

// Marks a position to be carried through untouched; a codon containing it translates to it.
inline constexpr std::uint8_t kTranslatePassThrough = 253;

const GeneticCode& genetic_code_1();
const GeneticCode& genetic_code_4();
const GeneticCode& genetic_code_11();
// The table for a genetic-code number: 11 and 4 give their codes, anything else code 1.
const GeneticCode& genetic_code_for(std::int32_t id);

// A residue, 21 (X) for an ambiguous codon, 0 when a byte holds no base, or 253.
std::uint8_t translate_codon_ncbi4na(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                     const GeneticCode& code);
std::vector<std::uint8_t> reverse_complement_ncbi4na(std::span<const std::uint8_t> seq);
// Forward frame 1, 2 or 3: a 0 byte, the residues (gap codons left out), a 0 byte.
std::vector<std::uint8_t> translate_frame_inplace(std::span<const std::uint8_t> seq, int frame,
                                                  const GeneticCode& code);
// Frame +-1, +-2 or +-3; any other value throws base::Error (a caller error).
std::vector<std::uint8_t> translate_frame(std::span<const std::uint8_t> seq, std::int8_t frame,
                                          const GeneticCode& code);
// Frames +1, +2, +3, -1, -2, -3.
std::array<std::vector<std::uint8_t>, 6> translate_six_frames(std::span<const std::uint8_t> seq,
                                                              const GeneticCode& code);

}  // namespace orvan::search
