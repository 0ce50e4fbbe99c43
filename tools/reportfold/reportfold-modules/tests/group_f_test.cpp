// Group F's readers on small files handed over as the file search would: the registration, and the
// saturation summaries reduced per sample.

#include "reportfold/modules/group_f.hpp"

#include <algorithm>

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

const fs::path kGroupFFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_f";

bool has(const std::vector<std::string>& messages, const std::string& m) {
  return std::find(messages.begin(), messages.end(), m) != messages.end();
}

TEST(GroupFRegistry, RegisteredOnceUnderTheirIds) {
  const auto ids = registered_modules();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "methurator"), 1);
  MethuratorModule m;
  EXPECT_EQ(m.name(), "methurator");
  EXPECT_EQ(m.base.name, "Methurator");
  EXPECT_TRUE(m.base.doi.empty());
}

class GroupFRead : public GroupCTest {};

TEST_F(GroupFRead, MethuratorReducesEachSample) {
  found("methurator", "rrbs.methurator.yml", slurp(kGroupFFixtures / "methurator/rrbs.methurator.yml"));
  MethuratorModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 3u);
  const Json& s1 = m.sample_data.at("S1");
  EXPECT_EQ(s1["total_reads"], 800);
  // The smallest coverage (1, not the first listed) gives the CpGs and the fit.
  EXPECT_EQ(s1["min_coverage_used"], 1);
  EXPECT_EQ(s1["total_cpgs"], 420);  // a depth written as the integer 1 counts
  EXPECT_EQ(s1["fit_success"], true);
  EXPECT_EQ(s1["asymptote"], 500.5);
  EXPECT_EQ(s1["saturation_pct"], 87.5);
  const Json& s2 = m.sample_data.at("S2");
  EXPECT_EQ(s2["total_reads"], 900);  // both depths near 1 match: the later wins
  EXPECT_EQ(s2["fit_success"], false);
  EXPECT_EQ(s2["fit_error"], "did not converge");
  EXPECT_FALSE(s2.contains("saturation_pct"));
  // Known only from its fit: empty series and no fit fields without a CpG series.
  const Json& s3 = m.sample_data.at("S3");
  EXPECT_EQ(s3["reads"], Json::array());
  EXPECT_EQ(s3["cpgs"], Json::object());
  EXPECT_FALSE(s3.contains("fit_success"));
  EXPECT_FALSE(s3.contains("min_coverage_used"));
  ASSERT_EQ(m.base.sections.size(), 2u);
  EXPECT_EQ(m.base.sections[0].id, "methurator_saturation_plot");
  EXPECT_EQ(m.base.sections[1].id, "methurator_saturation_pct_plot");
  EXPECT_TRUE(m.base.sections[0].plot.empty());
  EXPECT_EQ(raw("methurator", "methurator").size(), 3u);
}

TEST(GroupFRules, MethuratorFullDepthAndCoverageRules) {
  struct Case {
    const char* what;
    Json reads, cpgs, fits;
    const char* field;
    Json want;  // null: the field is absent
  };
  const Json fit_ok = Json::parse(R"({"0": {"fit_success": true, "saturation": 50}})");
  const std::vector<Case> cases = {
      {"no depth within 0.001 of 1", Json::parse(R"({"s": [[0.998, 5], [1.002, 6]]})"), Json::object(), Json::object(),
       "total_reads", nullptr},
      {"a one-item pair is no point", Json::parse(R"({"s": [[1.0]]})"), Json::object(), Json::object(), "total_reads",
       nullptr},
      {"negative coverage is the smallest", Json::object(), Json::parse(R"({"s": {"3": [], "-2": [[1, 4]]}})"),
       Json::object(), "total_cpgs", 4},
      {"keys that are no integers are skipped", Json::object(), Json::parse(R"({"s": {"x": [[1, 4]]}})"),
       Json::object(), "min_coverage_used", nullptr},
      {"a fit_success that is no boolean is false", Json::object(), Json::parse(R"({"s": {"0": []}})"),
       Json::parse(R"({"s": {"0": {"fit_success": "yes", "saturation": 50}}})"), "fit_success", false},
      {"a successful fit gives the saturation", Json::object(), Json::parse(R"({"s": {"0": []}})"), Json{{"s", fit_ok}},
       "saturation_pct", 50},
  };
  for (const Case& c : cases) {
    const Json record = MethuratorModule::extract_sample_data("s", c.reads, c.cpgs, c.fits);
    if (c.want.is_null()) {
      EXPECT_FALSE(record.contains(c.field)) << c.what;
    } else {
      EXPECT_EQ(record.value(c.field, Json()), c.want) << c.what;
    }
  }
}

TEST_F(GroupFRead, MethuratorFloatCoverageReadsAsZero) {
  found("methurator", "a.yml",
        "methurator_summary:\n  cpgs_summary:\n    - A:\n        - minimum_coverage: 3.0\n"
        "          data: [[1.0, 12]]\n");
  MethuratorModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  EXPECT_EQ(m.sample_data.at("A")["cpgs"], Json::parse(R"({"0": [[1.0, 12]]})"));
  EXPECT_EQ(m.sample_data.at("A")["min_coverage_used"], 0);
  EXPECT_EQ(m.sample_data.at("A")["total_cpgs"], 12);
}

TEST_F(GroupFRead, MethuratorDamagedFilesSkipped) {
  LogRecorder logs;
  const fs::path cut = found("methurator", "cut.yml", "methurator_summary:\n  reads_summary:\n    - S9: [[0.5, 4");
  const fs::path other = found("methurator", "other.yml", "summary:\n  reads_summary: []\n");
  MethuratorModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  const auto warnings = logs.at(LogLevel::Warn);
  EXPECT_TRUE(has(warnings, "No sample data found in " + other.string())) << ::testing::PrintToString(warnings);
  bool cut_logged = false;
  for (const auto& msg : warnings)
    cut_logged |= msg.starts_with("Could not parse methurator YAML file '" + cut.string() + "': ");
  EXPECT_TRUE(cut_logged) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
