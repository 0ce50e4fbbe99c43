// Alphabets and sequence helpers.
#include "orvan/protscan/sequence.hpp"

#include <algorithm>

namespace orvan::protscan {
namespace {

// Converts text to letter codes and back through lookup tables, and measures and compares encoded
// sequences. A table maps each byte value to a code, with 255 meaning unknown, and encoding stops
// with an exception at the first such byte. Bits of a stored letter outside kLetterMask are
// stripped before counting, printing or comparing, so two letters that differ only there are
// equal.
std::uint8_t code_of(std::int8_t letter) { return static_cast<std::uint8_t>(letter) & kLetterMask; }

std::string invalid_text(std::uint8_t b) {
  if (b >= 32 && b <= 126) return std::string("Invalid character in sequence: '") + static_cast<char>(b) + "'";
  return "Invalid character in sequence: ASCII " + std::to_string(b);
}

}  // namespace

CharRepresentation::CharRepresentation(std::string_view alphabet, std::uint8_t mask_code, std::string_view mask_bytes) {
  table.fill(255);
  auto set = [this](unsigned char c, std::uint8_t code) {
    table[c] = code;
    if (c >= 'A' && c <= 'Z') table[c - 'A' + 'a'] = code;
  };
  for (std::size_t k = 0; k < alphabet.size(); ++k)
    set(static_cast<unsigned char>(alphabet[k]), static_cast<std::uint8_t>(k));
  // Runs after the alphabet loop, so a byte listed in both ends up with mask_code.
  for (const char c : mask_bytes) set(static_cast<unsigned char>(c), mask_code);
}

const AlphabetTraits& amino_acid_traits() {
  // Built on the first call and then shared by reference; the language makes this initialisation
  // thread-safe.
  static const AlphabetTraits t{kAminoAcids, CharRepresentation(kAminoAcids, kAminoAcidMaskCode, ""), 0,
                                kAminoAcidMaskCode};
  return t;
}

const AlphabetTraits& nucleotide_traits() {
  static const AlphabetTraits t{kNucleotides, CharRepresentation(kNucleotides, kNucleotideMaskCode, ""), 1,
                                kNucleotideMaskCode};
  return t;
}

InvalidChar::InvalidChar(std::uint8_t byte) : base::Error(invalid_text(byte)), byte_(byte) {}

std::vector<std::int8_t> Sequence::from_string(std::string_view text, const AlphabetTraits& traits) {
  std::vector<std::int8_t> out;
  out.reserve(text.size());
  for (const char c : text) {
    // The cast matters where char is signed: byte 0xE9 would otherwise index at -23.
    const std::uint8_t code = traits.representation.table[static_cast<unsigned char>(c)];
    if (code == 255) throw InvalidChar(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::int8_t>(code));
  }
  return out;
}

Sequence Sequence::subseq_clipped(std::int32_t begin, std::int32_t end) const {
  const auto b = static_cast<std::size_t>(std::max(begin, 0));
  const auto e = std::min(static_cast<std::size_t>(std::max(end, 0)), length());
  return subseq(b, e);
}

std::size_t Sequence::masked_letters() const {
  return static_cast<std::size_t>(
      std::count_if(letters_.begin(), letters_.end(), [](std::int8_t l) { return code_of(l) == kAminoAcidMaskCode; }));
}

double Sequence::masked_letter_ratio() const {
  // An empty sequence would otherwise divide 0 by 0 and give NaN.
  return letters_.empty() ? 0.0 : static_cast<double>(masked_letters()) / static_cast<double>(length());
}

std::string Sequence::to_string_with(std::string_view alphabet) const {
  std::string out;
  out.reserve(length());
  for (const std::int8_t l : letters_) {
    const auto c = static_cast<unsigned char>(alphabet[code_of(l)]);
    if (c < 128) {
      out.push_back(static_cast<char>(c));
    } else {
      // Takes the byte as a code point from 128 to 255 and writes its two UTF-8 bytes: 0xE9
      // becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool Sequence::operator==(const Sequence& o) const {
  // The length test must come first: this form of std::equal reads as many letters from o as this
  // sequence holds.
  return length() == o.length() && std::equal(letters_.begin(), letters_.end(), o.letters_.begin(),
                                              [](std::int8_t a, std::int8_t b) { return code_of(a) == code_of(b); });
}

}  // namespace orvan::protscan
