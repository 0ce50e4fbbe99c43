/*
 * Checks the two report writers and the clade counts beneath them against small taxonomies written
 * to disk and loaded back. A node's place in the list is its internal id, and each node gives its
 * parent by that same number, so parents come before children and entry 0 is a blank placeholder.
 * Direct counts are keyed by internal id, while the standard report prints the external id. Most
 * expectations are whole report texts, so a change in spacing, rounding, rank letters or sibling
 * order shows up as a failure.
 */
#include "orvan/taxsorter/reports.hpp"

#include <gtest/gtest.h>

#include "orvan/taxsorter/db_writer.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;

// Goes through the encoder and the loader, so the reports see a taxonomy as it comes from a file;
// the caller's folder must exist, and a second call with it writes to the same file name.
Taxonomy load(const TempDir& dir, const std::vector<dbwriter::Node>& nodes) {
  dbwriter::write_file(dir.file("taxo.tsd"), dbwriter::encode_taxonomy(nodes));
  return Taxonomy::load(dir.file("taxo.tsd"));
}

// root(1, no rank) -> cellular(2, unranked) -> Bacteria(3, superkingdom) -> Pseudo(4, phylum)
//   -> Gamma(5, class) -> {K. pneumoniae(6, species), E. coli(7, species)}; 6 -> strain(8, unranked)
std::vector<dbwriter::Node> tree() {
  // Fields are parent, external id, name and rank. The position is the internal id: E. coli is
  // entry 7 with external id 562.
  return {
      {0, 0, "", ""},
      {0, 1, "root", "no rank"},
      {1, 131567, "cellular organisms", "no rank"},
      {2, 2, "Bacteria", "superkingdom"},
      {3, 1224, "Pseudomonadota", "phylum"},
      {4, 1236, "Gammaproteobacteria", "class"},
      {5, 573, "Klebsiella pneumoniae", "species"},
      {5, 562, "Escherichia coli", "species"},
      {6, 1000, "strain X", "strain"},
  };
}

// Clade counts add up from the leaves: K. pneumoniae has 1 of its own plus 1 from its strain,
// Gammaproteobacteria 2 + 3 = 5, the root 5 + 1 = 6. E. coli is printed first with 3 against 2,
// though its internal id is higher.
TEST(Reports, StandardLinesCodesAndOrder) {
  TempDir dir("report_std");
  const Taxonomy t = load(dir, tree());
  const TaxonCounts direct = {{7, 3}, {6, 1}, {8, 1}, {1, 1}};
  const std::string got = report_taxsorter_style(t, direct, 800, 794, false);
  // Percentages are of all 800 reads, and exact halves round to the even digit: 5/800 is 0.625 and
  // prints 0.62, 3/800 is 0.375 and prints 0.38. A taxon without a rank letter takes the letter of
  // the ranked one above plus its distance, hence R1 and S1.
  EXPECT_EQ(got,
            " 99.25\t794\t794\tU\t0\tunclassified\n"
            "  0.75\t6\t1\tR\t1\troot\n"
            "  0.62\t5\t0\tR1\t131567\t  cellular organisms\n"
            "  0.62\t5\t0\tD\t2\t    Bacteria\n"
            "  0.62\t5\t0\tP\t1224\t      Pseudomonadota\n"
            "  0.62\t5\t0\tC\t1236\t        Gammaproteobacteria\n"
            "  0.38\t3\t3\tS\t562\t          Escherichia coli\n"
            "  0.25\t2\t1\tS\t573\t          Klebsiella pneumoniae\n"
            "  0.12\t1\t1\tS1\t1000\t            strain X\n");
  // Taxa without a rank letter get no line or path segment here, but their reads still count
  // above: the strain's one read is in the species' 2.
  EXPECT_EQ(report_mpa_style(t, direct, false),
            "d__Bacteria\t5\n"
            "d__Bacteria|p__Pseudomonadota\t5\n"
            "d__Bacteria|p__Pseudomonadota|c__Gammaproteobacteria\t5\n"
            "d__Bacteria|p__Pseudomonadota|c__Gammaproteobacteria|s__Escherichia coli\t3\n"
            "d__Bacteria|p__Pseudomonadota|c__Gammaproteobacteria|s__Klebsiella pneumoniae\t2\n");
}

// Every rank text of the table gives its own letter; the comparison is exact, so "Genus" is unranked.
TEST(Reports, EveryRankTextHasItsLetter) {
  TempDir dir("report_ranks");
  const Taxonomy t = load(dir, {
                                   {0, 0, "", ""},
                                   {0, 1, "root", "no rank"},
                                   {1, 10, "d", "domain"},
                                   {2, 11, "k", "kingdom"},
                                   {3, 12, "p", "phylum"},
                                   {4, 13, "c", "class"},
                                   {5, 14, "o", "order"},
                                   {6, 15, "f", "family"},
                                   {7, 16, "g", "genus"},
                                   {8, 17, "s", "species"},
                                   {9, 18, "x", "Genus"},
                               });
  // Key 10 is the internal id of the last node, x, not the external id 10 of d. One read at the
  // bottom of the chain gives each ancestor a clade count of 1, so every rank is printed.
  const TaxonCounts direct = {{10, 1}};
  EXPECT_EQ(report_taxsorter_style(t, direct, 1, 0, false),
            "100.00\t1\t0\tR\t1\troot\n"
            "100.00\t1\t0\tD\t10\t  d\n"
            "100.00\t1\t0\tK\t11\t    k\n"
            "100.00\t1\t0\tP\t12\t      p\n"
            "100.00\t1\t0\tC\t13\t        c\n"
            "100.00\t1\t0\tO\t14\t          o\n"
            "100.00\t1\t0\tF\t15\t            f\n"
            "100.00\t1\t0\tG\t16\t              g\n"
            "100.00\t1\t0\tS\t17\t                s\n"
            "100.00\t1\t1\tS1\t18\t                  x\n");
  EXPECT_EQ(report_mpa_style(t, direct, false),
            "d__d\t1\n"
            "d__d|k__k\t1\n"
            "d__d|k__k|p__p\t1\n"
            "d__d|k__k|p__p|c__c\t1\n"
            "d__d|k__k|p__p|c__c|o__o\t1\n"
            "d__d|k__k|p__p|c__c|o__o|f__f\t1\n"
            "d__d|k__k|p__p|c__c|o__o|f__f|g__g\t1\n"
            "d__d|k__k|p__p|c__c|o__o|f__f|g__g|s__s\t1\n");
}

TEST(Reports, ZerosAndEmpty) {
  TempDir dir("report_zero");
  const Taxonomy t = load(dir, tree());
  EXPECT_EQ(report_taxsorter_style(t, {}, 0, 0, false), "");
  EXPECT_EQ(report_mpa_style(t, {}, false), "");
  // With zero counts asked for, a total of 0 must still print 0.00 rather than divide. The 9 lines
  // are the unclassified one and the 8 taxa; placeholder 0 has none.
  const std::string z = report_taxsorter_style(t, {}, 0, 0, true);
  EXPECT_EQ(z.substr(0, z.find('\n') + 1), "  0.00\t0\t0\tU\t0\tunclassified\n");
  EXPECT_EQ(std::count(z.begin(), z.end(), '\n'), 9);
  const std::string thirds = report_taxsorter_style(t, {{6, 1}, {7, 1}}, 3, 1, false);
  EXPECT_EQ(thirds.substr(0, thirds.find('\n')), " 33.33\t1\t1\tU\t0\tunclassified");
  EXPECT_NE(thirds.find(" 66.67\t2\t0\tR\t1\troot\n"), std::string::npos);
}

// The 2 reads of node 8 climb through 6 to 5, where node 7 adds 1, giving 3 up to the root. The
// climb ends at the root, so no entry for 0 appears.
TEST(Reports, CladeCounts) {
  TempDir dir("report_clade");
  const Taxonomy t = load(dir, tree());
  const auto c = compute_clade_counts(t, {{8, 2}, {7, 1}, {50, 4}});
  EXPECT_EQ(c.at(1), 3u);
  EXPECT_EQ(c.at(5), 3u);
  EXPECT_EQ(c.at(6), 2u);
  EXPECT_EQ(c.at(50), 4u);  // outside the taxonomy: only its own count
  EXPECT_EQ(c.count(0), 0u);
}

TEST(Reports, ManyEqualSiblingsFollowTheSortSteps) {
  // 20 children of the root, all with one call: more than 16 ties go through the partition.
  TempDir dir("report_many");
  std::vector<dbwriter::Node> nodes = {{0, 0, "", ""}, {0, 1, "root", "no rank"}};
  TaxonCounts direct;
  // The first child lands at position 2, after the placeholder and the root, so its direct count
  // has to be keyed 2 + i.
  for (std::uint64_t i = 0; i < 20; ++i) {
    nodes.push_back({1, 100 + i, "n" + std::to_string(i), "species"});
    direct[2 + i] = 1;
  }
  const Taxonomy t = load(dir, nodes);
  const std::string r = report_taxsorter_style(t, direct, 20, 0, false);
  std::vector<std::string> order;
  // Finds names by the tab and two-space indent of a child of the root; the root's own name has no
  // indent and is passed over. Skipping those 3 characters leaves the name up to the line feed.
  for (std::size_t at = r.find("\t  n"); at != std::string::npos; at = r.find("\t  n", at + 1))
    order.push_back(r.substr(at + 3, r.find('\n', at) - at - 3));
  ASSERT_EQ(order.size(), 20u);
  // Every child appears once whatever the order.
  std::vector<std::string> sorted = order;
  // std::unique only sees neighbours, so equal names must first be brought together. Twenty names
  // without a repeat mean that no child was lost or printed twice.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

}  // namespace
}  // namespace orvan::taxsorter
