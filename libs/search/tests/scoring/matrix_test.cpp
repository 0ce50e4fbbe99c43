/*
 * Checks the protein and nucleotide score tables against known values and structural rules. The
 * built-in protein tables run through one loop driven by an array of expected values, and separate
 * tests pin BLOSUM62 examples, the code-to-packed mapping, the generic constructors and the
 * nucleotide builder. Each test builds its own matrices and shares only constants with the others,
 * so the tests can run in any order.
 */
#include "orvan/search/scoring/matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orvan::search {
namespace {

// NCBIstdaa codes.
constexpr std::size_t kGap = 0, A = 1, B = 2, C = 3, W = 20, X = 21, Z = 23, U = 24, STOP = 25, O = 26, J = 27;

struct Identity {
  const char* name;
  ScoreMatrix (*make)();
  int aa, cc, ww, lowest, highest;
};

// Identifying values of the published matrices (A–A, C–C, W–W, lowest and highest score
// of the 20 × 20 block).
const Identity kIdentities[] = {
    {"PAM30", pam30, 6, 10, 13, -17, 13},   {"PAM70", pam70, 5, 9, 13, -11, 13},
    {"BLOSUM45", blosum45, 5, 12, 15, -5, 15}, {"BLOSUM50", blosum50, 5, 13, 15, -5, 15},
    {"BLOSUM62", blosum62, 4, 9, 11, -4, 11},  {"BLOSUM80", blosum80, 5, 9, 11, -6, 11},
};

// Codes 0 (gap), 2 (B), 21 (X) and those from 23 upwards are left out, because the expected
// extremes are defined on the 20 × 20 block alone.
const std::size_t kStd[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22};

TEST(ScoreMatrix, BuiltInMatricesCarryTheirIdentifyingValues) {
  for (const auto& id : kIdentities) {
    SCOPED_TRACE(id.name);
    const ScoreMatrix m = id.make();
    ASSERT_EQ(m.rows, 28u);
    ASSERT_EQ(m.cols, 28u);
    EXPECT_EQ(m.score(A, A), id.aa);
    EXPECT_EQ(m.score(C, C), id.cc);
    EXPECT_EQ(m.score(W, W), id.ww);
    int lo = 1000, hi = -1000;
    for (auto a : kStd)
      for (auto b : kStd) {
        lo = std::min(lo, m.score(a, b));
        hi = std::max(hi, m.score(a, b));
      }
    EXPECT_EQ(lo, id.lowest);
    EXPECT_EQ(hi, id.highest);
    for (std::size_t a = 0; a < 28; ++a) {
      EXPECT_EQ(m.score(kGap, a), kImpossibleScore);
      EXPECT_EQ(m.score(a, kGap), kImpossibleScore);
      for (std::size_t b = 0; b < 28; ++b) EXPECT_EQ(m.score(a, b), m.score(b, a)) << a << "," << b;
    }
    // Selenocysteine scores as C, pyrrolysine as X.
    EXPECT_EQ(m.score(U, U), m.score(C, C));
    // U takes C's scores and O takes X's, so the mixed pair must equal C against X, which is −1.
    EXPECT_EQ(m.score(U, O), m.score(C, X));
    EXPECT_EQ(m.score(O, O), m.score(X, X));
    for (auto a : kStd) {
      EXPECT_EQ(m.score(U, a), m.score(C, a));
      EXPECT_EQ(m.score(O, a), -1);
      EXPECT_EQ(m.score(X, a), -1);
      // A stop costs the lowest block score against a residue, for example −4 in BLOSUM62 and −17
      // in PAM30, while stop against stop gives 1.
      EXPECT_EQ(m.score(STOP, a), id.lowest);
    }
    EXPECT_EQ(m.score(STOP, X), id.lowest);
    EXPECT_EQ(m.score(STOP, STOP), 1);
    EXPECT_EQ(m.score(X, X), -1);
    // With the gap row and column impossible, 27 × 27 = 729 cells must hold a real score, so a
    // cell left unfilled shows up here.
    int carrying = 0;
    for (auto v : m.data) carrying += v != kImpossibleScore;
    EXPECT_EQ(carrying, 729);
  }
}

TEST(ScoreMatrix, Blosum62Examples) {
  const ScoreMatrix m = blosum62();
  EXPECT_EQ(m.score(A, A), 4);
  EXPECT_EQ(m.score(W, W), 11);
  EXPECT_EQ(m.score(X, A), -1);
  EXPECT_EQ(m.score(X, X), -1);
  EXPECT_EQ(m.score(STOP, A), -4);
  EXPECT_EQ(m.score(STOP, STOP), 1);
  // Ambiguity rows as published: B–B 4, Z–Z 4, J–J 3, B–Z 0, J–I 3.
  EXPECT_EQ(m.score(B, B), 4);
  EXPECT_EQ(m.score(Z, Z), 4);
  EXPECT_EQ(m.score(J, J), 3);
  EXPECT_EQ(m.score(B, Z), 0);
  EXPECT_EQ(m.score(J, 9), 3);
}

TEST(ScoreMatrix, PackedOrderMatchesLetters) {
  const std::string packed_letters = "ARNDCQEGHILKMFPSTWYVBJZX*";
  const std::string ncbistdaa = "-ABCDEFGHIKLMNPQRSTVWXYZU*OJ";
  // Code 3 is C and must map to 4, its place in the packed letters. A negative entry marks a
  // letter without a packed row, which leaves 28 − 3 = 25 codes for the 25 packed letters.
  for (std::size_t code = 0; code < 28; ++code) {
    const int p = kNcbistdaaToPacked[code];
    if (p < 0) {
      EXPECT_TRUE(ncbistdaa[code] == '-' || ncbistdaa[code] == 'U' || ncbistdaa[code] == 'O');
    } else {
      EXPECT_EQ(packed_letters[static_cast<std::size_t>(p)], ncbistdaa[code]);
    }
  }
}

TEST(ScoreMatrix, FromVecsAndRaw) {
  const ScoreMatrix empty = ScoreMatrix::from_vecs({});
  EXPECT_EQ(empty.rows, 0u);
  EXPECT_EQ(empty.cols, 0u);
  EXPECT_TRUE(empty.data.empty());
  const ScoreMatrix m = ScoreMatrix::from_vecs({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(m.rows, 2u);
  EXPECT_EQ(m.cols, 3u);
  EXPECT_EQ(m.score(1, 2), 6);
  std::array<std::array<std::int32_t, 28>, 28> raw{};
  // A single off-diagonal cell is set, so a transposed copy would read 0 at (3, 5).
  raw[3][5] = 17;
  const ScoreMatrix r = ScoreMatrix::from_raw(raw);
  EXPECT_EQ(r.rows, 28u);
  EXPECT_EQ(r.score(3, 5), 17);
}

TEST(ScoreMatrix, NucleotideMatrix) {
  // Only codes 0 to 3 earn the reward on the diagonal; 14 and 15 take the penalty even against
  // themselves.
  const ScoreMatrix m = nucleotide_matrix(2, -3);
  EXPECT_EQ(m.rows, 16u);
  EXPECT_EQ(m.score(0, 0), 2);
  EXPECT_EQ(m.score(0, 1), -3);
  EXPECT_EQ(m.score(14, 14), -3);
  EXPECT_EQ(m.score(0, 14), -3);
  EXPECT_EQ(m.score(15, 15), -3);
  const ScoreMatrix z = nucleotide_matrix(1, 0);
  for (std::size_t i = 0; i < 16; ++i)
    for (std::size_t j = 0; j < 16; ++j) EXPECT_EQ(z.score(i, j), (i == j && i < 4) ? 1 : 0);
}

}  // namespace
}  // namespace orvan::search
