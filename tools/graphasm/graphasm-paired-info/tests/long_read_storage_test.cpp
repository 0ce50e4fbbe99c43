/*
 * Checks that a store of weighted edge paths sums the weights of equal paths, drops empty ones,
 * lists the rest in a fixed order and can be added to another store or to itself.
 */
#include "orvan/graphasm/paired_info/long_read_storage.hpp"

#include <gtest/gtest.h>

namespace pi = orvan::graphasm::paired_info;
using Chemins = std::vector<std::pair<std::vector<std::uint64_t>, std::uint64_t>>;

TEST(LongReadStorage, SamePathsAreMergedAndOrderedByFirstEdgeThenPath) {
  pi::StockageDeCheminsLongs s;
  for (int i = 0; i < 3; ++i) s.hidden_add_path({5, 7}, 1);
  s.hidden_add_path({5, 7, 9}, 2);
  s.hidden_add_path({3, 8}, 1);
  s.hidden_add_path({}, 4);  // ignored
  s.hidden_add_path({5}, 1);
  // The size counts distinct paths, not additions: {5, 7} came three times and holds one entry of
  // weight 3. A path sorts before the longer ones it begins.
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s.chemins(), (Chemins{{{3, 8}, 1}, {{5}, 1}, {{5, 7}, 3}, {{5, 7, 9}, 2}}));
}

TEST(LongReadStorage, AddingStorages) {
  pi::StockageDeCheminsLongs a;
  a.hidden_add_path({2, 4}, 1);
  a.hidden_add_path({1}, 5);
  pi::StockageDeCheminsLongs vide;
  vide.add_storage(a);
  EXPECT_EQ(vide.chemins(), a.chemins());
  EXPECT_EQ(vide.size(), a.size());
  pi::StockageDeCheminsLongs copie = a;
  copie.add_storage(a);
  EXPECT_EQ(copie.chemins(), (Chemins{{{1}, 10}, {{2, 4}, 2}}));
  EXPECT_EQ(copie.size(), 2u);
  a.add_storage(a);  // onto itself: every weight doubles
  EXPECT_EQ(a.chemins(), copie.chemins());
  EXPECT_EQ(a.size(), 2u);

  auto c = pi::ConteneurDeLecturesLongues::avec_bibliotheques(2);
  ASSERT_EQ(c.len(), 2u);
  c[1].hidden_add_path({9}, 1);
  EXPECT_EQ(c[0].size(), 0u);
  EXPECT_EQ(c[1].size(), 1u);
}
