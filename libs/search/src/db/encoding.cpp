#include "orvan/search/db/encoding.hpp"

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

constexpr std::array<std::uint8_t, 256> make_2na_table() {
  std::array<std::uint8_t, 256> t{};
  t['C'] = t['c'] = kNcbi2naC;
  t['G'] = t['g'] = kNcbi2naG;
  t['T'] = t['t'] = kNcbi2naT;
  t['U'] = t['u'] = kNcbi2naT;
  return t;
}

constexpr std::array<std::uint8_t, 256> make_4na_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kNcbi4naN;
  for (std::size_t code = 1; code < kNcbi4naLetters.size(); ++code) {
    const auto letter = static_cast<unsigned char>(kNcbi4naLetters[code]);
    t[letter] = t[letter - 'A' + 'a'] = static_cast<std::uint8_t>(code);
  }
  t['U'] = t['u'] = 8;
  t['-'] = kNcbi4naGap;
  return t;
}

constexpr std::array<std::uint8_t, 256> make_complement_table() {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  constexpr std::string_view from = "ATCGRYKMBVDH";
  constexpr std::string_view to = "TAGCYRMKVBHD";
  for (std::size_t i = 0; i < from.size(); ++i) {
    const auto upper = static_cast<unsigned char>(from[i]);
    t[upper] = static_cast<std::uint8_t>(to[i]);
    t[upper - 'A' + 'a'] = static_cast<std::uint8_t>(to[i]);
  }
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
