// The letter tables of the front ends and the report: query letters to search codes,
// stored codes back to letters, and complements.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::search::cli {

// Nucleotide letter (either case) to lsearchna: A 0 C 1 G 2 T 3, IUPAC ambiguity 4..14,
// anything else (U, X, "-", digits, bytes >= 128) 15.
std::uint8_t nucl_letter_code(std::uint8_t letter);
std::vector<std::uint8_t> encode_nucl_query(std::span<const std::uint8_t> letters);
// The same into `out`, which holds letters.size() bytes.
void encode_nucl_query_into(std::span<const std::uint8_t> letters, std::uint8_t* out);

// Protein letter (either case) to NCBIstdaa; "-", unknown bytes and bytes >= 128 give 0.
std::uint8_t prot_letter_code(std::uint8_t letter);
std::vector<std::uint8_t> encode_prot_query(std::span<const std::uint8_t> letters);

// NCBIstdaa code to letter: "-ABCDEFGHIKLMNPQRSTVWXYZU*O", 27 and above "J".
char prot_code_letter(std::uint8_t code);
// NCBI4na code (low four bits) to letter: "-ACMGRSVTWYHKDBN".
char ncbi4na_letter(std::uint8_t code);
// Upper-cased IUPAC letter to NCBI4na; every other byte 0.
std::uint8_t letter_to_ncbi4na(std::uint8_t letter);

// One letter's complement: A/T, C/G, R/Y, K/M, B/V, D/H of either case become the
// upper-case partner; every other byte is unchanged.
std::uint8_t complement_ascii(std::uint8_t letter);
// A letter text read backwards through complement_ascii.
std::string reverse_complement_ascii(std::string_view letters);
// ASCII-only upper-casing.
std::string upper_ascii(std::span<const std::uint8_t> letters);

// Stored NCBI4na bytes (low four bits) to letters through lsearchna ("ACGTRYMKWSBDHVN-").
std::string decode_subject_ascii(std::span<const std::uint8_t> stored);

namespace lsearchn {
// Reverse complement in lsearchna codes (low four bits index the complement table).
std::vector<std::uint8_t> lsearchna_revcomp(std::span<const std::uint8_t> codes);
// The same into `out`, which holds codes.size() bytes and does not overlap `codes`.
void lsearchna_revcomp_into(std::span<const std::uint8_t> codes, std::uint8_t* out);
}  // namespace lsearchn

namespace lsearchx {
// Letters (either case) to NCBI4na: A 1 C 2 G 4 T 8, ambiguity letters their unions, N 15;
// every other byte 0.
std::vector<std::uint8_t> iupacna_to_ncbi4na_vec(std::span<const std::uint8_t> letters);
}  // namespace lsearchx

}  // namespace orvan::search::cli
