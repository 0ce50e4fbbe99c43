// Letter alphabets and the borrowed sequence view of the protein aligner. A sequence byte holds
// its letter code in the low five bits; the upper bits carry marks of other stages.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::protscan {

inline constexpr std::string_view kAminoAcids = "ARNDCQEGHILKMFPSTWYVBJZX*_";
inline constexpr std::string_view kNucleotides = "ACGTN";
inline constexpr std::uint8_t kLetterMask = 31;
inline constexpr std::uint8_t kAminoAcidMaskCode = 23;  // X
inline constexpr std::uint8_t kNucleotideMaskCode = 4;  // N

struct CharRepresentation {
  std::array<std::uint8_t, 256> table;  // 255: byte not accepted
  CharRepresentation(std::string_view alphabet, std::uint8_t mask_code, std::string_view mask_bytes);
};

struct AlphabetTraits {
  std::string_view chars;
  CharRepresentation representation;
  std::int32_t kind;  // 0 amino acid, 1 nucleotide
  std::uint8_t mask_code;
};
const AlphabetTraits& amino_acid_traits();
const AlphabetTraits& nucleotide_traits();

class InvalidChar : public base::Error {
 public:
  explicit InvalidChar(std::uint8_t byte);
  std::uint8_t byte() const { return byte_; }

 private:
  std::uint8_t byte_;
};

class Sequence {
 public:
  Sequence() = default;
  Sequence(std::span<const std::int8_t> letters) : letters_(letters) {}  // NOLINT: a view

  // Codes of a text; InvalidChar with the first refused byte.
  static std::vector<std::int8_t> from_string(std::string_view text, const AlphabetTraits& traits);

  std::size_t length() const { return letters_.size(); }
  std::int8_t operator[](std::size_t i) const { return letters_[i]; }
  std::span<const std::int8_t> data() const { return letters_; }

  Sequence subseq(std::size_t begin, std::size_t end) const { return letters_.subspan(begin, end - begin); }
  Sequence subseq_from(std::size_t begin) const { return letters_.subspan(begin); }
  Sequence advance(std::size_t n) const { return subseq_from(n); }
  Sequence subseq_legacy(std::size_t begin, std::size_t last) const { return subseq(begin, last + 1); }
  Sequence subseq_clipped(std::int32_t begin, std::int32_t end) const;
  std::vector<std::int8_t> copy() const { return {letters_.begin(), letters_.end()}; }
  std::vector<std::int8_t> reverse() const { return {letters_.rbegin(), letters_.rend()}; }

  std::size_t masked_letters() const;
  double masked_letter_ratio() const;
  std::string to_string_with(std::string_view alphabet) const;
  std::string debug() const { return "Sequence(" + std::to_string(length()) + " letters)"; }

  // Same length and the same letter codes, marks ignored.
  bool operator==(const Sequence& o) const;

 private:
  std::span<const std::int8_t> letters_;
};

}  // namespace orvan::protscan
