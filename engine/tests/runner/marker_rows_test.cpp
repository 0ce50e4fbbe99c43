#include "diagnostic/marker_rows.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "orvan/base/error.hpp"

using namespace orvan::engine;

TEST(MarkerRows, ResolveColumn) {
  std::vector<std::string> newer = {"Element symbol", "% Identity to reference"};
  EXPECT_EQ(resolve_marker_column(newer, "Gene symbol"), "Element symbol");
  EXPECT_EQ(resolve_marker_column({"Gene symbol", "Element symbol"}, "Gene symbol"), "Gene symbol");
  EXPECT_EQ(resolve_marker_column({}, "Contig id"), "Contig id");
  EXPECT_EQ(resolve_marker_column({}, "Sequence name"), "Element name");
}

TEST(MarkerRows, MetricValues) {
  std::vector<std::string> header = {"% Identity to reference", "% Coverage of reference sequence", "% Coverage of reference"};
  struct Case {
    const char* identity;
    const char* coverage;
    nlohmann::json expected_identity;
  };
  nlohmann::json row = {{"% Identity to reference", "100.00"}, {"% Coverage of reference sequence", "NA"}};
  auto m = build_marker_metrics(row, header, 2, marker_metric_requests());
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].dump(), R"({"key":"reference_identity","provenance":{"field":"% Identity to reference","file_id":"amr-source","line":2},"unit":"%","value":100.0})");
  EXPECT_TRUE(m[1]["value"].is_null());
  EXPECT_EQ(m[1]["provenance"]["field"], "% Coverage of reference sequence");

  const std::pair<const char*, double> good[] = {{"99.5", 99.5}, {"1e2", 100.0}, {"-3", -3.0}, {".5", 0.5}, {"5.", 5.0}};
  for (const auto& [text, value] : good) {
    auto r = build_marker_metrics({{"% Identity to reference", text}}, header, 3, marker_metric_requests());
    EXPECT_DOUBLE_EQ(r[0]["value"].get<double>(), value) << text;
  }
  EXPECT_TRUE(build_marker_metrics({{"% Identity to reference", ""}}, header, 3, marker_metric_requests())[0]["value"].is_null());
  const std::pair<const char*, const char*> bad[] = {{" 99.5", "invalid float literal"}, {"abc", "invalid float literal"},
                                                     {"1e", "invalid float literal"}, {"inf", "Métrique non finie"},
                                                     {"NaN", "Métrique non finie"}, {"-Infinity", "Métrique non finie"}};
  for (const auto& [text, message] : bad) {
    try {
      build_marker_metrics({{"% Identity to reference", text}}, header, 3, marker_metric_requests());
      ADD_FAILURE() << text;
    } catch (const orvan::base::Error& e) {
      EXPECT_STREQ(e.what(), message) << text;
    }
  }
}
