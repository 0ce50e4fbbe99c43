/*
 * Translates between sequence letters and the numeric codes of the search, mostly through
 * 256-entry tables built at compile time, so that encoding a byte is one lookup and an unlisted
 * byte gets a fixed fallback. The span functions apply these tables position by position and
 * return an output as long as the input. The forms ending in `_into` write to the caller's memory,
 * which must have room for every input code. The reverse complements read their input from the
 * back, so input and output must not overlap.
 */
#include "orvan/search/cli/codes.hpp"

#include <array>

#include "core/large_pages.hpp"
#include "orvan/base/nucleotide.hpp"

namespace orvan::search::cli {
namespace {

// A letter's position is its code, so this order is tied to kNuclCode and to the two numeric
// tables below.
constexpr std::string_view kLsearchnaLetters = "ACGTRYMKWSBDHVN-";
// Must keep the order used by kProtCode, which starts at code 1 because position 0 is the dash.
constexpr std::string_view kProtLetters = "-ABCDEFGHIKLMNPQRSTVWXYZU*O";  // code 27 and above: J
constexpr std::string_view kNcbi4naLetters = base::nucleotide::kFourBitLetters;
constexpr std::array<std::uint8_t, 16> kLsearchnaComplement = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 13, 12, 11, 10, 14, 15};
constexpr std::array<std::uint8_t, 16> kNcbi4naToLsearchna = {15, 0, 1, 6, 2, 4, 9, 13, 3, 8, 5, 12, 7, 11, 10, 14};

// Changes ASCII a to z only; every other byte passes through as it is.
constexpr std::uint8_t upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c; }

// Index of `c` in `letters`, or `fallback`.
constexpr std::array<std::uint8_t, 256> table_from(std::string_view letters, std::size_t first_code,
                                                   std::uint8_t fallback) {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = fallback;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(letters[i]);
    t[c] = static_cast<std::uint8_t>(first_code + i);
    // Capitals also fill their lower-case slot 32 places up, so 'a' and 'A' share a code. Signs
    // such as '*' have no such twin.
    if (c >= 'A' && c <= 'Z') t[c + 32] = static_cast<std::uint8_t>(first_code + i);
  }
  return t;
}

// Bytes outside the list, U included, get 15, which is the dash in kLsearchnaLetters.
constexpr auto kNuclCode = table_from("ACGTRYMKWSBDHVN", 0, 15);
constexpr auto kProtCode = [] {
  // A gets 1, O gets 26 and J, last in the list, gets 27, the first code past kProtLetters, which
  // prot_code_letter turns back into J. The dash and unknown bytes get 0.
  auto t = table_from("ABCDEFGHIKLMNPQRSTVWXYZU*OJ", 1, 0);
  return t;
}();
// The shared 4-bit codes, with U no base here (0, as any other byte).
constexpr auto kNcbi4naCode = [] {
  auto t = base::nucleotide::four_bit_table(0);
  t['U'] = t['u'] = 0;
  return t;
}();
// The IUPAC pairs written in capitals; U and lower-case n, s, w stay as they are.
constexpr auto kComplement = [] {
  auto t = base::nucleotide::complement_table({.u_as_t = false, .capitals = true});
  t['n'] = 'n';
  t['s'] = 's';
  t['w'] = 'w';
  return t;
}();

}  // namespace

std::uint8_t nucl_letter_code(std::uint8_t letter) { return kNuclCode[letter]; }

namespace {

// A buffer of `n` bytes; a genome-sized one on large pages (see large_pages.hpp).
std::vector<std::uint8_t> sized_buffer(std::size_t n) {
  std::vector<std::uint8_t> out;
  // The order matters: reserve obtains the memory, the advice is given before the pages are
  // touched, and resize then writes zeros into them without moving the buffer.
  out.reserve(n);
  search::detail::advise_large_pages(out.data(), out.capacity());
  out.resize(n);
  return out;
}

}  // namespace

void encode_nucl_query_into(std::span<const std::uint8_t> letters, std::uint8_t* out) {
  for (std::size_t i = 0; i < letters.size(); ++i) out[i] = kNuclCode[letters[i]];
}

std::vector<std::uint8_t> encode_nucl_query(std::span<const std::uint8_t> letters) {
  std::vector<std::uint8_t> out = sized_buffer(letters.size());
  encode_nucl_query_into(letters, out.data());
  return out;
}

std::uint8_t prot_letter_code(std::uint8_t letter) { return kProtCode[letter]; }

std::vector<std::uint8_t> encode_prot_query(std::span<const std::uint8_t> letters) {
  std::vector<std::uint8_t> out(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i) out[i] = kProtCode[letters[i]];
  return out;
}

// The bound keeps any byte value inside the string: codes 0 to 26 are looked up and the rest give
// J.
char prot_code_letter(std::uint8_t code) { return code < kProtLetters.size() ? kProtLetters[code] : 'J'; }

// Only the low four bits count, so the index stays below 16.
char ncbi4na_letter(std::uint8_t code) { return kNcbi4naLetters[code & 15]; }

std::uint8_t letter_to_ncbi4na(std::uint8_t letter) { return kNcbi4naCode[letter]; }

std::uint8_t complement_ascii(std::uint8_t letter) { return static_cast<std::uint8_t>(kComplement[letter]); }

std::string reverse_complement_ascii(std::string_view letters) {
  std::string out(letters.size(), '\0');
  // The cast to unsigned matters where char is signed: a byte above 127 would otherwise become a
  // negative index.
  for (std::size_t i = 0; i < letters.size(); ++i)
    out[i] = kComplement[static_cast<std::uint8_t>(letters[letters.size() - 1 - i])];
  return out;
}

std::string upper_ascii(std::span<const std::uint8_t> letters) {
  std::string out(letters.size(), '\0');
  for (std::size_t i = 0; i < letters.size(); ++i) out[i] = static_cast<char>(upper(letters[i]));
  return out;
}

std::string decode_subject_ascii(std::span<const std::uint8_t> stored) {
  std::string out(stored.size(), '\0');
  // Goes through two tables, from the stored 4-bit code to the search's own code and from that to
  // its letter.
  for (std::size_t i = 0; i < stored.size(); ++i) out[i] = kLsearchnaLetters[kNcbi4naToLsearchna[stored[i] & 15]];
  return out;
}

namespace lsearchn {
void lsearchna_revcomp_into(std::span<const std::uint8_t> codes, std::uint8_t* out) {
  // Position i takes the complement of the code i places from the end, with the upper four bits
  // ignored.
  for (std::size_t i = 0; i < codes.size(); ++i) out[i] = kLsearchnaComplement[codes[codes.size() - 1 - i] & 15];
}

std::vector<std::uint8_t> lsearchna_revcomp(std::span<const std::uint8_t> codes) {
  std::vector<std::uint8_t> out = sized_buffer(codes.size());
  lsearchna_revcomp_into(codes, out.data());
  return out;
}
}  // namespace lsearchn

namespace lsearchx {
std::vector<std::uint8_t> iupacna_to_ncbi4na_vec(std::span<const std::uint8_t> letters) {
  std::vector<std::uint8_t> out(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i) out[i] = kNcbi4naCode[letters[i]];
  return out;
}
}  // namespace lsearchx

}  // namespace orvan::search::cli
