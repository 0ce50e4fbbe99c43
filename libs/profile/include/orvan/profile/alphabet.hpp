// Residue alphabets (DNA, RNA, protein), digital sequences and a FASTA text reader.
//
// Code layout of every alphabet: 0..K-1 canonical residues, K the gap, K+1..Kp-4 degenerate
// codes, Kp-3 the any-residue code, Kp-2 the nonresidue "*", Kp-1 the missing-data "~".
// A digital sequence of L residues is L+2 bytes: the sentinel 255, the codes, the sentinel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/profile/outcome.hpp"

namespace orvan::profile {

inline constexpr std::uint8_t kSentinel = 255;

enum class AlphabetKind : std::uint8_t { rna = 1, dna = 2, amino = 3 };

using DigitalSequence = std::vector<std::uint8_t>;

// Where digitising stopped: the byte offset (from 0) and the refused byte.
struct DigitizeError {
  std::size_t offset = 0;
  std::uint8_t byte = 0;
};

class Alphabet {
 public:
  static Alphabet dna();
  static Alphabet rna();
  static Alphabet amino();
  // The common constructor of the three above; stops the program on a bad symbol string.
  static Alphabet custom(std::string_view symbols, int K, int Kp, AlphabetKind kind);

  // Declares the canonical members of code `c`; unknown characters are ignored.
  void set_degeneracy(char c, std::string_view members);
  // Fills the complement table (nucleic kinds only).
  void build_complement();

  // Text to codes with both sentinels, or where it failed.
  Outcome<DigitalSequence, DigitizeError> digitize(std::string_view text) const;
  // The same into a reused buffer; false (and `error` set) on a refused byte.
  bool digitize_into(std::string_view text, DigitalSequence& out, DigitizeError& error) const;

  // The code of an ASCII character, -1 when refused.
  int code_of(unsigned char c) const { return c < 128 ? input_map[c] : -1; }
  // The character printed for a code.
  char symbol(std::uint8_t code) const { return code < symbols.size() ? symbols[code] : '?'; }
  // Canonical member j of code x.
  bool has_member(int x, int j) const { return degenerate_members[x * K + j] != 0; }

  std::string symbols;
  std::vector<std::uint8_t> degenerate_members;  // Kp rows of K flags
  std::vector<std::uint8_t> degenerate_count;    // Kp
  std::optional<std::vector<std::uint8_t>> complement;
  std::array<std::int16_t, 128> input_map{};
  AlphabetKind kind = AlphabetKind::dna;
  int K = 0;
  int Kp = 0;

  bool operator==(const Alphabet&) const = default;

 private:
  void alias(char from, char to);  // `from` reads like `to`
  void lower_case_like_upper();
};

struct FastaRecord {
  std::string name;
  std::string description;
  std::string sequence;
};

struct FastaError {
  enum class Kind { io, parse };
  Kind kind = Kind::parse;
  std::string message;
  // "I/O : {}" or "Parsing : {}".
  std::string display() const;
};

// Splits the whole text of a FASTA file into records, in file order; a line ends at an LF, a CR LF
// or a lone CR. Old Mac lines joined to LF ones are refused (a parse error naming `file`).
Outcome<std::vector<FastaRecord>, FastaError> parse_fasta_text(std::string_view text, std::string_view file = {});

}  // namespace orvan::profile
