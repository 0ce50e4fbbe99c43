/*
 * Pins down how text becomes residue codes and how FASTA text becomes records. Codes follow the
 * order of the symbol string: canonical residues from 0 to K - 1, the gap at K, then the ambiguity
 * codes, ending with the any code at Kp - 3, and "*" and "~" last. Digitizing either gives the
 * codes between two sentinels or reports the offending byte and its offset.
 */
#include "orvan/profile/alphabet.hpp"

#include <gtest/gtest.h>

namespace orvan::profile {
namespace {

TEST(Alphabet, BuiltInLayouts) {
  struct Case {
    Alphabet a;
    const char* symbols;
    int K, Kp;
  };
  Case cases[] = {{Alphabet::dna(), "ACGT-RYMKSWHBVDN*~", 4, 18},
                  {Alphabet::rna(), "ACGU-RYMKSWHBVDN*~", 4, 18},
                  {Alphabet::amino(), "ACDEFGHIKLMNPQRSTVWY-BJZOUX*~", 20, 29}};
  for (auto& c : cases) {
    EXPECT_EQ(c.a.symbols, c.symbols);
    EXPECT_EQ(c.a.K, c.K);
    EXPECT_EQ(c.a.Kp, c.Kp);
    // Canonical codes stand for themselves, the any code for all, gap/*/~ for none.
    for (int x = 0; x < c.K; ++x) EXPECT_EQ(c.a.degenerate_count[x], 1);
    EXPECT_EQ(c.a.degenerate_count[c.Kp - 3], c.K);
    for (int x : {c.K, c.Kp - 2, c.Kp - 1}) EXPECT_EQ(c.a.degenerate_count[x], 0);
  }
}

TEST(Alphabet, DegeneraciesAndComplement) {
  Alphabet d = Alphabet::dna();
  // H = ACT, B = CGT.
  EXPECT_TRUE(d.has_member(11, 0) && d.has_member(11, 1) && d.has_member(11, 3) && !d.has_member(11, 2));
  EXPECT_EQ(d.degenerate_count[12], 3);
  ASSERT_TRUE(d.complement);
  const auto& c = *d.complement;
  EXPECT_EQ(c[0], 3);
  EXPECT_EQ(c[1], 2);
  EXPECT_EQ(c[4], 4);
  EXPECT_EQ(c[5], 6);    // R <-> Y
  EXPECT_EQ(c[7], 8);    // M <-> K
  // An ambiguity code maps to the code for its complemented set: A, C, T becomes T, G, A, which is
  // D.
  EXPECT_EQ(c[11], 14);  // H -> D
  EXPECT_EQ(c[12], 13);  // B -> V
  EXPECT_EQ(c[9], 9);    // S
  EXPECT_EQ(c[10], 10);  // W
  EXPECT_EQ(c[15], 15);  // N
  // 255 marks codes with no complement, here "*" and "~"; the gap maps to itself.
  EXPECT_EQ(c[16], 255);
  EXPECT_EQ(c[17], 255);
  Alphabet p = Alphabet::amino();
  EXPECT_FALSE(p.complement);
  // B = ND, O = K, X = all.
  EXPECT_TRUE(p.has_member(21, 11) && p.has_member(21, 2));
  EXPECT_EQ(p.degenerate_count[21], 2);
  EXPECT_TRUE(p.has_member(24, 8));
  EXPECT_EQ(p.degenerate_count[26], 20);
}

TEST(Alphabet, DigitizeCodes) {
  struct Case {
    Alphabet a;
    const char* text;
    std::vector<int> codes;
  };
  Case cases[] = {
      {Alphabet::dna(), "ACGTuUxXiI._*~n", {0, 1, 2, 3, 3, 3, 15, 15, 0, 0, 4, 4, 16, 17, 15}},
      {Alphabet::dna(), "acgt", {0, 1, 2, 3}},
      {Alphabet::rna(), "TtU", {3, 3, 3}},
      {Alphabet::amino(), "acdy-bjzoux*~._", {0, 1, 2, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 20, 20}},
      {Alphabet::dna(), "", {}},
  };
  for (auto& c : cases) {
    auto r = c.a.digitize(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    auto& d = r.value();
    // The two extra entries are the sentinels, so residue i of the text, counted from 0, is at d[i
    // + 1].
    ASSERT_EQ(d.size(), c.codes.size() + 2) << c.text;
    EXPECT_EQ(d.front(), kSentinel);
    EXPECT_EQ(d.back(), kSentinel);
    for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(d[i + 1], c.codes[i]) << c.text << " at " << i;
  }
}

TEST(Alphabet, DigitizeRefusals) {
  struct Case {
    Alphabet a;
    std::string text;
    std::size_t offset;
    int byte;
  };
  Case cases[] = {
      {Alphabet::dna(), "ACGT NNN", 4, 32}, {Alphabet::dna(), "ACé", 2, 0xC3},  {Alphabet::dna(), "e", 0, 'e'},
      {Alphabet::rna(), "ACGZ", 3, 'Z'},    {Alphabet::amino(), "AC1", 2, '1'}, {Alphabet::amino(), "AC,D", 2, ','},
  };
  for (auto& c : cases) {
    auto r = c.a.digitize(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().offset, c.offset) << c.text;
    EXPECT_EQ(r.error().byte, c.byte) << c.text;
  }
  // Every letter but E F J L O P Q Z reads as DNA; in protein all 26 do.
  for (char c = 'A'; c <= 'Z'; ++c) {
    bool refused = std::string("EFJLOPQZ").find(c) != std::string::npos;
    EXPECT_EQ(Alphabet::dna().code_of(c) < 0, refused) << c;
    // Adding 32 turns an ASCII capital into its lower-case letter.
    EXPECT_EQ(Alphabet::dna().code_of(c + 32) < 0, refused) << c;
    EXPECT_GE(Alphabet::amino().code_of(c), 0) << c;
  }
}

TEST(Fasta, Records) {
  // Blank lines are skipped, and a space inside a sequence is kept, although digitize would refuse
  // it. A bare ">" still yields an empty record, a space right after ">" leaves the name empty,
  // and the last line needs no line end.
  auto r = parse_fasta_text("\n  \n>s1 first  one \r\nAC GT\r\n\nTT\n>\n> lone desc\n>s4\tx\nA");
  ASSERT_TRUE(r.ok());
  auto& v = r.value();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].name, "s1");
  EXPECT_EQ(v[0].description, "first  one");
  EXPECT_EQ(v[0].sequence, "AC GTTT");
  EXPECT_EQ(v[1].name, "");
  EXPECT_EQ(v[1].description, "");
  EXPECT_EQ(v[1].sequence, "");
  EXPECT_EQ(v[2].name, "");
  EXPECT_EQ(v[2].description, "lone desc");
  EXPECT_EQ(v[3].name, "s4");
  EXPECT_EQ(v[3].description, "x");
  EXPECT_EQ(v[3].sequence, "A");
}

// Old Mac line ends (a lone CR) and CR LFs read as LFs.
TEST(Fasta, EveryLineEndReadsAsLf) {
  const std::string lf = ">s1 first one\nAC GT\n\nTT\n>s2\nMKV\n";
  const auto want = parse_fasta_text(lf);
  ASSERT_TRUE(want.ok());
  ASSERT_EQ(want.value().size(), 2u);
  for (const std::string end : {"\r", "\r\n"}) {
    std::string text;
    for (const char c : lf) text += c == '\n' ? end : std::string(1, c);
    const auto got = parse_fasta_text(text);
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got.value().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(got.value()[i].name, want.value()[i].name);
      EXPECT_EQ(got.value()[i].description, want.value()[i].description);
      EXPECT_EQ(got.value()[i].sequence, want.value()[i].sequence);
    }
  }
}

TEST(Fasta, LineBeforeHeader) {
  // The leading blank line is accepted; ACGT is the line reported, and the valid record after it
  // does not rescue the parse.
  auto r = parse_fasta_text("\nACGT\n>s\nA\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "Parsing : ligne avant header FASTA : ACGT");
}

}  // namespace
}  // namespace orvan::profile
