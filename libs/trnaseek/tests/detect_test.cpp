// Gene names and genetic codes, the filing of candidates, and the tails and scans of detection.
#include "detect/detect.hpp"

#include <gtest/gtest.h>

#include <random>

#include "detect/gene.hpp"
#include "display/names.hpp"
#include "helpers.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {
namespace {

std::vector<std::uint8_t> codes_of(const std::string& bases) {
  std::vector<std::uint8_t> v;
  for (char c : bases) v.push_back(c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : c == 'T' ? 3 : 4);
  return v;
}

TEST(Names, AnticodonLookupUnderTheCodes) {
  struct Case {
    int code;
    std::string anticodon;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{1, "gca", "Cys"},
                                         {1, "cta", "Pyl"},
                                         {6, "cta", "Gln"},
                                         {1, "tca", "SeC"},
                                         {4, "tca", "Trp"},
                                         {0, "tat", "(Ile|Met)"},
                                         {0, "ttt", "(Lys|Asn)"},
                                         {2, "tct", "Stop"},
                                         {3, "tag", "Thr"},
                                         {22, "tga", "Stop"},
                                         {33, "tta", "Tyr"},
                                         {11, "cat", "Met"},
                                         {34, "cat", "???"}}) {
    auto b = [](char ch) { return ch == 'a' ? 0 : ch == 'c' ? 1 : ch == 'g' ? 2 : 3; };
    EXPECT_EQ(amino_acid(c.code, b(c.anticodon[0]), b(c.anticodon[1]), b(c.anticodon[2])), c.name)
        << c.code << " " << c.anticodon;
  }
  EXPECT_EQ(amino_acid(1, 2, 4, 0), "???");
}

// Where the finder's codes part from the published table of the same number, its own reading holds.
TEST(Names, TheFindersOwnCodesHoldWhereThePublishedTablesDiffer) {
  struct Case {
    int code;
    std::string anticodon;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{21, "ttt", "Lys"},
                                         {21, "tat", "Met"},
                                         {23, "cag", "Ser"},
                                         {23, "taa", "Stop"},
                                         {32, "cta", "Pyl"},
                                         {7, "tca", "SeC"},
                                         {20, "cta", "Pyl"},
                                         {0, "cct", "(Arg|Stop|Ser|Gly)"},
                                         {0, "tca", "(Stop|Trp)"},
                                         {16, "cta", "Leu"},
                                         {25, "tca", "Gly"}}) {
    auto b = [](char ch) { return ch == 'a' ? 0 : ch == 'c' ? 1 : ch == 'g' ? 2 : 3; };
    EXPECT_EQ(amino_acid(c.code, b(c.anticodon[0]), b(c.anticodon[1]), b(c.anticodon[2])), c.name)
        << c.code << " " << c.anticodon;
  }
}

TEST(Names, EveryStandardCodonAgreesWithAnIndependentTable) {
  const std::string letters = "ACGT";
  for (int i = 0; i < 64; ++i) {
    std::string codon{letters[i / 16], letters[(i / 4) % 4], letters[i % 4]};
    int v = codon_value(11, i / 16, (i / 4) % 4, i % 4);
    char expected = test::translate_standard(codon);
    char got = v >= 20 && v <= 22 ? '*' : amino_acid_letter(11, 3 - i % 4, 3 - (i / 4) % 4, 3 - i / 16);
    EXPECT_EQ(got, expected) << codon;
  }
}

Gene trna_gene(int cloop, const std::string& loop_bases) {
  Gene g;
  g.genetype = 0;
  g.anticodon = 10;
  g.cloop = cloop;
  g.dstem = 4;
  g.tstem = 5;
  auto b = [](char ch) { return ch == 'a' ? 0 : ch == 'c' ? 1 : ch == 'g' ? 2 : ch == 't' ? 3 : 4; };
  for (std::size_t i = 0; i < loop_bases.size(); ++i) g.seq[9 + i] = static_cast<std::int8_t>(b(loop_bases[i]));
  return g;
}

TEST(Names, GeneNames) {
  SearchSwitches sw;
  EXPECT_EQ(gene_name(trna_gene(7, "tgcat"), true, sw), "tRNA-Cys(gca)");
  EXPECT_EQ(gene_name(trna_gene(7, "tgna"), true, sw), "tRNA-\?\?\?(g.a)");
  EXPECT_EQ(gene_name(trna_gene(6, "tgcat"), true, sw), "tRNA-?(Ala)(Cys)gc");
  Gene mt = trna_gene(7, "tgcat");
  mt.dstem = 0;
  mt.tstem = 0;
  sw.search_mt = 1;
  EXPECT_EQ(gene_name(mt, true, sw).rfind("D-loop TV-loop mtRNA-", 0), 0u);
  Gene tm;
  tm.genetype = 1;
  EXPECT_EQ(gene_name(tm, true, sw), "tmRNA");
  tm.asst = 60;
  EXPECT_EQ(gene_name(tm, true, sw), "tmRNA (Permuted)");
}

Gene candidate(int type, std::int64_t index, int nbase, double energy) {
  Gene g;
  g.genetype = type;
  g.start = g.pos = index;
  g.nbase = nbase;
  g.energy = energy;
  return g;
}

TEST(Slots, OverlapDecidesCompetition) {
  SearchSwitches sw;
  sw.linear = 1;
  const StrandPlace sense{1, 0};
  struct Case {
    std::int64_t second_index;
    double second_energy;
    std::size_t genes;
    double kept_energy;
  };
  // The first gene covers positions 101..180; a second from buffer index 137 (position 138)
  // overlaps it by 42 and stays; one from index 136 overlaps by 43 and competes.
  for (const Case& c : std::vector<Case>{
           {136, 150, 1, 150}, {136, 140, 1, 145}, {136, 145, 1, 145}, {137, 150, 2, 145}, {300, 150, 2, 145}}) {
    std::vector<Gene> genes;
    EXPECT_EQ(assign_slot(genes, candidate(0, 100, 80, 145), sense, sw, 10000, "seq").code, 1);
    SlotResult r = assign_slot(genes, candidate(0, c.second_index, 80, c.second_energy), sense, sw, 10000, "other");
    EXPECT_EQ(genes.size(), c.genes) << c.second_index << " " << c.second_energy;
    EXPECT_EQ(genes[0].energy, c.genes == 1 ? c.kept_energy : 145);
    EXPECT_EQ(genes[0].name, "seq");
    if (c.genes == 1) {
      EXPECT_EQ(r.code, c.second_energy > 145 ? 0 : 2);
    }
  }
  // The other strand does not compete.
  std::vector<Gene> genes;
  assign_slot(genes, candidate(0, 100, 80, 145), sense, sw, 10000, "seq");
  assign_slot(genes, candidate(0, 100, 80, 150), StrandPlace{1000, 1}, sw, 10000, "seq");
  EXPECT_EQ(genes.size(), 2u);
  EXPECT_EQ(genes[1].sense, 1);
  EXPECT_EQ(genes[1].stop, 1000 - 100 - 1);
  EXPECT_EQ(genes[1].start, 1000 - 100 - 80);
}

TEST(Slots, TmrnaNeedsNinetyPercentOverlap) {
  SearchSwitches sw;
  sw.linear = 1;
  const StrandPlace sense{1, 0};
  for (auto [shift, expected] : std::vector<std::pair<int, std::size_t>>{{30, 1}, {36, 2}, {0, 1}}) {
    std::vector<Gene> genes;
    assign_slot(genes, candidate(1, 100, 360, 400), sense, sw, 100000, "s");
    assign_slot(genes, candidate(1, 100 + shift, 360, 410), sense, sw, 100000, "s");
    EXPECT_EQ(genes.size(), expected) << shift;
  }
}

TEST(Slots, CircularWrapAndNameCut) {
  SearchSwitches sw;
  const StrandPlace place{-50, 0};
  std::vector<Gene> genes;
  const std::string long_name(150, 'n');
  assign_slot(genes, candidate(0, 10, 120, 140), place, sw, 1000, long_name);
  ASSERT_EQ(genes.size(), 1u);
  EXPECT_EQ(genes[0].start, 960);  // position -40 of a circular sequence of 1000
  EXPECT_EQ(genes[0].stop, 79);
  EXPECT_EQ(genes[0].name.size(), 99u);
  // A gene just after the origin competes with the one across it (overlap 78).
  assign_slot(genes, candidate(0, 0, 80, 150), StrandPlace{1, 0}, sw, 1000, "x");
  ASSERT_EQ(genes.size(), 1u);
  EXPECT_EQ(genes[0].start, 1);
  EXPECT_EQ(genes[0].energy, 150);
  EXPECT_EQ(genes[0].name.size(), 99u);
}

TEST(Detect, TailCounts) {
  SearchSwitches sw;
  struct Case {
    std::string bases;  // discriminator and the three after it
    int divergent;
    int tail, quality;
  };
  for (const Case& c : std::vector<Case>{{"ACCA", 0, 4, 4},
                                         {"ACCG", 0, 3, 3},
                                         {"ACGA", 0, 2, 2},
                                         {"AGCA", 0, 1, 1},
                                         {"AGGA", 1, 4, 2},
                                         {"ACCT", 1, 3, 2},
                                         {"AGCT", 1, 3, 2},
                                         {"GGGT", 1, 1, 0}}) {
    sw.tail_divergence = c.divergent;
    auto codes = codes_of(c.bases);
    Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    auto [tail, quality] = count_tail(s, 0, sw);
    EXPECT_EQ(tail, c.tail) << c.bases << " " << c.divergent;
    EXPECT_EQ(quality, c.quality) << c.bases << " " << c.divergent;
  }
}

TEST(Detect, TarmScanLimitsAndShortBuffers) {
  SearchSwitches sw;
  sw.left_scan_offset = sw.right_scan_offset = 0;
  std::vector<StemHit> hits;
  std::string messages;
  auto tiny = codes_of("GTTC");
  scan_tstem_hits(Strand{tiny.data(), 4}, sw, hits, messages);
  EXPECT_TRUE(hits.empty());
  // A strong T-arm repeated many times: the list stops at 3000 with one message.
  std::string unit = "GCGGGTTCGAATCCCGC";
  std::string many;
  while (many.size() < 60000) many += unit;
  auto codes = codes_of(many);
  scan_tstem_hits(Strand{codes.data(), static_cast<std::int64_t>(codes.size())}, sw, hits, messages);
  EXPECT_EQ(hits.size(), 3000u);
  EXPECT_EQ(messages, "Too many tstem hits\n");
  for (const StemHit& h : hits) EXPECT_GE(h.energy, sw.tarm_threshold);
}

TEST(Detect, VariableHairpinThreshold) {
  // A hairpin of five pairs scores 3; a loop under 5 bases costs 12.
  auto codes = codes_of("GGGGCAAAAAGCCCCAAA");
  Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  EXPECT_EQ(var_hairpin_score(s, 0, 4), -12.0);
  EXPECT_EQ(var_hairpin_score(s, 0, 18), 3.0);
}

}  // namespace
}  // namespace orvan::trnaseek
