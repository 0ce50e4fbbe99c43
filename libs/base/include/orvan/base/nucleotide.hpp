// Nucleotide letters: the IUPAC complement, reverse complement, and the 2-bit and 4-bit codes.
// The tables are constexpr arrays here so that per-base loops index them inline. A program
// whose own rule differs (which letters it complements, what an unknown byte becomes) builds
// its table from a rule once, at compile time, instead of writing its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::base::nucleotide {

using ByteTable = std::array<char, 256>;
using CodeTable = std::array<std::uint8_t, 256>;

struct ComplementRule {
  // The ambiguity letters (R Y K M B V D H S W N) complement too; otherwise only A C G T (U).
  bool iupac = true;
  // Lower-case letters complement to lower case; otherwise they are bytes outside the rule.
  bool lower_case = true;
  // U complements to A (u to a); otherwise U is a byte outside the rule.
  bool u_as_t = true;
  // What a byte outside the rule becomes; '\0' leaves it as it is.
  char other = '\0';
  // Lower-case letters complement to capitals (with `lower_case`).
  bool capitals = false;
  // RNA pairing: A complements to U (with `u_as_t`, U to A) and T is a byte outside the rule.
  bool rna = false;
};

constexpr ByteTable complement_table(ComplementRule rule) {
  ByteTable t{};
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = rule.other == '\0' ? static_cast<char>(i) : rule.other;
  constexpr std::string_view kFrom = "ACGTRYKMBVDHSWN", kTo = "TGCAYRMKVBHDSWN";
  const std::size_t letters = rule.iupac ? kFrom.size() : 4;
  auto set = [&](char from, char to) {
    t[static_cast<unsigned char>(from)] = to;
    if (rule.lower_case) t[static_cast<unsigned char>(from + 32)] = rule.capitals ? to : static_cast<char>(to + 32);
  };
  for (std::size_t i = 0; i < letters; ++i) {
    if (rule.rna && kFrom[i] == 'T') continue;
    set(kFrom[i], rule.rna && kFrom[i] == 'A' ? 'U' : kTo[i]);
  }
  if (rule.u_as_t) set('U', 'A');
  return t;
}

// The full IUPAC complement, case kept, U to A, any other byte left as it is.
inline constexpr ByteTable kComplement = complement_table({});

constexpr char complement(char c) { return kComplement[static_cast<unsigned char>(c)]; }

inline void reverse_complement_in_place(std::string& s, const ByteTable& table = kComplement) {
  std::reverse(s.begin(), s.end());
  for (char& c : s) c = table[static_cast<unsigned char>(c)];
}

inline void reverse_complement_into(std::string_view s, std::string& out, const ByteTable& table = kComplement) {
  out.resize(s.size());
  for (std::size_t i = 0, n = s.size(); i < n; ++i) out[i] = table[static_cast<unsigned char>(s[n - 1 - i])];
}

inline std::string reverse_complement(std::string_view s, const ByteTable& table = kComplement) {
  std::string out;
  reverse_complement_into(s, out, table);
  return out;
}

// 2-bit codes: A 0, C 1, G 2, T 3.
struct TwoBitRule {
  bool lower_case = true;  // a c g t code as their capitals
  bool u_as_t = true;      // U (u) codes as T
  std::uint8_t other = 4;  // the code of any other byte
};

constexpr CodeTable two_bit_table(TwoBitRule rule) {
  CodeTable t{};
  for (auto& v : t) v = rule.other;
  constexpr std::string_view kLetters = "ACGT";
  for (std::size_t i = 0; i < 4; ++i) {
    t[static_cast<unsigned char>(kLetters[i])] = static_cast<std::uint8_t>(i);
    if (rule.lower_case) t[static_cast<unsigned char>(kLetters[i] + 32)] = static_cast<std::uint8_t>(i);
  }
  if (rule.u_as_t) {
    t['U'] = 3;
    if (rule.lower_case) t['u'] = 3;
  }
  return t;
}

inline constexpr CodeTable kTwoBit = two_bit_table({});
inline constexpr std::string_view kTwoBitLetters = "ACGT";

// 4-bit codes: one bit a base (A 1, C 2, G 4, T 8), an ambiguity letter the union of its
// bases (N 15), either case; U codes as T. Any other byte codes as `other`.
constexpr CodeTable four_bit_table(std::uint8_t other = 0) {
  CodeTable t{};
  for (auto& v : t) v = other;
  constexpr std::string_view kLetters = "-ACMGRSVTWYHKDBN";  // the letter of each code
  for (std::size_t code = 1; code < 16; ++code) {
    t[static_cast<unsigned char>(kLetters[code])] = static_cast<std::uint8_t>(code);
    t[static_cast<unsigned char>(kLetters[code] + 32)] = static_cast<std::uint8_t>(code);
  }
  t['U'] = t['u'] = 8;
  return t;
}

inline constexpr CodeTable kFourBit = four_bit_table();
// The capital letter of each 4-bit code ('-' for 0).
inline constexpr std::string_view kFourBitLetters = "-ACMGRSVTWYHKDBN";

// The complement of a 4-bit code: A and T swap, C and G swap.
inline constexpr std::array<std::uint8_t, 16> kFourBitComplement = {0, 8, 4, 12, 2, 10, 6, 14,
                                                                    1, 9, 5, 13, 3, 11, 7, 15};

}  // namespace orvan::base::nucleotide
