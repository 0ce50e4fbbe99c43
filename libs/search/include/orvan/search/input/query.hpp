// Query-side encoders: nucleotide letters packed two bits a base, protein letters mapped to
// NCBIstdaa codes, and the reverse complement of nucleotide letters.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace orvan::search::input {

// (n + 3) / 4 bytes for n letters, first base in the two highest bits; anything other than
// A, C, G or T (either case) packs as A. No count is stored: the caller keeps n.
std::vector<std::uint8_t> encode_query_nucl(std::span<const std::uint8_t> letters);
// One NCBIstdaa code a letter; "-" and unknown bytes give 0.
std::vector<std::uint8_t> encode_query_prot(std::span<const std::uint8_t> letters);
// The letters of the opposite strand, upper case.
std::vector<std::uint8_t> reverse_complement(std::span<const std::uint8_t> letters);
// (plus strand, minus strand).
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> split_query(std::span<const std::uint8_t> letters);

}  // namespace orvan::search::input
