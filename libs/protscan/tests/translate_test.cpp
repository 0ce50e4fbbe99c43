/*
 * Checks the translation of nucleotide sequences into proteins under several genetic codes.
 * Letters become numeric codes through dna(), a Translator turns them into six frames of amino
 * acid codes, and protein() makes those readable for comparison. Frames 0 to 2 start at the first
 * three bases, and frames 3 to 5 do the same on the reverse complement. The last test needs a gene
 * file installed on the system and is skipped without it.
 */
#include "orvan/protscan/translate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/sequence.hpp"

namespace orvan::protscan {
namespace {

using Codes = std::vector<std::int8_t>;
Codes dna(std::string_view s) { return Sequence::from_string(s, nucleotide_traits()); }
std::string protein(const Codes& c) { return Sequence(c).to_string_with(kAminoAcids); }

TEST(Translation, GeneticCodeIds) {
  for (const std::uint32_t bad : {0u, 7u, 8u, 15u, 17u, 20u, 27u}) {
    try {
      Translator::init(bad);
      ADD_FAILURE() << bad;
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid genetic code id: " + std::to_string(bad));
    }
  }
  // Codes 1 and 11 differ in their start codons, not in the amino acids, so the tables must match.
  EXPECT_EQ(Translator::init(11).forward_table(), Translator::init(1).forward_table());
  EXPECT_EQ(Translator::init(11).reverse_table(), Translator::init(1).reverse_table());
  struct Case {
    std::uint32_t id;
    const char* codons;
    const char* protein;
  };
  // An ambiguous codon gets a letter when its possible codons agree: GCN is A, but TAN may be
  // tyrosine or a stop and gives X. AGN depends on the code: X under 2, S under 5.
  for (const Case& c : {Case{1, "ATGTGATAATAGTGG", "M***W"}, Case{2, "TGAAGAATA", "W*M"}, Case{4, "TGA", "W"},
                        Case{6, "TAATAG", "QQ"}, Case{12, "CTG", "S"}, Case{25, "TGA", "G"},
                        Case{1, "GCNCTNTANNCGANA", "ALXXX"}, Case{2, "AGN", "X"}, Case{5, "AGN", "S"}}) {
    EXPECT_EQ(protein(Translator::init(c.id).translate_six_frames(dna(c.codons))[0]), c.protein) << c.id;
  }
}

TEST(Translation, SixFramesAndReverseComplement) {
  const Translator t = Translator::init(1);
  const auto three = t.translate_six_frames(dna("ATG"));
  EXPECT_EQ(protein(three[0]), "M");
  EXPECT_EQ(protein(three[3]), "H");  // CAT
  for (const int f : {1, 2, 4, 5}) EXPECT_TRUE(three[static_cast<std::size_t>(f)].empty());
  // Five bases leave 5, 4 and 3 after the shifts, one whole codon each.
  for (const auto& frame : t.translate_six_frames(dna("ATGCA"))) EXPECT_EQ(frame.size(), 1u);
  EXPECT_TRUE(t.translate_six_frames(dna("AT"))[0].empty());
  const Codes s = dna("ATGGCNTTACGGATCCAGTTAAN");
  const auto frames = t.translate_six_frames(s);
  const auto rc_frames = t.translate_six_frames(Translator::reverse(s));
  for (std::size_t f = 0; f < 3; ++f) EXPECT_EQ(frames[f + 3], rc_frames[f]) << f;
  EXPECT_EQ(Translator::reverse(dna("ACGTN")), dna("NACGT"));
  EXPECT_TRUE(Translator::reverse({}).empty());
  // Codes outside the alphabet raise no error: read from the end, -3 gives 3 and 9 gives 4.
  EXPECT_EQ(Translator::reverse(Codes{9, -3}), (Codes{3, 4}));
}

// Resistance genes are nearly all whole coding sequences (a few are partial or carry a mutation):
// under the bacterial code each ends in its only stop.
TEST(Translation, ReferenceGenesTranslateToWholeProteins) {
  const std::string genes = "/usr/share/resfinder/db/beta-lactam.fsa";
  if (!std::filesystem::exists(genes)) GTEST_SKIP() << "reference genes not installed";
  const Translator t = Translator::init(11);
  auto in = DnaFastaFile::open(genes);
  std::size_t total = 0, whole = 0;
  while (auto r = in.read_record()) {
    if (r->sequence.size() % 3 != 0) continue;
    ++total;
    const Codes p = t.translate_six_frames(r->sequence)[0];
    // 24 is the stop; one occurrence, in last place, rules out an earlier stop.
    if (!p.empty() && p.back() == 24 && std::count(p.begin(), p.end(), 24) == 1) ++whole;
  }
  ASSERT_GT(total, 1000u);
  // Cross-multiplied to stay in integers: of 2000 genes, at least 1901 must be whole.
  EXPECT_GT(whole * 100, total * 95) << whole << " of " << total;
}

}  // namespace
}  // namespace orvan::protscan
