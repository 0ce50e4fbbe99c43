#include "orvan/graphasm/core_types/lectures.hpp"

#include <gtest/gtest.h>

namespace ct = orvan::graphasm::core_types;

namespace {
std::vector<std::string> tout(const ct::Source& s) { return s.lecteur(0, s.len()).chaines(); }
}  // namespace

TEST(Lectures, PackedReadsComeBackUpperCaseWithN) {
  ct::Lectures l;
  l.pousser_verifie("ACGTN");
  l.pousser_verifie("acgt");
  l.pousser_verifie("");
  EXPECT_EQ(l.len(), 3u);
  EXPECT_EQ(l.nucleotides(), 9u);
  EXPECT_EQ(l.paquet().positions_n, std::vector<std::uint64_t>{4});
  EXPECT_EQ(tout(l.source()), (std::vector<std::string>{"ACGTN", "ACGT", ""}));
  EXPECT_EQ(l.code_a(5), 0u);
  EXPECT_EQ(l.octets(), 8u * (1 + 4 + 1));
}

TEST(Lectures, ReadsAcrossWordBoundaries) {
  ct::Lectures l = ct::Lectures::avec_capacite(3, 200);
  const std::vector<std::string> lus{std::string(31, 'C'), "GATTACA" + std::string(60, 'T') + "xG", "AC"};
  for (const auto& s : lus) l.pousser(s);
  auto attendu = lus;
  attendu[1][67] = 'N';
  EXPECT_EQ(tout(l.source()), attendu);
}

TEST(Lectures, TruncationKeepsAWholePrefix) {
  ct::Lectures l;
  l.pousser("ACGTN");
  l.pousser("acgt");
  l.tronquer(5);
  EXPECT_EQ(l.len(), 2u);
  l.tronquer(1);
  EXPECT_EQ(l.paquet().debuts, (std::vector<std::uint64_t>{0, 5}));
  ASSERT_EQ(l.paquet().mots.size(), 1u);
  EXPECT_EQ(l.paquet().mots[0] >> 10, 0u);  // nothing above position 4
  EXPECT_EQ(l.paquet().positions_n, std::vector<std::uint64_t>{4});
  l.pousser("GG");
  EXPECT_EQ(tout(l.source()), (std::vector<std::string>{"ACGTN", "GG"}));
}

TEST(Lectures, SourcesPrefixesRangesAndExtras) {
  ct::Lectures l;
  for (const char* s : {"AAAA", "CCCC", "GGGG"}) l.pousser(s);
  const ct::Source s = l.avec_extras({"TTTT", "acgx"});
  EXPECT_EQ(s.len(), 5u);
  EXPECT_EQ(tout(s).back(), "acgx");  // extras are handed out as given
  EXPECT_EQ(s.prefixe(2).len(), 2u);
  EXPECT_EQ(s.prefixe(99).len(), 5u);
  EXPECT_EQ(s.tranches(2), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 4}, {4, 5}}));
  EXPECT_EQ(ct::Source(ct::Stock(100001)).tranches(50000).back(),
            (std::pair<std::size_t, std::size_t>{100000, 100001}));
  auto lecteur = s.lecteur(1, 3);
  std::string t;
  EXPECT_EQ(lecteur.lire(t), 1u);
  EXPECT_EQ(t, "CCCC");
  EXPECT_EQ(lecteur.lire(t), 2u);
  EXPECT_FALSE(lecteur.lire(t));
}

TEST(Lectures, MatePairsWithReversedSecondMates) {
  ct::Lectures l;
  for (const char* s : {"AAAC", "CCCG", "ACGTX", "TTGA"}) l.pousser(s);
  auto paires = l.source().paires(0, 2, 2, true);
  auto p = paires.next();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->first, "AAAC");
  EXPECT_EQ(p->second, "NACGT");  // ACGTN reversed and complemented
  p = paires.next();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->second, "TCAA");
  EXPECT_FALSE(paires.next());
}

TEST(LecturesDeath, RangeChecks) {
  ct::Lectures l;
  l.pousser("AC");
  EXPECT_DEATH(l.source().lecteur(0, 2), "debut <= fin && fin <= self.fin");
  EXPECT_DEATH(l.source().paires(0, 1, 1, false), "debut <= fin && n1 \\+ fin <= self.fin");
}
