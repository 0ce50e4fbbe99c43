// The demultiplexer's run statistics: run labels, sample and undetermined-lane rows, the integer
// rule, damaged documents, and the whole program on the fixtures.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

class Bases2fastqRun : public GroupATest {
 protected:
  Bases2fastqModule run_on(const std::vector<std::string>& documents) {
    for (std::size_t i = 0; i < documents.size(); ++i)
      found("bases2fastq/run", "r" + std::to_string(i) + "/RunStats.json", documents[i]);
    Bases2fastqModule m;
    result = m.run();
    return m;
  }
  std::optional<std::string> result;
};

TEST_F(Bases2fastqRun, RunLabels) {
  struct Case {
    const char* doc;
    const char* key;
  };
  const Case cases[] = {
      {R"({"RunName": "RunA", "AnalysisID": "abc", "SampleStats": [{"SampleName": "S"}]})", "RunA-abc__S"},
      {R"({"RunName": "RunA", "AnalysisID": "abcdef", "SampleStats": [{"SampleName": "S"}]})", "RunA-abcd__S"},
      {R"({"RunName": "RunA", "SampleStats": [{"SampleName": "S"}]})",
       "RunA__S"},  // "RunA-", whose trailing "-" the cleaning trims
      {R"({"AnalysisID": 5, "SampleStats": [{}]})", "unknown__unknown"},
      // The fourth byte inside a two-byte character: cut before it.
      {"{\"RunName\": \"R\", \"AnalysisID\": \"abc\xC3\xA9z\", \"SampleStats\": [{\"SampleName\": \"S\"}]}",
       "R-abc__S"},
  };
  for (const auto& c : cases) {
    SetUp();
    const auto m = run_on({c.doc});
    ASSERT_EQ(m.sample_data.size(), 1u) << c.doc;
    EXPECT_EQ(m.sample_data.begin()->first, c.key);
    // The documents carry no version: an empty one, for no sample.
    EXPECT_EQ(m.base.versions.at("Bases2Fastq"), (decltype(m.base.versions)::mapped_type{{std::nullopt, ""}}));
  }
}

TEST_F(Bases2fastqRun, IntegerRuleAndOptionalFields) {
  const auto m = run_on({R"({"RunName": "R", "AnalysisID": "a", "SampleStats": [
      {"SampleName": "p", "NumPolonies": 1.5, "Yield": 1.5, "MeanQuality": 30},
      {"SampleName": "q", "NumPolonies": -5, "Yield": 10, "MeanQuality": "30"},
      {"SampleName": "r", "NumPolonies": 1000.0},
      {"SampleName": "s", "NumPolonies": "7", "Yield": 18446744073709551615}],
    "ConversionResults": [
      {"LaneNumber": -1, "Undetermined": {"NumberReads": 3, "ReadMetrics": []}},
      {"Undetermined": null},
      {"LaneNumber": 4},
      {"LaneNumber": 5, "Undetermined": {"Yield": 9, "ReadMetrics": [{"YieldQ30": 2}, {"YieldQ30": 2.5}, 7]}}]})"});
  ASSERT_FALSE(result.has_value());
  const auto& d = m.sample_data;
  EXPECT_EQ(d.size(), 7u);  // four samples, lanes -1, 0 (no number) and 5
  EXPECT_EQ(d.at("R-a__p"),
            Json::parse(R"({"NumPolonies": 0, "RunName": "R", "SampleName": "p", "MeanQuality": 30.0})"));
  EXPECT_TRUE(d.at("R-a__p")["MeanQuality"].is_number_float());
  EXPECT_EQ(d.at("R-a__q"), Json::parse(R"({"NumPolonies": -5, "RunName": "R", "SampleName": "q", "Yield": 10})"));
  EXPECT_EQ(d.at("R-a__r")["NumPolonies"], 0);
  EXPECT_EQ(d.at("R-a__s")["NumPolonies"], 0);
  EXPECT_FALSE(d.at("R-a__s").contains("Yield"));
  EXPECT_EQ(d.at("R-a__undetermined_L-1"), Json::parse(R"({"NumberReads": 3, "Yield": 0, "YieldQ30": 0})"));
  EXPECT_EQ(d.at("R-a__undetermined_L0"), Json::parse(R"({"NumberReads": 0, "Yield": 0})"));
  EXPECT_EQ(d.at("R-a__undetermined_L5"), Json::parse(R"({"NumberReads": 0, "Yield": 9, "YieldQ30": 2})"));
}

TEST_F(Bases2fastqRun, DamagedAndEmptyDocuments) {
  LogRecorder logs;
  const auto m = run_on({R"({"RunName": "R", "SampleStats": [{"Sam)", "[1, 2]", R"({"SampleStats": {}})"});
  EXPECT_EQ(result, "ModuleNoSamplesFound");
  EXPECT_TRUE(m.sample_data.empty());
  EXPECT_EQ(logs.at(LogLevel::Warn), std::vector<std::string>{"Could not parse bases2fastq JSON"});
  // The two documents that parse are sources; the cut one is not.
  const Json& sources = rep().data_sources["Bases2Fastq"]["all_sections"];
  EXPECT_EQ(sources.size(), 1u);  // both are named after RunStats.json
  EXPECT_TRUE(rep().software_versions.empty());
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
