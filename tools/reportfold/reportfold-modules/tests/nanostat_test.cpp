// The long-read statistics summaries in both forms: values by kind, quality counts, names lists,
// merging per sample, the sections and the N50 column, and the read-quality check.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

// Hands small in-memory summaries to the module's two parsers, one for tab-separated rows and one
// for "label: value" rows, and reads the outcome from the records, the seen flags, the shared
// report and the log. Records are keyed by sample, and every metric key ends in the kind of input,
// such as "_fastq" or "_aligned". That ending lets one sample hold several kinds side by side. The
// section case fills the records by hand, while the last case goes through a registered file and
// run().
Json nanostat_file(const std::string& text, const std::string& s_name = "S") {
  return Json{{"fn", "/x/" + s_name + ".txt"}, {"root", "/x"}, {"sp_key", "nanostat"}, {"f", text}, {"s_name", s_name}};
}

class NanostatRun : public GroupATest {};

// Each row gives its key before the first tab and its value after it; further cells, like "extra",
// are ignored. Unknown keys and rows without a tab leave no trace, and neither does an N50 written
// with a thousands comma. A quality count is the leading whole number, so "149 (96.8%) 1.3Mb"
// gives 149 but "153.0 (100.0%)" gives 0. Repeated "Reads" words and colons around a cutoff are
// dropped.
TEST_F(NanostatRun, TabForm) {
  NanostatModule m;
  m.parse_metrics_report(nanostat_file(
      "Metrics\tdataset\nnumber_of_reads\t153.0\textra\nmean_qual\tnan\nn50\t14,329\n>Q5\t153\n"
      "Reads >Q7:\t149 (96.8%) 1.3Mb\nReads >Q10:\t153.0 (100.0%)\nReads Reads >Q12::\t4\nother\t5\nno_tab\n"));
  ASSERT_EQ(m.stats_by_sample.size(), 1u);
  EXPECT_EQ(config::testing::sorted(m.stats_by_sample.at("S")),
            nlohmann::json::parse(R"({"Number of reads_fastq": 153.0, "Mean read quality_fastq": null,
                ">Q5_fastq": 153, ">Q7_fastq": 149, ">Q10_fastq": 0, ">Q12_fastq": 4})"));
  // No row names the kind outright: mean_qual without aligned bases or channels makes the file
  // fastq.
  EXPECT_TRUE(m.seen_fastq && m.seen_quality_keys);
  EXPECT_FALSE(m.seen_aligned || m.seen_fasta || m.seen_seq_summary);
  // A header alone gives nothing.
  NanostatModule empty;
  empty.parse_metrics_report(nanostat_file("Metrics\tdataset\n"));
  EXPECT_TRUE(empty.stats_by_sample.empty());
}

TEST_F(NanostatRun, KindsMergeAndDuplicates) {
  LogRecorder logs;
  NanostatModule m;
  m.parse_metrics_report(nanostat_file("number_of_bases_aligned\t10\nmean_qual\t9\nn50\t100\n"));
  m.parse_metrics_report(nanostat_file("mean_qual\t12\nn50\t200\n"));
  // The first file is aligned and the second fastq, so they share no key and merge under S without
  // a message. Only the third, fastq again, counts as a duplicate.
  EXPECT_TRUE(logs.at(LogLevel::Debug).empty());
  m.parse_metrics_report(nanostat_file("mean_qual\t13\n"));
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample data found! Overwriting: S"});
  const Json& s = m.stats_by_sample.at("S");
  // The aligned value survives both fastq files, since merging touches only the keys a file
  // brings.
  EXPECT_EQ(s["Read length N50_aligned"], 100.0);
  EXPECT_EQ(s["Read length N50_fastq"], 200.0);  // kept: the later file lacks it
  EXPECT_EQ(s["Mean read quality_fastq"], 13.0);
  // Quality counts and a read number do not settle the kind, so the whole file is skipped rather
  // than stored under a guessed ending.
  m.parse_metrics_report(nanostat_file(">Q5\t3\nnumber_of_reads\t4\n", "Q"));
  EXPECT_FALSE(m.stats_by_sample.count("Q"));
  EXPECT_EQ(logs.at(LogLevel::Debug).back(), "Did not recognise NanoStat data for sample 'Q', skipping");
  // Channels win over the median length, which alone would make the file fasta, as F shows below.
  m.parse_metrics_report(nanostat_file("active_channels\t512\nmedian_read_length\t900\n", "C"));
  EXPECT_TRUE(m.stats_by_sample.at("C").contains("Active channels_seq summary"));
  // A sequencing summary holds read qualities too: its channels decide the kind.
  m.parse_metrics_report(nanostat_file("mean_qual\t9\nactive_channels\t400\n", "D"));
  EXPECT_TRUE(m.stats_by_sample.at("D").contains("Mean read quality_seq summary"));
  m.parse_metrics_report(nanostat_file("median_read_length\t900\n", "F"));
  EXPECT_TRUE(m.stats_by_sample.at("F").contains("Median read length_fasta"));
}

// The "General summary" line names the samples, and each later row must hold one tab-separated
// value per name. With A and B named, the median row and ">Q7" have one value each and are
// dropped. ">Q9" has two, so it stays, its unreadable "bad" becoming 0. The closing summary line
// without names adds no sample. Without a read quality row the kind is fasta.
TEST_F(NanostatRun, ColonForm) {
  NanostatModule m;
  m.parse_legacy_nanostat_log(
      nanostat_file("General summary:\tA\tB\nMean read length:\t1,675.2\t2,001.0\nMedian read length: 5\n"
                    ">Q5:\t807 (100.0%) 1.2Mb\t911 (99.9%) 1.9Mb\n>Q7:\tx\n>Q9:\tbad\t12\n"
                    "1:\t15.2 (1000)\nGeneral summary:\n"));
  ASSERT_EQ(m.stats_by_sample.size(), 2u);
  EXPECT_EQ(config::testing::sorted(m.stats_by_sample.at("A")),
            nlohmann::json::parse(R"({"Mean read length_fasta": 1675.2, ">Q5_fasta": 807.0, ">Q9_fasta": 0.0})"));
  EXPECT_EQ(m.stats_by_sample.at("B")[">Q9_fasta"], 12.0);
  const Json& sources = rep().data_sources["NanoStat"]["all_sections"];
  // One file is one source under its own name S, although it filled the records of A and B.
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_TRUE(sources.contains("S"));
  // No names line: the file's own name; values that do not match one name are skipped.
  NanostatModule one;
  one.parse_legacy_nanostat_log(nanostat_file("Mean read length: 1,675.2 2,001.0\nMean read quality: 9.5\n", "T"));
  EXPECT_EQ(one.stats_by_sample.at("T"), Json::parse(R"({"Mean read quality_fastq": 9.5})"));
}

TEST_F(NanostatRun, SectionsColumnAndQualityCheck) {
  LogRecorder logs;
  NanostatModule m;
  // Samples a and c both have the cutoffs 5 and 7, c's spread over two kinds and its ">X9" not
  // counted. Sample b adds 12 and is the one reported as different; "0" has no cutoffs and causes
  // no message.
  m.stats_by_sample["a"] = Json::parse(R"({"Read length N50_aligned": 5.0, ">Q5_aligned": 1, ">Q7_aligned": 1})");
  m.stats_by_sample["b"] = Json::parse(R"({"Read length N50_fastq": 6.0, ">Q5_fastq": 1, ">Q7_fastq": 2,
      ">Q12_fastq": 2})");
  m.stats_by_sample["0"] = Json::parse(R"({"Read length N50_fastq": 6.0})");
  m.stats_by_sample["c"] = Json::parse(R"({">Q5_fastq": 1, ">Q7_aligned": 1, ">X9_fastq": 1})");
  m.stats_table("aligned");
  // No sample has values of this kind, yet the section is still added; the space in the kind
  // becomes an underscore in the anchor and id.
  m.stats_table("seq summary");
  m.reads_by_quality_plot();
  std::vector<std::string> anchors;
  for (const auto& s : rep().sections) anchors.push_back(s.anchor);
  EXPECT_EQ(anchors, (std::vector<std::string>{"nanostat_aligned_stats", "nanostat_seq_summary_stats",
                                               "nanostat_read_qualities"}));
  EXPECT_EQ(rep().sections[1].name, "Summary Statistics (Sequencing summary)");
  EXPECT_EQ(rep().sections[1].id, "nanostat_seq_summary_stats_table");
  // Only the aligned table adds an N50 column here; the sequencing summary call adds none.
  ASSERT_EQ(rep().general_stats.size(), 1u);
  const Json& header = rep().general_stats[0].headers["Read length N50_aligned"];
  EXPECT_EQ(header["title"], "Read N50 (Aligned)");
  EXPECT_EQ(header["suffix"], " bp");
  EXPECT_EQ(logs.at(LogLevel::Debug),
            std::vector<std::string>{"Sample 'b' has different quality thresholds, skipping"});
  // No cutoff of the ">Q" form: no section.
  std::unique_lock lock(report::REPORT().lock);
  // Clears the three sections made above, so the final check sees only what the next module adds.
  // The report is shared by all modules, hence the lock around the reset.
  rep().reset();
  lock.unlock();
  NanostatModule none;
  none.stats_by_sample["x"] = Json::parse(R"({">X5_fastq": 1})");
  none.reads_by_quality_plot();
  EXPECT_TRUE(rep().sections.empty());
}

TEST_F(NanostatRun, RunCountsSamplesAndRecordsAnEmptyVersion) {
  found("nanostat", "a/s_NanoStats.txt", "Metrics\tdataset\nmedian_read_length\t5\n");
  LogRecorder logs;
  NanostatModule m;
  // An empty optional from run() means the module found samples and finished.
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 1 nanostat reports"});
  EXPECT_TRUE(m.stats_by_sample.count("s"));  // the name's "_NanoStats" ending removed
  // The summary gives no version, but an entry is still recorded, with no parsed version and an
  // empty text.
  EXPECT_EQ(m.base.versions.at("NanoStat"), (decltype(m.base.versions)::mapped_type{{std::nullopt, ""}}));
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
