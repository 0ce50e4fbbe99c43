/*
 * Turns query letters into the codes a search works on and builds the opposite strand of a
 * nucleotide query. Three 256-entry tables are computed at compile time, so each conversion is one
 * lookup per byte and accepts any byte value without a range check. Nucleotides are packed four to
 * a byte, while proteins keep one byte per letter.
 */
#include "orvan/search/input/query.hpp"

#include <array>

#include "orvan/search/db/encoding.hpp"

namespace orvan::search::input {
namespace {

constexpr std::array<std::uint8_t, 256> make_nucl_table() {
  // Entries start at 0, so A needs no line of its own, and any byte not set below, such as N, gets
  // the same code as A.
  std::array<std::uint8_t, 256> t{};
  t['C'] = t['c'] = 1;
  t['G'] = t['g'] = 2;
  t['T'] = t['t'] = 3;
  return t;
}

constexpr std::array<std::uint8_t, 256> make_prot_table() {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t code = 1; code < db::kNcbistdaaLetters.size(); ++code) {
    const auto letter = static_cast<unsigned char>(db::kNcbistdaaLetters[code]);
    t[letter] = static_cast<std::uint8_t>(code);
    if (letter >= 'A' && letter <= 'Z') t[letter - 'A' + 'a'] = static_cast<std::uint8_t>(code);
  }
  return t;
}

// Upper case first, then the base complement; other bytes are kept (upper-cased).
constexpr std::array<std::uint8_t, 256> make_revcomp_table() {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) {
    t[i] = static_cast<std::uint8_t>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
  }
  // S, W and N are absent because each is its own complement; the upper-casing above already maps
  // them.
  constexpr std::string_view from = "ATCGRYMKBVDH";
  constexpr std::string_view to = "TAGCYRKMVBHD";
  for (std::size_t i = 0; i < from.size(); ++i) {
    const auto upper = static_cast<unsigned char>(from[i]);
    t[upper] = static_cast<std::uint8_t>(to[i]);
    t[upper - 'A' + 'a'] = static_cast<std::uint8_t>(to[i]);
  }
  return t;
}

constexpr auto kNucl = make_nucl_table();
constexpr auto kProt = make_prot_table();
constexpr auto kRevcomp = make_revcomp_table();

}  // namespace

std::vector<std::uint8_t> encode_query_nucl(std::span<const std::uint8_t> letters) {
  std::vector<std::uint8_t> out((letters.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // The first letter takes the highest two bits: ACGT gives 0x1B. Unused low bits of the last
    // byte stay 0, which also reads as A, so the letter count must be kept elsewhere.
    out[i / 4] = static_cast<std::uint8_t>(out[i / 4] | (kNucl[letters[i]] << (6 - 2 * (i % 4))));
  }
  return out;
}

std::vector<std::uint8_t> encode_query_prot(std::span<const std::uint8_t> letters) {
  std::vector<std::uint8_t> out(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i) out[i] = kProt[letters[i]];
  return out;
}

std::vector<std::uint8_t> reverse_complement(std::span<const std::uint8_t> letters) {
  const std::size_t n = letters.size();
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = kRevcomp[letters[n - 1 - i]];
  return out;
}

std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> split_query(std::span<const std::uint8_t> letters) {
  return {std::vector<std::uint8_t>(letters.begin(), letters.end()), reverse_complement(letters)};
}

}  // namespace orvan::search::input
