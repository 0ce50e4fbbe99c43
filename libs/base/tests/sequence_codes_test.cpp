/*
 * Checks the byte-indexed nucleotide tables (complement, four-bit and two-bit codes) and the
 * genetic codes looked up by number. Expected values are worked out in the tests, from the bases a
 * letter stands for or from the standard code plus listed changes, so they do not lean on the
 * tables under test. The genetic code tests go through codon_index to turn three letters into an
 * index from 0 to 63, and use codon_at to turn that index back into a codon.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/base/genetic_code.hpp"
#include "orvan/base/nucleotide.hpp"

namespace nt = orvan::base::nucleotide;
using orvan::base::codon_at;
using orvan::base::codon_index;
using orvan::base::find_genetic_code;
using orvan::base::kGeneticCodes;

TEST(Nucleotide, ComplementByRule) {
  struct Case {
    // Positional rows give, in order, iupac, whether lower case is paired, u_as_t and other. An
    // other of '\0' keeps an unpaired byte as it is, while 'N' replaces it.
    nt::ComplementRule rule;
    std::string_view in, out;
  };
  const Case cases[] = {
      // The full rule: IUPAC pairs, case kept, U to A, other bytes untouched.
      {{}, "ACGTUN RYKMBVDHSW acgtun rykmbvdhsw *-.X", "TGCAAN YRMKVBHDSW tgcaan yrmkvbhdsw *-.X"},
      // Only the four bases in capitals; every other byte kept as it is.
      {{false, false, false, '\0'}, "ACGTUNacgtRY", "TGCAUNacgtRY"},
      // Four bases, either case; everything else becomes N.
      {{false, true, false, 'N'}, "ACGTacgtURn-", "TGCAtgcaNNNN"},
      // IUPAC in capitals only; lower case becomes N.
      {{true, false, true, 'N'}, "ARYUa", "TYRAN"},
      // Four bases, lower case to capitals, anything else N.
      {{.iupac = false, .u_as_t = false, .other = 'N', .capitals = true}, "ACgtnRU", "TGCANNN"},
      // RNA pairing: A to U, U to A, T left as it is.
      {{.rna = true}, "AUTaut RY", "UATuat YR"},
  };
  for (const auto& c : cases) {
    const auto table = nt::complement_table(c.rule);
    std::string got;
    // The cast matters because char may be signed: a byte past ASCII would otherwise become a
    // negative index.
    for (char ch : c.in) got += table[static_cast<unsigned char>(ch)];
    EXPECT_EQ(got, c.out) << c.in;
  }
}

TEST(Nucleotide, ReverseComplementIsAnInvolutionOverIupac) {
  // U is left out because it does not come back: U gives A, and A gives T.
  const std::string letters = "ACGTNRYKMBVDHSWacgtnrykmbvdhsw";
  for (char c : letters) EXPECT_EQ(nt::complement(nt::complement(c)), c) << c;
  // Case travels with its letter: the final y is read first and becomes the leading r.
  EXPECT_EQ(nt::reverse_complement("AACGTTNRy"), "rYNAACGTT");
  EXPECT_EQ(nt::reverse_complement(""), "");
  std::string s = "GATTACAu";
  nt::reverse_complement_in_place(s);
  EXPECT_EQ(s, "aTGTAATC");
  // Old contents must be replaced, not appended to, even when they are longer than the result.
  std::string out = "left over text";
  nt::reverse_complement_into("ACG", out);
  EXPECT_EQ(out, "CGT");
  // This rule pairs capitals only, so "acGT" read backwards gives A and C for T and G, then N for
  // each of the lower-case c and a.
  constexpr auto kCapitals = nt::complement_table({true, false, true, 'N'});
  EXPECT_EQ(nt::reverse_complement("acGT", kCapitals), "ACNN");
}

TEST(Nucleotide, FourBitCodesAreTheUnionsOfTheirBases) {
  // Each IUPAC letter with the bases it stands for.
  const std::pair<char, std::string_view> letters[] = {
      {'A', "A"},  {'C', "C"},  {'G', "G"},  {'T', "T"},   {'U', "T"},   {'R', "AG"},  {'Y', "CT"},  {'S', "CG"},
      {'W', "AT"}, {'K', "GT"}, {'M', "AC"}, {'B', "CGT"}, {'D', "AGT"}, {'H', "ACT"}, {'V', "ACG"}, {'N', "ACGT"},
  };
  // One bit per base in the order A, C, G, T. R stands for A and G, so its code is 1 | 4 = 5; its
  // complement Y stands for C and T, 2 | 8 = 10.
  const std::uint8_t bit[] = {1, 2, 4, 8};
  for (const auto& [letter, bases] : letters) {
    std::uint8_t want = 0;
    for (char b : bases) want |= bit[std::string_view("ACGT").find(b)];
    EXPECT_EQ(nt::kFourBit[static_cast<unsigned char>(letter)], want) << letter;
    // Adding 32 turns an ASCII capital into its lower-case letter, which must have the same code.
    EXPECT_EQ(nt::kFourBit[static_cast<unsigned char>(letter + 32)], want) << letter;
    // U shares code 8 with T, and the way back from a code can give one letter only, which is T.
    if (letter != 'U') {
      EXPECT_EQ(nt::kFourBitLetters[want], letter);
    }
    // The complement of the code is the code of the complement letter.
    EXPECT_EQ(nt::kFourBitComplement[want], nt::kFourBit[static_cast<unsigned char>(nt::complement(letter))]) << letter;
  }
  for (char other : std::string_view("-*.X0 \n")) EXPECT_EQ(nt::kFourBit[static_cast<unsigned char>(other)], 0);
  // The argument is the code for bytes that are no IUPAC letter, which is 0 in kFourBit.
  EXPECT_EQ(nt::four_bit_table(255)['X'], 255);
}

TEST(Nucleotide, TwoBitCodes) {
  for (std::size_t i = 0; i < 4; ++i) {
    // The codes follow the order A, C, G, T as 0 to 3, so the loop index is itself the expected
    // code.
    EXPECT_EQ(nt::kTwoBit[static_cast<unsigned char>("ACGT"[i])], i);
    EXPECT_EQ(nt::kTwoBit[static_cast<unsigned char>("acgt"[i])], i);
    EXPECT_EQ(nt::kTwoBitLetters[i], "ACGT"[i]);
  }
  EXPECT_EQ(nt::kTwoBit['U'], 3);
  // 4 marks a byte that is no base, one past the last valid code, so it must be tested for before
  // indexing kTwoBitLetters. The length 6 keeps the NUL among the bytes tried.
  for (char other : std::string_view("NRn-X\0", 6)) EXPECT_EQ(nt::kTwoBit[static_cast<unsigned char>(other)], 4);
  // With both flags off neither lower case nor U is read, and 255 takes the place of 4 as the mark
  // for other bytes.
  constexpr auto kStrict = nt::two_bit_table({false, false, 255});
  EXPECT_EQ(kStrict['a'], 255);
  EXPECT_EQ(kStrict['U'], 255);
  EXPECT_EQ(kStrict['G'], 2);
}

// The published tables stated as their differences from the standard code and their start
// codons, an independent statement of the same rows.
TEST(GeneticCode, PublishedTablesByNumber) {
  struct Case {
    int id;
    // Codons not listed here are expected to keep their standard amino acid; '*' stands for a
    // stop.
    std::vector<std::pair<std::string_view, char>> changes;  // codon, amino acid
    std::set<std::string> starts;
  };
  const Case cases[] = {
      {1, {}, {"TTG", "CTG", "ATG"}},
      {2, {{"AGA", '*'}, {"AGG", '*'}, {"ATA", 'M'}, {"TGA", 'W'}}, {"ATT", "ATC", "ATA", "ATG", "GTG"}},
      {3, {{"ATA", 'M'}, {"CTT", 'T'}, {"CTC", 'T'}, {"CTA", 'T'}, {"CTG", 'T'}, {"TGA", 'W'}}, {"ATA", "ATG", "GTG"}},
      {4, {{"TGA", 'W'}}, {"TTA", "TTG", "CTG", "ATT", "ATC", "ATA", "ATG", "GTG"}},
      {5, {{"AGA", 'S'}, {"AGG", 'S'}, {"ATA", 'M'}, {"TGA", 'W'}}, {"TTG", "ATT", "ATC", "ATA", "ATG", "GTG"}},
      {6, {{"TAA", 'Q'}, {"TAG", 'Q'}}, {"ATG"}},
      {9, {{"AAA", 'N'}, {"AGA", 'S'}, {"AGG", 'S'}, {"TGA", 'W'}}, {"ATG", "GTG"}},
      {10, {{"TGA", 'C'}}, {"ATG"}},
      {11, {}, {"TTG", "CTG", "ATT", "ATC", "ATA", "ATG", "GTG"}},
      {12, {{"CTG", 'S'}}, {"CTG", "ATG"}},
      {13, {{"AGA", 'G'}, {"AGG", 'G'}, {"ATA", 'M'}, {"TGA", 'W'}}, {"TTG", "ATA", "ATG", "GTG"}},
      {14, {{"AAA", 'N'}, {"AGA", 'S'}, {"AGG", 'S'}, {"TAA", 'Y'}, {"TGA", 'W'}}, {"ATG"}},
      {15, {{"TAG", 'Q'}}, {"ATG"}},
      {16, {{"TAG", 'L'}}, {"ATG"}},
      {21, {{"TGA", 'W'}, {"ATA", 'M'}, {"AGA", 'S'}, {"AGG", 'S'}, {"AAA", 'N'}}, {"ATG", "GTG"}},
      {22, {{"TCA", '*'}, {"TAG", 'L'}}, {"ATG"}},
      {23, {{"TTA", '*'}}, {"ATT", "ATG", "GTG"}},
      {24, {{"AGA", 'S'}, {"AGG", 'K'}, {"TGA", 'W'}}, {"TTG", "CTG", "ATG", "GTG"}},
      {25, {{"TGA", 'G'}}, {"TTG", "ATG", "GTG"}},
      {26, {{"CTG", 'A'}}, {"CTG", "ATG"}},
      {27, {{"TAA", 'Q'}, {"TAG", 'Q'}, {"TGA", 'W'}}, {"ATG"}},
      {28, {{"TAA", 'Q'}, {"TAG", 'Q'}, {"TGA", 'W'}}, {"ATG"}},
      {29, {{"TAA", 'Y'}, {"TAG", 'Y'}}, {"ATG"}},
      {30, {{"TAA", 'E'}, {"TAG", 'E'}}, {"ATG"}},
      {31, {{"TAA", 'E'}, {"TAG", 'E'}, {"TGA", 'W'}}, {"ATG"}},
      {32, {{"TAG", 'W'}}, {"TTG", "CTG", "ATT", "ATC", "ATA", "ATG", "GTG"}},
      {33, {{"TAA", 'Y'}, {"TGA", 'W'}, {"AGA", 'S'}, {"AGG", 'K'}}, {"TTG", "CTG", "ATG", "GTG"}},
  };
  // The standard code from its usual grid (first base rows, second base columns).
  const std::string_view kStandardByCodon[] = {
      "TTT F", "TTC F", "TTA L", "TTG L", "TCT S", "TCC S", "TCA S", "TCG S", "TAT Y", "TAC Y", "TAA *",
      "TAG *", "TGT C", "TGC C", "TGA *", "TGG W", "CTT L", "CTC L", "CTA L", "CTG L", "CCT P", "CCC P",
      "CCA P", "CCG P", "CAT H", "CAC H", "CAA Q", "CAG Q", "CGT R", "CGC R", "CGA R", "CGG R", "ATT I",
      "ATC I", "ATA I", "ATG M", "ACT T", "ACC T", "ACA T", "ACG T", "AAT N", "AAC N", "AAA K", "AAG K",
      "AGT S", "AGC S", "AGA R", "AGG R", "GTT V", "GTC V", "GTA V", "GTG V", "GCT A", "GCC A", "GCA A",
      "GCG A", "GAT D", "GAC D", "GAA E", "GAG E", "GGT G", "GGC G", "GGA G", "GGG G"};
  // Equal counts make the test fail when a table is added to kGeneticCodes without a row here.
  ASSERT_EQ(std::size(cases), kGeneticCodes.size());
  for (const auto& c : cases) {
    const auto* code = find_genetic_code(c.id);
    // An assertion that ends the test, since the pointer is dereferenced right after it.
    ASSERT_NE(code, nullptr) << c.id;
    EXPECT_EQ(code->id, c.id);
    for (const auto& row : kStandardByCodon) {
      // A row such as "AGA R" holds the codon in characters 0 to 2 and the amino acid in character
      // 4. For table 2 the expected R is then replaced by '*' from the changes.
      const int i = codon_index(row[0], row[1], row[2]);
      char want = row[4];
      for (const auto& [codon, aa] : c.changes)
        if (codon == row.substr(0, 3)) want = aa;
      EXPECT_EQ(code->amino_acid(i), want) << "table " << c.id << " " << row.substr(0, 3);
      EXPECT_EQ(code->is_stop(i), want == '*');
      // A stop of the table is marked a stop in its start row too.
      if (want == '*') {
        // Checked in one direction only: a '*' in the start row of a codon that codes for an amino
        // acid is not looked at here.
        EXPECT_EQ(code->starts[static_cast<std::size_t>(i)], '*') << c.id;
      }
      // codon_at must undo codon_index, giving the codon back in capitals and with T.
      const auto at = codon_at(i);
      EXPECT_EQ(std::string_view(at.data(), 3), row.substr(0, 3));
    }
    // Starts are gathered over all 64 codons and compared as sets, so an extra start fails as
    // surely as a missing one.
    std::set<std::string> starts;
    for (int i = 0; i < 64; ++i)
      if (code->is_start(i)) starts.insert(std::string(codon_at(i).data(), 3));
    EXPECT_EQ(starts, c.starts) << "table " << c.id;
  }
  // Gaps in the numbering, numbers on either side of the range and one too wide for 32 bits must
  // all give null.
  for (long long absent : {0LL, 7LL, 8LL, 17LL, 18LL, 19LL, 20LL, 34LL, -1LL, 1LL << 40})
    EXPECT_EQ(find_genetic_code(absent), nullptr) << absent;
}

TEST(GeneticCode, CodonIndexReadsEitherCaseAndU) {
  // TTT and GGG fix the two ends of the index range.
  EXPECT_EQ(codon_index('T', 'T', 'T'), 0);
  EXPECT_EQ(codon_index('G', 'G', 'G'), 63);
  EXPECT_EQ(codon_index('a', 'u', 'g'), codon_index('A', 'T', 'G'));
  EXPECT_EQ(orvan::base::kStandardCode.amino_acid(codon_index('a', 'U', 'g')), 'M');
  // Passing false drops U only; lower-case letters are still read.
  constexpr auto kDnaOnly = orvan::base::tcag_index_table(false);
  EXPECT_EQ(codon_index('A', 'U', 'G', kDnaOnly), -1);
  EXPECT_EQ(codon_index('a', 't', 'G', kDnaOnly), codon_index('A', 'T', 'G'));
  // Each bad byte is tried in all three positions, since one unreadable letter must make the whole
  // index -1 and not shift it to another codon. The length 8 keeps the NUL in the list.
  for (char bad : std::string_view("NnRX-*\0 ", 8)) {
    EXPECT_EQ(codon_index(bad, 'A', 'A'), -1) << static_cast<int>(bad);
    EXPECT_EQ(codon_index('A', bad, 'A'), -1);
    EXPECT_EQ(codon_index('A', 'A', bad), -1);
  }
}
