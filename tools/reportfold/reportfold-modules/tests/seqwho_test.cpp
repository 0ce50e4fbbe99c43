// The library-source predictor's output read line by line: the two blocks, quotes, colons and
// braces inside lines, numbers, and one record per folder.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

class SeqwhoRun : public GroupATest {
 protected:
  Json record(const std::string& text) {
    SetUp();
    found("seqwho", "s/out.json", text);
    SeqwhoModule m;
    if (m.run().has_value()) return nullptr;
    return m.sample_data.at("s");
  }
};

TEST_F(SeqwhoRun, BlocksAndEntries) {
  const Json r = record(
      "{\n  \"f.fq\": {\n    \"Call\": {\n      \"predicted_species\": \"human\",\n      \"time\": \"12:30\",\n"
      "      \"n\": 12,\n      \"big\": 1e999,\n      \"odd\": \"inf\",\n      \"nested\": {\"a\": 1},\n"
      "      \"after\": 5\n    },\n    \"Quality Dist\": {\n      \"enc\": \"Phred+33\",\n"
      "      \"q\": \"30\",\n      \"Call\": {},\n      \"both\": 7,\n      \"w\": \"v\"\n    }\n  }\n}\n");
  EXPECT_EQ(config::testing::sorted(r), nlohmann::json::parse(R"({"predicted_species": "human", "time": 12.0,
      "n": 12.0, "big": 0, "odd": 0, "enc": "\"Phred+33\"", "q": "\"30\"", "both": 7.0,
      "w": "\"v\""})"));                  // in both blocks: the quality block's entry, quotes kept
  EXPECT_TRUE(r["n"].is_number_float());  // "time" is cut at its colon, and 12 reads as a number
  EXPECT_TRUE(r["big"].is_number_integer());
  // A species that begins with "Call" turns the call block on instead of being stored.
  EXPECT_EQ(record("\"Quality Dist\": {\n\"species\": \"Callithrix\"\n\"x\": 1\n"), Json::parse(R"({"x": 1.0})"));
  // No colon inside a block, or nothing but empty names and values: no sample.
  EXPECT_TRUE(record("\"Call\": {\nno colon here\n\"\": 1\n\"y\": \"\"\n}\n").is_null());
  EXPECT_TRUE(rep().data_sources.empty());
}

TEST_F(SeqwhoRun, OneRecordPerFolder) {
  found("seqwho", "s/a.json", "\"Call\": {\n\"a\": 1\n}\n");
  found("seqwho", "s/b.json", "\"Call\": {\n\"b\": 2\n}\n");
  SeqwhoModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 1u);
  EXPECT_EQ(m.sample_data.at("s"), Json::parse(R"({"b": 2.0})"));
  const Json& headers = rep().general_stats.at(0).headers;
  EXPECT_EQ(headers["predicted_species"]["scale"], false);
  EXPECT_EQ(headers["est_read_number"]["shared_key"], "read_count");
  EXPECT_EQ(rep().sections.at(0).id, "seqwho-stats");
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
