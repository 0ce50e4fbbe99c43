#include "orvan/graphasm/gap_closer/candidats.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "banc_gap.hpp"
#include "orvan/graphasm/gap_closer/appariement.hpp"

namespace gc = orvan::graphasm::gap_closer;
using gc::test::BancGap;

TEST(IndexPaireTips, SymmetricUnderConjugation) {
  BancGap b;
  const auto a = b.longue(30, 1), t = b.longue(30, 2);
  gc::IndexPaireTips index;
  index.ajouter(b.c(), a, t, 1.0);
  index.ajouter(b.c(), a, t, 1.0);
  ASSERT_NE(index.partenaires(a), nullptr);
  EXPECT_EQ(index.partenaires(a)->at(t), 2.0);
  EXPECT_EQ(index.partenaires(b.c().conjugate_edge(t))->at(b.c().conjugate_edge(a)), 2.0);
  // A pair that is its own conjugate counts once.
  gc::IndexPaireTips soi;
  soi.ajouter(b.c(), a, b.c().conjugate_edge(a), 1.0);
  EXPECT_EQ(soi.size(), 1U);
  EXPECT_EQ(soi.partenaires(a)->at(b.c().conjugate_edge(a)), 1.0);
  gc::IndexPaireTips total;
  total.fusionner(index);
  total.fusionner(soi);
  EXPECT_EQ(total.partenaires(a)->at(t), 2.0);
  EXPECT_EQ(total.partenaires(a)->at(b.c().conjugate_edge(a)), 1.0);
  EXPECT_EQ(total.partenaires(t), nullptr);
}

TEST(PartenairesTip, WeightsAddUpAndCompareInAnyOrder) {
  const gc::EdgeId a{10}, b{11}, c{12};
  gc::PartenairesTip p;
  p[a] += 1.0;
  p[b] += 2.0;
  p[a] += 3.0;
  ASSERT_EQ(p.size(), 2U);
  EXPECT_EQ(p.at(a), 4.0);
  EXPECT_EQ(p.at(b), 2.0);
  EXPECT_THROW(static_cast<void>(p.at(c)), std::out_of_range);
  gc::PartenairesTip q;
  q[b] += 2.0;
  q[a] += 4.0;
  EXPECT_EQ(p, q);
  // Same partners, one weight apart; same size, another partner; a partner more.
  gc::PartenairesTip poids = q, autre, plus = q;
  poids[a] += 1.0;
  autre[a] += 4.0;
  autre[c] += 2.0;
  plus[c] += 0.0;
  for (const gc::PartenairesTip* x : {&poids, &autre, &plus}) {
    EXPECT_FALSE(p == *x);
    EXPECT_FALSE(*x == p);
  }
}

TEST(Appariement, AtMostSixtyFourChunks) {
  const std::pair<std::size_t, std::pair<std::size_t, std::size_t>> cas[] = {
      {100, {2, 50}}, {64, {1, 64}}, {65, {2, 33}}, {1, {1, 1}}, {0, {0, 0}}, {6400, {100, 64}}};
  for (const auto& [t, attendu] : cas) EXPECT_EQ(gc::decoupage(t), attendu) << t;
}

TEST(CollectCandidates, PartnersByWeightThenIdFromTwoReads) {
  BancGap b;
  const auto tip = b.longue(30, 1);
  const auto p1 = b.longue(30, 2), p2 = b.longue(30, 3), p3 = b.longue(30, 4), p4 = b.longue(30, 5);
  // p5 starts where another edge ends: not a start.
  const auto v = b.sommet();
  b.arete(b.sommet(), v, gc::test::hasard(6, 40));
  const auto p5 = b.arete(v, b.sommet(), gc::test::hasard(7, 40));
  gc::IndexPaireTips index;
  index.ajouter(b.c(), tip, p1, 2.0);
  index.ajouter(b.c(), tip, p2, 3.0);
  index.ajouter(b.c(), tip, p3, 1.0);
  index.ajouter(b.c(), tip, p4, 2.0);
  index.ajouter(b.c(), tip, p5, 9.0);
  index.ajouter(b.c(), tip, tip, 9.0);
  const auto table = gc::collect_candidates(b.c(), index);
  ASSERT_TRUE(table.contains(tip));
  EXPECT_EQ(table.at(tip), (std::vector<gc::EdgeId>{p2, p1, p4}));
  // The conjugate side: conj(p2) is a tip whose partner is conj(tip).
  EXPECT_EQ(table.at(b.c().conjugate_edge(p2)), std::vector<gc::EdgeId>{b.c().conjugate_edge(tip)});
}

namespace {
// The pair tests' 300 edges (of 1 to 7 k-mers, seeds from `graine` up), among which their random
// additions fall.
std::vector<gc::EdgeId> aretes_longues(BancGap& b, std::uint64_t graine) {
  std::vector<gc::EdgeId> aretes;
  for (std::uint64_t i = 0; i < 300; ++i) aretes.push_back(b.longue(1 + i % 7, graine + i));
  return aretes;
}

// The same tips with the same partners, weights and order, and the same candidates.
void attendre_meme_index(BancGap& b, const gc::IndexPaireTips& total, const gc::IndexPaireTips& simple) {
  ASSERT_EQ(total.size(), simple.size());
  std::size_t tips = 0;
  simple.pour_chaque_tip([&](gc::EdgeId a) {
    ++tips;
    ASSERT_NE(total.partenaires(a), nullptr);
    EXPECT_EQ(*total.partenaires(a), *simple.partenaires(a));
  });
  EXPECT_EQ(tips, total.size());
  EXPECT_EQ(gc::collect_candidates(b.c(), total), gc::collect_candidates(b.c(), simple));
}
}  // namespace

TEST(IndexPaireTips, NotesSummedAsTheAdditionsThemselves) {
  // Random additions noted over many lists, a fifth of them between an edge and its own
  // conjugate (added once, not twice): summed, the same index as the additions made on one index,
  // and the notes left empty.
  BancGap b;
  const std::vector<gc::EdgeId> aretes = aretes_longues(b, 400);
  std::mt19937_64 alea(5);
  for (const std::size_t n : {1u, 5u, 64u}) {
    SCOPED_TRACE(n);
    std::vector<gc::NotesPaires> notes(n);
    gc::IndexPaireTips simple;
    for (int i = 0; i < 20000; ++i) {
      const gc::EdgeId tip = aretes[alea() % aretes.size()];
      const gc::EdgeId partenaire = alea() % 5 == 0 ? b.c().conjugate_edge(tip) : aretes[alea() % aretes.size()];
      notes[alea() % n].ajouter(tip, partenaire);
      simple.ajouter(b.c(), tip, partenaire, 1.0);
    }
    const auto total = gc::IndexPaireTips::depuis_notes(b.c(), notes);
    ASSERT_NO_FATAL_FAILURE(attendre_meme_index(b, total, simple));
    for (const auto& p : notes) EXPECT_TRUE(p.empty());
  }
  std::vector<gc::NotesPaires> aucune;
  EXPECT_TRUE(gc::IndexPaireTips::depuis_notes(b.c(), aucune).empty());
  // A note holds 32-bit identifiers: a wider one stops the run rather than being cut.
  gc::NotesPaires large;
  EXPECT_DEATH(large.ajouter(gc::EdgeId{std::uint64_t{1} << 32}, aretes.front()), "au-dela de 2\\^32");
  EXPECT_DEATH(large.ajouter(aretes.front(), gc::EdgeId{std::uint64_t{1} << 32}), "au-dela de 2\\^32");
}

TEST(IndexPaireTips, MergedShardByShardAsOneByOne) {
  // Random additions spread over many indexes: merged on the pool as by the plain merge, and the
  // parts left empty.
  BancGap b;
  const std::vector<gc::EdgeId> aretes = aretes_longues(b, 100);
  std::mt19937_64 alea(3);
  for (const std::size_t n : {1u, 5u, 64u}) {
    std::vector<gc::IndexPaireTips> parts(n);
    for (int i = 0; i < 20000; ++i)
      parts[alea() % n].ajouter(b.c(), aretes[alea() % aretes.size()], aretes[alea() % aretes.size()], 1.0);
    gc::IndexPaireTips simple;
    for (const auto& p : parts) simple.fusionner(p);
    const auto total = gc::IndexPaireTips::fusionner_tous(parts);
    ASSERT_NO_FATAL_FAILURE(attendre_meme_index(b, total, simple));
    for (const auto& p : parts) EXPECT_TRUE(p.empty());
  }
  std::vector<gc::IndexPaireTips> aucun;
  EXPECT_TRUE(gc::IndexPaireTips::fusionner_tous(aucun).empty());
}
