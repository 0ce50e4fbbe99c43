/*
 * Checks translation of nucleotides held as four-bit base sets, from single codons up to all six
 * frames. Translated frames come back with a 0 byte at each end, which letters() prints as "-", so
 * expected strings such as "-MA*-" show the end bytes too. Reverse complement is tested by itself
 * because the minus frames read the other strand.
 */
#include "orvan/search/core/translate.hpp"

#include <gtest/gtest.h>

#include <string>

#include "orvan/base/error.hpp"

namespace orvan::search {
namespace {

// One bit for each base, so an ambiguity code is the OR of its bases: A or G is 5, and N is all
// four, 15.
constexpr std::uint8_t A = 1, C = 2, G = 4, T = 8, N = 15;

std::vector<std::uint8_t> na(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (char c : s) v.push_back(c == 'A' ? A : c == 'C' ? C : c == 'G' ? G : c == 'T' ? T : N);
  return v;
}

// The position in k is the residue code, so its order must not change. Codes past the end, such as
// 253, print as "?" instead of reading out of bounds.
std::string letters(const std::vector<std::uint8_t>& frame) {
  static const std::string k = "-ABCDEFGHIKLMNPQRSTVWXYZU*OJ";
  std::string s;
  for (auto r : frame) s += r < k.size() ? k[r] : '?';
  return s;
}

// Every codon of each table against the published tables, written in TCAG order.
TEST(Translate, AllGeneticCodeTables) {
  struct Case { const GeneticCode* code; std::uint32_t id; const char* aas; const char* starts; };
  const Case cases[] = {
      {&genetic_code_1(), 1, "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
       "---M------------" "---M------------" "---M------------" "----------------"},
      {&genetic_code_4(), 4, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
       "--MM------------" "---M------------" "MMMM------------" "---M------------"},
      {&genetic_code_11(), 11, "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
       "---M------------" "---M------------" "MMMM------------" "---M------------"},
  };
  const char bases[4] = {'T', 'C', 'A', 'G'};
  for (const auto& c : cases) {
    EXPECT_EQ(c.code->id, c.id);
    for (int i = 0; i < 64; ++i) {
      // The index is read as three base-4 digits in TCAG order. For i = 14 they are 0, 3, 2, which
      // is TGA: a stop in tables 1 and 11 but W in table 4. start_codons is indexed in the same
      // order, so ATG is entry 35.
      const std::string codon{bases[i / 16], bases[(i / 4) % 4], bases[i % 4]};
      const auto v = na(codon);
      const auto aa = translate_codon_ncbi4na(v[0], v[1], v[2], *c.code);
      EXPECT_EQ(letters({aa}), std::string(1, c.aas[i])) << c.id << " " << codon;
      EXPECT_EQ(c.code->start_codons[static_cast<std::size_t>(i)], c.starts[i] == 'M' ? 1 : 0)
          << c.id << " " << codon;
    }
  }
  // Addresses are compared, so the lookup must return the shared table and not a copy. An id
  // without a table of its own, here 2, falls back to table 1.
  EXPECT_EQ(&genetic_code_for(11), &genetic_code_11());
  EXPECT_EQ(&genetic_code_for(4), &genetic_code_4());
  EXPECT_EQ(&genetic_code_for(2), &genetic_code_1());
}

TEST(Translate, AmbiguousAndGapCodons) {
  const auto& g = genetic_code_1();
  EXPECT_EQ(translate_codon_ncbi4na(A, C, N, g), 18);  // all ACx are T
  EXPECT_EQ(translate_codon_ncbi4na(N, N, N, g), 21);
  EXPECT_EQ(translate_codon_ncbi4na(A, 0, G, g), 0);
  // 253 is not a base set; a codon holding it yields 253 itself, and a codon holding a gap yields
  // 0.
  EXPECT_EQ(translate_codon_ncbi4na(A, 253, G, g), 253);
  // The codon with the gap adds no residue to the frame: six bases give M alone, not "--M-".
  EXPECT_EQ(letters(translate_frame(std::vector<std::uint8_t>{A, 0, G, A, T, G}, 1, g)), "-M-");
}

TEST(Translate, Frames) {
  const auto& g = genetic_code_1();
  // Two bases hold no codon, so what remains is the two end bytes, in each frame.
  for (std::int8_t f : {1, 2, 3, -1, -2, -3})
    EXPECT_EQ(translate_frame(na("AT"), f, g), (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(letters(translate_frame(na("ATG"), 1, g)), "-M-");
  EXPECT_EQ(letters(translate_frame(na("ATG"), 2, g)), "--");
  EXPECT_EQ(letters(translate_frame(na("ATG"), -1, g)), "-H-");
  // The frames come in the order 1, 2, 3, -1, -2, -3. The minus ones read the reverse complement,
  // TCAGGCCAT: TCA GGC CAT gives SGH, and starting one base later CAG GCC gives QA.
  const auto six = translate_six_frames(na("ATGGCCTGA"), g);
  EXPECT_EQ(letters(six[0]), "-MA*-");
  EXPECT_EQ(letters(six[1]), "-WP-");
  EXPECT_EQ(letters(six[2]), "-GL-");
  EXPECT_EQ(letters(six[3]), "-SGH-");
  EXPECT_EQ(letters(six[4]), "-QA-");
  EXPECT_EQ(letters(six[5]), "-RP-");
  EXPECT_EQ(letters(translate_frame(na("TGA"), 1, genetic_code_4())), "-W-");
}

TEST(Translate, ReverseComplement) {
  EXPECT_TRUE(reverse_complement_ncbi4na({}).empty());
  std::vector<std::uint8_t> all;
  for (std::uint8_t c = 0; c < 16; ++c) all.push_back(c);
  all.push_back(253);
  // Applying it twice must restore every base set, the gap 0 and N included, and the marker 253.
  EXPECT_EQ(reverse_complement_ncbi4na(reverse_complement_ncbi4na(all)), all);
  // Read from the end: 5 (A or G) becomes 10 (T or C), 253 is kept, C becomes G and A becomes T.
  EXPECT_EQ(reverse_complement_ncbi4na(std::vector<std::uint8_t>{1, 2, 253, 5}),
            (std::vector<std::uint8_t>{10, 253, 4, 8}));
}

TEST(Translate, BadFrameIsRefused) {
  // 0 lies between the two valid ranges and 4 just past the upper one.
  for (std::int8_t f : {0, 4}) {
    try {
      translate_frame(na("ATG"), f, genetic_code_1());
      // Cast to int because an int8_t would be streamed as a character.
      FAIL() << "frame " << int(f) << " accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.root(), "frame doit être ∈ {±1, ±2, ±3}, reçu " + std::to_string(f));
    }
  }
}

}  // namespace
}  // namespace orvan::search
