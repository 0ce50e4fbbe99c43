// The clade assigner's tables: fields by the header, numbers and texts, repeated sequences.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

// Registers small semicolon-separated tables as found files, runs the module on them and checks
// the record of each sequence and the general statistics column.
class NextcladeRun : public GroupATest {};

TEST_F(NextcladeRun, RowsByTheHeader) {
  // Column names are lower-cased, and the closing semicolon makes a last column with an empty
  // name. " 7 " is trimmed to 7.0. The row "short" has fewer cells than the header and is skipped,
  // as is the row without a sequence name.
  found("nextclade", "a/n.csv",
        "seqName;clade;qc.overallScore;totalMissing;\r\ns1;20A;12.5; 7 ;\r\ns2;21K;nan;7a;\r\nshort;1;2\r\n\r\n"
        "s2;22B;1;2;\r\n;x;1;2;\n");
  found("nextclade", "b/n.csv", "seqName;clade;\n");
  LogRecorder logs;
  NextcladeModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 2u);
  EXPECT_EQ(m.sample_data.at("s1"), Json::parse(R"({"clade": "20A", "qc.overallscore": 12.5, "totalmissing": 7.0,
      "": ""})"));
  EXPECT_EQ(m.sample_data.at("s2")["clade"], "22B");
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: s2"});
  NextcladeModule again;
  {
    std::unique_lock lock(report::REPORT().lock);
    // Without the reset, the first entry of the general statistics below would be the earlier
    // module's.
    rep().reset();
  }
  found("nextclade", "c/n.csv", "seqName;clade;x\ns3;19A;nan\ns4;19B;7a\n");
  ASSERT_FALSE(again.run().has_value());
  EXPECT_TRUE(again.sample_data.at("s3")["x"].is_null());
  // Only a cell that is a number as a whole is converted, so "7a" stays text while "nan" becomes
  // null.
  EXPECT_EQ(again.sample_data.at("s4")["x"], "7a");
  EXPECT_EQ(rep().general_stats.at(0).headers["clade"]["scale"], false);
  EXPECT_TRUE(rep().sections.empty());
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
