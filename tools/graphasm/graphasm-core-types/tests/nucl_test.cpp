/*
 * Checks the conversions between the letters A, C, G, T and the codes 0, 1, 2, 3, then the
 * complements on both forms. The last test expects a foreign byte to end the process with a
 * message naming it.
 */
#include "orvan/graphasm/core_types/nucl.hpp"

#include <gtest/gtest.h>

namespace ct = orvan::graphasm::core_types;

TEST(Nucl, LettersCodesAndComplements) {
  const char* lettres = "ACGT";
  for (unsigned c = 0; c < 4; ++c) {
    EXPECT_EQ(ct::dignucl(static_cast<unsigned char>(lettres[c])), c);
    EXPECT_EQ(ct::dignucl(static_cast<unsigned char>(lettres[c] + 32)), c);  // lower case
    EXPECT_EQ(ct::dignucl(static_cast<unsigned char>(c)), c);                // already a code
    EXPECT_EQ(ct::nucl(c), lettres[c]);
    // Complementing the code must agree with complementing the letter: code 1 is C, and both sides
    // give G.
    EXPECT_EQ(ct::nucl(ct::dignucl_complement(c)), ct::nucl_complement(lettres[c]));
    EXPECT_TRUE(ct::is_dignucl(static_cast<unsigned char>(c)));
  }
  EXPECT_FALSE(ct::is_dignucl(4));
  struct Cas {
    char in, out;
  };
  for (const Cas c : {Cas{'A', 'T'}, {'c', 'g'}, {'N', 'N'}, {'n', 'n'}, {'t', 'a'}})
    EXPECT_EQ(ct::nucl_complement(c.in), c.out) << c.in;
  for (char c : std::string("ACGNTacgnt")) EXPECT_TRUE(ct::is_nucl(static_cast<unsigned char>(c))) << c;
  for (char c : std::string("UX-\n")) EXPECT_FALSE(ct::is_nucl(static_cast<unsigned char>(c))) << c;
  EXPECT_EQ((ct::Nucl{2}).to_char(), 'G');
  EXPECT_EQ(ct::Nucl{1}, ct::Nucl{1});
}

TEST(NuclDeath, ForeignBytesStop) {
  // N is its own complement above but has no code.
  EXPECT_DEATH(ct::dignucl('N'), "Invalid nucleotide: N");
  EXPECT_DEATH(ct::nucl_complement('X'), "Invalid nucleotide: X");
}
