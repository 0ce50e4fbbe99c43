// The numbered genetic codes as 16x16x16 cubes over 4-bit IUPAC base codes, with every
// ambiguous codon resolved when the code is built, and translation of one reading frame.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::molbench {

// The 4-bit code of a base (A 1, C 2, G 4, T/U 8, unions for ambiguity letters, 0 for blank,
// "*" and "-"); none for a byte that is no base.
std::optional<std::uint8_t> base2code(char c);

struct CodonTable {
  std::int32_t id = 0;
  std::string name;
  std::array<char, 4096> cells{};
  std::vector<std::string> starts, stops;

  // One amino-acid letter; "X" for a codon without a single translation. Throws base::Error
  // "seq: invalid DNA base" for a byte that is no base unless `allow_unknown`.
  char get(std::string_view codon, bool allow_unknown) const;
  // The printable description; `ambiguous` adds the codons with ambiguity letters.
  std::string describe(bool ambiguous) const;
};

CodonTable codon_table_from_text(std::int32_t id, std::string name, std::string_view text);
const std::vector<CodonTable>& genetic_codes();
const CodonTable* find_table(std::int64_t id);

struct TranslateFlags {
  bool trim = false, clean = false, allow_unknown = false, init_codon_as_m = false;
};

// Translation of one frame (1, 2, 3, -1, -2, -3). Throws base::Error with the message.
std::string seq_translate(std::string_view alphabet, const CodonTable& code, std::string_view seq, int frame,
                          const TranslateFlags& flags);

// "DNAredundant", "RNAredundant", "Protein" or "Unlimit" from the first `guess_len` bytes.
std::string guess_alphabet_less_conservatively(std::string_view seq, std::uint64_t guess_len);

}  // namespace orvan::molbench
