#include "orvan/search/db/encoding.hpp"

#include "orvan/base/nucleotide.hpp"

namespace orvan::search::db {
namespace {

constexpr std::array<std::uint8_t, 256> make_aa_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kNcbistdaaX;
  for (std::size_t code = 0; code < kNcbistdaaLetters.size(); ++code) {
    const auto letter = static_cast<unsigned char>(kNcbistdaaLetters[code]);
    t[letter] = static_cast<std::uint8_t>(code);
    if (letter >= 'A' && letter <= 'Z') t[letter - 'A' + 'a'] = static_cast<std::uint8_t>(code);
  }
  return t;
}

// The shared 2-bit codes (either case, U as T); any other byte codes as A.
constexpr std::array<std::uint8_t, 256> make_2na_table() {
  return base::nucleotide::two_bit_table({.other = kNcbi2naA});
}

// The shared 4-bit codes (either case, U as T), the gap '-' 0, any other byte N.
constexpr std::array<std::uint8_t, 256> make_4na_table() {
  std::array<std::uint8_t, 256> t = base::nucleotide::four_bit_table(kNcbi4naN);
  t['-'] = kNcbi4naGap;
  return t;
}

// The IUPAC complement in capitals, for either case; S, W, N, U and any other byte (s, w, n and
// u too) stay as they are.
constexpr std::array<std::uint8_t, 256> make_complement_table() {
  const auto letters = base::nucleotide::complement_table({.u_as_t = false, .capitals = true});
  std::array<std::uint8_t, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(letters[i]);
  for (const char c : std::string_view("swn")) t[static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(c);
  return t;
}

}  // namespace

constinit const std::array<std::uint8_t, 256> kAaIupacToNcbistdaa = make_aa_table();
constinit const std::array<std::uint8_t, 256> kLetterToNcbi2na = make_2na_table();
constinit const std::array<std::uint8_t, 256> kLetterToNcbi4na = make_4na_table();
constinit const std::array<std::uint8_t, 256> kComplementAscii = make_complement_table();

void encode_aa_iupac_into(std::string_view letters, std::vector<std::uint8_t>& out) {
  out.resize(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i) {
    out[i] = kAaIupacToNcbistdaa[static_cast<unsigned char>(letters[i])];
  }
}

std::vector<std::uint8_t> encode_aa_iupac(std::string_view letters) {
  std::vector<std::uint8_t> out;
  encode_aa_iupac_into(letters, out);
  return out;
}

void pack_ncbi2na_append(std::string_view letters, std::vector<std::uint8_t>& out) {
  const std::size_t n = letters.size();
  if (n == 0) return;
  const std::size_t start = out.size();
  out.resize(start + packed_ncbi2na_size(n));
  std::uint8_t* dst = out.data() + start;
  const auto* src = reinterpret_cast<const unsigned char*>(letters.data());
  const std::size_t whole = n / 4;
  for (std::size_t i = 0; i < whole; ++i) {
    const unsigned char* p = src + 4 * i;
    dst[i] = static_cast<std::uint8_t>((kLetterToNcbi2na[p[0]] << 6) | (kLetterToNcbi2na[p[1]] << 4) |
                                       (kLetterToNcbi2na[p[2]] << 2) | kLetterToNcbi2na[p[3]]);
  }
  // The last byte: the remaining bases in its high bits, their count in its low two bits.
  const std::size_t rest = n % 4;
  std::uint8_t last = static_cast<std::uint8_t>(rest);
  for (std::size_t j = 0; j < rest; ++j) {
    last = static_cast<std::uint8_t>(last | (kLetterToNcbi2na[src[4 * whole + j]] << (6 - 2 * j)));
  }
  dst[whole] = last;
}

std::vector<std::uint8_t> pack_ncbi2na(std::string_view letters) {
  std::vector<std::uint8_t> out;
  pack_ncbi2na_append(letters, out);
  return out;
}

std::vector<std::uint8_t> lsearchna_revcomp(std::span<const std::uint8_t> codes) {
  std::vector<std::uint8_t> out(codes.size());
  const std::size_t n = codes.size();
  for (std::size_t i = 0; i < n; ++i) out[i] = lsearchna_complement(codes[n - 1 - i]);
  return out;
}

std::vector<std::uint8_t> complement_ascii(std::span<const std::uint8_t> letters) {
  std::vector<std::uint8_t> out(letters.size());
  const std::size_t n = letters.size();
  for (std::size_t i = 0; i < n; ++i) out[i] = kComplementAscii[letters[n - 1 - i]];
  return out;
}

}  // namespace orvan::search::db
