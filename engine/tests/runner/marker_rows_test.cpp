/*
 * Checks how the cells of a marker table become metric records when the table may carry older or
 * newer headings. Columns are asked for by their older heading, and resolve_marker_column gives
 * the name to look up in the header at hand. build_marker_metrics then reads the row under that
 * name and returns the identity first and the coverage second, each with the column and line it
 * came from. An empty or NA cell gives a null value, whereas text that is no finite number raises
 * an error.
 */
#include "diagnostic/marker_rows.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "orvan/base/error.hpp"

using namespace orvan::engine;

TEST(MarkerRows, ResolveColumn) {
  std::vector<std::string> newer = {"Element symbol", "% Identity to reference"};
  EXPECT_EQ(resolve_marker_column(newer, "Gene symbol"), "Element symbol");
  // The older heading wins when both are there, whatever their order.
  EXPECT_EQ(resolve_marker_column({"Gene symbol", "Element symbol"}, "Gene symbol"), "Gene symbol");
  EXPECT_EQ(resolve_marker_column({}, "Contig id"), "Contig id");
  // The newer name comes back even from an empty header, so the result does not prove that the
  // column exists; a caller has to check that itself.
  EXPECT_EQ(resolve_marker_column({}, "Sequence name"), "Element name");
}

TEST(MarkerRows, MetricValues) {
  // The header mixes both generations: identity has only its newer heading, while coverage has
  // both, so its older one is read.
  std::vector<std::string> header = {"% Identity to reference", "% Coverage of reference sequence",
                                     "% Coverage of reference"};
  struct Case {
    const char* identity;
    const char* coverage;
    nlohmann::json expected_identity;
  };
  nlohmann::json row = {{"% Identity to reference", "100.00"}, {"% Coverage of reference sequence", "NA"}};
  auto m = build_marker_metrics(row, header, 2, marker_metric_requests());
  ASSERT_EQ(m.size(), 2u);
  // Comparing the whole dump fixes the record's exact shape: the cell "100.00" becomes the number
  // 100.0, and the 2 passed above is the line in the provenance.
  EXPECT_EQ(
      m[0].dump(),
      R"({"key":"reference_identity","provenance":{"field":"% Identity to reference","file_id":"amr-source","line":2},"unit":"%","value":100.0})");
  // NA keeps its entry and provenance and only nulls the value, so the positions of the metrics do
  // not shift.
  EXPECT_TRUE(m[1]["value"].is_null());
  EXPECT_EQ(m[1]["provenance"]["field"], "% Coverage of reference sequence");

  // An exponent, a sign or a missing digit on one side of the point is accepted. -3 passes too, so
  // no range of 0 to 100 is enforced here.
  const std::pair<const char*, double> good[] = {
      {"99.5", 99.5}, {"1e2", 100.0}, {"-3", -3.0}, {".5", 0.5}, {"5.", 5.0}};
  for (const auto& [text, value] : good) {
    // The row has no coverage cell although the header names that column; this alone must not
    // raise an error.
    auto r = build_marker_metrics({{"% Identity to reference", text}}, header, 3, marker_metric_requests());
    EXPECT_DOUBLE_EQ(r[0]["value"].get<double>(), value) << text;
  }
  EXPECT_TRUE(build_marker_metrics({{"% Identity to reference", ""}}, header, 3, marker_metric_requests())[0]["value"]
                  .is_null());
  // Two checks apply in turn. The text must parse in full, without trimming, so " 99.5" and "1e"
  // fail. "inf" and "NaN" do parse but are then refused as not finite; nlohmann would write them
  // as null, which would look like an NA cell.
  const std::pair<const char*, const char*> bad[] = {
      {" 99.5", "invalid float literal"}, {"abc", "invalid float literal"}, {"1e", "invalid float literal"},
      {"inf", "Métrique non finie"},      {"NaN", "Métrique non finie"},    {"-Infinity", "Métrique non finie"}};
  for (const auto& [text, message] : bad) {
    try {
      build_marker_metrics({{"% Identity to reference", text}}, header, 3, marker_metric_requests());
      // Unlike FAIL, this does not leave the test, so the remaining texts are still tried.
      ADD_FAILURE() << text;
    } catch (const orvan::base::Error& e) {
      EXPECT_STREQ(e.what(), message) << text;
    }
  }
}

// Each metric reads its own column whichever headings the table has: the older names alone, the
// newer alone (each resolved to its own newer name), or both (the older one read). The two
// percentages differ in every cell, so a metric that read another column shows.
TEST(MarkerRows, EachMetricReadsItsOwnColumn) {
  struct Case {
    const char* what;
    std::vector<std::string> header;
    nlohmann::json row;
    std::string identity_field;
    double identity;
    std::string coverage_field;
    double coverage;
  };
  // Each header puts coverage before identity, the reverse of the order of the results, so reading
  // by position would swap the two. In the last case, the 1 and 2 under the newer headings must
  // not come back.
  const Case cases[] = {
      {"older headings",
       {"% Coverage of reference sequence", "% Identity to reference sequence"},
       {{"% Coverage of reference sequence", "80.25"}, {"% Identity to reference sequence", "99.5"}},
       "% Identity to reference sequence",
       99.5,
       "% Coverage of reference sequence",
       80.25},
      {"newer headings",
       {"% Coverage of reference", "% Identity to reference"},
       {{"% Coverage of reference", "80.25"}, {"% Identity to reference", "99.5"}},
       "% Identity to reference",
       99.5,
       "% Coverage of reference",
       80.25},
      {"both",
       {"% Coverage of reference", "% Identity to reference", "% Coverage of reference sequence",
        "% Identity to reference sequence"},
       {{"% Coverage of reference", "1"},
        {"% Identity to reference", "2"},
        {"% Coverage of reference sequence", "80.25"},
        {"% Identity to reference sequence", "99.5"}},
       "% Identity to reference sequence",
       99.5,
       "% Coverage of reference sequence",
       80.25},
  };
  for (const Case& c : cases) {
    const auto m = build_marker_metrics(c.row, c.header, 7, marker_metric_requests());
    // Stops the test here if an entry is missing, since m[1] is indexed below.
    ASSERT_EQ(m.size(), 2u) << c.what;
    EXPECT_EQ(m[0]["key"], "reference_identity") << c.what;
    EXPECT_EQ(m[0]["provenance"]["field"], c.identity_field) << c.what;
    EXPECT_EQ(m[0]["value"], c.identity) << c.what;
    EXPECT_EQ(m[1]["key"], "reference_coverage") << c.what;
    EXPECT_EQ(m[1]["provenance"]["field"], c.coverage_field) << c.what;
    EXPECT_EQ(m[1]["value"], c.coverage) << c.what;
  }
}

// Every older heading that the table may carry under a newer name, resolved to that name when the
// header lacks the older one and kept when it has it.
TEST(MarkerRows, EveryOlderHeadingHasItsNewerName) {
  const std::pair<const char*, const char*> names[] = {
      {"Gene symbol", "Element symbol"},
      {"Sequence name", "Element name"},
      {"Element type", "Type"},
      {"Element subtype", "Subtype"},
      {"% Coverage of reference sequence", "% Coverage of reference"},
      {"% Identity to reference sequence", "% Identity to reference"},
      {"Accession of closest sequence", "Closest reference accession"},
  };
  for (const auto& [older, newer] : names) {
    // The header holds neither name, and the newer one is still the answer.
    EXPECT_EQ(resolve_marker_column({"Contig id"}, older), newer) << older;
    // The newer name is listed first, so a search that took the first match would fail here.
    EXPECT_EQ(resolve_marker_column({newer, older}, older), older) << older;
  }
  // Headings without a newer name come back unchanged even though this header lacks them.
  for (const char* plain : {"Contig id", "Start", "Stop", "Strand", "Method", "Subclass"})
    EXPECT_EQ(resolve_marker_column({"Element symbol"}, plain), plain);
}
