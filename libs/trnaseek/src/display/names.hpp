// Gene names and the genetic code tables of the finder's displays.
#pragma once

#include <string>
#include <string_view>

namespace orvan::trnaseek {

struct Gene;
struct SearchSwitches;

inline constexpr int kGeneticCodes = 34;

// The amino-acid index (0..26) of an anticodon b1 b2 b3 (codes 0..3) under `code`, or -1.
int anticodon_value(int code, int b1, int b2, int b3);
// The amino-acid index of a codon c1 c2 c3 (looked up through its reverse complement), or -1.
int codon_value(int code, int c1, int c2, int c3);

// Name, one-letter code and polarity letter of an anticodon; "???" / "?" on failure.
std::string_view amino_acid(int code, int b1, int b2, int b3);
char amino_acid_letter(int code, int b1, int b2, int b3);
char polarity_letter(int code, int b1, int b2, int b3);
std::string_view amino_acid_name(int index);

// The letter of a base code: "acgt.." for 0..5, "#" for a negative code.
char base_letter(int code);
char base_letter_upper(int code);

// The display name of a gene (tRNA-Leu(caa), tmRNA, ...); bases from `seq` when `from_seq`.
std::string gene_name(const Gene& gene, bool from_seq, const SearchSwitches& sw);

}  // namespace orvan::trnaseek
