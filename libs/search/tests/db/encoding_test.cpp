/*
 * Checks the conversions between sequence letters and the numeric codes the database stores.
 * Packing is compared with exact bytes and then undone as far as its length, while the nucleotide
 * tables are checked against each other by round trips over all their codes. Both
 * reverse-complement functions, on letters and on codes, are run on fixed input. The tests share
 * no state.
 */
#include "orvan/search/db/encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan::search::db {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Encoding, PackNcbi2na) {
  struct Case {
    std::string letters;
    Bytes packed;
  };
  // Four bases fill a byte from the high bits down, with A, C, G, T as 0 to 3, so ACGT is 00 01 10
  // 11 = 0x1B. The low two bits of the last byte hold how many bases it has. ACG therefore ends in
  // 3 and is also 0x1B, and a multiple of four needs an extra 0x00.
  const Case cases[] = {
      {"", {}},
      {"ACGT", {0x1B, 0x00}},
      {"ACG", {0x1B}},
      {"ACGTA", {0x1B, 0x01}},
      {"acgu", {0x1B, 0x00}},
      {"NRYX-", {0x00, 0x01}},  // anything that is not C, G, T or U is stored as A
      {"T", {0xC1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_ncbi2na(c.letters), c.packed) << c.letters;
    EXPECT_EQ(packed_ncbi2na_length(pack_ncbi2na(c.letters)), c.letters.size()) << c.letters;
    EXPECT_EQ(packed_ncbi2na_size(c.letters.size()), c.packed.size()) << c.letters;
  }
}

TEST(Encoding, AaIupac) {
  EXPECT_EQ(encode_aa_iupac("MK*"), (Bytes{12, 10, 25}));
  EXPECT_EQ(encode_aa_iupac("-ABCDEFGHIKLMNPQRSTVWXYZU*OJ"),
            (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                   26, 27}));
  EXPECT_EQ(encode_aa_iupac("abcj"), encode_aa_iupac("ABCJ"));
  // Characters outside the alphabet become 21, the code of X. The last two bytes are negative
  // where char is signed, so the lookup must cope with them.
  EXPECT_EQ(encode_aa_iupac("1. \x80\xff"), (Bytes{21, 21, 21, 21, 21}));
}

TEST(Encoding, TablesAreInverse) {
  for (std::uint8_t c = 0; c < 16; ++c) {
    EXPECT_EQ(ncbi4na_to_lsearchna(lsearchna_to_ncbi4na(c)), c);
    EXPECT_EQ(lsearchna_complement(lsearchna_complement(c)), c);
    // The complement of a set of bases is the set of their complements.
    const std::uint8_t set = lsearchna_to_ncbi4na(c);
    // Mirrors the four bits: 5 (A or G) becomes 8 + 2 = 10 (C or T).
    const std::uint8_t swapped = static_cast<std::uint8_t>(((set & 1) << 3) | ((set & 2) << 1) |
                                                           ((set & 4) >> 1) | ((set & 8) >> 3));
    EXPECT_EQ(lsearchna_to_ncbi4na(lsearchna_complement(c)), swapped) << int(c);
  }
  for (std::uint8_t b = 0; b < 4; ++b) EXPECT_EQ(ncbi4na_to_lsearchna(ncbi2na_to_ncbi4na(b)), b);
  EXPECT_EQ(kLsearchnaLetters[ncbi4na_to_lsearchna(15)], 'N');
  EXPECT_EQ(kNcbi4naLetters[5], 'R');
}

TEST(Encoding, ReverseComplements) {
  // The result is reversed as well as complemented, and lower case comes out as upper case.
  EXPECT_EQ(complement_ascii(bytes("AcgtNRYKMBVDHSWU.")), bytes(".UWSDHBVKMRYNACGT"));
  EXPECT_EQ(lsearchna_revcomp(Bytes{0, 1, 2, 3, 4, 14, 15}), (Bytes{15, 14, 5, 0, 1, 2, 3}));
  EXPECT_TRUE(lsearchna_revcomp(Bytes{}).empty());
}

}  // namespace
}  // namespace orvan::search::db
