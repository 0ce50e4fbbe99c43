/*
 * Checks the metric catalogue behind the report tables: its row order, its groups and the sets
 * that say which names are known, main, or better when larger or smaller. Templates with a
 * threshold placeholder are tested both as stored and as the rows they turn into, which a local
 * helper derives from the order. Several expected counts and row indexes rest on the shared
 * default thresholds, so changing those lists means recomputing them.
 */
#include "orvan/asmqual/report/fields.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvan::asmqual::report {
namespace {

Fields default_fields() { return Fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000}); }

// A plain name gives one row and a template one row per threshold, so a template with an empty
// list disappears.
std::vector<std::string> expanded(const std::vector<Metric>& metrics) {
  std::vector<std::string> out;
  for (const auto& m : metrics) {
    if (m.kind == Metric::Kind::Name) {
      out.push_back(m.text);
    } else {
      for (auto t : m.thresholds) out.push_back(format_threshold(m.text, static_cast<std::int64_t>(t)));
    }
  }
  return out;
}

TEST(Fields, SizesOfTheCatalogue) {
  const Fields f = default_fields();
  EXPECT_EQ(f.order().size(), 72u);
  // The 72 entries are 69 names and 3 templates, two on the contig list and one on the gene list;
  // the coverage list adds no row to this order.
  EXPECT_EQ(expanded(f.order()).size(), 85u);  // 69 names, 6 + 6 + 4 threshold rows
  EXPECT_EQ(f.main_fields().size(), 33u);
  EXPECT_EQ(f.more_is_better().size(), 36u);
  EXPECT_EQ(f.less_is_better().size(), 55u);
  EXPECT_EQ(f.known_fields().size(), 135u);
  const std::size_t group_sizes[] = {24, 10, 20, 4, 9, 11, 7, 3, 2, 19};
  ASSERT_EQ(f.groups().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(f.groups()[i].second.size(), group_sizes[i]) << f.groups()[i].first;
  // The two directions are disjoint and lie inside the known set, so 135 - 36 - 55 = 44 known
  // names have no direction.
  for (const auto& n : f.more_is_better()) EXPECT_FALSE(f.less_is_better().count(n)) << n;
  for (const auto& n : f.main_fields()) EXPECT_TRUE(f.known_fields().count(n)) << n;
  for (const auto& n : f.more_is_better()) EXPECT_TRUE(f.known_fields().count(n)) << n;
  for (const auto& n : f.less_is_better()) EXPECT_TRUE(f.known_fields().count(n)) << n;
}

TEST(Fields, MainOrderExpandsInOrder) {
  const auto rows = expanded(default_fields().order());
  const std::vector<std::string> head = {"Assembly",
                                         "# contigs (>= 0 bp)",
                                         "# contigs (>= 1000 bp)",
                                         "# contigs (>= 5000 bp)",
                                         "# contigs (>= 10000 bp)",
                                         "# contigs (>= 25000 bp)",
                                         "# contigs (>= 50000 bp)",
                                         "Total length (>= 0 bp)",
                                         "Total length (>= 1000 bp)"};
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 9), head);
  // These indexes count expanded rows. Both contig templates stand before N90, so one more contig
  // threshold would move it down by two.
  EXPECT_EQ(rows[22], "N90");
  EXPECT_EQ(rows[23], "NG90");
  EXPECT_EQ(rows.back(), "# k-mer-based misjoins");
  const std::vector<std::string> genes = {"# predicted genes (>= 0 bp)", "# predicted genes (>= 300 bp)",
                                          "# predicted genes (>= 1500 bp)", "# predicted genes (>= 3000 bp)"};
  auto at = std::find(rows.begin(), rows.end(), "# predicted genes (unique)");
  ASSERT_NE(at, rows.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 5), genes);
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
}

TEST(Fields, XNamesAndTheirLists) {
  const Fields f(75, {}, {2}, {7});
  EXPECT_EQ(f.nx(), "N75");
  EXPECT_EQ(f.lgax(), "LGA75");
  EXPECT_TRUE(f.more_is_better().count("NGA75"));
  EXPECT_TRUE(f.less_is_better().count("LA75"));
  EXPECT_TRUE(f.known_fields().count("LG75"));
  // N90 enters the catalogue only through x, so with x = 75 it is unknown.
  EXPECT_FALSE(f.known_fields().count("N90"));
  // An empty contig list gives its templates no row at all.
  const auto rows = expanded(f.order());
  // 69 names plus the single gene row for 7. With no contig rows, "# contigs" follows "Assembly"
  // directly.
  EXPECT_EQ(rows.size(), 70u);
  EXPECT_EQ(rows[1], "# contigs");
  // Each template carries its own list: coverage, reference coverage and gene thresholds.
  for (const auto& g : f.groups()) {
    for (const auto& m : g.second) {
      if (m.kind != Metric::Kind::Threshold) continue;
      // Leaving off the first letter lets the search match "Coverage" and "coverage" alike.
      // Templates matching neither word use the contig list, empty here.
      const std::vector<std::uint64_t> want =
          m.text.find("overage") != std::string::npos ? std::vector<std::uint64_t>{2}
          : m.text.find("genes") != std::string::npos ? std::vector<std::uint64_t>{7}
                                                      : std::vector<std::uint64_t>{};
      EXPECT_EQ(m.thresholds, want) << m.text;
    }
  }
  // With x = 50 the x-names coincide with the fixed names and the order holds them twice.
  const auto fifty = expanded(Fields(50, {}, {}, {}).order());
  EXPECT_EQ(std::count(fifty.begin(), fifty.end(), "N50"), 2);
}

TEST(Fields, FormatThreshold) {
  struct Case {
    const char* templ;
    std::int64_t t;
    const char* want;
  };
  // Only the first %d is replaced, and other percent signs stay as they are, so a template must
  // not be handled as a printf format.
  const Case cases[] = {
      {"# contigs (>= %d bp)", 1000, "# contigs (>= 1000 bp)"}, {"# contigs (>= %d bp)", 0, "# contigs (>= 0 bp)"},
      {"Coverage >= %dx (%)", 5, "Coverage >= 5x (%)"},         {"%d and %d", -3, "-3 and %d"},
      {"no placeholder (%)", 9, "no placeholder (%)"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_threshold(c.templ, c.t), c.want) << c.templ;
}

TEST(Fields, CoverageRowsAndIndentedNames) {
  const Fields f = default_fields();
  // The main set holds the coverage row with its number filled in, while the direction set holds
  // the template. A direction lookup therefore needs the template text, not the row text.
  EXPECT_TRUE(f.main_fields().count("Coverage >= 1x (%)"));
  EXPECT_FALSE(f.more_is_better().count("Coverage >= 1x (%)"));
  EXPECT_TRUE(f.more_is_better().count("Coverage >= %dx (%)"));
  // Leading spaces are part of a name, so a lookup with trimmed text finds nothing.
  EXPECT_TRUE(f.known_fields().count("  # contig misassemblies"));
  EXPECT_FALSE(f.known_fields().count("# contig misassemblies"));
  EXPECT_TRUE(f.known_fields().count("    # relocations"));
  EXPECT_FALSE(f.known_fields().count("# relocations"));
  EXPECT_FALSE(f.known_fields().count("# contigs (>= 1000 bp)"));
  EXPECT_TRUE(f.main_fields().count("Partial BUSCO (%)"));
  EXPECT_TRUE(f.less_is_better().count("Partial BUSCO (%)"));
  const Fields copy = f;
  EXPECT_EQ(copy.known_fields(), f.known_fields());
  EXPECT_EQ(copy.groups().back().first, "Reference statistics");
}

}  // namespace
}  // namespace orvan::asmqual::report
