// Mutation detection: codon walk, gapped codons, RNA and promoter walks, gene dispatch.
#include "orvan/mutscan/mismatch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "orvan/mutscan/db.hpp"
#include "orvan/mutscan/hitcore.hpp"
#include "orvan/mutscan/results.hpp"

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

// A divergent stretch of a real ompK36 allele (codons 266-326 as the local search aligns them): the
// sample holds seven more codons, in frame, but the gap runs are scattered. The walk must not read
// the sample out of its frame and call a stop or frameshift its bases do not give.
TEST(CodonWalk, ScatteredGapsOfADivergentStretchGiveNoFalseStopOrFrameshift) {
  const std::string ref =
      "GCGAC-C----C-GCG-C--CGGT---TCC----CT----G-"
      "GGCTTTGCTAACAAAGCGCAGAACTTCGAAGTGGTTGCTCAGTACCAGTTCGACTTCGGTCTGCGTCCGTCCGTGGCTTACCTGCAGTCTAAAGGTAAGGATCTGGAAGGCT"
      "ACGGCGACCAGGACATCCTGAAATATGTT";
  const std::string sample =
      "GCAACTCGTTTCAGCGGCAACGGAGAATCTGATTCTATTAGCGGTTTTGCTAACAAAGCACAGAACTTCGAAGTGGTTGCTCAGTACCAGTTCGACTTCGGTCTGCGTCCGT"
      "CCGTGGCTTACCTGCAGTCTAAAGGTAAGGACATCGAAGGTTACGGCGACCAGGACCTGCTGAAATATGTT";
  ASSERT_EQ(translate_chunks(strip_gaps(sample)).find('*'), std::string::npos);
  ASSERT_EQ(strip_gaps(sample).size() % 3, 0u);
  for (const FoundMutation& m : find_codon_mutations(ref, sample, 796, false, false)) {
    EXPECT_NE(m.sample_aa, "*") << m.name;
    EXPECT_EQ(m.name.find("Frameshift"), std::string::npos) << m.name;
    EXPECT_EQ(m.name.find("Premature"), std::string::npos) << m.name;
  }
}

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
  // A hit that starts on the promoter's last base: that base is -1, a promoter change, and
  // the coding part still begins at codon 1.
  struct Edge {
    std::int64_t start;
    const char* ref;
    const char* sample;
    std::vector<std::pair<std::string, std::int64_t>> names;
  };
  std::vector<Edge> edges = {
      {6, "CATGTCTGGT", "GATGTTTGGT", {{"n.-1C>G", -1}, {"p.S2F", 2}}},
      {6, "CATGTCTGGT", "CATGTTTGGT", {{"p.S2F", 2}}},
      // a hit that ends two bases short of the coding start: its last base is -3
      {1, "TTGA", "TTGC", {{"n.-3A>C", -3}}},
  };
  for (const Edge& e : edges) {
    std::vector<std::pair<std::string, std::int64_t>> got;
    for (const auto& m : find_mutations(db, "amp-promoter", e.start, e.ref, e.sample)) got.emplace_back(m.name, m.position);
    EXPECT_EQ(got, e.names) << e.start << " " << e.sample;
  }
}

// An indel inside a repeat can be aligned at any of its places; every placement gives the 3'-most
// one, and gaps next to a mismatch or to the other text's gap stay where they are.
TEST(IndelNormalForm, GapRunsMoveToTheirThreePrimeMostPlace) {
  struct Shift {
    const char* ref;
    const char* sample;
    const char* ref_after;
    const char* sample_after;
  };
  for (const Shift& c : std::vector<Shift>{
           // deletion of one A from AAAA, wherever it was put
           {"CAAAAG", "C-AAAG", "CAAAAG", "CAAA-G"},
           {"CAAAAG", "CAA-AG", "CAAAAG", "CAAA-G"},
           // codon deletion in a repeat (GTT GCA, GTT deleted): moves through the G
           {"GTTGCA", "---GCA", "GTTGCA", "G---CA"},
           // insertion of GAC after GTC of GTC GGC: to the 3'-most of its places
           {"GT---CGGC", "GTCGACGGC", "GTCG---GC", "GTCGACGGC"},
           {"---GTCGGC", "GACGTCGGC", "G---TCGGC", "GACGTCGGC"},
           // a mismatch after the run stops it; so does the end
           {"CAAATG", "C-AACG", "CAAATG", "CAA-CG"},
           {"CAA", "CA-", "CAA", "CA-"},
           // lower-case bases compare as upper-case ones
           {"caaaag", "c-aaag", "caaaag", "caaa-g"},
       }) {
    std::string ref = c.ref, sample = c.sample;
    shift_gaps_to_3prime(ref, sample);
    EXPECT_EQ(ref, c.ref_after) << c.ref << " / " << c.sample;
    EXPECT_EQ(sample, c.sample_after) << c.ref << " / " << c.sample;
  }
}

// The two roads align one change differently; the names, and so the lookups, are the same.
TEST(IndelNormalForm, OneChangeOneNameWhereverTheGapWas) {
  // ...GTC GGC...: GAC inserted after GTC, aligned three ways; then GTT deleted from GTT GCA.
  const std::string ins_ref = "ATGAAAGTCGGCTTTTAA", ins_sample = "ATGAAAGTCGACGGCTTTTAA";
  std::vector<std::string> names;
  for (std::size_t gap : {8u, 9u, 10u}) {
    std::string ref = ins_ref;
    ref.insert(gap, "---");
    auto found = find_codon_mutations(ref, ins_sample, 1, false, false);
    ASSERT_EQ(found.size(), 1u) << ref;
    names.push_back(found[0].name + " " + found[0].ref_codon + ">" + found[0].sample_codon);
  }
  EXPECT_EQ(names, std::vector<std::string>(3, "p.G4_G4delinsDG G---GC>GACGGC"));
  const std::string del_ref = "ATGAAAGTTGCATTTTAA";
  for (const char* sample : {"ATGAAA---GCATTTTAA", "ATGAAAG---CATTTTAA"}) {
    auto found = find_codon_mutations(del_ref, sample, 1, false, false);
    ASSERT_EQ(found.size(), 1u) << sample;
    EXPECT_EQ(found[0].name, "p.V3_A4delinsA") << sample;
  }
}

// A listed insertion (ompK36, GAC after codon 134, which the table writes GGC -> GGCGAC) is known
// whichever of its places the aligner gave it; an insertion ahead of a promoter entry's coding
// start is a promoter change, not a frameshift of codon 1.
TEST(IndelNormalForm, ListedInsertionIsKnownAndPromoterGapStaysUpstream) {
  Args a;
  a.db_path = std::string(ORVAN_TEST_DIR) + "/tests/data/db";
  a.species = "klebsiella_pneumoniae";
  MutationDatabase db = load_database(a);
  std::string gene;
  {
    std::ifstream in(std::string(ORVAN_TEST_DIR) + "/tests/data/db/klebsiella_pneumoniae/ompK36.fsa");
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '>') gene += line;
  }
  ASSERT_EQ(gene.substr(399, 6), "GGCGAC");
  const std::string sample = gene.substr(0, 402) + "GAC" + gene.substr(402);
  for (std::size_t gap : {402u, 403u, 405u}) {
    std::string ref = gene;
    ref.insert(gap, "---");
    auto found = find_mutations(db, "ompK36", 1, ref, sample);
    ASSERT_EQ(found.size(), 1u) << gap;
    const KnownMutation* known = lookup_known_mutation(db, "ompK36", found[0]);
    ASSERT_NE(known, nullptr) << gap << " " << found[0].name << " " << found[0].position << " " << found[0].end_position
                              << " " << found[0].sample_codon << " " << found[0].sample_aa;
    EXPECT_EQ(known->pmids, std::vector<std::string>{"6001"});
  }

  std::string template_seq;
  {
    std::ifstream in(std::string(ORVAN_TEST_DIR) +
                     "/tests/data/db/klebsiella_pneumoniae/ompK36-promoter-size-30bp.fsa");
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '>') template_seq += line;
  }
  std::string ref = template_seq, with_insertion = template_seq;
  ref.insert(30, "-");
  with_insertion.insert(30, "T");
  if (with_insertion[29] == 'T' || with_insertion[31] == 'T') with_insertion[30] = 'C';
  ASSERT_NE(db.promoter_sizes.find("ompK36-promoter"), nullptr);
  auto found = find_mutations(db, "ompK36-promoter", 1, ref, with_insertion);
  ASSERT_EQ(found.size(), 1u) << found.back().name;
  EXPECT_EQ(found[0].name.rfind("n.", 0), 0u) << found[0].name;
  EXPECT_EQ(found[0].kind, "ins");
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
