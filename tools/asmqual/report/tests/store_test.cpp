/*
 * Tests how metric values are stored per assembly and then turned into table rows. Each test
 * starts from a fresh store over catalogue(), fills it with add_field() and reads it back through
 * get() or build_table(). The catalogue decides which metric names are accepted, how templates
 * with %d expand and in what order rows appear. The last tests cover which rows survive when
 * values are missing and which are required once a reference length is known.
 */
#include "orvan/asmqual/report/store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan::asmqual::report {
namespace {

// The 90 gives the second percentage beside 50, as in NG90 and LA90. The first list fills the %d
// in names such as "# contigs (>= %d bp)".
Fields catalogue() { return Fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000}); }

std::vector<std::string> names(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

TEST(ReportStore, FieldValueText) {
  using F = FieldValue;
  struct Case {
    FieldValue v;
    const char* want;
  };
  // Reals keep at least one decimal and are written without an exponent, even at 1e21 or 1e-7.
  // List elements follow the same rules, so a none inside a list prints as "-".
  const Case cases[] = {
      {F::str("x y"), "x y"},
      {F::integer(-12), "-12"},
      {F::real(5), "5.0"},
      {F::real(0.5), "0.5"},
      {F::real(-0.0), "-0.0"},
      {F::real(1e21), "1000000000000000000000.0"},
      {F::real(1e-7), "0.0000001"},
      {F::real(std::numeric_limits<double>::infinity()), "inf"},
      {F::real(-std::numeric_limits<double>::infinity()), "-inf"},
      {F::real(std::nan("")), "NaN"},
      {F::none(), "-"},
      {F::list({F::integer(0), F::integer(12)}), "[0, 12]"},
      {F::list({}), "[]"},
      {F::list({F::str("a"), F::real(2), F::none()}), "[a, 2.0, -]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.text(), c.want);
}

TEST(ReportStore, ReportsKeepOrderAndReplaceInPlace) {
  ReportStore store(catalogue());
  store.add_field("a.fasta", std::nullopt, "a", "N50", FieldValue::integer(1));
  store.add_field("a.fasta", std::nullopt, "a", "# contigs", FieldValue::integer(3));
  // The report already exists, so the new label is ignored. The value replaces the old N50 at its
  // position, which keeps N50 ahead of "# contigs".
  store.add_field("a.fasta", std::nullopt, "ignored", "N50", FieldValue::integer(7));
  const Report* r = store.get("a.fasta", std::nullopt);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->fields().size(), 3u);
  EXPECT_EQ(r->fields()[0].first, "Assembly");
  EXPECT_EQ(r->fields()[0].second.text(), "a");
  EXPECT_EQ(r->fields()[1].first, "N50");
  EXPECT_EQ(r->fields()[1].second.text(), "7");
  EXPECT_EQ(store.get("b.fasta", std::nullopt), nullptr);
  EXPECT_EQ(store.assembly_paths().size(), 1u);  // get() registers nothing
}

TEST(ReportStore, PathsAreComparedByComponents) {
  ReportStore store(catalogue());
  // Both spellings lead to one report once ".." is resolved, and the label of the first call
  // stays.
  Report& r1 = store.get_or_create("dir/../a.fasta", std::nullopt, "a");
  Report& r2 = store.get_or_create("a.fasta", std::nullopt, "other");
  EXPECT_EQ(&r1, &r2);
  EXPECT_EQ(store.get("./x/.//../a.fasta", std::nullopt), &r1);
  // The column list keeps paths as passed; "dir/../a.fasta" and "a.fasta" differ as components.
  EXPECT_EQ(store.assembly_paths().size(), 2u);
  EXPECT_TRUE(same_path("x//y/", "x/y"));
  EXPECT_TRUE(same_path("x/./y", "x/y"));
  // A "." inside a path is skipped, but a leading one counts as a component, as does the root in
  // the next check.
  EXPECT_FALSE(same_path("./x", "x"));
  EXPECT_FALSE(same_path("/x", "x"));
}

TEST(ReportStoreDeathTest, UnknownMetricStopsTheProgram) {
  ReportStore store(catalogue());
  // EXPECT_DEATH runs the statement in a child process, so this store stays unchanged. Its second
  // argument is a regular expression, which is why the parentheses below are escaped.
  EXPECT_DEATH(store.add_field("a.fasta", std::nullopt, "a", "N51", FieldValue::integer(1)), "Unknown field: N51");
  // A filled-in threshold name is not a key: values go under the template.
  EXPECT_DEATH(store.add_field("a.fasta", std::nullopt, "a", "# contigs (>= 0 bp)", FieldValue::integer(1)),
               "Unknown field: # contigs \\(>= 0 bp\\)");
}

TEST(ReportStore, EmptyStore) {
  ReportStore store(catalogue());
  const auto& order = store.fields().order();
  EXPECT_TRUE(store.build_table(order, std::nullopt, false, false).empty());
  // With the third argument true, metrics without values are kept. Their rows have no cells
  // because no assembly is registered.
  const auto all = store.build_table(order, std::nullopt, true, false);
  ASSERT_EQ(all.size(), 85u);
  for (const auto& r : all) EXPECT_TRUE(r.values.empty()) << r.name;
  // Groups without rows stay in the result under their names, so callers can rely on position.
  const auto grouped = store.build_table_grouped(store.fields().groups(), std::nullopt, false, false);
  ASSERT_EQ(grouped.size(), 10u);
  for (const auto& g : grouped) EXPECT_TRUE(g.second.empty()) << g.first;
  EXPECT_EQ(grouped[0].first, "Genome statistics");
}

TEST(ReportStore, RowsCellsAndQualities) {
  ReportStore store(catalogue());
  using F = FieldValue;
  store.add_field("a.fa", std::nullopt, "a", "# contigs (>= %d bp)", F::list({F::integer(5), F::integer(3)}));
  store.add_field("a.fa", std::nullopt, "a", "L50", F::integer(2));
  store.add_field("a.fa", std::nullopt, "a", "Total length (>= %d bp)", F::integer(99));  // not a list
  store.add_field("b.fa", std::nullopt, "b", "# contigs (>= %d bp)",
                  F::list({F::integer(6), F::none(), F::integer(1)}));
  store.add_field("b.fa", std::nullopt, "b", "GC (%)", F::none());
  store.add_field("b.fa", std::nullopt, "b", "Largest contig", F::integer(40));
  // Rows follow the catalogue, not the order of insertion: "Largest contig" was added last but
  // precedes L50. A metric with no usable value in any assembly yields no row, which drops "GC
  // (%)", the non-list "Total length" and the thresholds from 10000 up. Element i of a list
  // belongs to threshold i, so the 1 in b's list lands at 5000.
  const auto rows = store.build_table(store.fields().order(), std::nullopt, false, false);
  const std::vector<std::string> want = {
      "Assembly", "# contigs (>= 0 bp)", "# contigs (>= 1000 bp)", "# contigs (>= 5000 bp)", "Largest contig", "L50"};
  ASSERT_EQ(names(rows), want);
  EXPECT_EQ(rows[0].values[0]->text(), "a");
  EXPECT_EQ(rows[0].values[1]->text(), "b");
  EXPECT_EQ(rows[1].values[0]->text(), "5");
  EXPECT_EQ(rows[1].values[1]->text(), "6");
  EXPECT_EQ(rows[2].values[0]->text(), "3");
  EXPECT_FALSE(rows[2].values[1].has_value());  // None element
  EXPECT_FALSE(rows[3].values[0].has_value());  // list too short
  EXPECT_EQ(rows[3].values[1]->text(), "1");
  EXPECT_FALSE(rows[4].values[0].has_value());
  EXPECT_EQ(rows[4].quality, Quality::MoreIsBetter);
  EXPECT_TRUE(rows[4].is_main);
  EXPECT_EQ(rows[5].quality, Quality::LessIsBetter);
  EXPECT_FALSE(rows[5].is_main);
  EXPECT_EQ(rows[1].quality, Quality::Equal);
  EXPECT_EQ(rows[0].quality, Quality::Equal);
}

TEST(ReportStore, RequiredRowsWithAReference) {
  using F = FieldValue;
  struct Case {
    bool fraction, combined;
    std::vector<std::string> want;
  };
  // A nonzero reference length makes the NG and LG rows appear even without values, and a genome
  // fraction adds the aligned ones. The combined flag removes the rows with a G in their name,
  // such as NG50 and NGA50, but keeps NA50.
  const Case cases[] = {
      {false, false, {"Assembly", "NG50", "NG90", "LG50", "LG90"}},
      {false, true, {"Assembly"}},
      {true, true, {"Assembly", "Genome fraction (%)", "NA50", "NA90", "LA50", "LA90"}},
      {true,
       false,
       {"Assembly", "NG50", "NG90", "LG50", "LG90", "Genome fraction (%)", "NA50", "NGA50", "NA90", "NGA90", "LA50",
        "LGA50", "LA90", "LGA90"}},
  };
  for (const auto& c : cases) {
    ReportStore store(catalogue());
    store.add_field("a.fa", std::nullopt, "a", "Reference length", F::integer(0));
    store.add_field("b.fa", std::nullopt, "b", "Reference length", F::integer(1000));
    // NaN shows that the presence of the fraction counts, not its value.
    if (c.fraction) store.add_field("b.fa", std::nullopt, "b", "Genome fraction (%)", F::real(std::nan("")));
    // The first assembly's reference length is zero: nothing is required.
    EXPECT_TRUE(store.define_required_fields(std::nullopt, false, c.combined).empty());
    // A second store is needed because the zero length of a.fa, the first assembly, switches the
    // requirements off for the whole first one.
    ReportStore store2(catalogue());
    store2.add_field("b.fa", std::nullopt, "b", "Reference length", F::integer(1000));
    if (c.fraction) store2.add_field("b.fa", std::nullopt, "b", "Genome fraction (%)", F::real(std::nan("")));
    auto rows = store2.build_table(store2.fields().order(), std::nullopt, false, c.combined);
    auto got = names(rows);
    // This row appears because it has a value, not because it is required, so it is removed before
    // comparing.
    got.erase(std::remove(got.begin(), got.end(), "Reference length"), got.end());
    EXPECT_EQ(got, c.want) << c.fraction << c.combined;
  }
}

}  // namespace
}  // namespace orvan::asmqual::report
