// Residue and base encodings of the search library, with their conversion and complement
// tables. Database volumes store nucleotides packed two bits a base (NCBI2na) with
// ambiguity runs in NCBI4na; the search works on one code a byte (lsearchna for bases,
// NCBIstdaa for residues).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orvan::search::db {

// NCBI2na: A 0, C 1, G 2, T 3 (two bits a base).
inline constexpr std::uint8_t kNcbi2naA = 0;
inline constexpr std::uint8_t kNcbi2naC = 1;
inline constexpr std::uint8_t kNcbi2naG = 2;
inline constexpr std::uint8_t kNcbi2naT = 3;

// NCBI4na: one bit a base (A 1, C 2, G 4, T 8), ambiguity codes as unions, 0 gap, 15 N.
// Letter of each code, indexed by the code.
inline constexpr std::string_view kNcbi4naLetters = "-ACMGRSVTWYHKDBN";
inline constexpr std::uint8_t kNcbi4naGap = 0;
inline constexpr std::uint8_t kNcbi4naN = 15;

// lsearchna, the search alphabet: one code a byte. Letter of each code, indexed by the code.
inline constexpr std::string_view kLsearchnaLetters = "ACGTRYMKWSBDHVN-";
inline constexpr std::uint8_t kLsearchnaN = 14;
inline constexpr std::uint8_t kLsearchnaGap = 15;

// NCBIstdaa: one code a residue, 28 codes. Letter of each code, indexed by the code.
inline constexpr std::string_view kNcbistdaaLetters = "-ABCDEFGHIKLMNPQRSTVWXYZU*OJ";
inline constexpr std::size_t kNcbistdaaSize = 28;
inline constexpr std::uint8_t kNcbistdaaGap = 0;
inline constexpr std::uint8_t kNcbistdaaX = 21;
inline constexpr std::uint8_t kNcbistdaaStop = 25;

// NCBI4na code (low four bits used) to lsearchna code.
inline constexpr std::array<std::uint8_t, 16> kNcbi4naToLsearchna = {15, 0, 1, 6, 2, 4, 9, 13,
                                                                     3,  8, 5, 12, 7, 11, 10, 14};
// lsearchna code (low four bits used) to NCBI4na code; the inverse of the table above.
inline constexpr std::array<std::uint8_t, 16> kLsearchnaToNcbi4na = {1, 2, 4, 8, 5, 10, 3, 12,
                                                                     9, 6, 14, 13, 11, 7, 15, 0};
// Complement of a lsearchna code (low four bits used): A/T, C/G, R/Y, M/K, B/V, D/H swap;
// W, S, N and the gap stay.
inline constexpr std::array<std::uint8_t, 16> kLsearchnaComplement = {3, 2, 1, 0, 5, 4, 7, 6,
                                                                      8, 9, 13, 12, 11, 10, 14, 15};

constexpr std::uint8_t ncbi2na_to_ncbi4na(std::uint8_t b) { return static_cast<std::uint8_t>(1u << (b & 3)); }
constexpr std::uint8_t ncbi4na_to_lsearchna(std::uint8_t c) { return kNcbi4naToLsearchna[c & 15]; }
constexpr std::uint8_t lsearchna_to_ncbi4na(std::uint8_t c) { return kLsearchnaToNcbi4na[c & 15]; }
constexpr std::uint8_t lsearchna_complement(std::uint8_t c) { return kLsearchnaComplement[c & 15]; }

// The builder's letter-to-NCBIstdaa table: letters of either case and "-", "*" give their
// code; every other byte gives 21 (X).
extern const std::array<std::uint8_t, 256> kAaIupacToNcbistdaa;
// The builder's letter-to-NCBI2na table: T and U 3, C 1, G 2 (either case); every other
// byte 0 (stored as A).
extern const std::array<std::uint8_t, 256> kLetterToNcbi2na;
// Letter to NCBI4na: the IUPAC letters of either case with their code (U as T, "-" the
// gap); every other byte 15 (N), an unknown base.
extern const std::array<std::uint8_t, 256> kLetterToNcbi4na;
// Letter complement: A/T, C/G, R/Y, K/M, B/V, D/H swap (either case, written upper case);
// every other byte maps to itself.
extern const std::array<std::uint8_t, 256> kComplementAscii;

// Encodes protein letters to NCBIstdaa with the builder's rule (unknown bytes become X).
std::vector<std::uint8_t> encode_aa_iupac(std::string_view letters);
// In-place form for callers that reuse a buffer: `out` gets one code a letter.
void encode_aa_iupac_into(std::string_view letters, std::vector<std::uint8_t>& out);

// Packs bases into NCBI2na, first base in the two highest bits; the last byte holds the
// remaining 0 to 3 bases and, in its two lowest bits, their count (a length that is a
// multiple of 4 ends with an extra byte of count 0). An empty input gives no bytes.
std::vector<std::uint8_t> pack_ncbi2na(std::string_view letters);
// Appends the packed form to `out` instead of returning it.
void pack_ncbi2na_append(std::string_view letters, std::vector<std::uint8_t>& out);
// Number of bytes that pack_ncbi2na gives for `n` bases.
constexpr std::size_t packed_ncbi2na_size(std::size_t n) { return n == 0 ? 0 : n / 4 + 1; }
// Length in bases of a packed sequence: 0 without bytes, else 4 × (bytes − 1) + (last & 3).
constexpr std::size_t packed_ncbi2na_length(std::span<const std::uint8_t> packed) {
  return packed.empty() ? 0 : 4 * (packed.size() - 1) + (packed.back() & 3u);
}

// Reverse complement of lsearchna codes: read from last to first, each complemented.
std::vector<std::uint8_t> lsearchna_revcomp(std::span<const std::uint8_t> codes);
// Reverse complement of letters with the letter complement above.
std::vector<std::uint8_t> complement_ascii(std::span<const std::uint8_t> letters);

}  // namespace orvan::search::db
