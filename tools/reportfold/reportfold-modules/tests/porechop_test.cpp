// The adapter trimmer's logs: the two counts, lines that do not count, one sample per folder.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

class PorechopRun : public GroupATest {};

TEST_F(PorechopRun, CountsAndFolders) {
  found("porechop", "a/log.txt", "Looking for known adapter sets\nReads: 1200\r\nTrimmed reads: 340\n");
  found("porechop", "b/log.txt", "  Reads: 5\nReads:\nReads: 1,200\nReads: 7 reads\nTrimmed reads: 9");
  found("porechop", "c/one.txt", "Reads: 1\nTrimmed reads: 1\n");
  found("porechop", "c/two.txt", "Reads: 2\n");  // the same folder: replaces the first whole
  found("porechop", "d/log.txt", "Reads 5\nTrimmed: 3\n");
  PorechopModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 3u);
  EXPECT_EQ(m.sample_data.at("a"), Json::parse(R"({"reads": 1200, "trimmed_reads": 340})"));
  EXPECT_EQ(m.sample_data.at("b"), Json::parse(R"({"trimmed_reads": 9})"));
  EXPECT_EQ(m.sample_data.at("c"), Json::parse(R"({"reads": 2})"));
  EXPECT_EQ(rep().data_sources["Porechop"]["all_sections"].size(), 3u);  // by file name: log (twice), one, two
  EXPECT_EQ(rep().sections.at(0).id, "porechop-stats");
}

TEST_F(PorechopRun, IgnoredSamplesKeepTheirSource) {
  found("porechop", "ctrl/log.txt", "Reads: 3\n");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"ctrl"};
  }
  PorechopModule m;
  EXPECT_EQ(m.run(), "ModuleNoSamplesFound");
  EXPECT_EQ(rep().data_sources["Porechop"]["all_sections"].size(), 1u);
  EXPECT_TRUE(rep().sections.empty());
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
