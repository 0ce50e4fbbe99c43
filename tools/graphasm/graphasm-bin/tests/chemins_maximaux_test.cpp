/*
 * Checks contig merging on random A/C/G/T strings cut so that their overlaps are known in advance.
 * Overlap search is tried alone first, then merging of pairs with the resulting coverage, then a
 * whole chain of shuffled pieces. The generators have fixed seeds, and a merged contig is accepted
 * on either strand.
 */
#include "orvan/graphasm/bin/chemins_maximaux.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace gb = orvan::graphasm::bin;

namespace {
std::string aleatoire(std::mt19937_64& g, std::size_t n) {
  std::string s(n, 'A');
  for (auto& c : s) c = "ACGT"[g() % 4];
  return s;
}
}  // namespace

TEST(CheminsMaximaux, ReverseComplementAndOverlaps) {
  EXPECT_EQ(gb::reverse_complement("ACGTn"), "NACGT");
  EXPECT_EQ(gb::reverse_complement("acg"), "CGT");
  std::mt19937_64 g(7);
  const std::string a = aleatoire(g, 60), b = a.substr(30) + aleatoire(g, 40);
  EXPECT_EQ(gb::find_overlap(a, b, gb::reverse_complement(b), 20), (std::pair<std::size_t, bool>{30, false}));
  // The same overlap on the other strand of b.
  const std::string rb = gb::reverse_complement(b);
  // Passing rb with b as its reverse complement makes the second text the one that matches, hence
  // true in the flag.
  EXPECT_EQ(gb::find_overlap(a, rb, b, 20), (std::pair<std::size_t, bool>{30, true}));
  // Below the minimum: nothing.
  EXPECT_EQ(gb::find_overlap(a, a.substr(45) + "TTTT", "", 20).first, 0u);
}

TEST(CheminsMaximaux, OverlapMergeJoinsStrictlyLongerThanTheMinimum) {
  std::mt19937_64 g(11);
  const std::string base = aleatoire(g, 200);
  struct Cas {
    std::vector<gb::Contig> entree;
    std::size_t attendus;
    std::string fusion;  // the expected merged sequence (either strand), "" when none
  };
  const std::string x = base.substr(0, 100), y = base.substr(70, 100);  // 30 in common
  const std::string z = base.substr(0, 100), t = base.substr(80, 100);  // exactly 20
  const std::vector<Cas> cas = {
      {{}, 0, ""},
      {{{x, 5.0}}, 1, ""},
      {{{x, 5.0}, {y, 5.0}}, 1, base.substr(0, 170)},
      {{{x, 5.0}, {gb::reverse_complement(y), 5.0}}, 1, base.substr(0, 170)},
      {{{z, 5.0}, {t, 5.0}}, 2, ""},
      {{{x, 5.0}, {y, 5.0}, {"ACGTACGTACGTACG", 1.0}}, 2, base.substr(0, 170)},
  };
  for (const auto& c : cas) {
    const auto r = gb::merge_contigs_olc(c.entree, 21, 20);
    ASSERT_EQ(r.size(), c.attendus);
    if (c.fusion.empty()) continue;
    // The merged contig is expected last: the 15-base contig, too short for a 20-base overlap,
    // comes before it. The size check above keeps back() off an empty result.
    const std::string& s = r.back().first;
    EXPECT_TRUE(s == c.fusion || gb::reverse_complement(s) == c.fusion);
    // (5 × 79 + 5 × 79) / (170 - 21): the coverages weighted by their k-mers.
    EXPECT_NEAR(r.back().second, 10.0 * 79 / 149, 1e-9);
  }
}

TEST(CheminsMaximaux, AChainOfPiecesMergesBackIntoItsSequence) {
  std::mt19937_64 g(3);
  const std::string base = aleatoire(g, 5000);
  std::vector<gb::Contig> morceaux;
  // Starts run from 0 to 4600, giving 24 pieces; neighbours share 50 bases, well over the minimum
  // of 20.
  for (std::size_t p = 0; p + 250 <= base.size(); p += 200) {
    std::string s = base.substr(p, 250);
    if ((p / 200) % 2 == 1) s = gb::reverse_complement(s);
    morceaux.emplace_back(s, 1.0);
  }
  std::shuffle(morceaux.begin(), morceaux.end(), g);
  const auto r = gb::merge_contigs_olc(morceaux, 21, 20);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(r[0].first == base.substr(0, r[0].first.size()) ||
              gb::reverse_complement(r[0].first) == base.substr(0, r[0].first.size()));
  // 23 steps of 200 plus one piece of 250 reach 4850; the last 150 bases of base are in no piece.
  EXPECT_EQ(r[0].first.size(), 4850u);
}
