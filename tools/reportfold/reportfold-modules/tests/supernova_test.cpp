// The linked-read assembler's reports: the three statistics, their number forms, one sample per
// folder.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

class SupernovaRun : public GroupATest {};

TEST_F(SupernovaRun, StatisticsAndFolders) {
  // Sample a covers the accepted forms: thousands commas drop out, so 1,234,567 reads as 1234567,
  // the bp unit is cut off, and CRLF line ends leave the values intact.
  found("supernova", "a/report.txt",
        "Number of input read pairs: 1,234,567\r\nEstimated genome length: 850 bp\r\nMolecule length estimate: 52.5\n");
  // Of these lines only the infinite molecule length leaves a value, stored as 0. A kb unit, an
  // empty value, a leading blank or dash before the label, and a lone plus sign store nothing.
  found("supernova", "b/report.txt",
        "Estimated genome length: 3 kb\nEstimated genome length:\n Number of input read pairs: 5\n"
        "- Number of input read pairs: 6\nMolecule length estimate: inf\nNumber of input read pairs: +\n");
  // Both files share folder c, and the later record replaces the earlier one whole: the genome
  // length 2 from one.txt is gone from the result.
  found("supernova", "c/one.txt", "Number of input read pairs: 1\nEstimated genome length: 2bpbp\n");
  found("supernova", "c/two.txt", "Number of input read pairs: 3\n");
  found("supernova", "d/none.txt", "nothing here\n");
  found("supernova", "e/report.txt", "Estimated genome length: 2bpbp \n");  // every trailing unit goes
  SupernovaModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 4u);
  EXPECT_EQ(m.sample_data.at("a"), Json::parse(R"({"read_pairs": 1234567, "genome_length": 850.0,
      "molecule_length": 52.5})"));
  EXPECT_TRUE(m.sample_data.at("a")["genome_length"].is_number_float());
  EXPECT_EQ(m.sample_data.at("b"), Json::parse(R"({"molecule_length": 0})"));
  // JSON equality takes 0 and 0.0 as equal, so the number's type needs its own check.
  EXPECT_TRUE(m.sample_data.at("b")["molecule_length"].is_number_integer());
  EXPECT_EQ(m.sample_data.at("c"), Json::parse(R"({"read_pairs": 3})"));
  EXPECT_EQ(m.sample_data.at("e"), Json::parse(R"({"genome_length": 2.0})"));
  EXPECT_TRUE(rep().data_sources.empty());  // the module records none
  EXPECT_EQ(rep().sections.at(0).id, "supernova-stats");
}

TEST_F(SupernovaRun, EmbeddedKeysAreNotItsOwn) {
  {
    // The inner block releases the lock before the module runs, because the report's save
    // functions take it themselves.
    std::unique_lock lock(report::REPORT().lock);
    rep().register_file_match("supernova/report",
                              {(here.path / "r.txt").string(), here.path.string(), "supernova/report"});
  }
  here.write("r.txt", "Number of input read pairs: 1\n");
  SupernovaModule m;
  EXPECT_EQ(m.run(), "ModuleNoSamplesFound");
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
