// Group I's modules on small files handed over as the file search would.

#include "reportfold/modules/group_i.hpp"

#include <algorithm>
#include <mutex>

#include "group_c_support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// Hands small invented logs to each module of the group and checks what the module makes of them.
// A test first registers texts with found() under a search key and a path, then builds a module,
// calls run() and reads the module's own maps. The report shared by the modules, reached through
// rep() and raw(), is checked for sources, saved data, columns and sections. An empty result of
// run() means success, while "ModuleNoSamplesFound" means that nothing usable was read. A
// LogRecorder has to exist before run() for its messages to be seen, and a few tests call the
// static parsers directly, without any files.
class GroupIRead : public GroupCTest {};

TEST(GroupIRegistry, RegisteredOnceWithTheirIds) {
  const auto ids = registered_modules();
  const auto sortmerna = std::find(ids.begin(), ids.end(), "sortmerna");
  const auto bbduk = std::find(ids.begin(), ids.end(), "bbduk");
  // std::find gives end() for a missing name, so this check must come before the order check. Once
  // bbduk is known to be present, sortmerna can lie before it only if it was found too.
  ASSERT_NE(bbduk, ids.end());
  EXPECT_LT(sortmerna, bbduk);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "sortmerna"), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "bbduk"), 1);
  EXPECT_EQ(BbdukModule().name(), "bbduk");
  EXPECT_EQ(Bowtie1Module().name(), "bowtie1");
  EXPECT_EQ(MosdepthModule().name(), "mosdepth");
  EXPECT_EQ(FlashModule().name(), "flash");
  EXPECT_EQ(CheckqcModule().name(), "checkqc");
  // The later modules follow in their order, each once.
  const char* later[] = {"checkqc", "biscuit",      "dedup",   "nanoq",  "motus",    "sourmash",   "biobloomtools",
                         "xenome",  "disambiguate", "flexbar", "leehom", "protscan", "clusterflow"};
  // The loop starts at 1 because each step compares a name with the one before it. The count is
  // needed beside the order check: a missing name would give end(), which still lies after its
  // predecessor and would pass as being in order.
  for (std::size_t i = 1; i < std::size(later); ++i) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), later[i]), 1) << later[i];
    EXPECT_LT(std::find(ids.begin(), ids.end(), later[i - 1]), std::find(ids.begin(), ids.end(), later[i]));
  }
  EXPECT_EQ(BiscuitModule().name(), "biscuit");
  EXPECT_EQ(DedupModule().name(), "dedup");
  EXPECT_EQ(NanoqModule().name(), "nanoq");
  EXPECT_LT(bbduk, std::find(ids.begin(), ids.end(), "bowtie1"));
  EXPECT_EQ(SortmernaModule().name(), "sortmerna");
  EXPECT_EQ(SortmernaModule().base.doi, std::vector<std::string>{"10.1093/bioinformatics/bts611"});
}

// Each case gets a folder of its own, s0 to s6, because this module names a sample after the
// folder and not after the file. The cases go in together and are read by a single run(), so they
// also show that one file's counts do not leak into the next row.
TEST_F(GroupIRead, SortmernaCountsByTheLineRules) {
  // An empty optional means that the row must lack that key, which is different from holding 0.
  // When both are empty there must be no row at all.
  struct Case {
    const char* text;
    std::optional<std::int64_t> total, aligned;
  };
  // A label counts only at the very start of its line and in this exact case, and the rest of the
  // line must be one whole number. So "1,000" and "12.5" are passed over and the later 7 is taken,
  // while "1 (50%)" gives nothing. Signs, blanks around the number and a carriage return are
  // accepted. 9223372036854775808 is one more than a signed 64-bit integer can hold, so it is
  // dropped and not clamped.
  const Case cases[] = {
      {"Total reads: 1000\nTotal reads aligned: 900\n", 1000, 900},
      {"Total reads:   +42  \nTotal reads aligned: -5", 42, -5},
      {"Total reads: 1,000\nTotal reads aligned: 12.5\nTotal reads: 7\n", 7, std::nullopt},
      {"Total reads:\nTotal reads aligned: 3\r\n", std::nullopt, 3},
      {"Total reads: 5\r\nTotal reads aligned: 4\r\n", 5, 4},
      {"  Total reads: 5\n\tTotal reads aligned: 4\ntotal reads: 6\n", std::nullopt, std::nullopt},
      {"Total reads: 9223372036854775808\nTotal reads aligned: 1 (50%)\n", std::nullopt, std::nullopt},
  };
  int i = 0;
  for (const Case& c : cases) found("sortmerna", "s" + std::to_string(i++) + "/run.log", c.text);
  // Two logs in one folder: the later one replaces the earlier whole.
  found("sortmerna", "twice/a.log", "Total reads: 1\nTotal reads aligned: 1\n");
  // This log has no total. If the two logs were merged, the row would still show total_reads 1
  // from a.log; the check further down expects the aligned count alone.
  found("sortmerna", "twice/b.log", "Total reads aligned: 2\n");
  SortmernaModule m;
  ASSERT_FALSE(m.run().has_value());
  for (i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const std::string s = "s" + std::to_string(i);
    const Case& c = cases[i];
    // A file without counts must leave no trace, not an empty row, so the name itself is looked
    // up. The later checks are skipped because at() would throw for it.
    if (!c.total && !c.aligned) {
      EXPECT_FALSE(m.samples.count(s)) << c.text;
      continue;
    }
    ASSERT_TRUE(m.samples.count(s)) << c.text;
    const Json& r = m.samples.at(s);
    // The row is const, and reading a missing key of a const JSON object with [] is undefined, so
    // contains() has to be asked first. Wrapping the value in an optional lets one comparison
    // cover both a missing key and a wrong number.
    EXPECT_EQ(r.contains("total_reads") ? std::optional(r["total_reads"].get<std::int64_t>()) : std::nullopt, c.total)
        << c.text;
    EXPECT_EQ(r.contains("aligned") ? std::optional(r["aligned"].get<std::int64_t>()) : std::nullopt, c.aligned)
        << c.text;
  }
  EXPECT_EQ(m.samples.at("twice"), (Json::parse(R"({"aligned": 2})")));
  // Sources go under the files' own names ("run" for all the s<i>/run.log), not the folders'.
  const auto& sources = rep().data_sources["SortMeRNA"]["all_sections"];
  EXPECT_EQ(sources.size(), 3u);
  for (const char* s : {"run", "a", "b"}) EXPECT_TRUE(sources.count(s)) << s;
  EXPECT_EQ(raw("sortmerna", "reportfold_sortmerna").size(), m.samples.size());
}

// One file has text without either label and the other is empty. Both lead to the same result, and
// neither is listed as a source, since a source stands for a file that gave counts.
TEST_F(GroupIRead, SortmernaWithoutCountsFindsNoSamples) {
  found("sortmerna", "e/run.log", "Minimal SW score based on E-value = 52\n");
  found("sortmerna", "f/run.log", "");
  SortmernaModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().data_sources["SortMeRNA"]["all_sections"].empty());
}

TEST_F(GroupIRead, BbdukInputsCategoriesAndTheFirstRunOnly) {
  // The sample name comes from in1= in the command line, with the ending cut off, so the row is
  // "lib1" and not "folder1". The "Reads Processed:" line ends the reading of this file: the
  // "Input:" line after it, with 1 read, must not replace the 1000.
  found("bbduk", "folder1/a.log",
        "x jgi.BBDuk in1=lib1.fq, in2=lib1_2.fq\n"
        "Version 38.90\n"
        "QTrimmed:\t5 reads (1.00%)\t50 bases (1.00%)\n"  // before the totals: ignored
        "Input:\t1000 reads\t150000 bases\n"
        "QTrimmed:\t10 reads (1.00%)\t1500 bases (1.00%)\n"
        "KTrimmed:\t10  reads (1.00%)\t1500 bases (1.00%)\n"  // two spaces: no match
        "Low quality discards:\t3 reads (.%)\t99999999999999999999 bases (0.5%)\n"
        "Result:\t7 reads (0.70%)5 bases (0.5%)\n"  // no space before the bases: no match
        "Reads Processed: 1k\n"
        "Input:\t1 reads\t1 bases\n");
  // With no command line before the totals the row is named after the folder. No "Reads
  // Processed:" line stands between the two "Input:" lines, so the second starts the record afresh
  // with 30 reads. The command line that follows changes the current name to one without a record,
  // and the "Total Removed:" line is then dropped instead of being added to folder2.
  found("bbduk", "folder2/b.log",
        "Input:\t20 reads\t300 bases\n"
        "foo Version 1.0\n"              // not at the start: no version
        "Input:\t30 reads\t400 bases\n"  // replaces the record
        "x jgi.BBDuk in1=moved.fq out=y\n"
        "Total Removed:\t2 reads (6.67%)\t20 bases (5.00%)\n");  // the new name has no record
  // A version line is enough to record a version for the folder's name, but without totals the
  // file adds neither a sample nor a source. That is why two versions and two samples are expected
  // below, though they are not for the same two names.
  found("bbduk", "folder3/c.log", "Version 2.0\nno totals\n");
  LogRecorder logs;
  BbdukModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  const Json& a = m.samples.at("lib1");
  EXPECT_EQ(a["Input reads"], 1000);
  EXPECT_EQ(a["Input bases"], 150000);
  EXPECT_EQ(a["QTrimmed reads"], 10);
  EXPECT_EQ(a["QTrimmed bases"], 1500);
  EXPECT_DOUBLE_EQ(a["QTrimmed reads percent"].get<double>(), 1.0);
  EXPECT_TRUE(a["QTrimmed bases percent"].is_number_float());
  EXPECT_FALSE(a.contains("KTrimmed reads"));
  EXPECT_EQ(a["Low quality discards bases"], 0);  // 20 digits overflow
  // The text ".%" fits the pattern of a percentage but holds no number, so the field is kept with
  // 0. This differs from KTrimmed and Result, whose lines do not match and leave no keys behind.
  EXPECT_DOUBLE_EQ(a["Low quality discards reads percent"].get<double>(), 0.0);
  EXPECT_FALSE(a.contains("Result reads"));
  // Two values come from the input line and four each (reads, bases and their two percentages)
  // from QTrimmed and "Low quality discards": 2 + 4 + 4 = 10. A key from one of the ignored lines
  // would raise the count.
  EXPECT_EQ(a.size(), 10u);
  EXPECT_EQ(m.samples.at("folder2"), (Json::parse(R"({"Input reads": 30, "Input bases": 400})")));
  // The whole list is compared, so the second "Input:" line of folder2 must be the one event
  // logged at this level. Moving to a name without a record is silent.
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: folder2"});
  const auto& versions = m.base.versions.at("BBDuk");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0], (std::pair<std::optional<std::string>, std::string>{"lib1", "38.90"}));
  EXPECT_EQ(versions[1], (std::pair<std::optional<std::string>, std::string>{"folder3", "2.0"}));
  // Only files with totals are sources: under their own names.
  const auto& sources = rep().data_sources["BBDuk"]["all_sections"];
  EXPECT_EQ(sources.size(), 2u);
  for (const char* s : {"a", "b"}) EXPECT_TRUE(sources.count(s)) << s;
  EXPECT_EQ(raw("bbduk", "bbduk").size(), 2u);
}

TEST_F(GroupIRead, Bowtie1RunsNamesAndNumbers) {
  // The same four lines are used once with and once without a closing line, so both logs must give
  // exactly the same row.
  const std::string summary =
      "# reads processed: 1000\n"
      "# reads with at least one reported alignment: 900 (90.00%)\n"
      "# reads that failed to align: 80 (8.00%)\n"
      "# reads with alignments suppressed due to -m: 20 (2.00%)\n";
  found("bowtie1", "whole/a.log", summary + "Overall time: 00:00:01\n");
  // "Overall time" normally closes a run and stores its row. This log stops before that line, and
  // the run still open at the end of the text must be stored as well.
  found("bowtie1", "unended/a.log", summary);
  // Two runs, renamed by their command lines; names that do not rename; metrics after the last run.
  found("bowtie1", "runs/a.log",
        "bowtie -S idx /data/x/s1.fastq.gz\n# reads processed: 10\nOverall time: 1\n"
        "bowtie -S idx s2.fq.gz,other.fq.gz\n# reads processed: 1,000\n"
        "# reads with at least one alignment: 5 (1.2.3%)\nOverall time: 1\n"
        "bowtie -S idx s3_fq.gz\nBowtie -S idx s4.fastq.gz\nbowtie s5.fastq\n# reads processed: 7\n");
  // Neither run has a command line, so both fall under the folder's name. The second row replaces
  // the first, leaving 2, and the replacement is logged.
  found("bowtie1", "twice/a.log", "# reads processed: 1\nOverall time: 1\n# reads processed: 2\n");
  found("bowtie1", "crlf/a.log", "# reads processed: 3\r\n# reads that failed to align: 1 (33.3%)\r\n");
  // A closing line without any metrics before it must not create an empty row, which is checked
  // below with count("none").
  found("bowtie1", "none/a.log", "Overall time: 1\n");
  LogRecorder logs;
  Bowtie1Module m;
  ASSERT_FALSE(m.run().has_value());
  const Json want_whole = {{"reads_processed", 1000.0},        {"reads_aligned", 900.0},
                           {"reads_aligned_percentage", 90.0}, {"not_aligned", 80.0},
                           {"not_aligned_percentage", 8.0},    {"multimapped", 20.0},
                           {"multimapped_percentage", 2.0}};
  EXPECT_EQ(m.samples.at("whole"), want_whole);
  // JSON numbers compare by value, so 1000 and 1000.0 are equal and the row comparison above would
  // pass for an integer too. The type therefore needs a check of its own.
  EXPECT_TRUE(m.samples.at("whole")["reads_processed"].is_number_float());
  EXPECT_EQ(m.samples.at("unended"), want_whole);
  EXPECT_EQ(m.samples.at("s1"), (Json::parse(R"({"reads_processed": 10.0})")));
  // "1,000" is read up to the comma and gives 1, not 1000. "1.2.3" has the characters of a
  // percentage but is no number, so the percentage becomes 0 while the count of 5 beside it is
  // kept. The name is taken from the first file of the comma-separated pair.
  EXPECT_EQ(m.samples.at("s2"),
            (Json::parse(R"({"reads_processed": 1.0, "reads_aligned": 5.0, "reads_aligned_percentage": 0.0})")));
  // The name falls back to the folder's when a run ends. Otherwise the third run's 7 reads would
  // land in the row of s2, the last name that was accepted.
  EXPECT_EQ(m.samples.at("runs"), (Json::parse(R"({"reads_processed": 7.0})")));  // s3..s5 never renamed it
  EXPECT_EQ(m.samples.at("twice"), (Json::parse(R"({"reads_processed": 2.0})")));
  EXPECT_EQ(m.samples.at("crlf"),
            (Json::parse(R"({"reads_processed": 3.0, "not_aligned": 1.0, "not_aligned_percentage": 33.3})")));
  EXPECT_FALSE(m.samples.count("none"));
  EXPECT_EQ(m.samples.size(), 7u);
  const auto& debug = logs.at(LogLevel::Debug);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: twice"), debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Found a bowtie command, updating sample name to 's1'"), debug.end());
  // Two renames are expected, for s1 and s2. The lines naming s3, s4 and s5 must not log one,
  // which would show up here even if the rows came out right.
  EXPECT_EQ(std::count_if(debug.begin(), debug.end(), [](const std::string& d) { return d.starts_with("Found a"); }),
            2);
}

TEST_F(GroupIRead, MosdepthSummariesThresholdsMedianAndScopes) {
  // The line of column names gives no values; the row comes from the "total" line alone. The
  // sample name is the part of the file name before ".mosdepth".
  found("mosdepth/summary", "a.mosdepth.summary.txt",
        "chrom\tlength\tbases\tmean\tmin\tmax\ntotal\t200\t600\t3.0\t0\t12\n");
  // The "total_region" line takes the place of the genome-wide "total", so the length is 50 and
  // not 200. The shorter "total" line at the end must not win it back. The mean "x" is no number
  // and is stored as 0.
  found("mosdepth/summary", "b.mosdepth.summary.txt",
        "total\t200\t600\t3.0\t0\t12\ntotal_region\t50\t100\tx\t1\t4\ntotal\t1\t2\t3\n");
  // a: levels 0-40, 0.62 at 30; b: a region file replaces its genome-wide one; c: a second file ignored.
  std::string a_dist = "chr1\t5\t0.99\n";
  // Each line gives a depth and the share of bases with at least that depth. Here the share is 0.1
  // for depths 40 to 31, 0.62 at 30 and 0.9 below. The median is the highest depth whose share is
  // still at least one half, hence 30. The levels run downwards, and the chr1 line before them
  // must not be counted.
  for (int level = 40; level >= 0; --level)
    a_dist += "total\t" + std::to_string(level) + "\t" + (level == 30 ? "0.62" : level < 30 ? "0.9" : "0.1") + "\n";
  found("mosdepth/global_dist", "a.mosdepth.global.dist.txt", a_dist);
  found("mosdepth/global_dist", "b.mosdepth.global.dist.txt", "total\t0\t1.0\ntotal\t60\t0.7\n");
  // The median is 2, the last level whose share (0.55) reaches one half. The line with depth "x"
  // and the one without a share are skipped, and the rest of the file is still used.
  found("mosdepth/global_dist", "c.mosdepth.global.dist.txt",
        "total\t0\t1.0\ntotal\t1\t0.8\ntotal\t2\t0.55\ntotal\t3\t0.4\ntotal\tx\t0.3\ntotal\t4\n");
  found("mosdepth/global_dist", "other/c.mosdepth.global.dist.txt", "total\t0\t0.1\n");
  found("mosdepth/global_dist", "d.mosdepth.global.dist.txt", "total\t0\t0.4\ntotal\t1\tnan\n");
  found("mosdepth/global_dist", "e.mosdepth.global.dist.txt", "chr1\t0\t1.0\n");  // no total line
  // A fraction of exactly one half makes its level the median.
  found("mosdepth/global_dist", "f.mosdepth.global.dist.txt", "total\t0\t1.0\ntotal\t5\t0.5\ntotal\t6\t0.49\n");
  found("mosdepth/region_dist", "b.mosdepth.region.dist.txt", "total\t0\t1.0\ntotal\t2\t0.3\n");
  MosdepthModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& a = m.summary.at("a");
  EXPECT_EQ(a["length"], 200);
  EXPECT_EQ(a["coverage_bases"], 600);
  EXPECT_DOUBLE_EQ(a["mean_coverage"].get<double>(), 3.0);
  EXPECT_TRUE(a["min_coverage"].is_number_float());
  EXPECT_DOUBLE_EQ(a["max_coverage"].get<double>(), 12.0);
  EXPECT_NEAR(a["30_x_pc"].get<double>(), 62.0, 1e-9);
  EXPECT_NEAR(a["10_x_pc"].get<double>(), 90.0, 1e-9);
  // The highest depth listed for this sample is 40, so nothing is covered 50 times. The column is
  // still filled, with 0, instead of being left out.
  EXPECT_DOUBLE_EQ(a["50_x_pc"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(a["median_coverage"].get<double>(), 30.0);
  // Depths 0 to 40 make 41 points, so the chr1 line has not been added to the curve.
  EXPECT_EQ(m.cumulative.at("a").size(), 41u);
  const Json& b = m.summary.at("b");  // the region line and the region distribution
  EXPECT_EQ(b["length"], 50);
  EXPECT_DOUBLE_EQ(b["mean_coverage"].get<double>(), 0.0);
  // The region file lists depths 0 and 2 but not 1. The value comes from the next listed depth, 2,
  // whose share is 0.3, so 30 percent is expected.
  EXPECT_NEAR(b["1_x_pc"].get<double>(), 30.0, 1e-9);
  EXPECT_DOUBLE_EQ(b["median_coverage"].get<double>(), 0.0);  // from the region file, not 60
  EXPECT_EQ(m.cumulative.at("b").size(), 2u);
  const Json& c = m.summary.at("c");  // only a distribution: still a row
  EXPECT_DOUBLE_EQ(c["median_coverage"].get<double>(), 2.0);
  EXPECT_NEAR(c["1_x_pc"].get<double>(), 80.0, 1e-9);
  EXPECT_FALSE(c.contains("length"));
  // JSON has no notation for "not a number", so the value is null. The median is missing
  // altogether because depth 0 has a share of 0.4, below one half, and a comparison with "not a
  // number" is false.
  EXPECT_TRUE(m.summary.at("d")["1_x_pc"].is_null());  // not a number: null, never the median
  EXPECT_FALSE(m.summary.at("d").contains("median_coverage"));
  EXPECT_FALSE(m.summary.count("e"));
  EXPECT_DOUBLE_EQ(m.summary.at("f")["median_coverage"].get<double>(), 5.0);
  // The rows are a, b, c, d and f. Sample e has a distribution file but no "total" line, which is
  // not enough for a row.
  EXPECT_EQ(m.summary.size(), 5u);
  EXPECT_EQ(raw("mosdepth", "mosdepth_cumcov_dist").size(), 5u);
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "mosdepth-cumcoverage-dist-id");
}

// Builds one complete run as the tool prints it. The line after "Input files:" gives the sample
// its name, so "one_R1.fq" becomes "one_R1", and the closing line both ends the block and carries
// the version. The text in stats must end with a line break, or the closing line would be glued to
// it.
std::string flash_block(const std::string& input, const std::string& stats) {
  return "[FLASH] Fast Length Adjustment of SHort reads\n[FLASH] Input files:\n[FLASH]     " + input + "\n" + stats +
         "[FLASH] FLASH v1.2.11 complete!\n";
}

TEST_F(GroupIRead, FlashBlocksFieldsAndHistograms) {
  // Three blocks share one log. The last has no input line, so there is nothing to name a sample
  // after and the block is dropped, although it is closed properly.
  found("flash/log", "a/flash.log",
        flash_block("one_R1.fq",
                    "[FLASH] Total pairs: 1000.0\n[FLASH] Combined pairs: 5\n"
                    "[FLASH] Uncombined pairs: 7\n[FLASH] Percent combined: 88.50%\n") +
            flash_block("two_R1.fq", "[FLASH] Total pairs: 12\n[FLASH] Percent Discarded: 1.2.3%\n") +
            "[FLASH] Fast Length Adjustment of SHort reads\n[FLASH] no inputs\n[FLASH] FLASH v1.2.11 complete!\n");
  found("flash/log", "b/flash.log", flash_block("two_R1.fq", "[FLASH] Total pairs: 99\n"));  // a second "two"
  // This block breaks off after the heading of the inputs, without a name or a closing line, and
  // must add nothing.
  found("flash/log", "c/flash.log", "[FLASH] Fast Length Adjustment of SHort reads\n[FLASH] Input files:\n");
  // A line counts when it has exactly two fields. "35" and "035" are the same length, so the later
  // count 7 replaces 120, and signs and outer blanks are accepted. The heading has two fields as
  // well; its words are no numbers and read as 0, which explains the entry "0": 0 expected below.
  // The line of three fields is skipped.
  found("flash/hist", "h/x.flash.hist", "35\t120\n035 7\n+36 1\nlen\tcount\n1 2 3\n\n  -4  5  \n");
  // The one line has three fields, so the histogram stays empty and is not stored. The size of 1
  // checked below depends on that.
  found("flash/hist", "h/empty.flash.hist", "1 2 3\n");
  LogRecorder logs;
  FlashModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  const Json& one = m.samples.at("one_R1");
  // The row has its eight fields whatever the log contains, and those without a line, such as
  // outiepairs, are 0. A reader of the row cannot tell a missing line from a count of zero.
  EXPECT_EQ(one.size(), 8u);
  EXPECT_EQ(one["totalpairs"], 0);  // 1000.0 is no integer
  EXPECT_EQ(one["combopairs"], 5);
  EXPECT_EQ(one["uncombopairs"], 7);
  EXPECT_EQ(one["outiepairs"], 0);
  EXPECT_DOUBLE_EQ(one["perccombo"].get<double>(), 88.5);
  // The 99 comes from the second log, which replaced the whole row. The discarded percentage of
  // the first log is gone with it, so the 0 below is the default of a new row.
  EXPECT_EQ(m.samples.at("two_R1")["totalpairs"], 99);
  EXPECT_DOUBLE_EQ(m.samples.at("two_R1")["percdiscard"].get<double>(), 0.0);
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: two_R1"});
  const auto& versions = m.base.versions.at("FLASh");
  // The blocks carry the same version, and it is listed once, with the first sample's name. The
  // other blocks add no entry.
  EXPECT_EQ(versions, (std::vector<std::pair<std::optional<std::string>, std::string>>{{"one_R1", "1.2.11"}}));
  EXPECT_EQ(m.histograms.size(), 1u);
  EXPECT_EQ(m.histograms.begin()->second, (Json::parse(R"({"35": 7, "36": 1, "0": 0, "-4": 5})")));
  // The match respects case: "Uncombined pairs" holds "combined" with a small letter and is passed
  // over, so the 3 is not taken. The blanks allowed after the colon include a line break, which is
  // how the 4 on the next line is found.
  EXPECT_EQ(FlashModule::get_field("Combined pairs", "Uncombined pairs: 3\nCombined pairs:\n  4"), 4);
}

TEST_F(GroupIRead, FlashHistogramsAloneAddNothing) {
  found("flash/hist", "h/x.flash.hist", "35 120\n");
  FlashModule m;
  // A histogram alone counts as a find, so run() reports success. General statistics and saved
  // data are built from the log rows, and without any they must stay untouched.
  EXPECT_FALSE(m.run().has_value());
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

TEST_F(GroupIRead, CheckqcFindingsIntoRows) {
  // A row is named by lane and read ("1 - R1") or by lane alone, and holds how far the value is
  // from its threshold: 80 - 70 = 10. The cluster threshold is in millions, so 2 and 1500000 give
  // 500000. A finding without a type counts as a warning. Entries that are no objects or have no
  // data are skipped, as is a handler whose value is not a list, here the one for lane 9.
  found("checkqc", "a/r.json",
        R"({"Q30Handler": [{"type": "error", "data": {"lane": 1, "read": 1, "percent_q30": 70, "threshold": 80}},
    {"type": "warning", "data": {"lane": 4, "read": 1, "percent_q30": 70, "threshold": 80}}, 5, {"type": "error"}],
    "ClusterPFHandler": [{"data": {"lane": 2, "lane_pf": 1500000, "threshold": 2}},
                         {"type": "error", "data": {"lane": 1.0, "lane_pf": 1, "threshold": 0}}],
    "UndeterminedPercentageHandler": [{"data": {"lane": 6, "percentage_undetermined": 12.5, "computed_threshold": 1}},
                                      {"data": {"lane": 7, "percentage_undetermined": "12.5", "computed_threshold": 1}}],
    "ErrorRateHandler": {"type": "error", "data": {"lane": 9, "read": 9}}})");
  found("checkqc", "b/r.json", "{\"Q30Handler\": [");  // cut
  // Valid JSON whose top level is a list: it gives no rows, and it gives no warning either. The
  // single warning expected below belongs to the cut file.
  found("checkqc", "c/r.json", "[1, 2]");
  found("checkqc", "d/r.json", R"({"other": 1})");
  LogRecorder logs;
  CheckqcModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.rows.at("1 - R1"),
            (Json::parse(R"({"handler": "Q30Handler", "percent_q30": 70.0, "missing_error": 10.0})")));
  EXPECT_EQ(m.rows.at("4 - R1")["missing_warning"], 10.0);
  EXPECT_EQ(m.rows.at("2"),
            (Json::parse(R"({"handler": "ClusterPFHandler", "lane_pf": 1500000.0, "missing_warning": 500000.0})")));
  // The lane 1.0 is read as 0, so the row is called "0". Its threshold is 0 and its value 1, and 0
  // - 1 gives -1: a negative distance is kept as it is.
  EXPECT_EQ(m.rows.at("0")["missing_error"], -1.0);    // a float lane reads as 0
  // The handler expects this percentage as text. The number 12.5 is read as 0, so 0 - 1 gives -1,
  // while the text "12.5" for lane 7 gives 12.5 - 1 = 11.5. In this handler the threshold is taken
  // from the value and not the other way round.
  EXPECT_EQ(m.rows.at("6")["missing_warning"], -1.0);  // a number is no percentage text
  EXPECT_NEAR(m.rows.at("7")["missing_warning"].get<double>(), 11.5, 1e-12);
  EXPECT_FALSE(m.rows.count("9 - R9"));
  EXPECT_EQ(m.rows.size(), 6u);
  ASSERT_EQ(logs.at(LogLevel::Warn).size(), 1u);
  EXPECT_TRUE(logs.at(LogLevel::Warn)[0].starts_with("Could not parse CheckQC JSON: ")) << logs.at(LogLevel::Warn)[0];
  // Sources: every object document, rows or none ("r" for all here).
  EXPECT_EQ(rep().data_sources["CheckQC"]["all_sections"].size(), 1u);
}

TEST_F(GroupIRead, CheckqcObjectWithoutHandlersFindsNoRows) {
  found("checkqc", "d/r.json", R"({"ClusterPFHandler": {"data": {"lane": 1}}})");
  CheckqcModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  // The file names no version, yet one entry exists even though run() ends without samples. The
  // version is therefore recorded before the rows are counted.
  EXPECT_EQ(m.base.versions.at("CheckQC").size(), 1u);
}

// The two heading lines the bisulfite QC tables begin with.
std::string biscuit_table(const std::string& rows) { return "BISCUITqc Table\nkey\tvalue\n" + rows; }

TEST_F(GroupIRead, BiscuitMappingQualityClassesAndBins) {
  LogRecorder logs;
  // Qualities are split into a lower and an upper class: 0, 39 and "07" give 20 + 30 + 1 = 51, and
  // 60 gives 40. With the 10 unmapped reads that makes 101 in all, of which 91 are aligned. The
  // line with the single field "x" is skipped.
  const auto r = biscuit::parse_align_mapq(biscuit_table("unmapped 10\n0 20\n39\t30\n60 40\nword 500\n07 1\nx\n"), "m");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["not_align"], 10);
  EXPECT_EQ((*r)["sub_align"], 51);
  EXPECT_EQ((*r)["opt_align"], 40);
  EXPECT_DOUBLE_EQ((*r)["frac_align"].get<double>(), 91.0 * 100 / 101);
  const Json& bins = (*r)["mapq"];
  const double sum = 591;  // "word" counts in the sum, "unmapped" does not
  EXPECT_DOUBLE_EQ(bins["0"].get<double>(), 20 / sum * 100);
  EXPECT_DOUBLE_EQ(bins["60"].get<double>(), 40 / sum * 100);
  EXPECT_DOUBLE_EQ(bins["07"].get<double>(), 1 / sum * 100);  // beside the pre-filled "7"
  EXPECT_EQ(bins["7"], 0.0);
  // The bins "0" to "60" are filled in beforehand, which makes 61. The key "07" is kept as written
  // and adds one more, while "word" gets no bin although its 500 is part of the sum.
  EXPECT_EQ(bins.size(), 62u);
  const auto only_unmapped = biscuit::parse_align_mapq(biscuit_table("unmapped 10\n"), "u");
  ASSERT_TRUE(only_unmapped);
  // No mapped read means a sum of 0 for the bins. The shares are then set to 0 instead of being
  // the result of a division by zero, and the table still counts as read.
  EXPECT_EQ((*only_unmapped)["frac_align"], 0.0);
  EXPECT_EQ((*only_unmapped)["mapq"]["0"], 0.0);
  EXPECT_EQ((*only_unmapped)["not_align"], 10);
  // A table that ends after its headings is refused, and the name passed as the second argument is
  // used for the message and nothing else in this test.
  EXPECT_FALSE(biscuit::parse_align_mapq("BISCUITqc\nheading\n", "empty.txt"));
  EXPECT_EQ(logs.at(LogLevel::Debug),
            std::vector<std::string>{"No data available in empty.txt. Will not fill corresponding entries."});
}

TEST_F(GroupIRead, BiscuitReadersTurnDownWhatTheyCannotUse) {
  const std::string dup_rows =
      "Number of reads: 200\nNumber of duplicate reads: 20\nNumber of q40-reads: 100\n"
      "Number of duplicate q40-reads: 5\n";
  // Eleven of the twelve rows a complete table needs; cv_last holds the twelfth. Keeping it apart
  // lets the cases below build tables that lack it or have it in the wrong number of lines.
  std::string cv_rows;
  for (const char* key : {"all_base", "all_cpg", "q40_base", "q40_cpg", "all_base_botgc", "all_cpg_botgc",
                          "q40_base_botgc", "q40_cpg_botgc", "all_base_topgc", "all_cpg_topgc", "q40_base_topgc"})
    cv_rows += std::string(key) + "\t1.5\t0.5\t0.3\n";
  const std::string cv_last = "q40_cpg_topgc\t2\t1.2.3\t4\n";
  // In want, an empty optional means that the reader refused the text, and an empty object means
  // that it accepted the text but found nothing to store. Comparing optionals keeps the two apart.
  // The readers run while the array is built, so what is needed to tell which case failed.
  struct Case {
    const char* what;
    std::optional<Json> got;
    std::optional<Json> want;
  };
  // The duplication report must have exactly five lines and the uniformity table exactly fourteen,
  // and their rows must be present as well: the right number of lines is not enough. Insert size
  // shares become percentages (0.25 is 25) while the read counts stay as they are, and a bad share
  // does not discard the count beside it. Retention by position needs both kinds of count: 30 R
  // and 10 C give 100 * 30 / 40 = 75. Positions with one kind are left out, but their read keeps
  // its empty object.
  const Case cases[] = {
      {"strand without reads", biscuit::parse_align_strand("a\nb\nc", "s"),
       Json{{"read1", Json::object()}, {"read2", Json::object()}}},
      {"strand of two lines", biscuit::parse_align_strand("a\nR1 (f): 1 2\n", "s"), std::nullopt},
      {"strand", biscuit::parse_align_strand("h\nh\nR1 (f):\t5 6\nR2 (r): 7  8\n", "s"),
       Json{{"read1", {{"ff", 5}, {"fr", 6}}}, {"read2", {{"rf", 7}, {"rr", 8}}}}},
      {"insert sizes", biscuit::parse_align_isize(biscuit_table("100\t0.25\t7\n101\tx\t8.5\n102\t1\n"), "i"),
       Json{{"percent", {{"100", 25.0}}}, {"readcnt", {{"100", 7.0}, {"101", 8.5}}}}},
      {"duplication", biscuit::parse_dup_report(biscuit_table(dup_rows.substr(0, dup_rows.size() - 1)) + "\n", "d"),
       std::nullopt},  // six lines with the headings
      {"duplication, five lines", biscuit::parse_dup_report("h\n" + dup_rows, "d"), Json{{"all", 10.0}, {"q40", 5.0}}},
      {"duplication, a blank sixth line", biscuit::parse_dup_report("h\n" + dup_rows + " \n", "d"), std::nullopt},
      {"duplication, no reads",
       biscuit::parse_dup_report("h\nNumber of reads: 0\nNumber of duplicate reads: 0\nNumber of q40-reads: 0\nNumber "
                                 "of duplicate q40-reads: 0",
                                 "d"),
       Json::object()},
      {"duplication, no q40 lines",
       biscuit::parse_dup_report("h\nNumber of reads: 2\nNumber of duplicate reads: 1\nx\ny\n", "d"), std::nullopt},
      {"uniformity, thirteen lines", biscuit::parse_qc_cv("h\n" + cv_rows + cv_last, "c"), std::nullopt},
      {"uniformity, fifteen lines", biscuit::parse_qc_cv("h\nh\n" + cv_rows + cv_last + "x\n", "c"), std::nullopt},
      {"uniformity without its last row", biscuit::parse_qc_cv("h\nh\n" + cv_rows + "x\n", "c"), std::nullopt},
      {"retention, average", biscuit::parse_avg_retention(biscuit_table("0.5\t0.25\t0.75\t1e-2\n"), "a"),
       Json{{"ca", 50.0}, {"cc", 25.0}, {"cg", 75.0}, {"ct", 1.0}}},
      {"retention, NaN and negative",
       biscuit::parse_avg_retention(biscuit_table("NaN\t1\t1\t1\n1\t-1\t1\t1\n0.1\t0.2\t0.3\n"), "a"), std::nullopt},
      {"retention by position",
       biscuit::parse_retention_readpos(biscuit_table("  1\t5\tR\t30  \n1\t5\tC\t10\n1\t6\tC\t4\n2\t1\tR\t3\n"), "p"),
       Json{{"1", {{"5", 75.0}}}, {"2", Json::object()}}},
      {"empty text", biscuit::parse_covdist("", "e"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  const auto cv = biscuit::parse_qc_cv("h\nh\n" + cv_rows + cv_last, "c");
  ASSERT_TRUE(cv);
  // The middle value "1.2.3" is no number and becomes 0. The row is kept, and its neighbours 2 and
  // 4 are not affected.
  EXPECT_EQ((*cv)["q40_cpg_topgc"], (Json::parse(R"({"mu": 2.0, "sigma": 0.0, "cv": 4.0})")));
  EXPECT_EQ((*cv)["all_base"], (Json::parse(R"({"mu": 1.5, "sigma": 0.5, "cv": 0.3})")));
}

TEST_F(GroupIRead, BiscuitCoverageCountsFromEachDepthUp) {
  std::string rows = "2.9 7.5\n";  // 7 positions at depth 2
  // Depths 3 to 41 are 39 rows of one million positions each. Results are in millions and count
  // the positions at a given depth or deeper, so depth 3 gives 39 and depth 2 adds its 7
  // positions, 39.000007. Depth 32 still has the ten rows 32 to 41 above it.
  for (int depth = 3; depth < 42; ++depth) rows += std::to_string(depth) + "\t1000000\n";
  const auto r = biscuit::parse_covdist(biscuit_table(rows + "x 1\n"), "cov");
  ASSERT_TRUE(r);
  // The table goes on to depth 41, but the result stops at 32: 2 to 32 are 31 entries. The deeper
  // rows still count towards the sums of the shallower ones.
  ASSERT_EQ(r->size(), 31u);
  EXPECT_DOUBLE_EQ((*r)["2"].get<double>(), 39.000007);
  EXPECT_DOUBLE_EQ((*r)["3"].get<double>(), 39.0);
  EXPECT_DOUBLE_EQ((*r)["32"].get<double>(), 10.0);
  EXPECT_FALSE(r->contains("33"));
}

TEST_F(GroupIRead, BiscuitKindsSamplesAndColumns) {
  found("biscuit/align_mapq", "q/s1_mapq_table.txt", biscuit_table("unmapped 25\n60 75\n"));
  found("biscuit/align_mapq", "r/s1_mapq_table.txt", biscuit_table("unmapped 50\n60 50\n"));  // same name
  found(
      "biscuit/dup_report", "q/s1_dup_report.txt",
      "h\nNumber of reads: 10\nNumber of duplicate reads: 1\nNumber of q40-reads: 0\nNumber of duplicate q40-reads: 0");
  // One line is far too short for this kind of table. The file must leave its kind empty and must
  // not be listed as a source.
  found("biscuit/qc_cv", "q/s1_cv_table.txt", "cut\n");
  for (int i = 0; i < 3; ++i)
    found("biscuit/covdist_q40_cpg", "c/s" + std::to_string(i) + "_covdist_q40_cpg_table.txt", biscuit_table("1 1\n"));
  LogRecorder logs;
  BiscuitModule m;
  ASSERT_FALSE(m.run().has_value());
  // Each kind has its entry from the start, even without files. That is why at("qc_cv") below
  // finds an empty map and does not throw.
  EXPECT_EQ(m.kinds.size(), 21u);
  EXPECT_EQ(m.kinds.at("covdist_q40_cpg").size(), 3u);
  EXPECT_TRUE(m.kinds.at("qc_cv").empty());
  // The number equals the size of the largest kind, the three coverage files. Counting distinct
  // names over all the kinds would give five.
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 3 biscuit samples"});
  const auto& debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(),
                       "Duplicate sample name found in " + (here.path / "r/s1_mapq_table.txt").string() +
                           "! Overwriting: s1_mapq_table"),
            1);
  ASSERT_EQ(rep().general_stats.size(), 1u);
  const Json& rows = rep().general_stats[0].rows;
  // The value is that of the second file, 50 of 100 reads. The first file, with 75 aligned, was
  // replaced because both have the same file name, and the folder is no part of the name.
  EXPECT_EQ(rows["s1_mapq_table"], (Json::parse(R"({"aligned": 50.0})")));
  // The report has no q40 reads, so that share cannot be worked out and its key is left out. The
  // column itself is still declared, as the check of its header shows.
  EXPECT_EQ(rows["s1_dup_report"], (Json::parse(R"({"dup_all": 10.0})")));
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rep().general_stats[0].headers["dup_q40"]["hidden"], true);
  EXPECT_EQ(rep().data_sources["BISCUIT"]["all_sections"].size(), 5u);  // both mapping files, not the cut one
}

TEST_F(GroupIRead, BiscuitNothingParsedFindsNoSamples) {
  // The first table ends after its headings and the second lacks three of its rows, so both
  // readers refuse and no kind receives a sample.
  found("biscuit/align_mapq", "q/s1_mapq_table.txt", "h\nh\n");
  found("biscuit/dup_report", "q/s1_dup_report.txt", "h\nNumber of reads: 10\n");
  BiscuitModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().data_sources.empty() || rep().data_sources["BISCUIT"].empty());
  EXPECT_TRUE(rep().general_stats.empty());
}

TEST_F(GroupIRead, DedupMetricsDerivedCountsAndSkips) {
  found("dedup", "a/a.dedup.json",
        R"({"metadata": {"sample_name": "libA", "version": "0.12.8"},
            "metrics": {"total_reads": 1000, "reverse_removed": 10, "forward_removed": 20, "merged_removed": 70,
                        "dup_rate": 0.1, "clusterfactor": 1.11}})");
  // The text "1000" and the value true are no numbers and become 0. With mapped_reads present the
  // remaining reads are worked out from it, 800 - 100 = 700, and stored as mapped_after_dedup in
  // place of not_removed.
  found("dedup", "b/b.dedup.json",
        R"({"metadata": {"sample_name": "libB"}, "metrics": {"total_reads": "1000", "mapped_reads": 800,
            "forward_removed": 100, "flag": true}})");
  // Both members are present and empty, which passes the checks. The missing name makes this the
  // sample "", whose derived counts are 0.
  found("dedup", "c/c.dedup.json", R"({"metadata": {}, "metrics": {}})");
  found("dedup", "d/d.dedup.json", R"({"metrics": {"total_reads": 5}})");
  // A null metrics member is treated like a missing one, with the same message.
  found("dedup", "e/e.dedup.json", R"({"metadata": {"sample_name": "libE"}, "metrics": null})");
  // A list passes the check that metrics is present but holds no named values. The file is
  // recorded as a source and its version is kept, yet it adds no row for libF.
  found("dedup", "f/f.dedup.json", R"({"metadata": {"sample_name": "libF", "version": "0.9"}, "metrics": [1]})");
  found("dedup", "g/g.dedup.json", R"({"metadata": {}, "metrics": {}} trailing)");
  found("dedup", "h/h.dedup.json", "[1]");
  // The same sample name as in the first file, so its row is replaced whole: none of the earlier
  // removed counts may appear in the result, and not_removed is 3 - 0 = 3.
  found("dedup", "i/i.dedup.json", R"({"metadata": {"sample_name": "libA"}, "metrics": {"total_reads": 3}})");
  LogRecorder logs;
  DedupModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 3u);
  EXPECT_EQ(m.samples.at("libA"), (Json::parse(R"({"total_reads": 3.0, "not_removed": 3.0, "reads_removed": 0.0})")));
  const Json& b = m.samples.at("libB");
  EXPECT_EQ(b["total_reads"], 0.0);
  EXPECT_EQ(b["flag"], 0.0);
  EXPECT_EQ(b["mapped_after_dedup"], 700.0);
  EXPECT_FALSE(b.contains("not_removed"));
  EXPECT_EQ(b["reads_removed"], 100.0);
  EXPECT_EQ(m.samples.at(""), (Json::parse(R"({"not_removed": 0.0, "reads_removed": 0.0})")));
  const auto& debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "DeDup JSON missing metadata key - skipping"), 1);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: libA"), 1);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "DeDup JSON missing metrics key - skipping"), 2);  // e and h
  EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                          [](const std::string& d) { return d.starts_with("Could not parse DeDup JSON: '"); }),
            1);
  // Sources: every file that got past the member checks, the list of metrics one too.
  EXPECT_EQ(rep().data_sources["DeDup"]["all_sections"].size(), 5u);
  EXPECT_EQ(m.base.versions.at("DeDup").size(), 2u);
  const Json raw_rows = raw("dedup", "dedup");
  EXPECT_EQ(raw_rows.size(), 3u);
  ASSERT_EQ(rep().general_stats.size(), 1u);
  // The rate is stored as a fraction, 0.1 for ten percent. The factor of 100 in the column turns
  // it into a percentage for display.
  EXPECT_EQ(rep().general_stats[0].headers["dup_rate"]["modify"], 100.0);
}

// The test before this one overwrites libA, so the values worked out from the full file are
// checked here by themselves: 10 + 20 + 70 = 100 removed and 1000 - 100 = 900 left.
TEST_F(GroupIRead, DedupFirstFileValues) {
  found("dedup", "a/a.dedup.json",
        R"({"metadata": {"sample_name": "libA", "version": "0.12.8"},
            "metrics": {"total_reads": 1000, "reverse_removed": 10, "forward_removed": 20, "merged_removed": 70,
                        "dup_rate": 0.1, "clusterfactor": 1.11}})");
  DedupModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& a = m.samples.at("libA");
  EXPECT_EQ(a["not_removed"], 900.0);
  EXPECT_EQ(a["reads_removed"], 100.0);
  EXPECT_TRUE(a["total_reads"].is_number_float());
  EXPECT_FALSE(a.contains("mapped_after_dedup"));
  EXPECT_EQ(m.base.versions.at("DeDup"),
            (std::vector<std::pair<std::optional<std::string>, std::string>>{{"libA", "0.12.8"}}));
}

TEST_F(GroupIRead, NanoqBlocksAndThresholds) {
  // The headings decide how the lines below them are read, and the same "> 1000 812 81.2%" becomes
  // "Reads > 1000bp" or "Reads > Q1000" depending on the block. Headings are matched with their
  // capitals, so "nanoq read summary" does not switch back. Within a summary "1000.0" is stored as
  // the integer 1000, while "1,000" is no number and is dropped. A repeated threshold keeps its
  // last count, 8.
  found("nanoq", "r/a.txt",
        "Number of reads: 5\n"  // before any block
        "  Nanoq Read Summary (all reads)\n"
        "Number of reads: 1000\nNumber of bases: 1000.0\nMean read quality: 12.5\nLongest read: 1,000\n"
        "N50 read length: inf\nno colon here\n> 10 9 90.0%\n"
        "Read length thresholds (bp)\n"
        "> 1000 812 81.2%\n>500 900 90%\n> 200 7 0.7%\n> 200 8 0.8%\n"
        "> 99999999999999999999 3 1.0%\n"
        "Read quality thresholds\n"
        "> 1000 812 81.2%\n"
        "nanoq read summary\n"
        "Median read length: 7\n");  // still the quality block: no threshold there
  found("nanoq", "r/b.txt", "Read quality thresholds\n> 5 3 30.00%\n");
  // The heading is right but the value is no number, so the row stays empty and the file is not
  // counted as a report.
  found("nanoq", "r/c.txt", "Nanoq Read Summary\nnothing: here\n");
  LogRecorder logs;
  NanoqModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  const Json& a = m.samples.at("a");
  EXPECT_EQ(a["Number of reads"], 1000);
  EXPECT_TRUE(a["Number of reads"].is_number_integer());
  EXPECT_EQ(a["Number of bases"], 1000);
  EXPECT_TRUE(a["Number of bases"].is_number_integer());
  EXPECT_DOUBLE_EQ(a["Mean read quality"].get<double>(), 12.5);
  // Infinity is accepted as a number when it is read, but JSON cannot hold it, so the key is
  // present with null. "Longest read", which was no number, has no key at all.
  EXPECT_TRUE(a["N50 read length"].is_null());
  EXPECT_FALSE(a.contains("Longest read"));
  EXPECT_EQ(a["Reads > 1000bp"], 812);
  EXPECT_EQ(a["Reads > 200bp"], 8);
  EXPECT_EQ(a["Reads > 0bp"], 3);  // a threshold past the range counts as 0
  EXPECT_FALSE(a.contains("Reads > 500bp"));
  EXPECT_EQ(a["Reads > Q1000"], 812);
  // Three numbers, one null and four thresholds. The lines before the first heading and after the
  // misspelt one would each add to this count.
  EXPECT_EQ(a.size(), 8u);
  EXPECT_EQ(m.samples.at("b"), (Json::parse(R"({"Reads > Q5": 3})")));
  EXPECT_EQ(m.base.versions.at("nanoq").size(), 1u);
  EXPECT_EQ(rep().data_sources["nanoq"]["all_sections"].size(), 2u);
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 2 nanoq reports"});
  ASSERT_EQ(m.base.sections.size(), 3u);
  EXPECT_EQ(m.base.sections[0].id, "nanoq_table");
  const Json table = Json::parse(m.base.sections[0].plot);
  EXPECT_EQ(table["headers"].size(), 9u);
  // The row has eight values but the table shows the four that have a column. The counts per
  // threshold are left out here.
  EXPECT_EQ(table["data"]["a"].size(), 4u);  // only the header set's columns
  EXPECT_EQ(m.base.sections[2].anchor, "nanoq_plot_length");
  ASSERT_EQ(rep().general_stats.size(), 1u);
  EXPECT_EQ(rep().general_stats[0].headers.size(), 2u);
  EXPECT_EQ(rep().general_stats[0].headers["N50 read length"]["hidden"], false);
}

TEST_F(GroupIRead, NanoqWithoutUsableLinesFindsNoSamples) {
  // The percentage must have a decimal point: "3%" does not match, whereas "0.7%" in the test
  // above does.
  found("nanoq", "r/c.txt", "Read length thresholds\n> 1 2 3%\n");
  NanoqModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(m.base.versions.at("nanoq").size(), 1u);  // recorded before the count
  EXPECT_TRUE(rep().data_sources.empty() || rep().data_sources["nanoq"].empty());
}

TEST_F(GroupIRead, MotusLineRulesAndDiscardedReads) {
  const std::string header = "Reads are aligned (by BWA) to marker gene sequences in the reference database\n";
  // A count followed by more text on its field is no whole number and becomes 0, as for "700
  // (77.78%)" and "1,234". "5: extra" keeps its 5 because the field ends at the next colon. The
  // line on filtering is the exception: it is split into the count 800 and the percentage 80. The
  // discarded reads are 1000 - 800 = 200.
  found("motus", "s1/run.log",
        header +
            "   Total number of reads: 1000\n"
            "Total number of inserts: 900\n"
            "Unique mappers: 700 (77.78%)\n"
            "Multiple mappers: +12\n"
            "Ignored multiple mapper without unique hit: -3\n"
            "Number of ref-mOTUs: 1,234\n"
            "Number of meta-mOTUs: 5: extra\n"
            "Number of reads after filtering: 800 (80.00%)\n");
  found("motus", "s2/run.log",
        "Number of reads after filtering: 50\nTotal number of reads: 1000 Number of ext-mOTUs: 4\n");
  found("motus", "s3/run.log", "Number of reads after filtering: 50  (5%)\n");
  found("motus", "s4/run.log", "Number of reads after filtering: 5 (5)%\n");
  // A text without any known line still creates a row for its folder. That is why the next file,
  // in the same folder, is reported as a duplicate although it brings the first count.
  found("motus", "s5/run.log", "nothing to read\n");
  found("motus", "s5/again.log", "Total number of reads: 9\n");
  LogRecorder logs;
  MotusModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("s1"),
            (Json::parse(R"({"Total number of reads": 1000, "Total number of inserts": 900, "Unique mappers": 0, )"
                         R"("Multiple mappers": 12, "Ignored multiple mapper without unique hit": -3, )"
                         R"("Number of ref-mOTUs": 0, "Number of meta-mOTUs": 5, )"
                         R"("Number of reads after filtering": 800, "Percent reads after filtering": 80.0, )"
                         R"("Discarded reads": 200})")));
  // A line holding two rules' texts counts for the earlier one only (its field is then no number);
  // the difference may go below zero.
  EXPECT_EQ(m.samples.at("s2"),
            (Json::parse(R"({"Number of reads after filtering": 50, "Percent reads after filtering": 0.0, )"
                         R"("Total number of reads": 0, "Discarded reads": -50})")));
  EXPECT_EQ(m.samples.at("s3")["Percent reads after filtering"], 0.0);  // two spaces: an empty piece
  EXPECT_EQ(m.samples.at("s4")["Percent reads after filtering"], 0.0);  // the sign hides the bracket
  // Without a line on filtering that count is taken as 0, so all 9 reads are reported as
  // discarded.
  EXPECT_EQ(m.samples.at("s5"), (Json::parse(R"({"Total number of reads": 9, "Discarded reads": 9})")));
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: s5"});
  EXPECT_EQ(rep().data_sources["Motus"]["all_sections"].size(), 2u);  // under the files' names: "run", "again"
  ASSERT_EQ(rep().general_stats.size(), 1u);
  const Json& headers = rep().general_stats[0].headers;
  EXPECT_EQ(headers["Total number of reads"]["title"], "Total Input Reads (M)");
  EXPECT_EQ(headers["Unique mappers"]["description"], "Total number of inserts mapped to a single MGC (millions)");
  EXPECT_EQ(headers["Number of ext-mOTUs"]["shared_key"], "mOTUs");
  ASSERT_EQ(m.base.sections.size(), 3u);
  EXPECT_EQ(m.base.sections[2].id, "motus-identification-types");
}

// The configured read-count unit names and scales the read columns.
TEST_F(GroupIRead, MotusReadColumnsFollowTheConfiguredReadCount) {
  {
    // The configuration is shared by the whole program, so it is changed under its lock. The
    // braces end the lock's life here, before run() starts, and the change must come first because
    // run() builds the column titles and factors from these values.
    std::unique_lock lock(config::CONFIG().lock);
    auto& c = config::CONFIG().value;
    c.read_count_prefix = "K", c.read_count_desc = "thousands", c.read_count_multiplier = 0.001;
  }
  found("motus", "s1/run.log", "Total number of reads: 1000\nUnique mappers: 700\n");
  MotusModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(rep().general_stats.size(), 1u);
  const Json& headers = rep().general_stats[0].headers;
  EXPECT_EQ(headers["Total number of reads"]["title"], "Total Input Reads (K)");
  EXPECT_EQ(headers["Unique mappers"]["description"], "Total number of inserts mapped to a single MGC (thousands)");
  EXPECT_EQ(headers["Unique mappers"]["modify"], 0.001);
}

TEST_F(GroupIRead, SourmashCountsByTheirLines) {
  found("sourmash", "a/x.txt", "   total hashes: 5000\nsketch size: 1000\n");
  // Nothing but the last line is usable: the first label has a capital, the second has "=" for a
  // colon, and "1,000" is no whole number. A negative size is stored as it is.
  found("sourmash", "b/x.txt", "Total hashes: 5\nsketch size= 3\ntotal hashes: 1,000\nsketch size: -7\n");
  found("sourmash", "c/x.txt", "total hashes: +4 \nsketch size: 3 hashes\n");
  // The first log of this folder gives 4 hashes, this one 8. Unlike in the first module's labels,
  // blanks before the label are accepted here, as the file in folder a shows.
  found("sourmash", "c/y.txt", "total hashes: 8\r\n");  // the same folder: replaces the row
  found("sourmash", "d/x.txt", "nothing\n");
  SourmashModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 3u);
  EXPECT_EQ(m.samples.at("a"), (Json::parse(R"({"total_hashes": 5000, "sketch_size": 1000})")));
  EXPECT_EQ(m.samples.at("b"), (Json::parse(R"({"sketch_size": -7})")));
  EXPECT_EQ(m.samples.at("c"), (Json::parse(R"({"total_hashes": 8})")));
  EXPECT_EQ(rep().data_sources["Sourmash"]["all_sections"].size(), 2u);  // "x" and "y"
  EXPECT_EQ(raw("sourmash", "reportfold_sourmash").size(), 3u);
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].id, "sourmash-stats");
}

TEST_F(GroupIRead, BiobloomtoolsHitsPerFilter) {
  const std::string header = "filter_id\thits\tmisses\tshared\trate_hit\trate_miss\trate_shared\n";
  struct Case {
    std::string rows;
    std::optional<Json> want;
  };
  // Counts are cut towards zero, so 12.9 gives 12 and -0.5 gives 0, and 1e300 is held at the
  // largest 64-bit value. A filter whose count is text, empty or infinite is left out. Rows longer
  // than the header are accepted, and a repeated filter keeps its last count. An empty optional
  // means that no row had a tab, while an empty object means that there were rows but no usable
  // counts.
  const Case cases[] = {
      {"human\t1500\t500\t0\t0.75\t0.25\t0\n", Json{{"human", 1500}}},
      {"a\t12.9\nb\t-0.5\nc\tNA\nd\t\ne\t inf\n", Json{{"a", 12}, {"b", 0}}},
      {"no tabs here\n\n", std::nullopt},
      {"", std::nullopt},
      {"x\n\t\nmouse\n", Json::object()},  // a line of one tab: an empty filter without hits
      {"m\t1\t2\t3\t4\t5\t6\t7\t8\nm\t9\n", Json{{"m", 9}}},
      {"big\t1e300\n", Json{{"big", std::numeric_limits<std::int64_t>::max()}}},
  };
  // parse_logs() takes the first line as the header, so header has to stand before the rows.
  // Without it the first filter would be lost.
  for (const Case& c : cases) EXPECT_EQ(BiobloomtoolsModule::parse_logs(header + c.rows), c.want) << c.rows;
  EXPECT_FALSE(BiobloomtoolsModule::parse_logs(""));
  found("biobloomtools", "a/s1_summary.tsv", header + "human\t10\n");
  // This file has the same name as the one before it, so its row replaces that one: human is 20,
  // not 30, and the single debug message comes from here.
  found("biobloomtools", "b/s1_summary.tsv", header + "human\t20\nmouse\t5\n");
  found("biobloomtools", "c/s2_summary.tsv", header);
  LogRecorder logs;
  BiobloomtoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 1u);
  EXPECT_EQ(m.samples.begin()->second, (Json::parse(R"({"human": 20, "mouse": 5})")));
  EXPECT_EQ(logs.at(LogLevel::Debug).size(), 1u);
  ASSERT_EQ(rep().general_stats.size(), 1u);
  EXPECT_EQ(rep().general_stats[0].headers.size(), 2u);  // a column per filter
}

TEST_F(GroupIRead, XenomeCountsByTheirPrefixes) {
  found("xenome", "a/x.txt", "total_reads:\t1000\nhost_reads: 600\ngraft_reads:350\nambiguous_reads: 50 \n");
  // The label must stand at the start of the line in small letters, and the rest must be a whole
  // number: " total_reads", "TOTAL_READS" and "7 (70%)" give nothing. The later graft count 10
  // replaces 8. The 20 digits overflow and are dropped, so total_reads is missing from the row.
  found("xenome", "b/x.txt",
        " total_reads: 5\nTOTAL_READS: 6\nhost_reads: 7 (70%)\ngraft_reads: +8\nambiguous_reads: -9\n"
        "total_reads: 99999999999999999999\ngraft_reads: 10\n");
  // The tool's table of classes has none of the four labels. It must not become an empty sample.
  found("xenome", "c/x.txt", "B\tG\tH\tM\tcount\tpercent\tclass\n0\t1\t0\t0\t10\t50.0\tgraft\n");
  XenomeModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  EXPECT_EQ(m.samples.at("a"),
            (Json::parse(R"({"total_reads": 1000, "host_reads": 600, "graft_reads": 350, "ambiguous_reads": 50})")));
  EXPECT_EQ(m.samples.at("b"), (Json::parse(R"({"graft_reads": 10, "ambiguous_reads": -9})")));
  EXPECT_EQ(rep().data_sources["Xenome"]["all_sections"].size(), 1u);  // both under "x"
  EXPECT_EQ(raw("xenome", "reportfold_xenome").size(), 2u);
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].id, "xenome-stats");
  EXPECT_EQ(m.base.doi, std::vector<std::string>{"doi.org/10.1093/bioinformatics/bts236"});
}

TEST_F(GroupIRead, DisambiguateRowsAreSamples) {
  // The first line is skipped as the header and the others are split at tabs, so the row of s2,
  // written with spaces, is no sample, and neither is s4 with its empty last field. Values that
  // cannot be read as whole numbers become 0 without losing the row, as for s3. The blanks before
  // the second s1 are trimmed, so it replaces the first.
  found("disambiguate", "a/summary.txt",
        "sample\tunique species A pairs\tunique species B pairs\tambiguous pairs\n"
        "s1\t1000\t100\t10\n"
        "s2 20 30 40\n"
        "s3\t1.5\t1,000\t 7\textra\n"
        "s4\t1\t2\t\n"
        "\n"
        "  s1\t4\t4\t2\t  \n");
  found("disambiguate", "b/summary.txt", "s5\t1\t1\t1\n");  // its only row is taken for the header
  LogRecorder logs;
  DisambiguateModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  EXPECT_EQ(m.samples.at("s1"), (Json::parse(R"({"species_a": 4, "species_b": 4, "ambiguous": 2, "total": 10})")));
  EXPECT_EQ(m.samples.at("s3"), (Json::parse(R"({"species_a": 0, "species_b": 0, "ambiguous": 0, "total": 0})")));
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: s1"});
  const Json& rows = rep().general_stats.at(0).rows;
  // The general statistics show shares, 4 of 10 pairs being 40 percent, while the saved data keeps
  // the counts themselves. For s3 the total is 0 and the shares are left out, so nothing is
  // divided by zero.
  EXPECT_DOUBLE_EQ(rows["s1"]["species_a"].get<double>(), 40.0);
  EXPECT_FALSE(rows["s3"].contains("species_a"));  // no pairs: no share
  EXPECT_EQ(raw("disambiguate", "disambiguate")["s1"]["species_a"], 4);
}

TEST_F(GroupIRead, FlexbarRunsCountsAndVersions) {
  // One complete run. The read count must be followed by blanks, so "Processed reads: 77" does not
  // replace the 1000, while the two lines on bases may have a colon. The sample name is the file's
  // own name without folder and endings: "libA_R1".
  const std::string run_a =
      "Flexbar - flexible barcode and adapter removal, version 3.5.0\n"
      "Read file:               /data/libA_R1.fastq.gz\n"
      "Processed reads                   1000\n"
      "  skipped due to uncalled bases      5\n"
      "Discarded reads overall 12 Remaining reads 988\n"
      "Processed reads: 77\n"
      "Processed bases:   100000\n"
      "Remaining bases:   90000\n"
      "Flexbar completed barcode and adapter removal.\n";
  found("flexbar", "a/flexbar.log",
        run_a +
            "Read file: libB.fq Read file: other.fq\n"
            "Processed bases 0\nRemaining bases 900\n"
            "Flexbar completed.\n"
            "Read file: libA_R1.fastq.gz\nRemaining bases 50\n");  // a third run, cut before its end
  found("flexbar", "b/run.log", "Processed bases 99999999999999999999\nFlexbar completed\n");
  // A closing line alone has no counts to store, so this log adds no sample.
  found("flexbar", "c/run.log", "Flexbar completed\n");
  LogRecorder logs;
  FlexbarModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 3u);
  const Json& b = m.samples.at("libB");
  EXPECT_EQ(b["processed_bases"], 0);
  // With 0 bases processed and 900 remaining the difference is negative and is kept. The
  // percentage is set to 0, since dividing by the processed bases is not possible.
  EXPECT_DOUBLE_EQ(b["removed_bases"].get<double>(), -900.0);
  EXPECT_DOUBLE_EQ(b["removed_bases_pct"].get<double>(), 0.0);
  // The cut third run replaced libA_R1's first row.
  const Json& a = m.samples.at("libA_R1");
  // The row has remaining_bases and the two derived values. The missing processed count is taken
  // as 0, so 0 - 50 gives -50, and none of the read counts of the first run has survived.
  EXPECT_EQ(a.size(), 3u);
  EXPECT_DOUBLE_EQ(a["removed_bases"].get<double>(), -50.0);
  // There is no "Read file:" line, so the name is that of the log. The 20 digits overflow, and
  // here that gives 0 and not a missing key.
  EXPECT_EQ(m.samples.at("run"),
            (Json::parse(R"({"processed_bases": 0, "removed_bases": 0.0, "removed_bases_pct": 0.0})")));
  const auto& debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: libA_R1"), 1);
  const auto& versions = m.base.versions.at("Flexbar");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0], (std::pair<std::optional<std::string>, std::string>{"libA_R1", "3.5.0"}));
  EXPECT_EQ(rep().data_sources["Flexbar"]["all_sections"].size(), 2u);  // "flexbar" and "run"
  // A pattern that does not match gives 0. The colon is what stops the match here; the pattern on
  // the next line allows it with ":?".
  EXPECT_EQ(FlexbarModule::parse_int("Processed reads: 77", R"(Processed reads\s+(\d+))"), 0);
  EXPECT_EQ(FlexbarModule::parse_int("Processed bases: 5000", R"(Processed bases:?\s+(\d+))"), 5000);
  SampleData one;
  FlexbarModule fresh;
  const Json file = Json{{"fn", "x.log"}, {"root", "."}};
  // An empty record must not create a sample. The second call, with real counts, gives 1000 - 900
  // = 100 removed bases, which is 10 percent.
  fresh.save_data(one, "x", Json::object(), file);
  EXPECT_TRUE(one.empty());
  fresh.save_data(one, "x", Json{{"processed_bases", 1000}, {"remaining_bases", 900}}, file);
  EXPECT_DOUBLE_EQ(one.at("x")["removed_bases_pct"].get<double>(), 10.0);
}

TEST_F(GroupIRead, FlexbarOneRunAllCounts) {
  // A log with a single run, so nothing replaces the row and all the counts can be compared at
  // once: eight read from the text and two worked out from the bases, 100000 - 90000 = 10000 or 10
  // percent.
  found("flexbar", "a/flexbar.log",
        "Flexbar - flexible barcode and adapter removal, version 3.5.0\n"
        "Read file: libA_R1.fastq.gz\n"
        "Processed reads 1000\nskipped due to uncalled bases 5\nshort prior to adapter removal 3\n"
        "finally skipped short reads 2\nDiscarded reads overall 10 Remaining reads 990\nRemaining reads 990\n"
        "Processed bases: 100000\nRemaining bases: 90000\nFlexbar completed\n");
  FlexbarModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("libA_R1"),
            (Json::parse(R"({"processed_reads": 1000, "skipped_due_to_uncalled_bases": 5, )"
                         R"("short_prior_to_adapter_removal": 3, "finally_skipped_short_reads": 2, )"
                         R"("discarded_reads_overall": 10, "remaining_reads": 990, "processed_bases": 100000, )"
                         R"("remaining_bases": 90000, "removed_bases": 10000.0, "removed_bases_pct": 10.0})")));
}

TEST_F(GroupIRead, LeehomLabels) {
  // Labels are matched with their capitals, so "Merged (Trimming) 7" does not touch the 100. A
  // repeated label keeps its last usable value: 201 replaces 200, but the number that overflows
  // leaves the 50 in place. The colon after the label is optional.
  found("leehom", "a/leehom.log",
        "Total reads:\t1000\nMerged (trimming) 100\nMerged (Trimming) 7\nMerged (overlap) 200\nKept PE/SR 600\n"
        "Trimmed SR 50\nAdapter dimers/chimeras 40\nFailed Key 10\nMerged (overlap) 201\n"
        "Trimmed SR 99999999999999999999\n");
  found("leehom", "b/leehom.log", "Total reads 5\n");
  // The label and its number must be separated, so "Total reads7" is skipped and 6 stays. The same
  // rule leaves the folder c without a sample.
  found("leehom", "b/again.log", "Total reads 6\nTotal reads7\n");
  found("leehom", "c/leehom.log", "Total reads12\n");
  LogRecorder logs;
  LeehomModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  EXPECT_EQ(m.samples.at("a"),
            (Json::parse(R"({"total": 1000, "merged_trimming": 100, "merged_overlap": 201, "kept": 600, )"
                         R"("trimmed": 50, "adapter_dimers_chimeras": 40, "failed_key": 10})")));
  EXPECT_EQ(m.samples.at("b"), (Json::parse(R"({"total": 6})")));
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: b"});
  EXPECT_EQ(rep().general_stats.at(0).headers.size(), 2u);
  EXPECT_EQ(raw("leehom", "reportfold_leehom").size(), 2u);
}

TEST_F(GroupIRead, ProtscanNamesVersionsAndCounts) {
  // The name in force changes while the log is read: the version before the command line is
  // recorded for the folder's name and the one after it for "A". The count comes later still and
  // therefore belongs to "A".
  found("protscan", "run1/protscan.log",
        "protscan v2.1.8 (C) header\n"
        "protscan lsearchx --query reads_A.fastq --out A.tsv --threads 4\n"
        "protscan v2.1.9\n"
        "1234 queries aligned.\n");
  found("protscan", "run2/protscan.log", "protscan lsearchx --query /x/reads_B.fastq\n 5 queries aligned\n");
  // A line whose count is no number still stores a row, with 0. The next line then replaces that
  // row with 7 under the same name, which explains the duplicate message within a single log.
  found("protscan", "run3/protscan.log", "x queries aligned\n7 queries aligned\n");
  found("protscan", "run4/protscan.log", "protscan v1.0\n");  // no count: a version, no sample
  LogRecorder logs;
  ProtscanModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 3u);
  EXPECT_EQ(m.samples.at("A"), (Json::parse(R"({"queries_aligned": 1234})")));
  EXPECT_EQ(m.samples.at("reads_B"), (Json::parse(R"({"queries_aligned": 0})")));  // the line starts with a space
  EXPECT_EQ(m.samples.at("run3"), (Json::parse(R"({"queries_aligned": 7})")));
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: run3"});
  const auto& versions = m.base.versions.at("PROTSCAN");
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0], (std::pair<std::optional<std::string>, std::string>{"run1", "2.1.8"}));
  EXPECT_EQ(versions[1], (std::pair<std::optional<std::string>, std::string>{"A", "2.1.9"}));
  EXPECT_EQ(rep().data_sources["PROTSCAN"]["all_sections"].size(), 1u);  // all under "protscan"
}

TEST_F(GroupIRead, ClusterflowCommandsAndRunFiles) {
  // A command belongs to the pipeline named by the last matching job line, and to "unknown" before
  // there is one. The pipeline's name is the part of the job ID before the module name, so the
  // module line has to come first. The text after the marker keeps its leading blanks and loses
  // its line ending, and an indented marker is not recognised.
  found("clusterflow", "a/cf_chip_1234_clusterFlow.txt",
        "###CFCMD  early command\n"
        "Module: al+ign.2\n"
        "Job ID: cf_chip_1690000000_al+ign.2_123\n"
        "###CFCMD align -x idx\n"
        "Job ID: cf_other_alXign.2_5\n"  // the name matched literally: unchanged
        "###CFCMD sort reads\r\n"
        " ###CFCMD indented\n");
  // The label needs a space after its colon, so "Pipeline:nothing" does not replace "chipseq".
  found("clusterflow", "b/sample.run",
        "Cluster Flow Run File\nPipeline: chipseq\nPipeline ID: cf_chip_99\nCreated at 10:00\nPipeline:nothing\n");
  found("clusterflow", "c/cf_rna_x.txt", "Pipeline:\n");
  found("clusterflow", "d/none.txt", "nothing of the kind\n");
  ClusterflowModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.commands.at("unknown"), std::vector<std::string>{"  early command"});
  EXPECT_EQ(m.commands.at("cf_chip_1690000000"), (std::vector<std::string>{" align -x idx", " sort reads"}));
  EXPECT_EQ(m.commands.size(), 2u);
  EXPECT_EQ(m.runfiles.at("sample.run"),  // the file name as the search cleaned it
            (Json::parse(R"({"pipeline_name": "chipseq", "pipeline_id": "cf_chip_99", "pipeline_start": "10:00"})")));
  // The text gives no ID, so it is taken from the file name, "cf_rna_x" giving "cf_rna". The log
  // of commands gets its entry in the same way and so appears in both maps.
  EXPECT_EQ(m.runfiles.at("cf_rna_x"), (Json::parse(R"({"pipeline_id": "cf_rna"})")));
  EXPECT_EQ(m.runfiles.at("cf_chip_1234_clusterFlow"), (Json::parse(R"({"pipeline_id": "cf_chip"})")));
  EXPECT_EQ(m.runfiles.size(), 3u);
  EXPECT_EQ(rep().data_sources["Cluster Flow"]["all_sections"].size(), 3u);
  const Json commands = raw("clusterflow", "clusterflow_commands");
  EXPECT_EQ(commands["commands"]["unknown"], (Json::parse(R"(["  early command"])")));
  EXPECT_EQ(raw("clusterflow", "clusterflow_runfiles").size(), 3u);
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].id, "clusterflow-stats");
}

TEST_F(GroupIRead, ClusterflowCommandsAloneAddNoSection) {
  found("clusterflow", "a/log.txt", "###CFCMD one\n");
  found("clusterflow", "b/empty.txt", "");
  ClusterflowModule m;
  ASSERT_FALSE(m.run().has_value());
  // Commands are enough for run() to succeed and are saved as data, but the section is built from
  // run files. Without any it must not appear, nor may general statistics.
  EXPECT_TRUE(m.base.sections.empty());
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_EQ(raw("clusterflow", "clusterflow_commands")["commands"]["unknown"],
            (Json::parse(R"([" one"])")));  // kept as written
  ClusterflowModule none;
  // This lock lives until the end of the test, so it has to be released by hand before run(),
  // which works on the same shared report. Resetting the report also drops the files handed over
  // above, and the second module then finds nothing.
  std::unique_lock lock(report::REPORT().lock);
  report::REPORT().value.reset();
  lock.unlock();
  EXPECT_EQ(none.run(), std::optional<std::string>("ModuleNoSamplesFound"));
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
