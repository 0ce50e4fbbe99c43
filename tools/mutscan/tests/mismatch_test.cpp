// Mutation detection: codon walk, gapped codons, RNA and promoter walks, gene dispatch.
#include "orvan/mutscan/mismatch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvan/mutscan/db.hpp"
#include "orvan/mutscan/hitcore.hpp"

namespace orvan::mutscan {
namespace {

TEST(Codons, TranslationAndSlices) {
  EXPECT_EQ(translate_codon("atg"), "M");
  EXPECT_EQ(translate_codon("TGA"), "*");
  EXPECT_EQ(translate_codon("TGG"), "W");
  EXPECT_EQ(translate_codon("ATA"), "I");
  for (const char* bad : {"ATN", "AT-", "AT", "", "AUG", "ATGA"}) EXPECT_EQ(translate_codon(bad), "?") << bad;
  EXPECT_EQ(translate_chunks("ATGAAAC"), "MK?");
  EXPECT_EQ(translate_chunks(""), "");
  EXPECT_EQ(clamped_slice("ABC", 6, 3), "");
  EXPECT_EQ(clamped_slice("ABC", -3, 0), "");
  EXPECT_EQ(clamped_slice("ABC", 0, 10), "ABC");
  EXPECT_EQ(clamped_slice("ACGTACGT", -3, 100), "CGT");
  EXPECT_EQ(clamped_slice("ACGTACGT", 5, 2), "");
  EXPECT_EQ(clamped_slice("ACGTACGT", 0, -1), "ACGTACG");
  EXPECT_EQ(reverse_complement("AACgN-"), "-NgGTT");
}

struct Case {
  const char* ref;
  const char* sample;
  bool ignore_indels;
  bool ignore_stops;
  // name, kind, change, ref_codon, sample_codon, ref_aa, sample_aa, position, end
  std::vector<FoundMutation> expected;
};

TEST(CodonWalk, WorkedExamples) {
  const char* r = "ATGTCTGGTAAACCCGGG";
  const char* r21 = "ATGTCTGGTAAACCCGGGTTT";
  auto sub = [](const char* name, const char* rc, const char* sc, const char* ra, const char* sa, std::int64_t p) {
    return FoundMutation{"sub", sa, name, rc, sc, ra, sa, p, p};
  };
  std::vector<Case> cases = {
      {r, r, false, false, {}},
      {r, "atgtctggtaaacccggg", false, false, {}},
      {r, "ATGTCTGGTAAACCCGGA", false, false, {}},  // synonymous
      {r, "ATGTTTGGTAAACCCGGG", false, false, {sub("p.S2F", "TCT", "TTT", "S", "F", 2)}},
      {r, "ATGTCTGGTTAACCCGGA", false, false, {sub("p.K4* - Premature stop codon", "AAA", "TAA", "K", "*", 4)}},
      {r,
       "ATGTCTGGTTAACCCGAG",
       false,
       true,
       {sub("p.K4*", "AAA", "TAA", "K", "*", 4), sub("p.G6E", "GGG", "GAG", "G", "E", 6)}},
      {r, "ATGTCT---AAACCCGGG", true, false, {sub("p.G3?", "GGT", "---", "G", "?", 3)}},
      {r21, "ATGTCT---AAACCCGGGTTT", false, false, {{"del", "GGT", "p.G3del", "GGT", "---", "G", "del", 3, 4}}},
      {r21,
       "ATGTCT------CCCGGGTTT",
       false,
       false,
       {{"del", "GGTAAA", "p.G3_K4del", "GGTAAA", "------", "GK", "del", 3, 5}}},
      {r21,
       "ATGTCTG---AACCCGGGTTT",
       false,
       false,
       {{"del", "GTA", "p.G3_K4delinsE", "GGTAAA", "G---AA", "GK", "E", 3, 4}}},
      {r21,
       "ATGTCTGGTAAAC--GGGTTT",
       false,
       false,
       {{"del", "CC", "p.P5R - Frameshift", "CCC", "C--GG", "P", "R", 5, 6}, sub("p.G6V", "GGG", "GTT", "G", "V", 6)}},
      {"ATGTCT---GGTAAACCCGGGTTT",
       "ATGTCTAAAGGTAAACCCGGGTTT",
       false,
       false,
       {{"ins", "AAA", "p.S2_G3insK", "---", "AAA", "ins", "K", 3, 4}}},
      {"ATGTCTGGT-AAACCCGGGTTT",
       "ATGTCTG-TCAAACCCGGGTTT",
       false,
       false,
       {{"del", "G", "p.G3V - Frameshift", "GGT", "G-TC", "G", "V", 3, 3},
        {"ins", "C", "p.K4K - Frame restored", "-AAA", "AAA", "K", "K", 4, 4}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_codon_mutations(c.ref, c.sample, 1, c.ignore_indels, c.ignore_stops), c.expected) << c.sample;
  }
  // A frameshift reads on in the sample's own frame.
  auto shifted = find_codon_mutations(r21, "ATGTCTG-TAAACCCGGGTTT", 1, false, false);
  ASSERT_GE(shifted.size(), 2u);
  EXPECT_EQ(shifted[0].name, "p.G3V - Frameshift");
  EXPECT_EQ(shifted[0].sample_codon, "G-TA");
  EXPECT_EQ(shifted[1].name, "p.K4N");
}

TEST(CodonWalk, ReadingFrameFollowsTheStart) {
  // Start 5: two characters dropped, the first codon read is codon 3.
  auto found = find_codon_mutations("CTGGTAAACCCGGG", "CTGTTAAACCCGGG", 5, false, false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "p.G3V");
  // A last codon with fewer than three bases on each side ends the walk.
  EXPECT_TRUE(find_codon_mutations("ATGTCTGG", "ATGTCTCC", 1, false, false).empty());
}

TEST(NucleotideWalk, RnaAndPromoterExamples) {
  const char* ref = "ACGTACGTAC";
  struct N {
    bool promoter;
    const char* ref;
    const char* sample;
    const char* name;
    std::int64_t pos, end;
  };
  std::vector<N> cases = {
      {false, ref, "ACGTTCGTAC", "r.104A>T", 104, 104},
      {false, ref, "ACG-ACGTAC", "r.103delT", 103, 103},
      {false, ref, "ACG---GTAC", "r.103_105delTAC", 103, 105},
      {false, "ACG--TACGTAC", "ACGGGTACGTAC", "r.103_104insGG", 103, 104},
      {true, ref, "ACGTACCTAC", "n.-4G>C", -4, -4},
      {true, ref, "ACG---GTAC", "n.-7_-5delTAC", -7, -5},
      {true, ref, "ACGTACG-AC", "n.-3delT", -3, -3},
      {true, "ACG--TACGTAC", "ACGGGTACGTAC", "n.-7_-6insGG", -7, -6},
  };
  for (const N& c : cases) {
    auto found = find_nucleotide_mutations(c.promoter ? -1 : 100, c.ref, c.sample, c.promoter);
    ASSERT_EQ(found.size(), 1u) << c.sample;
    EXPECT_EQ(found[0].name, c.name);
    EXPECT_EQ(found[0].position, c.pos);
    EXPECT_EQ(found[0].end_position, c.end);
  }
  EXPECT_TRUE(find_nucleotide_mutations(1, "ACGT", "acgt", false).empty());
  // Two indels in a row: one record per gap run.
  EXPECT_EQ(find_nucleotide_mutations(1, "AC--GTAC", "ACTTG--C", false).size(), 2u);
}

TEST(FindMutations, DispatchesRnaPromoterAndCodingGenes) {
  MutationDatabase db;
  db.rna_genes = {"rrs"};
  db.promoter_sizes.set("amp-promoter", 6);
  // RNA gene recognised through the base name.
  EXPECT_EQ(find_mutations(db, "rrs_2", 10, "ACGT", "ACCT").at(0).name, "r.12G>C");
  // Promoter of 6 bases, then coding sequence from codon 1.
  auto found = find_mutations(db, "amp-promoter", 1, "TTGACAATGTCTGGT", "TTCACAATGTTTGGT");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "n.-4G>C");
  EXPECT_EQ(found[1].name, "p.S2F");
  // A hit that starts after the promoter is read as coding sequence.
  EXPECT_EQ(find_mutations(db, "amp-promoter", 7, "ATGTCTGGT", "ATGTTTGGT").at(0).name, "p.S2F");
}

TEST(FloatRepr, Table) {
  struct F {
    double v;
    const char* text;
  };
  for (const F& f : std::vector<F>{{0.9, "0.9"},
                                   {80, "80.0"},
                                   {123.456, "123.456"},
                                   {0.0001, "0.0001"},
                                   {0.00009, "9e-05"},
                                   {1e-7, "1e-07"},
                                   {-2.5e-7, "-2.5e-07"},
                                   {1e15, "1000000000000000.0"},
                                   {9999999999999998.0, "9999999999999998.0"},
                                   {1e16, "1e+16"},
                                   {-1e16, "-1e+16"},
                                   {1.5e16, "1.5e+16"},
                                   {1e100, "1e+100"},
                                   {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                                   {std::numeric_limits<double>::denorm_min(), "5e-324"},
                                   {0.0, "0.0"},
                                   {-0.0, "-0.0"},
                                   {2.5, "2.5"},
                                   {-0.5, "-0.5"},
                                   {std::nextafter(0.0001, 0.0), "9.999999999999999e-05"},
                                   {std::numeric_limits<double>::infinity(), "Infinity"},
                                   {-std::numeric_limits<double>::infinity(), "-Infinity"},
                                   {std::nan(""), "NaN"},
                                   {-std::nan(""), "NaN"}}) {
    EXPECT_EQ(float_repr(f.v), f.text);
  }
}

}  // namespace
}  // namespace orvan::mutscan
