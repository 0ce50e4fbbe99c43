// The emoji quality statistics: lines kept and skipped, values kept as texts, samples merged.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

class FastqeRun : public GroupATest {};

TEST_F(FastqeRun, LinesToTextValues) {
  found("fastqe", "a/one.tsv",
        "Filename\tStatistic\tQualities\n\n  sample.fastq \t mean \t 31 \r\n"
        "sample.fastq\tmax\n"            // two fields
        "sample.fastq\tmin\t2\textra\n"  // four: the first three
        "sample.fastq\t\t5\n"            // an empty field
        "Sample Name\tmean\tx\n"         // a header anywhere
        "sample.fastq\tmean\t33\n");     // the same statistic again
  found("fastqe", "b/two.tsv", "sample.fastq\tmedian\t30\nother.fq\tmean\t20");
  found("fastqe", "c/head.tsv", "Filename\tStatistic\tQualities\n\n");
  LogRecorder logs;
  FastqeModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.fastqe_data.size(), 2u);
  EXPECT_EQ(config::testing::sorted(m.fastqe_data.at("sample")),
            nlohmann::json::parse(R"({"mean": "33", "min": "2", "median": "30"})"));
  EXPECT_EQ(m.fastqe_data.at("other")["mean"], "20");
  EXPECT_EQ(logs.at(LogLevel::Debug).size(), 1u);
  EXPECT_EQ(logs.at(LogLevel::Debug)[0], "Duplicate sample name found! Overwriting: sample");
  // A source when a sample is first met: one.tsv for sample, two.tsv for other.
  const Json& sources = rep().data_sources["FastQE"]["all_sections"];
  EXPECT_EQ(sources.size(), 2u);
  EXPECT_EQ(raw("fastqe", "fastqe")["sample"]["mean"], "33");
  EXPECT_TRUE(rep().general_stats.at(0).rows["sample"]["mean"].is_string());
}

TEST_F(FastqeRun, OnlyHeadersOrAllIgnored) {
  found("fastqe", "c/head.tsv", "Filename\tStatistic\tQualities\n\n");
  FastqeModule none;
  EXPECT_EQ(none.run(), "ModuleNoSamplesFound");
  found("fastqe", "d/ctrl.tsv", "ctrl.fq\tmean\t1\n");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"ctrl"};
  }
  FastqeModule ignored;
  EXPECT_EQ(ignored.run(), "ModuleNoSamplesFound");
  EXPECT_EQ(rep().data_sources["FastQE"]["all_sections"].size(), 1u);
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
