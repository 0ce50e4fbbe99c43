// Substitution matrices: a table of 32-bit scores indexed by two letter codes. Protein
// matrices are indexed by NCBIstdaa codes (28), nucleotide matrices by lsearchna codes (16).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvan::search {

// Score of a pair that can never be aligned (the gap code of protein matrices).
inline constexpr std::int32_t kImpossibleScore = -32768;

// Size of the packed protein tables: 25 letters in the order "ARNDCQEGHILKMFPSTWYVBJZX*".
inline constexpr std::size_t kPackedLetters = 25;
using PackedTable = std::array<std::int32_t, kPackedLetters * kPackedLetters>;

struct ScoreMatrix {
  std::vector<std::int32_t> data;  // row-major, rows × cols
  std::size_t rows = 0;
  std::size_t cols = 0;

  // Spreads a packed 25 × 25 table over the 28 NCBIstdaa codes (U scores as C, O as X, the
  // gap code keeps kImpossibleScore everywhere).
  static ScoreMatrix from_packed(const PackedTable& packed);
  // Copies a 28 × 28 table.
  static ScoreMatrix from_raw(const std::array<std::array<std::int32_t, 28>, 28>& table);
  // Joins rows of equal length; no row gives an empty 0 × 0 matrix.
  static ScoreMatrix from_vecs(const std::vector<std::vector<std::int32_t>>& rows);

  std::int32_t score(std::size_t a, std::size_t b) const { return data.at(a * cols + b); }
};

// The six built-in protein matrices.
ScoreMatrix pam30();
ScoreMatrix pam70();
ScoreMatrix blosum45();
ScoreMatrix blosum50();
ScoreMatrix blosum62();
ScoreMatrix blosum80();

// The packed tables behind the constructors above.
const PackedTable& pam30_packed();
const PackedTable& pam70_packed();
const PackedTable& blosum45_packed();
const PackedTable& blosum50_packed();
const PackedTable& blosum62_packed();
const PackedTable& blosum80_packed();

// Packed index (0..24) of each NCBIstdaa code; -1 for the gap, U and O.
inline constexpr std::array<std::int8_t, 28> kNcbistdaaToPacked = {
    -1, 0, 20, 4, 3, 6, 13, 7, 8, 9, 11, 10, 12, 2, 14, 5, 1, 15, 16, 19, 17, 23, 18, 22, -1, 24, -1, 21};

// 16 × 16 nucleotide matrix over lsearchna codes: `reward` on the diagonal of A, C, G and T,
// `penalty` (passed negative) everywhere else, ambiguity codes against themselves included.
ScoreMatrix nucleotide_matrix(std::int32_t reward, std::int32_t penalty);

}  // namespace orvan::search
