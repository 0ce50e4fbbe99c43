// Taxonomy walks: ancestors, lineages, common ancestors and filters, on sound and damaged trees.
#include "orvan/protscan/taxonomy.hpp"

#include <gtest/gtest.h>

namespace orvan::protscan {
namespace {

// 1 is the root; 2 and 3 under it; 4 and 5 under 2; 10 roots a second tree; 20 and 21 each
// other's parent.
TaxonomyNodes tree() {
  TaxonomyNodes n;
  // A root is its own parent. Ranks are given for 1 and 2 only, which lets the tests ask for a
  // rank that is absent.
  n.parents = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {10, 10}, {11, 10}, {20, 21}, {21, 20}};
  n.ranks = {{1, "no rank"}, {2, "genus"}};
  return n;
}

TEST(Taxonomy, AncestorsAndLineages) {
  const TaxonomyNodes n = tree();
  // A taxon counts as its own descendant even when the map has no entry for it.
  EXPECT_TRUE(n.is_descendant_of(99, 99));
  EXPECT_TRUE(n.is_descendant_of(4, 1));
  EXPECT_TRUE(n.is_descendant_of(4, 2));
  EXPECT_FALSE(n.is_descendant_of(4, 3));
  EXPECT_FALSE(n.is_descendant_of(2, 4));
  EXPECT_FALSE(n.is_descendant_of(20, 1));  // a cycle ends the walk
  EXPECT_FALSE(TaxonomyNodes{}.is_descendant_of(4, 1));
  EXPECT_EQ(n.lineage(4), (std::vector<TaxonId>{4, 2, 1}));
  EXPECT_EQ(n.lineage(0), std::vector<TaxonId>{});
  // An unknown taxon still heads its own lineage, whereas 0 gives an empty one.
  EXPECT_EQ(n.lineage(77), std::vector<TaxonId>{77});
  // The walk stops when it would return to 20, so each member of the cycle appears once.
  EXPECT_EQ(n.lineage(20), (std::vector<TaxonId>{20, 21}));
  EXPECT_EQ(n.parent_of(4), 2);
  EXPECT_FALSE(n.parent_of(77).has_value());
  EXPECT_EQ(n.rank_of(2), "genus");
  EXPECT_FALSE(n.rank_of(4).has_value());
  EXPECT_EQ(n.max(), 21);
  EXPECT_EQ(TaxonomyNodes{}.max(), 0);
  TaxonomyNodes only_parent;
  // Only the keys count towards the maximum: the parent 50 has no entry of its own, so the answer
  // is 3.
  only_parent.parents = {{3, 50}};
  EXPECT_EQ(only_parent.max(), 3);
}

TEST(Taxonomy, LongChainsStopAfterOneHundredSteps) {
  TaxonomyNodes n;
  for (TaxonId t = 1; t < 150; ++t) n.parents[t] = t + 1;  // 150 has no entry
  // From 1, taxon 101 is exactly 100 steps up and is still found; 102 would take one more. The
  // lineage is likewise cut at 100 entries, the starting taxon included.
  EXPECT_TRUE(n.is_descendant_of(1, 101));
  EXPECT_FALSE(n.is_descendant_of(1, 102));
  EXPECT_EQ(n.lineage(1).size(), 100u);
  EXPECT_EQ(n.lineage(60).size(), 91u);  // 60 to 149 from the map, then 150 without an entry
  EXPECT_EQ(n.lineage(60).back(), 150);
}

TEST(Taxonomy, CommonAncestorsAndFilters) {
  const TaxonomyNodes n = tree();
  EXPECT_EQ(n.lca(4, 0), 0);
  EXPECT_EQ(n.lca(4, 4), 4);
  EXPECT_EQ(n.lca(4, 5), 2);
  EXPECT_EQ(n.lca(4, 3), 1);
  EXPECT_EQ(n.lca(4, 2), 2);
  // 4 and 11 lie under different roots, so they share no ancestor and the result is 0.
  EXPECT_EQ(n.lca(4, 11), 0);
  const std::vector<TaxonId> taxa{4, 5, 3, 11, 4, 2};
  using taxonomy::filter_taxons;
  EXPECT_EQ(filter_taxons(taxa, {}, {}, n), taxa);
  // An include list keeps the named taxon and its descendants, in input order and with duplicates.
  // An empty list, as in the check above, restricts nothing.
  EXPECT_EQ(filter_taxons(taxa, std::vector<TaxonId>{2}, {}, n), (std::vector<TaxonId>{4, 5, 4, 2}));
  // Exclusion wins over inclusion: 5 lies under the included 2 but is dropped, while 11 stays
  // through 10.
  EXPECT_EQ(filter_taxons(taxa, std::vector<TaxonId>{2, 10}, std::vector<TaxonId>{5}, n),
            (std::vector<TaxonId>{4, 11, 4, 2}));
  EXPECT_EQ(filter_taxons(taxa, {}, std::vector<TaxonId>{2}, n), (std::vector<TaxonId>{3, 11}));

  TaxonList list;
  list.insert(7, 4), list.insert(7, 4), list.insert(8, 5);
  // Repeated inserts are kept, not merged.
  EXPECT_EQ(list.taxids(7), (std::vector<TaxonId>{4, 4}));
  EXPECT_TRUE(list.taxids(9).empty());
  TaxonNames names{{{4, "Escherichia coli"}}};
  EXPECT_EQ(names.lookup(4), "Escherichia coli");
  EXPECT_FALSE(names.lookup(5).has_value());
}

}  // namespace
}  // namespace orvan::protscan
