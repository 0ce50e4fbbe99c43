// The atlas checker's tables: summary, metric and cell-rank QC tables told apart by their header,
// cell values, the rank curves and their down-sampling, and the whole program on the fixtures.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

TEST(CheckatlasCells, ValueRule) {
  struct Case {
    const char* text;
    Json want;
  };
  const Case cases[] = {
      {"", Json("")},           {"+", Json("+")},       {"0012", Json(12)},     {"-0", Json(0)},
      {"1.5e-3", Json(1.5e-3)}, {"inf", Json(nullptr)}, {"NaN", Json(nullptr)}, {"1,5", Json("1,5")},
      {"5 ", Json("5 ")},       {"1e3", Json(1000.0)},  {"+12", Json(12)},      {"99999999999999999999", Json(1e20)},
  };
  for (const auto& c : cases) {
    const Json got = coerce_cell(c.text);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_EQ(got.type(), c.want.type()) << c.text;
  }
}

TEST(CheckatlasCurve, DownsampleKeepsEvenPositionsAndTheLast) {
  for (std::size_t n : {1000u, 1001u, 2000u, 5000u}) {
    std::map<std::int64_t, double> points;
    for (std::size_t i = 0; i < n; ++i) points[static_cast<std::int64_t>(i) * 3 - 7] = static_cast<double>(i);
    const auto got = checkatlas_downsample(points);
    const std::size_t step = n <= 1001 ? 1 : n / 1000;
    std::vector<double> want;
    for (std::size_t i = 0; i < n && want.size() < 1000; i += step) want.push_back(static_cast<double>(i));
    if (want.back() != static_cast<double>(n - 1)) want.push_back(static_cast<double>(n - 1));
    std::vector<double> values;
    for (const auto& p : got) values.push_back(p.second);
    EXPECT_EQ(values, want) << n;
  }
}

class CheckatlasRun : public GroupATest {};

TEST_F(CheckatlasRun, TableKindsFromTheHeader) {
  // Summary by "atlas_obs" although it holds "cellrank_" too; a first row longer than the header.
  found("checkatlas", "a/s1.tsv", "atlas_obs\tcellrank_total_counts\tx\n5\t6\t\t9\n");
  // Metric rows: one of one cell, one with an empty first cell; a QC table with a bad rank and value.
  found("checkatlas", "b/s1.tsv", "\tm1\tm2\nrowA\t1\t\nrowB\n\t4\t5\n");
  found("checkatlas", "c/s2.tsv", "total_counts\tcellrank_total_counts\n10\t+12\n20\t-3\n30\t12.0\nabc\t4\n\t5\n40\n");
  // Too short, and a first row without a tab: no source.
  found("checkatlas", "d/s3.tsv", "AtlasFileType\tNbCells\n");
  found("checkatlas", "d/s4.tsv", "total_counts\tcellrank_total_counts\n\n1\t1\n");
  LogRecorder logs;
  CheckatlasModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 2u);
  const Json& s1 = m.sample_data.at("s1");
  EXPECT_EQ(s1["atlas_obs"], 5);
  EXPECT_EQ(s1["cellrank_total_counts"], 6);
  EXPECT_FALSE(s1.contains("x"));
  EXPECT_EQ(s1["metric_rowA"], Json::parse(R"({"m1": 1})"));
  EXPECT_EQ(s1["metric_rowB"], Json::object());
  EXPECT_EQ(s1.size(), 4u);
  const Json& s2 = m.sample_data.at("s2");
  EXPECT_EQ(s2.size(), 1u);
  EXPECT_EQ(config::testing::sorted(s2["qc_total_counts"]), nlohmann::json::parse(R"({"12": 10.0, "-3": 20.0})"));
  EXPECT_EQ(logs.at(LogLevel::Warn), (std::vector<std::string>{"Could not parse total_counts on line 5: abc\t4",
                                                               "Empty total_counts value on line 6; skipping"}));
  EXPECT_EQ(rep().data_sources["CheckAtlas"]["all_sections"].size(), 2u);
  EXPECT_EQ(raw("checkatlas", "checkatlas").size(), 2u);
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "checkatlas-stats");
  EXPECT_EQ(rep().sections[0].anchor, "checkatlas");
}

TEST_F(CheckatlasRun, NothingFoundOrAllIgnored) {
  CheckatlasModule none;
  EXPECT_EQ(none.run(), "ModuleNoSamplesFound");
  found("checkatlas", "a/ctrl.tsv", "AtlasFileType\tNbCells\nh5ad\t3\n");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"ctrl"};
  }
  CheckatlasModule ignored;
  EXPECT_EQ(ignored.run(), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_EQ(rep().data_sources["CheckAtlas"]["all_sections"].size(), 1u);  // the source stays
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
