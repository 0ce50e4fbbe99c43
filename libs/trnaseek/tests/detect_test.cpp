// Gene names and genetic codes, the filing of candidates, and the tails and scans of detection.
#include "detect/detect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>

#include "detect/gene.hpp"
#include "display/names.hpp"
#include "helpers.hpp"
#include "pipeline/search.hpp"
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

// Every anticodon of every code: the standard code, and where each other code departs from it.
TEST(Names, EveryCodeReadsItsTable) {
  const std::vector<std::string> standard = {
      "aaa Phe", "aac Val", "aag Leu", "aat Ile", "aca Cys", "acc Gly", "acg Arg", "act Ser",
      "aga Ser", "agc Ala", "agg Pro", "agt Thr", "ata Tyr", "atc Asp", "atg His", "att Asn",
      "caa Leu", "cac Val", "cag Leu", "cat Met", "cca Trp", "ccc Gly", "ccg Arg", "cct Arg",
      "cga Ser", "cgc Ala", "cgg Pro", "cgt Thr", "cta Pyl", "ctc Glu", "ctg Gln", "ctt Lys",
      "gaa Phe", "gac Val", "gag Leu", "gat Ile", "gca Cys", "gcc Gly", "gcg Arg", "gct Ser",
      "gga Ser", "ggc Ala", "ggg Pro", "ggt Thr", "gta Tyr", "gtc Asp", "gtg His", "gtt Asn",
      "taa Leu", "tac Val", "tag Leu", "tat Ile", "tca SeC", "tcc Gly", "tcg Arg", "tct Arg",
      "tga Ser", "tgc Ala", "tgg Pro", "tgt Thr", "tta Stop", "ttc Glu", "ttg Gln", "ttt Lys",
  };
  const std::map<int, std::vector<std::string>> departures = {
      {0, {"cct (Arg|Stop|Ser|Gly)", "tat (Ile|Met)", "tca (Stop|Trp)", "tct (Arg|Stop|Ser|Gly)", "ttt (Lys|Asn)"}},
      {2, {"cct Stop", "tat Met", "tca Trp", "tct Stop"}},
      {3, {"aag Thr", "cag Thr", "gag Thr", "tag Thr", "tat Met", "tca Trp"}},
      {4, {"tca Trp"}},
      {5, {"cct Ser", "tat Met", "tca Trp", "tct Ser"}},
      {6, {"cta Gln", "tta Gln"}},
      {9, {"cct Ser", "tca Trp", "tct Ser", "ttt Asn"}},
      {10, {"tca Cys"}},
      {12, {"cag Ser"}},
      {13, {"cct Gly", "tat Met", "tca Trp", "tct Gly"}},
      {14, {"cct Ser", "tca Trp", "tct Ser", "tta Tyr", "ttt Asn"}},
      {15, {"cta Gln"}},
      {16, {"cta Leu"}},
      {21, {"cct Ser", "tat Met", "tca Trp", "tct Ser"}},
      {22, {"cta Leu", "tga Stop"}},
      {23, {"cag Ser", "taa Stop"}},
      {24, {"cct Lys", "tca Trp", "tct Ser"}},
      {25, {"tca Gly"}},
      {26, {"cag Ala"}},
      {27, {"cta Gln", "tca Trp", "tta Gln"}},
      {28, {"cta Gln", "tca Trp", "tta Gln"}},
      {29, {"cta Tyr", "tta Tyr"}},
      {30, {"cta Glu", "tta Glu"}},
      {31, {"cta Glu", "tca Trp", "tta Glu"}},
      {33, {"cct Lys", "tca Trp", "tct Ser", "tta Tyr"}},
  };
  auto b = [](char ch) { return ch == 'a' ? 0 : ch == 'c' ? 1 : ch == 'g' ? 2 : 3; };
  for (int code = 0; code < 34; ++code) {
    std::map<std::string, std::string> expected;
    for (const std::string& e : standard) expected[e.substr(0, 3)] = e.substr(4);
    if (auto d = departures.find(code); d != departures.end())
      for (const std::string& e : d->second) expected[e.substr(0, 3)] = e.substr(4);
    for (const auto& [anticodon, name] : expected)
      EXPECT_EQ(amino_acid(code, b(anticodon[0]), b(anticodon[1]), b(anticodon[2])), name)
          << "code " << code << " " << anticodon;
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

// Overlapping tRNAs: one with an intron goes when a higher-scoring tRNA on its strand overlaps it
// by more than 42 positions; any lower-scoring one of such a pair goes; equal scores keep both;
// the other strand does not compete; with overlay on, a pair of very different lengths is left.
TEST(Search, OverlapRemoval) {
  auto trna = [](std::int64_t start, std::int64_t stop, double score, int intron, int strand = 0) {
    Gene g;
    g.genetype = 0;
    g.start = start;
    g.stop = stop;
    g.energy = score;
    g.nintron = intron;
    g.sense = strand;
    return g;
  };
  SearchSwitches sw;
  sw.max_intron = 3000;
  struct Case {
    std::vector<Gene> genes;
    std::vector<bool> kept;
    bool overlay = false;
  };
  const std::vector<Case> cases{
      {{trna(100, 200, 120, 20), trna(157, 240, 140, 0)}, {false, true}},              // 43 shared: removed
      {{trna(100, 200, 120, 20), trna(158, 240, 140, 0)}, {true, true}},               // 42: both stay
      {{trna(100, 200, 150, 0), trna(150, 240, 140, 0)}, {true, false}},               // the lower one goes
      {{trna(100, 200, 140, 0), trna(150, 240, 140, 0)}, {true, true}},                // equal scores
      {{trna(100, 200, 120, 20), trna(150, 240, 140, 0, 1)}, {true, true}},            // other strand
      {{trna(950, 40, 120, 20), trna(980, 90, 140, 0)}, {false, true}},                // across the origin
      {{trna(100, 400, 120, 200), trna(300, 380, 140, 0)}, {true, true}, true},       // overlay: 300 vs 80
      {{trna(100, 200, 120, 20), trna(150, 240, 140, 0)}, {false, true}, true},        // overlay: 100 vs 90
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    sw.intron_overlay = cases[c].overlay ? 1 : 0;
    std::vector<Gene> genes = cases[c].genes;
    remove_overlaps(genes, sw, 1000);
    for (std::size_t i = 0; i < genes.size(); ++i)
      EXPECT_EQ(genes[i].energy >= 0, cases[c].kept[i]) << "case " << c << " gene " << i;
  }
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

// The scans as first written, one place at a time with no prefilter beyond the pair counts:
// the vector scans must give the same hits, in the same order, with the same energies.
std::vector<StemHit> plain_tstem_hits(const Strand& s, const SearchSwitches& sw, std::string& messages) {
  std::vector<StemHit> hits;
  const bool alt = sw.threshold_scale < 1.0 || sw.search_tmrna;
  const unsigned weight[6] = {0x0100, 0x0002, alt ? 0x2220u : 0x2000u, 0x0220, 0, 0};
  const std::int64_t left = sw.left_scan_offset, n = s.n;
  if (left + 5 >= n) return hits;
  const std::int64_t end = std::min(n, n - sw.right_scan_offset + 8);
  for (std::int64_t i = left + 6; i < end; ++i) {
    unsigned count = 0;
    for (int m = 0; m < 4; ++m) count += (weight[s.at(i - m)] >> (4 * m)) & 0xF;
    if (i < 6 || count < sw.tstem_scan_threshold) continue;
    for (int stem = 4; stem <= 5; ++stem) {
      const std::int64_t p = i - 2 - stem;
      if (stem == 5 && !(i - 6 > 0 && i - 7 >= left)) break;
      if (p >= n - sw.right_scan_offset || p + stem + 4 >= n) continue;
      for (int loop = 5; loop <= 9; ++loop) {
        const std::int64_t l0 = p + stem, r0 = l0 + loop;
        if (r0 + stem - 1 >= n) continue;
        double e = 3.0 * count + stem_pair(s.at(l0), s.at(l0 + 4));
        for (int k = 0; k < stem; ++k) e += stem_pair(s.at(p + k), s.at(r0 + stem - 1 - k));
        e -= 3.0 * (std::abs(loop - 7) + 5 - stem);
        e += 2.0 * ((s.at(r0 - 4) == 2) + (s.at(r0 - 3) == 0) + (s.at(r0 - 1) == 3) + (s.at(r0) == 1) +
                    (s.at(r0 + 1) == 1));
        if (e < sw.tarm_threshold) continue;
        if (hits.size() >= 3000) {
          messages += "Too many tstem hits\n";
          return hits;
        }
        hits.push_back({p, e, stem, loop});
      }
    }
  }
  return hits;
}

std::vector<StemHit> plain_astem5_hits(const Strand& s, std::int64_t first, std::int64_t last, std::int64_t astem3,
                                       double ethresh, double cthresh, std::string& messages) {
  std::vector<StemHit> hits;
  for (std::int64_t q = first; q <= last; ++q) {
    int count = 0;
    double e = 0;
    for (int k = 0; k < 7; ++k) count += pair_count(s.at(q + k), s.at(astem3 + 6 - k));
    if (count < cthresh) continue;
    for (int k = 0; k < 7; ++k) e += stem_pair(s.at(q + k), s.at(astem3 + 6 - k));
    if (e < ethresh) continue;
    if (hits.size() >= 3000) {
      messages += "Too many astem5 hits\n";
      return hits;
    }
    hits.push_back({q, e, 7, 0});
  }
  return hits;
}

void expect_same_hits(const std::vector<StemHit>& got, const std::vector<StemHit>& want, const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].pos, want[i].pos) << label << " hit " << i;
    EXPECT_EQ(got[i].energy, want[i].energy) << label << " hit " << i;
    EXPECT_EQ(got[i].stem, want[i].stem) << label << " hit " << i;
    EXPECT_EQ(got[i].loop, want[i].loop) << label << " hit " << i;
  }
}

// Random strands, G+C-rich and with unknown (4) and padding (5) codes, under thresholds that let
// few, many and all places through, near the strand's ends and up to the hit limits.
TEST(Detect, StemScansMatchThePlainScans) {
  struct Case {
    const char* label;
    int length;
    double gc;         // share of G and C among the known bases
    double unknown;    // share of codes 4 and 5
    double tarm;       // T-arm energy threshold
    double tstem_scan; // T-arm count threshold
    bool alt;          // the tmRNA weights of the T-arm count
    int offset;        // left and right scan offsets
    double astem, astem_scan;
  };
  const Case cases[] = {
      {"defaults", 20000, 0.5, 0.0, 29.0, 4.0, true, 122, 7.5, 8.0},
      {"tRNA weights", 20000, 0.5, 0.0, 29.0, 4.0, false, 122, 7.5, 8.0},
      {"G+C rich", 20000, 0.7, 0.01, 29.0, 4.0, true, 122, 7.5, 8.0},
      {"unknown bases", 8000, 0.5, 0.2, 25.0, 3.0, true, 0, 6.0, 6.0},
      {"low thresholds, hit limits", 30000, 0.6, 0.0, 5.0, 0.0, true, 0, -20.0, 0.0},
      {"high thresholds", 20000, 0.6, 0.0, 45.0, 7.0, true, 10, 16.0, 12.0},
      {"unreachable thresholds", 5000, 0.5, 0.0, 200.0, 20.0, true, 0, 40.0, 15.0},
      {"exact energy thresholds", 20000, 0.5, 0.0, 29.5, 4.0, true, 0, 8.572, 8.0},
      {"short strand", 40, 0.5, 0.0, 20.0, 2.0, true, 0, 0.0, 4.0},
  };
  std::mt19937 rng(20261229);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(c.length));
    std::uniform_real_distribution<double> u(0, 1);
    for (auto& b : codes) {
      const double x = u(rng);
      if (x < c.unknown) {
        b = static_cast<std::uint8_t>(x < c.unknown / 2 ? 4 : 5);
      } else {
        const bool gc = u(rng) < c.gc;
        b = static_cast<std::uint8_t>(gc ? (u(rng) < 0.5 ? 1 : 2) : (u(rng) < 0.5 ? 0 : 3));
      }
    }
    const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    SearchSwitches sw;
    sw.tarm_threshold = c.tarm;
    sw.tstem_scan_threshold = c.tstem_scan;
    sw.search_tmrna = c.alt ? 1 : 0;
    sw.left_scan_offset = sw.right_scan_offset = c.offset;
    std::vector<StemHit> hits;
    std::string messages, want_messages;
    scan_tstem_hits(s, sw, hits, messages);
    expect_same_hits(hits, plain_tstem_hits(s, sw, want_messages), std::string(c.label) + " T-arm");
    EXPECT_EQ(messages, want_messages) << c.label;

    // Acceptor scans from every T-arm place's 3' end, over ranges that run off either end.
    const std::int64_t n = s.n;
    for (std::int64_t astem3 : {std::int64_t{0}, n / 3, n / 2 + 1, n - 10, n - 3}) {
      for (auto [first, last] : {std::pair<std::int64_t, std::int64_t>{0, std::min<std::int64_t>(n - 1, 571)},
                                 {std::max<std::int64_t>(0, n / 2 - 571), n / 2 - 30},
                                 {std::max<std::int64_t>(0, n - 600), n - 1},
                                 {std::max<std::int64_t>(0, n - 17), n + 5}}) {
        messages.clear();
        want_messages.clear();
        scan_astem5_hits(s, first, last, astem3, c.astem, c.astem_scan, hits, messages);
        const std::string label = std::string(c.label) + " acceptor " + std::to_string(astem3) + " " +
                                  std::to_string(first) + ".." + std::to_string(last);
        expect_same_hits(hits, plain_astem5_hits(s, first, last, astem3, c.astem, c.astem_scan, want_messages), label);
        EXPECT_EQ(messages, want_messages) << label;
      }
    }
  }
}

// The hairpin after a stop codon, counted pair by pair as first written: the best run of up to
// eight antiparallel pairs between the upstream and downstream stretches.
double plain_stop_hairpin(const Strand& s, std::int64_t k) {
  if (k < 20 || k + 20 >= s.n) return 0;
  auto complementary = [](int a, int b) {
    return a <= 3 && b <= 3 && (a + b == 3 || (a == 2 && b == 3) || (a == 3 && b == 2));
  };
  int best = 0;
  for (int e = 7; e < 16; ++e) {
    for (int d = 0; d < 18; ++d) {
      int count = 0;
      for (int j = 0; j < 8 && d + j < 18; ++j) count += complementary(s.at(k - 20 + e - j), s.at(k + 3 + d + j));
      best = std::max(best, count);
    }
  }
  return 2.0 * best;
}

// The upstream stem bonus as first written: any five antiparallel pairs within reach.
double plain_upstream_bonus(const Strand& s, std::int64_t x) {
  if (x <= 19) return 0;
  auto complementary = [](int a, int b) {
    return a <= 3 && b <= 3 && (a + b == 3 || (a == 2 && b == 3) || (a == 3 && b == 2));
  };
  for (int t = 0; t < 16; ++t) {
    for (std::int64_t u = x - 34 - t; u + 4 <= x - 8 - t; ++u) {
      bool all = true;
      for (int j = 0; j < 5 && all; ++j) all = complementary(s.at(x - 5 - t + j), s.at(u + 4 - j));
      if (all) return 15.0;
    }
  }
  return 0;
}

TEST(Detect, HairpinScoresMatchThePlainCounts) {
  std::mt19937 rng(7);
  // Random strands, one with long complementary stretches planted so that high counts occur,
  // and unknown codes.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::uint8_t> codes(3000);
    for (auto& b : codes) b = static_cast<std::uint8_t>(rng() % (round == 2 ? 6 : 4));
    if (round == 1) {
      for (std::size_t at = 100; at + 60 < codes.size(); at += 97) {
        for (int j = 0; j < 8; ++j) codes[at + 30 + j] = static_cast<std::uint8_t>(3 - codes[at + 14 - j]);
      }
    }
    const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    int high = 0, bonus = 0;
    for (std::int64_t k = 0; k < s.n + 5; ++k) {
      const double want = plain_stop_hairpin(s, k);
      ASSERT_EQ(stop_hairpin_score(s, k), want) << "round " << round << " at " << k;
      high += want >= 14.0;
      const double want_bonus = plain_upstream_bonus(s, k);
      ASSERT_EQ(upstream_stem_bonus(s, k), want_bonus) << "round " << round << " at " << k;
      bonus += want_bonus > 0;
    }
    if (round == 1) {
      EXPECT_GT(high, 10);
    }
    // Both answers occur.
    EXPECT_GT(bonus, 0);
    EXPECT_LT(bonus, s.n);
  }
}

// Resume scans of overlapping ranges, as the T-arms of one strand buffer make them, read the
// places they share from the memo: the same hits as scans without it, on this buffer and after
// the memo is started for another.
TEST(Detect, ResumeScansWithTheMemoMatchThoseWithout) {
  std::mt19937 rng(11);
  auto strand_of = [&rng](std::size_t n) {
    std::vector<std::uint8_t> codes(n);
    for (auto& b : codes) b = static_cast<std::uint8_t>(rng() % 4);
    // Resume motifs (ATAA.TGC) with the tag's alanine codons and stops around them.
    for (std::size_t at = 50; at + 60 < n; at += 131) {
      const auto motif = codes_of("ATAAATGCAGCGCTGCTGCAGCTTAA");
      std::copy(motif.begin(), motif.end(), codes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return codes;
  };
  ResumeMemo memo;
  for (int round = 0; round < 2; ++round) {
    const auto codes = strand_of(round == 0 ? 4000 : 2500);
    const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    for (bool strict : {false, true}) {
      memo.start(s.n);
      std::size_t found = 0;
      for (std::int64_t w = 0; w + 7 < s.n; w += 37) {
        std::vector<StemHit> with, without;
        std::string m1, m2;
        scan_resume_hits(s, w, 9.0, strict, with, m1, &memo);
        scan_resume_hits(s, w, 9.0, strict, without, m2);
        const std::string label = "round " + std::to_string(round) + (strict ? " strict" : "") + " from " +
                                  std::to_string(w);
        expect_same_hits(with, without, label);
        EXPECT_EQ(m1, m2) << label;
        found += with.size();
      }
      EXPECT_GT(found, 0u) << round << " " << strict;
    }
  }
}

// One D-arm hit of a scan by its place, stem and loop (nullptr when the scan has none).
const DArmHit* darm_hit(const std::vector<DArmHit>& hits, std::int64_t pos, int stem, int loop) {
  for (const DArmHit& h : hits)
    if (h.pos == pos && h.stem == stem && h.loop == loop) return &h;
  return nullptr;
}

TEST(Detect, DarmSpacerAndLoopAdjustments) {
  SearchSwitches sw;
  sw.darm_threshold = -1e9;  // every D-arm place stored, so the hits can be compared place by place
  std::vector<DArmHit> hits, other;
  // The D-stem at 18 with a three-pair stem, its loop from 21.
  const std::string before = "CACGTCATGCACGTCAGC" "GCA";
  const std::string after = "CGTACGCATGCACTGCATGCAGTCAGTCAGTC";
  {
    // Spacer 1 of one base (the D-stem at a + 8) scores 3.0 less than the same D-arm after a
    // spacer of two bases.
    auto codes = codes_of(before + "ACACACACACA" + after);
    const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    sw.spacer1_max = 1;
    scan_darm_hits(s, 10, 0.0, false, sw, hits);
    sw.spacer1_max = 2;
    scan_darm_hits(s, 9, 0.0, false, sw, other);
    for (int stem = 3; stem <= 4; ++stem) {
      for (int loop = 3; loop <= 11; ++loop) {
        const DArmHit* one = darm_hit(hits, 18, stem, loop);
        const DArmHit* two = darm_hit(other, 18, stem, loop);
        ASSERT_TRUE(one && two) << stem << " " << loop;
        EXPECT_DOUBLE_EQ(one->energy, two->energy - 3.0) << stem << " " << loop;
      }
    }
  }
  // With G as the second T-loop base, a D-loop longer than 4 bases gains 10.0 for two T in a row
  // and loses 12.0 for two G in a row, between its loop positions 2 and L - 2.
  struct Case {
    const char* loop;      // the bases from the first loop base on
    double delta[9];       // the change by the G of the T-loop, for loops of 3 to 11 bases
  };
  const Case cases[] = {
      {"AATTAAAAAAA", {0, 0, 10, 10, 10, 10, 10, 10, 10}},
      {"TTAAAAAAAAA", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ATTAAAAAAAA", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"AAGGAAAAAAA", {0, 0, -12, -12, -12, -12, -12, -12, -12}},
      {"AAAATTAAAAA", {0, 0, 0, 0, 10, 10, 10, 10, 10}},
      {"AATTGGAAAAA", {0, 0, 10, 10, -2, -2, -2, -2, -2}},
      {"AAAAAAAAATT", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  sw.spacer1_max = 3;
  for (const Case& c : cases) {
    auto codes = codes_of(before + c.loop + after);
    const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    scan_darm_hits(s, 10, 0.0, false, sw, hits);
    scan_darm_hits(s, 10, 0.0, true, sw, other);
    for (int loop = 3; loop <= 11; ++loop) {
      const DArmHit* plain = darm_hit(hits, 18, 3, loop);
      const DArmHit* g = darm_hit(other, 18, 3, loop);
      ASSERT_TRUE(plain && g) << c.loop << " " << loop;
      EXPECT_DOUBLE_EQ(g->energy - plain->energy, c.delta[loop - 3]) << c.loop << " loop " << loop;
    }
  }
  // At most 100 D-arm hits per acceptor hit.
  sw.spacer1_max = 10;
  auto codes = codes_of(before + "ACACACACACA" + after);
  const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  scan_darm_hits(s, 10, 0.0, false, sw, hits);
  EXPECT_EQ(hits.size(), 100u);
}

// The tag reading frame of a resume motif: its stop codon must begin within 101 bases of the
// motif's last base; the strict scan takes the first stop in frame and drops a frame ending
// before 13 bases, the plain scan takes the first stop ending 13 bases on or later.
TEST(Detect, ResumeFrameStops) {
  constexpr std::int64_t i = 20;  // the motif's last base; the frame starts at i - 1
  struct Case {
    const char* label;
    std::vector<std::pair<std::int64_t, std::string>> stops;  // codons put in at i + offset
    int strict_stem, plain_stem;                               // 0: no hit
  };
  const Case cases[] = {
      {"stop ending 13 on", {{11, "TAG"}}, 14, 14},
      {"first stop ending 10 on", {{8, "TAA"}, {11, "TAG"}}, 0, 14},
      {"stop beginning 98 on", {{98, "TGA"}}, 101, 101},
      {"stop beginning 101 on", {{101, "TGA"}}, 0, 0},
  };
  for (const Case& c : cases) {
    std::string bases(220, 'C');
    bases.replace(i - 7, 8, "ATAAATGC");  // the motif, count 12
    bases[i + 9] = 'A';                   // the strict scan lowers the count for anything else here
    for (const auto& [offset, codon] : c.stops) bases.replace(static_cast<std::size_t>(i + offset), 3, codon);
    auto codes = codes_of(bases);
    const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    for (bool strict : {true, false}) {
      std::vector<StemHit> hits;
      std::string messages;
      scan_resume_hits(s, 0, 12.0, strict, hits, messages);
      const int want = strict ? c.strict_stem : c.plain_stem;
      if (want == 0) {
        EXPECT_TRUE(hits.empty()) << c.label << (strict ? " strict" : " plain");
        continue;
      }
      ASSERT_EQ(hits.size(), 1u) << c.label << (strict ? " strict" : " plain");
      EXPECT_EQ(hits[0].pos, i - 1) << c.label;
      EXPECT_EQ(hits[0].stem, want) << c.label << (strict ? " strict" : " plain");
    }
  }
}

// The tRNA search goes on from a T-arm hit as the thresholds say: with the tmRNA search on or
// the thresholds scaled below 1, only when its energy less 6.0 per G among the first two T-loop
// bases reaches the T-arm threshold; at a scale of 1 or more without tmRNAs, always.
TEST(Detect, TarmAdmission) {
  struct Case {
    const char* loop;  // the first two T-loop bases
    double energy;
    bool tmrna;
    double scale;
    bool admitted;
  };
  const Case cases[] = {
      {"TT", 29.0, true, 1.0, true},   {"TT", 28.9, true, 1.0, false}, {"GT", 35.0, true, 1.0, true},
      {"GT", 34.9, true, 1.0, false},  {"TG", 34.9, true, 1.0, false}, {"GG", 41.0, true, 1.0, true},
      {"GG", 40.9, true, 1.0, false},  {"GG", 40.9, false, 0.95, false}, {"GG", 41.0, false, 0.95, true},
      {"GG", 0.0, false, 1.0, true},   {"TT", 0.0, false, 1.5, true},
  };
  for (const Case& c : cases) {
    auto codes = codes_of(std::string("GCGGG") + c.loop + "CGAATCCCGC");
    const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    SearchSwitches sw;
    sw.search_tmrna = c.tmrna ? 1 : 0;
    sw.threshold_scale = c.scale;
    const StemHit tarm{0, c.energy, 5, 7};
    EXPECT_EQ(tarm_admitted(s, tarm, sw), c.admitted) << c.loop << " " << c.energy << " " << c.tmrna << " " << c.scale;
  }
}

// The tmRNA of a real Klebsiella contig, searched alone on its strand: the best candidate.
struct TmrnaFound {
  bool found = false;
  Gene gene;
};

TmrnaFound best_tmrna(const std::vector<std::uint8_t>& codes, const SearchSwitches& sw) {
  const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  DetectWork work;
  DetectOutput out;
  tmi_detect(s, sw, StrandPlace{0, 0}, work, out);
  TmrnaFound best;
  for (const Candidate& c : out.candidates) {
    if (c.gene.genetype == 1 && (!best.found || c.gene.energy > best.gene.energy)) best = {true, c.gene};
  }
  return best;
}

// The upstream tmRNA's score: 10.0 for the A after its acceptor's 3' strand, and 15.0 less
// for a tag reading frame whose stop codon ends fewer than 24 bases after its start; and the same
// gene in its permuted form.
TEST(Detect, TmrnaScoreTermsAndPermutedForm) {
  auto records = test::read_fasta_gz(std::filesystem::path(std::string(ORVAN_SOURCE_DIR)) /
                                     "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
  std::string piece;
  for (auto& [name, seq] : records) {
    if (seq.size() > 40000 && seq.substr(26700, 500).find("GCAAACGACGAAAACTACGCTTTAGCAGCTTAA") != std::string::npos)
      piece = seq.substr(26000, 2000);
  }
  ASSERT_FALSE(piece.empty()) << "the tmRNA region was not found in the assembly";
  for (char& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  SearchSwitches sw;
  sw.search_trna = 0;
  sw.search_tmrna = 1;
  sw.left_scan_offset = sw.right_scan_offset = 0;
  const TmrnaFound base = best_tmrna(codes_of(piece), sw);
  ASSERT_TRUE(base.found);
  const Gene& g = base.gene;
  ASSERT_EQ(g.asst, 0) << "the upstream form";
  const std::int64_t a = g.pos;
  const std::int64_t tpos = a + g.nintron + g.var + g.dloop + 23;
  const std::int64_t astem3 = tpos + 2 * g.tstem + g.tloop;
  const std::int64_t tag = a + g.tps;  // the first base of the tag reading frame

  {
    std::string changed = piece;
    const bool was_a = changed[static_cast<std::size_t>(astem3 + 7)] == 'A';
    changed[static_cast<std::size_t>(astem3 + 7)] = was_a ? 'C' : 'A';
    const TmrnaFound other = best_tmrna(codes_of(changed), sw);
    ASSERT_TRUE(other.found);
    EXPECT_EQ(other.gene.pos, a);
    EXPECT_NEAR(other.gene.energy - g.energy, was_a ? -10.0 : 10.0, 1e-9);
  }

  // A stop codon put into the frame as its eighth codon (ending 23 bases on) or as its ninth
  // (26 bases on): the difference of the two tmRNAs is that of their resume hits, less 15.0.
  double energy[2], resume[2];
  for (int j : {8, 9}) {
    std::string changed = piece;
    changed.replace(static_cast<std::size_t>(tag + 3 * (j - 1)), 3, "TAA");
    const auto codes = codes_of(changed);
    const TmrnaFound other = best_tmrna(codes, sw);
    ASSERT_TRUE(other.found) << j;
    ASSERT_EQ(other.gene.pos, a) << j;
    ASSERT_EQ(other.gene.tps, g.tps) << j;
    energy[j - 8] = other.gene.energy;
    EXPECT_EQ(other.gene.tpe - other.gene.tps, 3 * j - 1) << j;
    std::vector<StemHit> hits;
    std::string messages;
    const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
    scan_resume_hits(s, std::max<std::int64_t>(0, tpos - 321), sw.resume_scan_threshold, sw.tm_strict, hits, messages);
    auto it = std::find_if(hits.begin(), hits.end(), [&](const StemHit& h) { return h.pos == tag; });
    ASSERT_NE(it, hits.end()) << j;
    resume[j - 8] = it->energy;
  }
  EXPECT_NEAR(energy[0] - energy[1], resume[0] - resume[1] - 15.0, 1e-9);

  // The same gene permuted: its 3' half (from the 8-pair stem's 3' strand to the tail) before its
  // 5' half. It is found with its acceptor's 5' strand downstream of the T-arm and reported from
  // 54 bases before the 8-pair stem's 3' strand.
  const std::int64_t q = tpos - 8 - g.var, tail_end = astem3 + 7 + 4;
  const std::string lead = piece.substr(0, 200);
  const std::string permuted = lead + piece.substr(static_cast<std::size_t>(q), static_cast<std::size_t>(tail_end - q)) +
                               piece.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(q - a)) +
                               piece.substr(static_cast<std::size_t>(tail_end), 300);
  const auto codes = codes_of(permuted);
  const Strand s{codes.data(), static_cast<std::int64_t>(codes.size())};
  DetectWork work;
  DetectOutput out;
  tmi_detect(s, sw, StrandPlace{0, 0}, work, out);
  const Gene* best = nullptr;
  for (const Candidate& c : out.candidates) {
    if (c.gene.genetype == 1 && c.gene.asst != 0 && (!best || c.gene.energy > best->energy)) best = &c.gene;
  }
  ASSERT_NE(best, nullptr);
  const std::int64_t q2 = static_cast<std::int64_t>(lead.size());
  EXPECT_EQ(best->pos, q2);
  EXPECT_EQ(best->start, q2 - 54);
  // The acceptor's 5' strand and the tag, counted from the reported start.
  EXPECT_EQ(best->asst, (tail_end - q) + 54);
  EXPECT_EQ(best->tps, (tail_end - q) + g.tps + 54);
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
