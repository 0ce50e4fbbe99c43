// Group C's readers on small files handed over as the file search would: the registration order,
// the demultiplexer's statistics, the tumour-heterogeneity results and the metagenomic summaries.

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// Feeds small files to the readers and checks what they leave behind. A test registers text under
// a search key with found(), builds the module, calls run(), then reads the module's own records
// and the shared report: general statistics, sections, data sources and raw data. An empty
// optional from run() means success, "ModuleNoSamplesFound" that nothing usable was read. Files
// are registered before run(), and a LogRecorder must exist by then to catch its messages. The
// report and the configuration are shared objects: tests lock them for changes, and reset the
// report or call SetUp() to start afresh.
class GroupCRead : public GroupCTest {};

// Compares whole messages, so a longer message that merely contains `m` does not count. The
// position in the log is ignored, which suits checks where other messages of the same level may
// come before or after.
bool has_message(const std::vector<std::string>& messages, const std::string& m) {
  return std::find(messages.begin(), messages.end(), m) != messages.end();
}

// The start-up order of the whole program: group A's twelve, group B's seventeen ending with
// ngsderive, then group C's twenty-two in places 30 to 51, then group D from anglerfish on.
TEST(GroupCRegistry, TheGroupTakesPlaces30To51DirectlyAfterNgsderive) {
  // The places in the heading count from 1, the indexes here from 0. Groups A and B fill 12 + 17 =
  // 29 entries, indexes 0 to 28, so group C starts at index 29 and its 22 modules end at index 50.
  // Index 51 is already group D.
  const auto ids = registered_modules();
  // An ASSERT rather than an EXPECT, because the checks below index up to 51 and reading past the
  // end of the vector would be undefined. A shorter list must end the test here.
  ASSERT_GT(ids.size(), 51u);
  EXPECT_EQ(ids[0], "checkatlas");
  EXPECT_EQ(ids[11], "supernova");
  EXPECT_EQ(ids[12], "purple");
  EXPECT_EQ(ids[28], "ngsderive");
  EXPECT_EQ(ids[29], "haplocheck");
  EXPECT_EQ(ids[30], "sexdeterrmine");
  EXPECT_EQ(ids[50], "bcl2fastq");
  EXPECT_EQ(ids[51], "anglerfish");
}

TEST(GroupCRegistry, RegisteredInTheGroupsOrderWithTheirIds) {
  const auto ids = registered_modules();
  // Positions of the listed ids in the registry, collected so that the order can be checked in one
  // go after the loop.
  std::vector<std::size_t> at;
  for (const char* id :
       {"haplocheck", "prinseqplusplus", "qc3C", "htseq", "humid", "riker", "bamdst", "dragen", "pycoqc", "snippy",
        "telseq", "theta2", "glimpse", "sequali", "jellyfish", "kaiju", "hicpro", "bcl2fastq"}) {
    auto it = std::find(ids.begin(), ids.end(), id);
    // Ends the test when an id is absent; otherwise the end iterator would be turned into a
    // position below and the order check would work on a false number.
    ASSERT_NE(it, ids.end()) << id;
    // std::find stops at the first match, so a second registration under the same id would go
    // unnoticed without this count.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    at.push_back(static_cast<std::size_t>(it - ids.begin()));
  }
  // Checks relative order alone. The list names 18 of the group's modules, and the ones left out,
  // such as sexdeterrmine after haplocheck, may stand between them. A new module therefore does
  // not disturb this check, but it does move the fixed indexes of the test above.
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  // name() has to spell the id exactly as the registry does, including the capital in "qc3C",
  // since the two are compared here as plain text.
  EXPECT_EQ(RikerModule().name(), "riker");
  EXPECT_EQ(Theta2Module().name(), "theta2");
  EXPECT_EQ(Bcl2fastqModule().name(), "bcl2fastq");
  EXPECT_EQ(Qc3CModule().name(), "qc3C");
  EXPECT_EQ(TelseqModule().name(), "telseq");
  EXPECT_EQ(HicproModule().name(), "hicpro");
  EXPECT_EQ(HumidModule().name(), "humid");
  EXPECT_EQ(SequaliModule().name(), "sequali");
  EXPECT_EQ(PrinseqPlusplusModule().name(), "prinseqplusplus");
  EXPECT_EQ(DragenModule().name(), "dragen");
  // The anchor is upper case although the module's name is lower case, so one cannot be derived
  // from the other by copying.
  EXPECT_EQ(DragenModule().base.anchor, "DRAGEN");
  EXPECT_EQ(HtseqModule().name(), "htseq");
  EXPECT_EQ(HaplocheckModule().name(), "haplocheck");
  EXPECT_EQ(SnippyModule().name(), "snippy");
  // Vectors are compared element by element, so the order of the two references is fixed as well
  // as their text.
  EXPECT_EQ(Theta2Module().base.doi,
            (std::vector<std::string>{"10.1093/bioinformatics/btu651", "10.1186/gb-2013-14-7-r80"}));
}

TEST_F(GroupCRead, Bcl2fastqLanesSamplesAndTotals) {
  // Read once and registered under two folders. The run id inside the text is the same both times,
  // so the lane rows collide while the per-sample sums grow twice.
  const std::string run1 = slurp(kGroupCFixtures / "bcl2fastq/run1/Stats.json");
  found("bcl2fastq", "run1/Stats.json", run1);
  found("bcl2fastq", "copy/Stats.json", run1);  // the same run again
  found("bcl2fastq", "run2/Stats.json", slurp(kGroupCFixtures / "bcl2fastq/run2/Stats.json"));
  // Names: a run id that is no text, id and name differ, neither given; integers with a fraction or too large count as
  // 0.
  found("bcl2fastq", "run3/Stats.json",
        R"({"RunId": 5, "ConversionResults": [{"LaneNumber": 3, "DemuxResults": [
             {"SampleId": "X", "NumberReads": 9223372036854775808, "Yield": 1e3,
              "ReadMetrics": [{"ReadNumber": 1, "Yield": 10, "YieldQ30": 5},
                              {"ReadNumber": 5, "Yield": 8, "YieldQ30": 2, "TrimmedBases": 1},
                              {"ReadNumber": 1, "Yield": 20, "YieldQ30": 15}]},
             {}]}]})");
  found("bcl2fastq", "run4/Stats.json", "[1, 2]");  // JSON but no document: nothing, no warning
  // Half of a valid document leaves its brackets open, so parsing fails. The expected result is
  // one warning with the file's path, while the other files are still read and run() succeeds.
  found("bcl2fastq", "run5/Stats.json", run1.substr(0, run1.size() / 2));
  LogRecorder logs;
  Bcl2fastqModule m;
  ASSERT_FALSE(m.run().has_value());
  // The copy of run 1's statistics replaces its three lane rows, each announced.
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 3u);
  // With the replacement messages set aside, exactly one warning may remain. The array in run4
  // parses, so it must not show up here.
  EXPECT_EQ(
      other_warnings(logs.at(LogLevel::Warn)),
      std::vector<std::string>{"Could not parse bcl2fastq JSON: '" + (here.path / "run5/Stats.json").string() + "'"});
  // RUN1 brings two lanes, RUN2 lane 0 and the nameless run lane 3, which makes 4. Undetermined
  // reads have rows of their own but are no sample: a file holding nothing else reports 0 samples
  // in the next test.
  EXPECT_NE(
      std::find(logs.at(LogLevel::Info).begin(), logs.at(LogLevel::Info).end(), "Found 4 bcl2fastq lanes, 4 samples"),
      logs.at(LogLevel::Info).end());
  // Rows once per run and lane, whichever copy was read last.
  const Json& lane = m.sample_lanes.at("RUN1 - L1 - S1");
  // The shares follow from the sums in the same row. 380 of 400 reads have a perfect index, 95
  // percent. A total yield of 40000 gives 34000 / 40000 = 85 percent at Q30 and 1360000 / 40000 =
  // 34 as the mean score.
  EXPECT_EQ(lane["total"], 400);
  EXPECT_EQ(lane["perfectIndex"], 380);
  EXPECT_EQ(lane["yieldQ30"], 34000);
  EXPECT_EQ(lane["qscore_sum"], 1360000);
  EXPECT_EQ(lane["R2_trimmed_bases"], 300);
  EXPECT_DOUBLE_EQ(lane["percent_Q30"].get<double>(), 85.0);
  EXPECT_DOUBLE_EQ(lane["percent_perfectIndex"].get<double>(), 95.0);
  EXPECT_DOUBLE_EQ(lane["mean_qscore"].get<double>(), 34.0);
  const Json& und = m.sample_lanes.at("RUN1 - L1 - undetermined");
  // sorted() removes the insertion order before comparing. The modules keep their records as
  // ordered JSON, whose equality also depends on the order of the keys, so a direct comparison
  // would fail on a mere change of order.
  EXPECT_EQ(config::testing::sorted(und), nlohmann::json::parse(R"({"total": 100, "total_yield": 10000,
            "perfectIndex": 0, "yieldQ30": 7000, "qscore_sum": 290000})"));
  // The lane number fails the integer rule and counts as 0, which then becomes part of the row's
  // name: the row is L0, not L1. A lookup by the number in the file would miss it.
  EXPECT_TRUE(m.sample_lanes.count("RUN2 - L0 - undetermined"));  // lane 1.0 is no integer
  EXPECT_EQ(m.sample_lanes.size(), 7u);
  // The totals count both copies and both lanes.
  const Json& s1 = m.samples.at("S1");
  // One copy of run 1 gives S1 600 reads, 400 of them on lane 1, and the second copy adds the same
  // again: 1200. Rows are replaced by key, while these sums are added file by file, so the same
  // run handed over twice doubles a sample's totals but not its shares.
  EXPECT_EQ(s1["total"], 1200);
  EXPECT_EQ(s1["R1_Q30"], 54000);
  // No read 3 was measured, yet the field exists with 0. Reads 1 to 4 are present in the sums even
  // without data, which lets the General Statistics show a plain 0 for them.
  EXPECT_EQ(s1["R3_yield"], 0);
  EXPECT_DOUBLE_EQ(s1["percent_perfectIndex"].get<double>(), 95.0);
  EXPECT_TRUE(m.samples.count("S2-tumour"));
  // "X" with no name: the later read 1 replaces the earlier in the row; every element counts in the sums.
  const Json& x = m.sample_lanes.at("unknown - L3 - X-unknown");
  // The count in the file is one more than the largest signed 64-bit integer, and the yield is
  // written as 1e3, which JSON reads as a fraction type. Both fall to 0 instead of being rounded
  // or converted.
  EXPECT_EQ(x["total"], 0);
  EXPECT_EQ(x["total_yield"], 0);
  EXPECT_EQ(x["R1_yield"], 20);
  // 5 + 2 + 15 = 22 over the three read elements, including the read 1 element that was later
  // replaced. R1_yield above is 20, the second read 1 alone, and not 10 + 20.
  EXPECT_EQ(x["yieldQ30"], 22);
  EXPECT_EQ(x["R5_trimmed_bases"], 1);
  // 22 bases at Q30 over a yield of 0 would be a division by zero, so the share is set to 0.
  EXPECT_DOUBLE_EQ(x["percent_Q30"].get<double>(), 0.0);
  EXPECT_TRUE(m.sample_lanes.count("unknown - L3 - unknown"));
  // General Statistics: reads 1 to 4 only; a total of 0 gives no division.
  const auto& gs = rep().general_stats.at(0);
  EXPECT_DOUBLE_EQ(gs.rows["S1"]["percent_R1_Q30"].get<double>(), 90.0);
  EXPECT_DOUBLE_EQ(gs.rows["S1"]["percent_R2_Q30"].get<double>(), 80.0);
  EXPECT_DOUBLE_EQ(gs.rows["S1"]["percent_R3_Q30"].get<double>(), 0.0);
  EXPECT_EQ(gs.rows["S1"]["R2_trimmed_bases"], 660);
  EXPECT_EQ(gs.rows["S1"]["total"], 1200);
  EXPECT_DOUBLE_EQ(gs.rows["X-unknown"]["perfectPercent"].get<double>(), 0.0);
  // Only the later read 1 element counts here: 15 / 20 = 75 percent. Adding both elements would
  // give 20 / 30, about 67 percent.
  EXPECT_DOUBLE_EQ(gs.rows["X-unknown"]["percent_R1_Q30"].get<double>(), 75.0);
  // The lane row keeps the numbers of read 5, but no column is made for it in the General
  // Statistics.
  EXPECT_FALSE(gs.rows["X-unknown"].contains("percent_R5_Q30"));
  EXPECT_EQ(gs.headers["total"]["shared_key"], "read_count");
  EXPECT_EQ(gs.headers["R1_trimmed_bases"]["hidden"], true);
  // The raw data is keyed like the lane rows, so it has the same 7 entries, undetermined rows
  // included.
  EXPECT_EQ(raw("bcl2fastq", "bcl2fastq").size(), 7u);
  // This module lists no data source, even for the files it read successfully.
  EXPECT_TRUE(rep().data_sources.empty());
}

TEST_F(GroupCRead, Bcl2fastqLanesWithoutSamplesStillReport) {
  found("bcl2fastq", "run2/Stats.json", slurp(kGroupCFixtures / "bcl2fastq/run2/Stats.json"));
  LogRecorder logs;
  Bcl2fastqModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 1 bcl2fastq lanes, 0 samples");
  Bcl2fastqModule none;
  std::unique_lock lock(report::REPORT().lock);
  // Resetting the report also drops the files registered with it, so the second module has nothing
  // to read, although it was built before the reset. The lock covers just the reset and is
  // released before run().
  report::REPORT().value.reset();
  lock.unlock();
  EXPECT_EQ(none.run(), "ModuleNoSamplesFound");
}

TEST_F(GroupCRead, Theta2NameNumberLines) {
  for (const char* s : {"tumourA", "tumourB", "tumourC"}) {
    const std::string name = std::string(s) + "/" + s + ".BEST.results";
    found("theta2", name, slurp(kGroupCFixtures / "theta2" / name));
  }
  // The sample is named after its folder, so this file claims the name tumourA a second time
  // despite its different file name.
  found("theta2", "tumourA/late.BEST.results", "purity\t0.5\n");  // the same folder, read later: replaces
  LogRecorder logs;
  Theta2Module m;
  ASSERT_FALSE(m.run().has_value());
  // Three samples were registered but tumourC has no line that reads, and a sample without any
  // value is not kept.
  ASSERT_EQ(m.samples.size(), 2u);
  // A later file replaces the whole record and is not merged into it. The other fields of
  // tumourA's first file are gone, and purity is all that remains.
  EXPECT_EQ(m.samples.at("tumourA"), nlohmann::ordered_json::parse(R"({"purity": 0.5})"));
  const Json& b = m.samples.at("tumourB");
  EXPECT_DOUBLE_EQ(b["purity"].get<double>(), 0.4);
  // The integer type tells a replaced value from a real one. A readable number is stored as a
  // float, while NaN becomes the integer 0, as the next test shows with the field "n".
  EXPECT_TRUE(b["ploidy"].is_number_integer());
  EXPECT_EQ(b["ploidy"], 0);
  EXPECT_FALSE(b.contains("bad"));
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 2 Theta2 reports");
  // Both files of tumourA are sources (each under its own file name), tumourC is none.
  EXPECT_EQ(rep().data_sources["THetA2"]["all_sections"].size(), 3u);
}

TEST_F(GroupCRead, Theta2LinesThatRead) {
  // One line for each rule. The first two fail because their second field is no number. "a" takes
  // its second field and ignores the third, a line starting with a tab has the empty name, NaN
  // turns into 0, and "sp" is dropped because of the blank before its number.
  found("theta2", "t/x.BEST.results",
        "#NLL\tmu\n1530.25\t0.18,0.82\t2:2\npurity\t0.82\nploidy\t2\na\t1\t2\n\t3\nn\tNaN\ne\t1e-3\nsp\t 1\n");
  Theta2Module m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(config::testing::sorted(m.samples.at("t")),
            nlohmann::json::parse(R"({"purity": 0.82, "ploidy": 2.0, "a": 1.0, "": 3.0, "n": 0, "e": 0.001})"));
  // The value is written as a whole number in the file and still stored as a float.
  EXPECT_TRUE(m.samples.at("t")["ploidy"].is_number_float());
}

TEST_F(GroupCRead, Theta2AndRikerWithNothingReadable) {
  // Neither line holds a number in its second field: one is a heading, the other ends right after
  // the tab. The file yields nothing.
  found("theta2", "t/x.BEST.results", "#NLL\tmu\npurity\t\n");
  // An empty value and a fraction: the Riker counts have to be whole numbers, so 7.5 is dropped
  // instead of being cut to 7.
  found("riker", "r/s.txt", "total_reads:\nclassified_reads: 7.5\n");
  EXPECT_EQ(Theta2Module().run(), "ModuleNoSamplesFound");
  EXPECT_EQ(RikerModule().run(), "ModuleNoSamplesFound");
  // A source is recorded only for a file that gave something, so neither file may be listed here.
  EXPECT_TRUE(rep().data_sources.empty());
  EXPECT_TRUE(rep().general_stats.empty());
}

TEST_F(GroupCRead, RikerCountLines) {
  struct Case {
    const char* text;
    const char* want;  // the record, sorted
  };
  // Blanks, tabs and a carriage return around the value are trimmed, and a sign is accepted. The
  // name must begin the line, match in case and be followed by a colon, hence " total_reads",
  // "Total_reads" and "total_reads 4" are dropped. "1,000" and a lone "+" are no numbers. Of
  // repeated names the last one wins, giving 2 in the final case.
  const Case cases[] = {
      {"total_reads: 1000\nclassified_reads: 750\n", R"({"classified_reads": 750, "total_reads": 1000})"},
      {"total_reads:\t 12 \t\r\nclassified_reads:+5", R"({"classified_reads": 5, "total_reads": 12})"},
      {" total_reads: 1\nclassified_reads: -5\n", R"({"classified_reads": -5})"},
      {"total_reads: 1,000\ntotal_reads: +\nclassified_reads: 3\ntotal_reads 4\n", R"({"classified_reads": 3})"},
      {"total_reads: 1\ntotal_reads: 2\nTotal_reads: 3\n", R"({"total_reads": 2})"},
  };
  int i = 0;
  // The folder number is the index of the case, which is what lets the loop after run() find the
  // expected record for each sample.
  for (const Case& c : cases) found("riker", "s" + std::to_string(i++) + "/summary.txt", c.text);
  RikerModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), std::size(cases));
  for (i = 0; i < static_cast<int>(std::size(cases)); ++i)
    EXPECT_EQ(config::testing::sorted(m.samples.at("s" + std::to_string(i))), nlohmann::json::parse(cases[i].want))
        << cases[i].text;
  const auto& gs = rep().general_stats.at(0);
  // A count that was not read leaves its cell out of the row instead of showing 0, so an unknown
  // count cannot be taken for a measured one.
  EXPECT_FALSE(gs.rows["s2"].contains("total_reads"));
  EXPECT_EQ(gs.headers.size(), 2u);
}

TEST_F(GroupCRead, IgnoredSamplesLeaveNothing) {
  found("riker", "ctrl/summary.txt", "total_reads: 3\n");
  found("theta2", "ctrl/x.BEST.results", "purity\t0.1\n");
  {
    // The inner block frees the lock before the modules run. The pattern "ctr" is shorter than the
    // sample name "ctrl" and still matches, so a pattern need not be the full name.
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"ctr"};
  }
  EXPECT_EQ(RikerModule().run(), "ModuleNoSamplesFound");
  EXPECT_EQ(Theta2Module().run(), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().general_stats.empty());
}

TEST_F(GroupCRead, HicproFolderRecordsAndDerivedValues) {
  for (const char* name : {"hic_a/hic_a_R1.mapstat", "hic_a/hic_a_R2.mapstat", "hic_b/hic_b_R1.mapstat"})
    found("hicpro/mmapstat", name, slurp(kGroupCFixtures / "hicpro" / name));
  found("hicpro/mpairstat", "hic_a/hic_a.mpairstat", slurp(kGroupCFixtures / "hicpro/hic_a/hic_a.mpairstat"));
  // Four kinds of files go under separate search keys, yet they meet in one record because the
  // folder names the sample. That is what makes derived values possible that need numbers from
  // several files.
  found("hicpro/mergestat", "hic_a/v.mergestat", "valid_interaction\t500\nvalid_interaction_rmdup\t400\n");
  // Another folder of the same name merges in, later values winning with the debug record.
  found("hicpro/mRSstat", "elsewhere/hic_a/x.RSstat",
        "# a\tcomment\nvalid_pairs_on_target\t300\ntotal_R2\t 1000 \tx\nspaced 7\n"
        "v_int\t12\nv_float\t12.0\nv_exp\t1e3\nv_nan\tnan\nv_inf\tinf\nv_sign\t+\nv_comma\t1,000\nv_empty\t\n");
  found("hicpro/assplit", "empty/x.assplit.stat", "no tab here\n");  // a sample with no statistic
  LogRecorder logs;
  HicproModule m;
  ASSERT_FALSE(m.run().has_value());
  // One message only: total_R2 is the one field that two files of hic_a both supply. Merging is
  // per field, unlike in modules that replace the whole record.
  EXPECT_EQ(logs.at(LogLevel::Debug),
            std::vector<std::string>{"Duplicated key total_R2 found for sample hic_a, overwriting"});
  // The sample "empty" is counted too, although its record holds nothing.
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 3 hicpro reports");
  ASSERT_EQ(m.samples.size(), 3u);
  EXPECT_TRUE(m.samples.at("empty").empty());
  const nlohmann::json a = config::testing::sorted(m.samples.at("hic_a"));
  // Values keep the type they are written in: 12 stays an integer, 12.0 and 1e3 are floats. NaN
  // and infinity become null, and text that is no number, such as "+", "1,000" or an empty field,
  // is kept as text. The line starting with "#" and the one without a tab leave no field.
  const nlohmann::json want = nlohmann::json::parse(R"({
    "total_R1": 1000, "mapped_R1": 900, "global_R1": 850, "local_R1": 50, "total_R2": 1000, "mapped_R2": 880,
    "Total_pairs_processed": 1000, "Unmapped_pairs": 60, "Reported_pairs": 800,
    "valid_interaction": 500, "valid_interaction_rmdup": 400, "valid_pairs_on_target": 300,
    "v_int": 12, "v_float": 12.0, "v_exp": 1000.0, "v_nan": null, "v_inf": null, "v_sign": "+",
    "v_comma": "1,000", "v_empty": "",
    "duplicates": 100.0, "percent_duplicates": 20.0, "valid_pairs_off_target": 200, "percent_valid": 50.0,
    "paired_reads": 800, "percent_paired_reads": 80.0, "Failed_To_Align_Read_R1": 100, "percent_mapped_R1": 90.0,
    "Failed_To_Align_Read_R2": 120, "percent_mapped_R2": 88.0})");
  // Derived fields, traced: duplicates 500 - 400 = 100, which is 20 percent of 500. Off target is
  // 500 - 300 = 200. 500 valid of 1000 make 50 percent, 800 reported pairs of 1000 make 80.
  // Unaligned reads are 1000 - 900 = 100 for R1 and 1000 - 880 = 120 for R2.
  EXPECT_EQ(a, want);
  EXPECT_TRUE(a["duplicates"].is_number_float());
  EXPECT_TRUE(a["v_float"].is_number_float());
  // A difference of two integer counts stays an integer here, whereas the duplicates above are a
  // float even when whole.
  EXPECT_TRUE(a["Failed_To_Align_Read_R1"].is_number_integer());
  // total_R1 0: the failures but no percentages.
  const Json& b = m.samples.at("hic_b");
  // With a total of 0 the subtraction still makes sense and gives 0, but a percentage would divide
  // by zero, so the field is left out entirely.
  EXPECT_EQ(b["Failed_To_Align_Read_R1"], 0);
  EXPECT_FALSE(b.contains("percent_mapped_R1"));
  EXPECT_FALSE(b.contains("percent_valid"));
  const auto& gs = rep().general_stats.at(0);
  EXPECT_EQ(gs.headers.size(), 11u);
  // The headers keep their insertion order, which is the order of the columns, so the first key is
  // checked as well as the number of columns.
  EXPECT_EQ(gs.headers.begin().key(), "mapped_R1");
  EXPECT_EQ(gs.headers["paired_reads"]["shared_key"], "read_count");
  EXPECT_FALSE(gs.headers["paired_reads"].contains("hidden"));
  EXPECT_EQ(gs.headers["percent_valid"]["max"], 100);
  ASSERT_EQ(rep().sections.size(), 4u);
  EXPECT_EQ(rep().sections[0].anchor, "hicpro-mapping");
  EXPECT_EQ(rep().sections[3].id, "hicpro_contact_plot");
  EXPECT_TRUE(rep().data_sources.empty());
}

TEST_F(GroupCRead, HicproDerivationsNeedBothInputs) {
  found("hicpro/mmapstat", "x/a.mapstat",
        "mapped_R2\t5\nvalid_pairs_on_target\t3\nvalid_interaction\t0\n"
        "valid_interaction_rmdup\t0\n");
  HicproModule m;
  ASSERT_FALSE(m.run().has_value());
  // mapped_R2 has no total_R2 beside it, so nothing is derived for read 2. The two interaction
  // counts are present but 0: the duplicates are 0 - 0 = 0, and their percentage is left out
  // because it would divide by 0. Off target is 0 - 3 = -3, a negative result that is kept and not
  // raised to 0.
  const Json& x = m.samples.at("x");
  EXPECT_FALSE(x.contains("Failed_To_Align_Read_R2"));
  EXPECT_FALSE(x.contains("percent_mapped_R2"));
  EXPECT_EQ(x["duplicates"], 0.0);
  EXPECT_FALSE(x.contains("percent_duplicates"));
  EXPECT_EQ(x["valid_pairs_off_target"], -3);
}

TEST_F(GroupCRead, TelseqValueLines) {
  // An empty optional stands for a file that must not produce a sample at all, as opposed to one
  // with the value 0.
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // After a colon the value runs to the next colon, so "mean:3.1:7" gives 3.1; without a colon the
  // second tab field counts. A blank alone separates nothing. The last line that reads wins, and
  // the unreadable "bad" after it does not wipe out the 2. The name "length" by itself is not
  // accepted.
  const Case cases[] = {
      {"telomere_length: 4.52\n", 4.52},
      {"mean\t3.1\t9\tx\n", 3.1},
      {"mean:3.1:7\n", 3.1},
      {"mean: x\t8\n", std::nullopt},  // a colon: only the colon rule reads the line
      {"length\t5\n12 13\n", std::nullopt},
      {"mean\t1\nnothing\nmean\t2\nmean\tbad\n", 2.0},
      {"mean 3\n", std::nullopt},
  };
  int i = 0;
  for (const Case& c : cases) found("telseq", "t" + std::to_string(i++) + "/telseq.txt", c.text);
  found("telseq", "inf/telseq.txt", "telomere_length\tinf\n");
  TelseqModule m;
  ASSERT_FALSE(m.run().has_value());
  for (i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const std::string s = "t" + std::to_string(i);
    if (!cases[i].want) {
      EXPECT_FALSE(m.samples.count(s)) << cases[i].text;
      continue;
    }
    ASSERT_TRUE(m.samples.count(s)) << cases[i].text;
    EXPECT_DOUBLE_EQ(m.samples.at(s)["telomere_length"].get<double>(), *cases[i].want) << cases[i].text;
  }
  // Infinity cannot be stored as a normal measurement, and the integer type marks it, since
  // readable lengths are floats.
  EXPECT_TRUE(m.samples.at("inf")["telomere_length"].is_number_integer());
  // Sources go under the file search's own names: every file here is "telseq".
  EXPECT_EQ(rep().data_sources["TelSeq"]["all_sections"].size(), 1u);
}

TEST_F(GroupCRead, Qc3cLineByLine) {
  found("qc3C", "lib1/report.qc3C.json", slurp(kGroupCFixtures / "qc3C/lib1/report.qc3C.json"));
  found("qc3C", "lib2/report.qc3C.json", slurp(kGroupCFixtures / "qc3C/lib2/report.qc3C.json"));
  // A hand-written text that is no valid JSON document as a whole. It is accepted because the
  // reader takes single lines with a name, a colon and a value. The quoted version reads as the
  // number 0.5, while the label is dropped as it holds no number.
  found("qc3C", "lib1/again.qc3C.json", "  \"n_reads\": 7,\n\"qc3C_version\": \"0.5\",\n\"label\": \"no number\",\n");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"lib"};  // not consulted by this module
  }
  LogRecorder logs;
  Qc3CModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: lib1"});
  ASSERT_EQ(m.samples.size(), 1u);  // a one-line report has no pair
  // Only the later file's two fields remain, so the fixture's other fields were replaced and not
  // merged.
  EXPECT_EQ(config::testing::sorted(m.samples.at("lib1")),
            nlohmann::json::parse(R"({"n_reads": 7.0, "qc3C_version": 0.5})"));
  // Both files of lib1 state version 0.5, and it is listed once.
  EXPECT_EQ(m.base.versions.at("qc3C").size(), 1u);
  EXPECT_EQ(m.base.versions.at("qc3C")[0].second, "0.5");
}

TEST_F(GroupCRead, Qc3cReportFields) {
  found("qc3C", "lib1/report.qc3C.json", slurp(kGroupCFixtures / "qc3C/lib1/report.qc3C.json"));
  Qc3CModule m;
  ASSERT_FALSE(m.run().has_value());
  // Nesting is ignored: the last "mean" (NaN) is the one kept, as the integer 0.
  EXPECT_EQ(config::testing::sorted(m.samples.at("lib1")),
            nlohmann::json::parse(R"({"seed": 1234.0, "max_reads": 500000.0, "qc3C_version": 0.5,
                                      "n_reads": 312.0, "mean": 0, "std": 0.02})"));
  EXPECT_TRUE(m.samples.at("lib1")["mean"].is_number_integer());
}

TEST_F(GroupCRead, HumidStatisticsAndHistograms) {
  for (const char* name : {"h1/stats.dat", "h2/stats.dat"})
    found("humid/stats", name, slurp(kGroupCFixtures / "humid" / name));
  // A total of 0, and in the next file no total at all, leave a sample out: the total is needed
  // for the shares computed later, and a zero would have to be divided by.
  found("humid/stats", "zero/stats.dat", "total: 0\nusable: 5\n");
  found("humid/stats", "none/stats.dat", "usable: 5\nclusters: 4\n");
  // Separators read as written: no blank after the colon, one after the number, one before the name.
  found("humid/stats", "odd/stats.dat", "total: 10\nusable:9\nclusters: 8 \n total: 99\nother: 1\n");
  found("humid/neighbours", "h1/neighbours.dat", slurp(kGroupCFixtures / "humid/h1/neighbours.dat"));
  // The key is read as a number, so "03" is the same size as "3" and replaces its 10 with 11, and
  // "+4" becomes 4. A line needs exactly two numbers with one blank between them: a tab, a double
  // blank, a trailing blank or a third number makes it unreadable.
  found("humid/counts", "h1/counts.dat", "3 10\n03 11\n+4 1\n-1 2\n5\t6\n7  8\n9 10 \n11 12 13\nsize count\n");
  found("humid/clusters", "empty/clusters.dat", "nothing here\n");
  LogRecorder logs;
  HumidModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 3 humid reports");
  EXPECT_EQ(m.stats.size(), 3u);
  // Filtered is total less usable, 200 - 180 = 20, and duplicates are usable less clusters, 180 -
  // 150 = 30. The comparison uses ordered JSON on both sides, so the order of the fields is
  // checked too.
  EXPECT_EQ(m.stats.at("h1"),
            nlohmann::ordered_json::parse(
                R"({"total": 200, "usable": 180, "filtered": 20, "duplicates": 30, "clusters": 150})"));
  // More usable reads than the total give 50 - 60 = -10, which is passed on as it is. The clusters
  // count as 0, so all 60 usable reads appear as duplicates.
  EXPECT_EQ(m.stats.at("h2"), nlohmann::ordered_json::parse(
                                  R"({"total": 50, "usable": 60, "filtered": -10, "duplicates": 60, "clusters": 0})"));
  // Missing or unreadable numbers count as 0. "usable:9" lacks the blank and "clusters: 8 " ends
  // with one, so both are 0, and the indented " total: 99" does not replace the 10. Filtered is
  // therefore 10 - 0.
  EXPECT_EQ(m.stats.at("odd"), nlohmann::ordered_json::parse(
                                   R"({"total": 10, "usable": 0, "filtered": 10, "duplicates": 0, "clusters": 0})"));
  EXPECT_EQ(config::testing::sorted(m.counts.at("h1")), nlohmann::json::parse(R"({"3": 11, "4": 1, "-1": 2})"));
  EXPECT_TRUE(m.clusters.empty());
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 2u);
  EXPECT_DOUBLE_EQ(gs[0].rows["h1"]["uniq"].get<double>(), 150.0);
  // 150 clusters of a total of 200 reads make 75 percent; h2 has 0 of 50.
  EXPECT_DOUBLE_EQ(gs[1].rows["h1"]["perc"].get<double>(), 75.0);
  EXPECT_DOUBLE_EQ(gs[1].rows["h2"]["perc"].get<double>(), 0.0);
  EXPECT_EQ(gs[1].headers["perc"]["max"], 100);
  std::vector<std::string> anchors;
  for (const auto& sec : rep().sections) anchors.push_back(sec.anchor);
  // The cluster file had no readable line, so there is no cluster record and no empty section for
  // it. The other three keep their fixed order.
  EXPECT_EQ(anchors, (std::vector<std::string>{"humid-section", "humid-neighbour-section", "humid-count-section"}));
  EXPECT_FALSE(rep().sections[0].helptext.empty());
  EXPECT_TRUE(rep().sections[1].helptext.empty());
  EXPECT_EQ(raw("humid", "reportfold_humid_neighbours")["h1"]["0"], 120);
}

TEST_F(GroupCRead, HumidHistogramsAlone) {
  found("humid/clusters", "c/clusters.dat", "1 5\n");
  found("humid/clusters", "d/clusters.dat", "2 6\n");
  found("humid/clusters", "d/again.dat", "3 7\n");  // the same folder: replaces, with the message
  LogRecorder logs;
  HumidModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: d"});
  // Without any statistics the histograms alone decide how many samples are reported. The folder d
  // has two files but counts once.
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 2 humid reports");
  EXPECT_EQ(m.clusters.at("d"), nlohmann::ordered_json::parse(R"({"3": 7})"));
  EXPECT_TRUE(rep().general_stats.empty());
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].anchor, "humid-cluster-section");
  std::unique_lock lock(report::REPORT().lock);
  report::REPORT().value.reset();
  lock.unlock();
  found("humid/stats", "z/stats.dat", "total: 0\n");
  // After the reset a file with a total of 0 is all there is. It makes no sample, and the
  // histograms read earlier must not carry over to a new module.
  EXPECT_EQ(HumidModule().run(), "ModuleNoSamplesFound");
}

// The built-in table files the tool's statistics under the module's own key; a file of the same
// folder under the statistics key (a user's pattern) is read after it and wins.
TEST_F(GroupCRead, HumidStatisticsFromTheBuiltInKey) {
  found("humid", "b/stats.dat", "total: 10\nusable: 8\nclusters: 6\n");
  found("humid", "u/stats.dat", "total: 1\n");
  found("humid/stats", "u/user_stats.dat", "total: 4\nusable: 4\nclusters: 2\n");
  HumidModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.stats.at("b"), nlohmann::ordered_json::parse(
                                 R"({"total": 10, "usable": 8, "filtered": 2, "duplicates": 2, "clusters": 6})"));
  // The count of the user's file, 4, stands in place of the 1 read from the built-in key,
  // whichever order the two were registered in.
  EXPECT_EQ(m.stats.at("u")["total"], 4);
  EXPECT_EQ(m.stats.size(), 2u);
}

TEST_F(GroupCRead, SequaliFlatRecord) {
  found("sequali", "q1/q1.json", slurp(kGroupCFixtures / "sequali/q1/q1.json"));
  // The line is split at its first colon, here inside the name. The name becomes "a", and the rest
  // keeps the inner quotes and the second colon, which gives the odd text expected below.
  found("sequali", "q1/late.json", "{\n  \"sequali_total_reads\": 7,\n  \"a:b\": \"x\"\n}\n");
  found("sequali", "q2/q2.json", slurp(kGroupCFixtures / "sequali/q2/q2.json"));
  // Neither line holds a name and a value, so q3 is neither a sample nor a source: 2 reports and 3
  // sources below, two of them from q1.
  found("sequali", "q3/one_line.json", "{}\n[]\n");
  LogRecorder logs;
  SequaliModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: q1"});
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 2 Sequali reports");
  // A name holding a colon is cut at it.
  EXPECT_EQ(config::testing::sorted(m.samples.at("q1")),
            nlohmann::json::parse(R"({"sequali_total_reads": 7.0, "a": "b\": \"x"})"));
  EXPECT_EQ(m.samples.at("q2")["name"], "reads_2.fastq.gz");
  EXPECT_EQ(rep().general_stats.at(0).headers.size(), 3u);
  // A field missing from the file stays missing in the row and is not filled with 0.
  EXPECT_FALSE(rep().general_stats.at(0).rows["q2"].contains("sequali_gc_percentage"));
  EXPECT_EQ(rep().data_sources["Sequali"]["all_sections"].size(), 3u);
}

TEST_F(GroupCRead, SequaliReportEntries) {
  found("sequali", "q1/q1.json", slurp(kGroupCFixtures / "sequali/q1/q1.json"));
  SequaliModule m;
  ASSERT_FALSE(m.run().has_value());
  // The reader works by line and ignores nesting. A line that opens an object keeps "{" as its
  // text, and the members inside it land in the same flat record. Numbers become floats, and
  // "true" stays text.
  EXPECT_EQ(config::testing::sorted(m.samples.at("q1")), nlohmann::json::parse(R"({
    "meta": "{", "sequali_version": "0.12.0", "report_generated": "2026-12-01 10:00:00", "summary": "{",
    "sequali_total_reads": 1000.0, "sequali_mean_sequence_length": 151.5, "sequali_gc_percentage": 41.25,
    "maximum_length": 200.0, "per_position": "{", "flag": "true", "ratio": 0})"));
  EXPECT_TRUE(m.samples.at("q1")["sequali_total_reads"].is_number_float());
  EXPECT_TRUE(m.samples.at("q1")["ratio"].is_number_integer());
}

TEST_F(GroupCRead, PrinseqFilterCounts) {
  found("prinseqplusplus", "p1/p1.log", slurp(kGroupCFixtures / "prinseqplusplus/p1/p1.log"));
  found("prinseqplusplus", "p1/later.log", "4 reads removed by -min_qual_mean\n");
  found("prinseqplusplus", "p2/p2.log", slurp(kGroupCFixtures / "prinseqplusplus/p2/p2.log"));
  // Four lines for the rules. A no-break space counts as white space after the number, so the 9
  // reads. "10reads" is not a number followed by a space, and "-max_cg 3" does not start with a
  // count. The last line is accepted without the word "reads", and its option "max_cg" is stored
  // under the name "max_gc".
  found("prinseqplusplus", "p3/p3.log",
        "  9\u00a0reads removed by -lc_dust  \n10reads removed by -noiupac\n-max_cg 3\n2 removed by -max_cg\n");
  LogRecorder logs;
  PrinseqPlusplusModule m;
  ASSERT_FALSE(m.run().has_value());
  const std::string p1 = (here.path / "p1").string();
  // The replacement names both files.
  EXPECT_EQ(logs.at(LogLevel::Warn),
            (std::vector<std::string>{
                "Duplicate sample name found! Overwriting: " + p1,
                "PRINSEQ++: sample \"" + p1 + "\" of " + p1 + "/p1.log is replaced by that of " + p1 + "/later.log"}));
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 3 PRINSEQ++ reports");
  // The folder's text itself names the sample.
  EXPECT_EQ(m.samples.at(p1), nlohmann::ordered_json::parse(R"({"min_qual_mean": 4})"));
  EXPECT_EQ(m.samples.at((here.path / "p2").string()), nlohmann::ordered_json::parse(R"({"ns_max_n": 5})"));
  EXPECT_EQ(config::testing::sorted(m.samples.at((here.path / "p3").string())),
            nlohmann::json::parse(R"({"lc_dust": 9, "max_gc": 2})"));
  // The total adds up the filters that were read, 9 + 2 = 11. The 10 from the rejected line is not
  // in it.
  EXPECT_DOUBLE_EQ(rep().general_stats.at(0).rows[(here.path / "p3").string()]["prinseqplusplus_total"].get<double>(),
                   11.0);
}

TEST_F(GroupCRead, PrinseqTotalOfAFile) {
  found("prinseqplusplus", "p1/p1.log", slurp(kGroupCFixtures / "prinseqplusplus/p1/p1.log"));
  PrinseqPlusplusModule m;
  ASSERT_FALSE(m.run().has_value());
  const std::string p1 = (here.path / "p1").string();
  // The echoed parameter line does not begin with a count.
  EXPECT_EQ(config::testing::sorted(m.samples.at(p1)),
            nlohmann::json::parse(R"({"min_len": 12, "derep": 3, "lc_entropy": 0})"));
  // 12 + 3 + 0 = 15. A filter that removed nothing is still recorded, with 0.
  EXPECT_DOUBLE_EQ(rep().general_stats.at(0).rows[p1]["prinseqplusplus_total"].get<double>(), 15.0);
  EXPECT_EQ(raw("prinseqplusplus", "prinseqplusplus")[p1]["derep"], 3);
}

TEST_F(GroupCRead, JellyfishBinsWithoutTheLast) {
  found("jellyfish", "a/a_jf.hist", "1 100\n2 50\n3 7\n");
  // The later "02 6" replaces the value of bin 2. 1e400 overflows and NaN is no finite number, so
  // bins 3 and 4 become null. A tab or two blanks between the numbers drop the line. Bin -3 is
  // accepted, which gives -3 * 2 = -6.
  found("jellyfish", "b/b_jf.hist", "1 10\n+2 5\n02 6\n3 1e400\n4 nan\n5\t9\n6  2\n-3 2\n7 1\n\n");
  found("jellyfish", "c/c_jf.hist", "1 100\n");  // one line: its own bin left out
  found("jellyfish", "d/d_jf.hist", "1 4\n2 2\n");
  found("jellyfish", "d/e_jf.hist", "1 8\n1 9\n2 2\n");  // the same folder: replaces
  LogRecorder logs;
  JellyfishModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: d"});
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 3 jellyfish reports");
  // The stored value is the bin times its count: 1 * 100 = 100 and 2 * 50 = 100. Bin 3 would give
  // 21 but is the last line of the file and is left out.
  EXPECT_EQ(m.samples.at("a"), nlohmann::ordered_json::parse(R"({"1": 100.0, "2": 100.0})"));
  // An empty last line leaves out bin 0, so 7 stays.
  EXPECT_EQ(config::testing::sorted(m.samples.at("b")),
            nlohmann::json::parse(R"({"1": 10.0, "2": 12.0, "3": null, "4": null, "-3": -6.0, "7": 7.0})"));
  // Within the second file bin 1 is given twice and the later 9 wins. Bin 2 is the last line and
  // goes, so a single bin is left.
  EXPECT_EQ(m.samples.at("d"), nlohmann::ordered_json::parse(R"({"1": 9.0})"));
  EXPECT_FALSE(m.samples.count("c"));
  // The files of a, b and both files of d are sources. The one-line file of c is not, since
  // nothing remained of it.
  EXPECT_EQ(rep().data_sources["Jellyfish"]["all_sections"].size(), 4u);
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "Jellyfish_kmer_plot");
  EXPECT_TRUE(rep().general_stats.empty());
}

TEST_F(GroupCRead, JellyfishNothingReadable) {
  found("jellyfish", "c/c_jf.hist", "1 100\n");
  // Fields are separated by a blank, so a line with tabs has just one field and gives no bin.
  found("jellyfish", "t/t_jf.hist", "1\t5\n2\t6\n");  // tabs: one field a line
  found("jellyfish", "e/e_jf.hist", "");
  EXPECT_EQ(JellyfishModule().run(), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().sections.empty());
}

// One summary table of a rank: "sample, percent, reads, taxon" rows under the header.
std::string kaiju_table(const std::vector<std::array<const char*, 4>>& rows) {
  // The heading has to match the five columns written for the rows below. The taxon id is the same
  // filler, 1, in every row.
  std::string out = "file\tpercent\treads\ttaxon_id\ttaxon_name\n";
  // The first cell is turned into a std::string so that the + signs join text; two plain character
  // pointers cannot be added.
  for (const auto& r : rows) out += std::string(r[0]) + "\t" + r[1] + "\t" + r[2] + "\t1\t" + r[3] + "\n";
  return out;
}

TEST_F(GroupCRead, KaijuRanksAndColumns) {
  // The rank is taken from the text of a row, the one about reads that "cannot be assigned to a
  // species", and not from the file name. The names k4.tsv and k5.tsv therefore say nothing about
  // the rank and are still filed under species.
  found("kaiju", "k1/k1_species.tsv", slurp(kGroupCFixtures / "kaiju/k1/k1_species.tsv"));
  found("kaiju", "k2/k2_phylum.tsv", slurp(kGroupCFixtures / "kaiju/k2/k2_phylum.tsv"));
  // No line of the unplaced reads: no rank, dropped without a source.
  found("kaiju", "k3/k3.tsv", kaiju_table({{"sampleC", "100", "5", "Klebsiella"}}));
  // The same rank and sample again, with numbers that do not read.
  found("kaiju", "k4/k4.tsv",
        kaiju_table({{"sampleD", "nan", "12.0", "Klebsiella"},
                     {"sampleD", "x", "1e3", "unclassified"},
                     {"sampleD", "1", "+4", "cannot be assigned to a species"}}));
  found("kaiju", "k5/k5.tsv", kaiju_table({{"sampleD", "1", "6", "cannot be assigned to a species"}}));
  LogRecorder logs;
  KaijuModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample found in logs! Overwriting: sampleD"});
  // Samples are counted, not files: A, B and D. sampleC was lost with its file because that had no
  // rank.
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 3 kaiju reports");
  ASSERT_EQ(m.rank_data.size(), 2u);
  const Json& a = m.rank_data.at("species").at("sampleA");
  EXPECT_EQ(a.begin().key(), "assigned");
  EXPECT_EQ(a["assigned"]["Klebsiella pneumoniae"],
            nlohmann::ordered_json::parse(R"({"count": 500, "percent": 50.0})"));
  EXPECT_EQ(a["cannot be assigned"]["count"], 100);
  // Only the second file of sampleD is left. It has no row with a taxon, so "assigned" is an empty
  // object and not a missing one.
  EXPECT_EQ(m.rank_data.at("species").at("sampleD"),
            nlohmann::ordered_json::parse(R"({"assigned": {}, "cannot be assigned": {"count": 6, "percent": 1.0}})"));
  EXPECT_EQ(m.sample_total_reads.at("sampleA"), 1000);
  EXPECT_EQ(m.sample_unclassified_reads.at("sampleB"), 10);
  const auto& gs = rep().general_stats.at(0);
  // The General Statistics use a single rank. Phylum and species are both present and phylum is
  // taken; in the test on rank titles class is likewise preferred to species.
  EXPECT_EQ(gs.headers["assigned"]["description"], "Number of reads assigned at Phylum rank");
  // 800 of the sample's 1000 reads are 80 percent, and the other 20 percent were unclassified.
  // Both shares use the same total.
  EXPECT_EQ(gs.rows["sampleA"]["assigned"], 800);
  EXPECT_DOUBLE_EQ(gs.rows["sampleA"]["% Assigned"].get<double>(), 80.0);
  EXPECT_DOUBLE_EQ(gs.rows["sampleA"]["% Unclassified"].get<double>(), 20.0);
  EXPECT_EQ(gs.rows["sampleB"]["assigned"], 0);  // not in the phylum table
  // The total and the unclassified reads are kept per sample and not per rank, so this share is
  // known even without a phylum table: 10 reads are 10 percent.
  EXPECT_DOUBLE_EQ(gs.rows["sampleB"]["% Unclassified"].get<double>(), 10.0);
  EXPECT_DOUBLE_EQ(gs.rows["sampleD"]["% Unclassified"].get<double>(), 0.0);
  // The files k1, k2, k4 and k5. A replaced file stays a source; the file without a rank does not
  // become one.
  EXPECT_EQ(rep().data_sources["Kaiju"]["all_sections"].size(), 4u);
  EXPECT_EQ(raw("kaiju", "reportfold_kaiju_phylum").size(), 1u);
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].anchor, "kaiju-topfive");
}

// The reads column is a whole decimal number, trimmed; anything else counts 0, a float's digits
// included, so a sample's total takes only the counts that read.
TEST_F(GroupCRead, KaijuReadsColumnIsAWholeNumber) {
  struct Case {
    const char* reads;
    std::int64_t count;
  };
  // Surrounding blanks and a sign are allowed. A fraction, an exponent, a thousands comma, a lone
  // sign, an empty cell and a number too large for 64 bits each count as 0, and their rows are
  // still kept under the taxon.
  const Case cases[] = {{"12", 12}, {" 7 ", 7},   {"+4", 4}, {"-3", -3}, {"12.0", 0},
                        {"1e3", 0}, {"1,000", 0}, {"-", 0},  {"", 0},    {"99999999999999999999", 0}};
  std::vector<std::array<const char*, 4>> rows;
  std::vector<std::string> taxa;
  for (std::size_t i = 0; i < std::size(cases); ++i) taxa.push_back("taxon " + std::to_string(i));
  // A second loop on purpose. The rows hold plain pointers into the strings of `taxa`, and adding
  // to that vector can move the strings to new memory. All names have to be in place before the
  // first pointer is taken.
  for (std::size_t i = 0; i < taxa.size(); ++i) rows.push_back({"s", "1", cases[i].reads, taxa[i].c_str()});
  rows.push_back({"s", "1", "100", "cannot be assigned to a species"});
  found("kaiju", "k/k.tsv", kaiju_table(rows));
  KaijuModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& assigned = m.rank_data.at("species").at("s").at("assigned");
  // Starts with the 100 reads of the row that has no species, which belongs to the total. The
  // cases add 12 + 7 + 4 - 3 = 20, so the expected total is 120.
  std::int64_t sum = 100;
  for (std::size_t i = 0; i < taxa.size(); ++i) {
    EXPECT_EQ(assigned.at(taxa[i]).at("count"), cases[i].count) << cases[i].reads;
    sum += cases[i].count;
  }
  EXPECT_EQ(m.sample_total_reads.at("s"), sum);
}

TEST_F(GroupCRead, KaijuRankTitles) {
  found("kaiju", "a/class.tsv",
        kaiju_table({{"s1", "1", "4", "X"}, {"s1", "1", "1", "cannot be assigned to a class"}}));
  found("kaiju", "a/species.tsv",
        kaiju_table({{"s1", "1", "3", "Y"}, {"s1", "1", "2", "cannot be assigned to a species"}}));
  KaijuModule m;
  ASSERT_FALSE(m.run().has_value());
  const auto& gs = rep().general_stats.at(0);
  EXPECT_EQ(gs.headers["% Assigned"]["description"], "Percentage of reads assigned at CLASS rank");
  // The reads are not summed over ranks: adding the species table's 3 would give 7.
  EXPECT_EQ(gs.rows["s1"]["assigned"], 4);  // the class record: total 5 less its 1 unplaced
  // A rank outside the fixed list: columns, but no tables and no section.
  std::unique_lock lock(report::REPORT().lock);
  // Without the reset the class and species files would be read again and one of those ranks would
  // be shown instead of the odd one.
  report::REPORT().value.reset();
  lock.unlock();
  found("kaiju", "b/odd.tsv", kaiju_table({{"s2", "1", "4", "X"}, {"s2", "1", "1", "cannot be assigned"}}));
  LogRecorder logs;
  KaijuModule odd;
  ASSERT_FALSE(odd.run().has_value());
  // The rank is the last word of the row's text. With "to a species" missing that word is
  // "assigned", so a cut-off text still yields a rank name instead of dropping the file.
  EXPECT_TRUE(odd.rank_data.count("assigned"));
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"No data for Kaiju top five barplot. Skipping."});
  EXPECT_EQ(rep().general_stats.at(0).headers["assigned"]["description"], "Number of reads assigned at ASSIGNED rank");
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

TEST_F(GroupCRead, SexdeterrmineFlatRecord) {
  found("sexdeterrmine", "sd1/sexdeterrmine.json", slurp(kGroupCFixtures / "sexdeterrmine/sd1/sexdeterrmine.json"));
  found("sexdeterrmine", "sd2/sexdeterrmine.json", slurp(kGroupCFixtures / "sexdeterrmine/sd2/sexdeterrmine.json"));
  // Lines before the first brace or quote are not read; after it, a letter line is.
  found("sexdeterrmine", "sd3/sexdeterrmine.json", "note: 1\n\n\"a\": 12,\nb: x\n: 5\n\"c\":\n}: 3\n");
  LogRecorder logs;
  SexdeterrmineModule m;
  ASSERT_FALSE(m.run().has_value());
  // Three folders with different names, so no replacement may be announced.
  EXPECT_TRUE(logs.at(LogLevel::Debug).empty());
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 3 SexDetErrmine reports");
  // The sample's name appears as a field with the text "{", and its numbers stand next to it
  // instead of under it. With several samples in one file the same field names collide, which is
  // why the later values win for sd2.
  EXPECT_EQ(config::testing::sorted(m.sample_data.at("sd1")), nlohmann::json::parse(R"({
    "Version": "1.1.2", "Command": "sexdeterrmine -I depth.tsv -f samples.txt", "Sample1.bam": "{",
    "Snps Autosomal": 1000.0, "XSnps": 500.0, "YSnps": 20.0, "NR Aut": 1200.0, "NrX": 300.0, "NrY": 2.0,
    "RateX": 0.52, "RateY": 0.003, "RateErrX": 0.0312, "RateErrY": 0.0021})"));
  const Json& sd2 = m.sample_data.at("sd2");  // two sample objects: the last values
  EXPECT_EQ(sd2["RateErrX"], 0);
  EXPECT_TRUE(sd2["RateErrX"].is_number_integer());
  EXPECT_DOUBLE_EQ(sd2["RateErrY"].get<double>(), 0.01);
  EXPECT_EQ(config::testing::sorted(m.sample_data.at("sd3")),
            nlohmann::json::parse(R"({"a": 12.0, "b": "x", "c": ""})"));
  const auto& gs = rep().general_stats.at(0);
  EXPECT_EQ(gs.headers["RateErrX"]["hidden"], true);
  EXPECT_EQ(gs.headers["RateErrY"]["shared_key"], "snp_err_rate");
}

TEST_F(GroupCRead, SexdeterrmineSameFolderTwice) {
  found("sexdeterrmine", "a/sexdeterrmine.json", "{\n\"RateErrX\": 1\n}\n");
  // The sample takes the name of the innermost folder, so "a" and "b/a" are the same sample in
  // spite of their different paths.
  found("sexdeterrmine", "b/a/sexdeterrmine.json", "{\n\"RateErrX\": 2\n}\n");
  // No brace or quote begins any line, so reading never starts. The file gives no sample, even
  // though "no: object" looks like a pair.
  found("sexdeterrmine", "c/sexdeterrmine.json", "no: object\n");
  LogRecorder logs;
  SexdeterrmineModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: a"});
  EXPECT_EQ(m.sample_data.at("a"), nlohmann::ordered_json::parse(R"({"RateErrX": 2.0})"));
  EXPECT_FALSE(m.sample_data.count("c"));
}

TEST_F(GroupCRead, PycoqcSectionsOn) {
  found("pycoqc", "pc1/pc1_pycoqc.txt", slurp(kGroupCFixtures / "pycoqc/pc1/pc1_pycoqc.txt"));
  found("pycoqc", "pc2/pc2_pycoqc.txt", slurp(kGroupCFixtures / "pycoqc/pc2/pc2_pycoqc.txt"));
  found("pycoqc", "pc2/again.txt", "Pass Reads:\n\"passed_reads\": 14,\nvalue: inf\n");
  // An indented JSON document under the same key. It brings no sample, so the report below counts
  // pc1 and pc2 alone.
  found("pycoqc", "js/summary.json", "{\n  \"pycoqc\": {\n    \"version\": \"2.5.2\"\n  }\n}\n");
  LogRecorder logs;
  PycoqcModule m;
  ASSERT_FALSE(m.run().has_value());
  // Samples are named by the full path of their folder, not just its last part, so the expected
  // names are built from the temporary folder.
  const std::string pc1 = (here.path / "pc1").string(), pc2 = (here.path / "pc2").string();
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name! Overwriting: " + pc2});
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 2 pycoQC reports");
  EXPECT_EQ(config::testing::sorted(m.sample_data.at(pc1)), nlohmann::json::parse(R"({
    "version": "2.5.2", "run_duration": 12.5, "reads_number": 9000.0, "N50": 8000.0, "median_read_length": 5200.0,
    "passed_reads": 9000.0, "passed_median_read_length": 5200.0, "list": "[1, 2]"})"));
  // Quotes and the comma stay: the name keeps its quotes and the value is text.
  EXPECT_EQ(config::testing::sorted(m.sample_data.at(pc2)),
            nlohmann::json::parse(R"({"\"passed_reads\"": "14,", "value": 0})"));
  EXPECT_EQ(rep().general_stats.at(0).headers["passed_reads"]["shared_key"], "long_read_count");
}

TEST_F(GroupCRead, PycoqcIndentedDocumentsGiveNothing) {
  found("pycoqc", "js/summary.json", "{\n  \"pycoqc\": {\n    \"version\": \"2.5.2\"\n  },\n  \"All Reads\": {}\n}\n");
  EXPECT_EQ(PycoqcModule().run(), "ModuleNoSamplesFound");
}

TEST(GroupCBbmap, ParsesKeyValuesAndRows) {
  using Row = std::vector<Json>;
  // parse_logs is called without a module or a report: it takes the text and the kind of file. The
  // line "#Matched" has three fields and is not kept, which leaves two values. "#Name" opens the
  // table, and the percent sign is removed from the cells.
  const BbmapFileData stats = BbmapModule::parse_logs(
      "#File\tin.fq\n#Total\t1000\n#Matched\t16\t0.0016%\n#Name\tReads\tReadsPct\nphiX\t16\t0.0016%\n", "stats");
  EXPECT_EQ(stats.key_values.size(), 2u);
  EXPECT_EQ(stats.key_values.at("File"), "in.fq");
  EXPECT_EQ(stats.key_values.at("Total"), 1000);
  ASSERT_EQ(stats.rows.size(), 1u);
  EXPECT_EQ(stats.rows.at("phiX"), (Row{Json(16), Json(0.0016)}));
  const BbmapFileData two = BbmapModule::parse_logs("#File\tr1.fq\tr2.fq\nx\ty\n", "stats");
  EXPECT_EQ(two.key_values.size(), 1u);  // nothing from the #File line, and no table opened
  EXPECT_EQ(two.key_values.at("x"), "y");
  // With a percentage as third field the line about the file yields a value under a name of its
  // own, "Percent filtered", with the sign removed.
  EXPECT_EQ(BbmapModule::parse_logs("#File\tin.fq\t12.5%\n", "stats").key_values.at("Percent filtered"), 12.5);
  // In this kind a heading with two fields is read like any name and value, so "#GC" opens no
  // table. The lines after it are values as well, and no rows result.
  const BbmapFileData gc = BbmapModule::parse_logs("#Mean\t50.1\n#GC\tCount\n0\t12\n", "gchist");
  EXPECT_EQ(gc.key_values.at("Mean"), 50.1);
  EXPECT_EQ(gc.key_values.at("GC"), "Count");
  EXPECT_EQ(gc.key_values.at("0"), 12);
  EXPECT_TRUE(gc.rows.empty());
  const BbmapFileData cells =
      BbmapModule::parse_logs("##\n  r\t12\t12%\tnan\t-\t\t%\n#Total\t10%\nalone\n#Qual\tx\n", "qchist");
  // One cell per rule: 12 is an integer, "12%" a float without its sign, NaN becomes null, and
  // "-", an empty cell and a lone "%" stay text. The blanks before the row's name are trimmed.
  EXPECT_EQ(cells.rows.at("r"), (Row{Json(12), Json(12.0), Json(), Json("-"), Json(""), Json("%")}));
  EXPECT_TRUE(cells.rows.at("r")[1].is_number_float());
  EXPECT_TRUE(cells.key_values.empty());  // two-field headers inside a table count only under the table's name
  const BbmapFileData header = BbmapModule::parse_logs("##\n#Quality\t7%\n", "qchist");
  // A heading's value keeps its percent sign and stays text, unlike a cell in a row.
  EXPECT_EQ(header.key_values.at("Quality"), "7%");
  EXPECT_TRUE(BbmapModule::parse_logs("#only\n\n   \n#x\ty\tz\n", "lhist").key_values.empty());
}

TEST_F(GroupCRead, BbmapKindsAndColumns) {
  // The search key is built from the file name without its extension, so "b1/stats.txt" goes under
  // "bbmap/stats". The fixture files must be named after their kind.
  for (const char* name : {"b1/stats.txt", "b1/qchist.txt", "b1/gchist.txt"})
    found(std::string("bbmap/") + fs::path(name).stem().string(), name, slurp(kGroupCFixtures / "bbmap" / name));
  found("bbmap/qchist", "b2/qchist.txt", slurp(kGroupCFixtures / "bbmap/b2/qchist.txt"));
  found("bbmap/qchist", "b2/later.txt", "#Quality\tcount1\tfraction1\n31\t5\t1.0\n");  // replaces
  found("bbmap/qchist", "b3/qchist.txt", "#Quality\tcount1\tfraction1\n");             // no rows: dropped
  found("bbmap/bbsplit", "b2/bbsplit_stats.txt", slurp(kGroupCFixtures / "bbmap/b2/bbsplit_stats.txt"));
  // The assigned reads are the seventh value after the name, -3 in the first row, and a negative
  // number is accepted. The second row has only six values and gives no column.
  found("bbmap/bbsplit", "b4/bbsplit_stats.txt", "#name\ta\tb\nneg\t1\t2\t3\t4\t5\t6\t-3\nshort\t1\t2\t3\t4\t5\t6\n");
  found("bbmap/stats", "b5/stats.txt", "#Total\t7\n");
  found("bbmap/stats", "b6/stats.txt", "#Total\t8\n");
  LogRecorder logs;
  BbmapModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 3 bbmap reports");
  EXPECT_NE(
      std::find(logs.at(LogLevel::Debug).begin(), logs.at(LogLevel::Debug).end(), "Found gchist output for sample b1"),
      logs.at(LogLevel::Debug).end());
  EXPECT_EQ(m.sample_data.size(), 5u);
  // The module keeps the samples and the contents of their files apart: b1 has an empty entry here
  // although three of its files were read. The contents are in file_data, by kind and sample.
  EXPECT_TRUE(m.sample_data.at("b1").empty());
  EXPECT_FALSE(m.file_data.at("qchist").count("b3"));
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 2u);
  EXPECT_DOUBLE_EQ(gs[0].rows["b1"]["pct_q30"].get<double>(), 70.0);
  // The later file for b2 has a single row with quality 31, so all of its bases are at or above
  // 30.
  EXPECT_DOUBLE_EQ(gs[0].rows["b2"]["pct_q30"].get<double>(), 100.0);
  EXPECT_EQ(gs[0].headers["pct_q30"]["suffix"], " %");
  EXPECT_EQ(gs[1].rows["b2"]["ecoli_assigned"], 850);
  EXPECT_FALSE(gs[1].rows["b2"].contains("phix_assigned"));
  EXPECT_EQ(gs[1].rows["b4"]["neg_assigned"], -3);
  EXPECT_EQ(gs[1].headers["ecoli_assigned"]["description"], "Total reads assigned to ecoli_assigned");
  EXPECT_EQ(m.base.versions.at("BBTools").size(), 1u);
  EXPECT_EQ(raw("bbmap", "bbmap").size(), 5u);
}

TEST_F(GroupCRead, BbmapNothingStored) {
  // A heading that opens a table without any row after it counts as nothing read, just like the
  // file of blank lines below.
  found("bbmap/lhist", "a/lhist.txt", "#Length\tCount\tx\n##\n");  // a table without rows
  found("bbmap/lhist", "b/lhist.txt", "\n\n");
  BbmapModule m;
  EXPECT_EQ(m.run(), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().general_stats.empty());
}

TEST_F(GroupCRead, RsemCountsAndHistogram) {
  found("rsem", "r1/r1.cnt", slurp(kGroupCFixtures / "rsem/r1/r1.cnt"));
  // A two-field line starting with 0 begins the histogram. Its keys are read as numbers, so "+7"
  // and "007" are the same key and the later 4 replaces the 3; likewise "0 10" replaces "0 1".
  found("rsem", "a/early.cnt", "10 90 0 100\n70 20 5\n0 1\n0 10\n+7 3\n007 4\n");  // 0 1 opens the histogram
  found("rsem", "b/zero.cnt", "10 90 0 0\n70 20 5\n");
  // 70 + 19 = 89 does not match the 90 alignable reads. The file is dropped as a whole, including
  // its histogram line, and a warning gives its path.
  found("rsem", "c/bad.cnt", "10 90 0 100\n70 19 5\n0 10\n");
  // The blank line stands before the histogram, so none is read for this sample. Its counts were
  // read before that and are kept.
  found("rsem", "d/blank.cnt", "10 90 0 100\n70 20 5\n\n0 10\n");
  found("rsem", "e/only.cnt", "0 3\n1 4\n");
  found("rsem", "f/none.cnt", "10 90 0 100\n");  // no unique and multi line: 0 + 0 is not 90
  found("rsem", "g/nothing.cnt", "5 0 0 5\n");   // ... but it is 0
  LogRecorder logs;
  RsemModule m;
  ASSERT_FALSE(m.run().has_value());
  const auto& warn = logs.at(LogLevel::Warn);
  ASSERT_EQ(warn.size(), 2u);
  EXPECT_EQ(warn[0],
            "Unique + Multimapping read counts != alignable reads! '" + (here.path / "c/bad.cnt").string() + "'");
  // r1, early, zero, blank and nothing. Samples carry the file's name here and not the folder's,
  // and "only" does not count because it has a histogram but no read counts.
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 5 rsem reports");
  EXPECT_EQ(config::testing::sorted(m.sample_counts.at("r1")), nlohmann::json::parse(R"({"Unalignable": 10,
    "Alignable": 90, "Filtered": 0, "Total": 100, "alignable_percent": 90.0, "Unique": 70, "Multi": 20,
    "Uncertain": 5})"));
  EXPECT_EQ(config::testing::sorted(m.multimapping.at("r1")), nlohmann::json::parse(R"({"0": 10, "1": 70, "2": 15})"));
  EXPECT_EQ(config::testing::sorted(m.multimapping.at("early")), nlohmann::json::parse(R"({"0": 10, "7": 4})"));
  // With a total of 0 reads the share is set to 0 and nothing is divided.
  EXPECT_DOUBLE_EQ(m.sample_counts.at("zero")["alignable_percent"].get<double>(), 0.0);
  EXPECT_FALSE(m.sample_counts.count("bad"));
  EXPECT_FALSE(m.multimapping.count("bad"));
  EXPECT_FALSE(m.multimapping.count("blank"));
  EXPECT_TRUE(m.multimapping.count("only"));
  EXPECT_FALSE(m.sample_counts.count("only"));
  EXPECT_TRUE(m.sample_counts.count("nothing"));
  ASSERT_EQ(rep().sections.size(), 2u);
  EXPECT_EQ(rep().sections[1].anchor, "rsem_multimapping");
  EXPECT_EQ(rep().general_stats.at(0).headers.size(), 1u);
}

TEST_F(GroupCRead, RsemHistogramsAlone) {
  found("rsem", "e/only.cnt", "0 3\n1 4\n");
  // A histogram without read counts makes no sample, so this alone is not enough for a report.
  EXPECT_EQ(RsemModule().run(), "ModuleNoSamplesFound");
  // An ignored sample's histogram still brings the rates section.
  found("rsem", "ctrl/ctrl.cnt", "0 3\n1 4\n");
  found("rsem", "s/s.cnt", "1 9 0 10\n5 4 0\n");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"only"};
  }
  RsemModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.sample_counts.size(), 1u);
  // The one sample with counts, s, has no histogram of its own. The second section therefore comes
  // from files that gave nothing but a histogram.
  EXPECT_EQ(rep().sections.size(), 2u);
}

TEST_F(GroupCRead, BamdstStatisticsAndNames) {
  found("bamdst/coverage", "bd1/coverage.report", slurp(kGroupCFixtures / "bamdst/bd1/coverage.report"));
  found("bamdst/coverage", "bd2/coverage.report", slurp(kGroupCFixtures / "bamdst/bd2/coverage.report"));
  // Two input files give the name "a-b". Whole numbers stay integers with their sign, 3.5 and 1e3
  // are floats, and NaN becomes null. A lone "%", an empty value and a line with three fields are
  // dropped. The last number does not fit 64 bits and is kept as the float 1e20, not cut off.
  found("bamdst/coverage", "pair/coverage.report",
        "## Files : /data/a.bam /data/b.bam\n## Version :\nv\t+42\nw\t-7\nx\t3.5\ny\t1e3\nz\tnan\nq\t%\n"
        "three\t1\t2\nempty\t\nbig\t99999999999999999999\n");
  found("bamdst/coverage", "cram/coverage.report", "## Files : x.cram\ndepth\t1\n");
  // The files line alone makes no sample: without a statistic "c" is not recorded.
  found("bamdst/coverage", "other/coverage.report", "## Files : /data/c.bam\nnothing here\n");
  LogRecorder logs;
  BamdstModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 4 bamdst reports");
  const Json& tumour = m.samples.at("tumour");
  EXPECT_DOUBLE_EQ(tumour["[Target] Coverage (>0x)"].get<double>(), 0.9985);
  EXPECT_DOUBLE_EQ(tumour["[Target] Average depth"].get<double>(), 152.31);
  EXPECT_EQ(tumour["[Target] Target Region Count"], 2500);
  EXPECT_EQ(tumour.size(), 6u);
  const Json& bd2 = m.samples.at("bd2");  // a files line of "-" keeps the folder's name
  EXPECT_DOUBLE_EQ(bd2["[Target] Coverage (>0x)"].get<double>(), 0.12);
  EXPECT_FALSE(bd2.contains("[Total] Median depth"));
  EXPECT_EQ(config::testing::sorted(m.samples.at("a-b")),
            nlohmann::json::parse(R"({"v": 42, "w": -7, "x": 3.5, "y": 1000.0, "z": null, "big": 1e20})"));
  EXPECT_TRUE(m.samples.count("x"));
  EXPECT_FALSE(m.samples.count("c"));
  // A version line with nothing after its colon adds no entry, so the tumour sample's version is
  // the only one.
  EXPECT_EQ(m.base.versions.at("Bamdst").size(), 1u);
  EXPECT_EQ(m.base.versions.at("Bamdst")[0], (std::pair<std::optional<std::string>, std::string>{"tumour", "1.0.9"}));
  const auto& gs = rep().general_stats.at(0);
  EXPECT_EQ(gs.headers.size(), 2u);
  EXPECT_EQ(gs.headers.begin().key(), "[Target] Average depth");
  EXPECT_EQ(rep().data_sources["Bamdst"]["all_sections"].size(), 1u);  // all under the file's own name
}

// The files line names the sample after its inputs without their extensions, joined by "-"; the
// standard input, given as "-" or "/dev/stdin", names nothing, and a line naming nothing else
// leaves the folder's name.
TEST_F(GroupCRead, BamdstFilesLineNames) {
  struct Case {
    const char* files;
    const char* sample;
  };
  // The first two cases name nothing and expect the names of their folders, "f0" and "f1". They
  // depend on their place in the list, so new cases belong after them. The last case shows that
  // the standard input is still recognised when an extension is attached to it.
  const Case cases[] = {{"/dev/stdin", "f0"},
                        {"-", "f1"},
                        {"/data/a.bam /dev/stdin", "a"},
                        {"- /data/b.cram", "b"},
                        {"a.sam b.bam", "a-b"},
                        {"/dev/stdin.bam x.bam", "x"}};
  int n = 0;
  for (const Case& c : cases)
    found("bamdst/coverage", "f" + std::to_string(n++) + "/coverage.report",
          std::string("## Files : ") + c.files + "\n[Target] Average depth\t10\n");
  BamdstModule m;
  ASSERT_FALSE(m.run().has_value());
  // Whole sets are compared, so a sample too many fails the test just as a missing one does.
  std::set<std::string> names;
  for (const auto& [name, record] : m.samples) names.insert(name);
  std::set<std::string> want;
  for (const Case& c : cases) want.insert(c.sample);
  EXPECT_EQ(names, want);
}

TEST_F(GroupCRead, GlimpseRowsAndBins) {
  found("glimpse", "g1/spl.txt", slurp(kGroupCFixtures / "glimpse/g1/concordance.error.spl.txt"));
  found("glimpse", "g1/grp.txt", slurp(kGroupCFixtures / "glimpse/g1/concordance.error.grp.txt"));
  const std::string head = "#Genotype concordance by sample (SNPs)\n";
  // Of the count columns "-", "NA" and "1e3" become 0 and "+4" becomes 4. In the columns for rates
  // "nan" becomes null and "abc" 0. The empty line and the short one are reported with their
  // number of fields, while a row starting with "gcsv" in lower case is skipped without a word.
  found("glimpse", "g2/spl.txt",
        head +
            "GCsV 0 HG00096 - NA 1e3 +4 0 0 0 0 0 0 nan abc 1 2 0.5 0.25\n\n"
            "gcsv 0 X 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\nGCsV 0 short 1\n");
  // The first line decides what kind of table a file is, and it has to match exactly. One blank at
  // its end is enough for the complete row below it to be ignored.
  found("glimpse", "g3/spl.txt", head.substr(0, head.size() - 1) + " \nGCsV 0 Y 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
  found("glimpse", "g4/spl.txt", head);
  LogRecorder logs;
  GlimpseModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: HG00096"});
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);  // HG00096, announced
  const auto warn = other_warnings(logs.at(LogLevel::Warn));
  ASSERT_EQ(warn.size(), 2u);
  EXPECT_EQ(warn[0], "Skipping line with 0 fields, expected 19: ");
  EXPECT_EQ(warn[1], "Skipping line with 4 fields, expected 19: GCsV 0 short 1");
  // The first number counts samples, the second files with frequency bins. The file with only a
  // heading and the one with the altered heading add to neither.
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 2 err_spl + 1 err_grp glimpse reports");
  ASSERT_EQ(m.samples.size(), 2u);
  const Json& na = m.samples.at("NA12878.bam");
  EXPECT_EQ(na["val_gt_RR"], 100);
  EXPECT_DOUBLE_EQ(na["best_gt_rsquared"].get<double>(), 0.9512);
  EXPECT_EQ(config::testing::sorted(m.samples.at("HG00096")), nlohmann::json::parse(R"({"val_gt_RR": 0,
    "val_gt_RA": 0, "val_gt_AA": 0, "filtered_gp": 4, "RR_hom_matches": 0, "RA_het_matches": 0, "AA_hom_matches": 0,
    "RR_hom_mismatches": 0, "RA_het_mismatches": 0, "AA_hom_mismatches": 0, "RR_hom_mismatches_rate_percent": null,
    "RA_het_mismatches_rate_percent": 0.0, "AA_hom_mismatches_rate_percent": 1.0,
    "non_reference_discordance_rate_percent": 2.0, "best_gt_rsquared": 0.5, "imputed_ds_rsquared": 0.25})"));
  EXPECT_EQ(rep().data_sources["GLIMPSE"]["all_sections"].size(), 2u);  // under the files' own names
  ASSERT_EQ(rep().sections.size(), 2u);
  EXPECT_EQ(rep().sections[0].anchor, "glimpse-err-spl-table-section");
  EXPECT_EQ(rep().sections[1].anchor, "glimpse-err-grp-plot-section");
  EXPECT_EQ(rep().general_stats.at(0).headers.begin().key(), "best_gt_rsquared");
}

TEST_F(GroupCRead, GlimpseBinsAloneOrNothing) {
  found("glimpse", "g4/spl.txt", "#Genotype concordance by sample (SNPs)\n");
  EXPECT_EQ(GlimpseModule().run(), "ModuleNoSamplesFound");
  // The heading is enough for this kind: its file counts as a report and brings the section even
  // though the line below cannot be used. That line causes the single warning.
  found("glimpse", "g5/grp.txt", "#Genotype concordance by allele frequency bin (SNPs)\nanything at all\n");
  LogRecorder logs;
  GlimpseModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 0 err_spl + 1 err_grp glimpse reports");
  EXPECT_EQ(logs.at(LogLevel::Warn).size(), 1u);
  EXPECT_TRUE(rep().general_stats.empty());
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "glimpse_err_grp_plot");
}

TEST_F(GroupCRead, BustoolsMembers) {
  found("bustools", "bu1/inspect.json", slurp(kGroupCFixtures / "bustools/bu1/inspect.json"));
  // An empty object is a valid document, so bu2 becomes a sample with an empty record.
  found("bustools", "bu2/run.inspect.json", "{}\n");
  // "Onlist" is changed to "Whitelist" wherever it occurs in a name, here twice in one. The
  // lower-case "onlist" is left alone, and a text value is kept as it is.
  found("bustools", "bu3/inspect.json", R"({"OnlistOnlist": 1, "onlist": 2, "numUMIs": "many"})");
  found("bustools", "bu4/inspect.json", "{\"a\": 1}\n{\"b\": 2}\n");  // two objects: no document
  found("bustools", "bu5/inspect.json", "[1]");
  found("bustools", "bu6/inspect.json", "{\"numRecords\": 1");
  LogRecorder logs;
  BustoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Info).back(), "Found 3 bustools reports");
  const Json& bu1 = m.samples.at("bu1");
  EXPECT_DOUBLE_EQ(bu1["percentageReadsOnWhitelist"].get<double>(), 95.0);
  EXPECT_FALSE(bu1.contains("percentageReadsOnOnlist"));
  EXPECT_EQ(bu1["numRecords"], 15000);
  EXPECT_TRUE(m.samples.at("bu2").empty());
  EXPECT_EQ(config::testing::sorted(m.samples.at("bu3")),
            nlohmann::json::parse(R"({"WhitelistWhitelist": 1, "onlist": 2, "numUMIs": "many"})"));
  // Files that are no single JSON object are passed over in silence, unlike in the bcl2fastq
  // reader, which warns about a document that does not parse.
  EXPECT_TRUE(logs.at(LogLevel::Warn).empty());
  EXPECT_EQ(rep().general_stats.at(0).headers.size(), 6u);
  EXPECT_EQ(rep().general_stats.at(0).rows["bu1"]["numUMIs"], 14000);
}

TEST_F(GroupCRead, HtseqCountLines) {
  struct Case {
    const char* text;
    const char* want;  // the record, sorted; null for no sample
  };
  // The count is the last column, and lines starting with certain double-underscore names are the
  // special counts. The first case adds 10 + 5 = 15 assigned, with 3 more for a total of 18: 83.3
  // percent. Counts that are no integer add 0. Without a readable special count a file is no
  // sample, and a repeated special name takes its last value, 4 and not 1 + 4.
  const Case cases[] = {
      {"feature\tcount\ng1\t10\ng2\t 5 \n__no_feature\t3\n",
       R"({"no_feature": 3, "assigned": 15, "total_count": 18, "percent_assigned": 83.33333333333334})"},
      // Counts that are no integers, an empty last column, a count past the 64-bit range.
      {"g1\t12.0\ng2\t1e3\ng3\t\ng4\t+\ng5\t9223372036854775808\ng6\t7\t\n__ambiguous\t2\n",
       R"({"ambiguous": 2, "assigned": 0, "total_count": 2, "percent_assigned": 0.0})"},
      {"a\tb\t4\n__too_low_aQual\t1\n", R"({"too_low_aQual": 1, "assigned": 4, "total_count": 5,
       "percent_assigned": 80.0})"},
      {"g1\t5\ng2\t6\n", "null"},
      {"g1\t5\n__no_feature\tx\n", "null"},
      // A blank before the tab makes no special name; negative counts are added as they are.
      {"g1\t-5\n__no_feature \t3\n__not_aligned\t0\n__other\t1\n",
       R"({"not_aligned": 0, "assigned": -1, "total_count": -1, "percent_assigned": 100.0})"},
      {"g\t0\n__alignment_not_unique\t0\n__alignment_not_unique\t0\n",
       R"({"alignment_not_unique": 0, "assigned": 0, "total_count": 0, "percent_assigned": 0.0})"},
      {"__no_feature\t1\r\n__no_feature\t4\r\n", R"({"no_feature": 4, "assigned": 0, "total_count": 4,
       "percent_assigned": 0.0})"},
  };
  int i = 0;
  for (const Case& c : cases) found("htseq", "h" + std::to_string(i++) + ".txt", c.text);
  // Registered after the cases so that it is read last. The loop below skips the first case for
  // this reason, and h0 is checked on its own.
  found("htseq", "again/h0.txt", "g\t1\n__ambiguous\t1\n");  // the same name: the later file wins
  HtseqModule m;
  ASSERT_FALSE(m.run().has_value());
  for (i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const std::string name = "h" + std::to_string(i);
    const nlohmann::json want = nlohmann::json::parse(cases[i].want);
    if (want.is_null()) {
      EXPECT_FALSE(m.samples.count(name)) << cases[i].text;
    } else if (i > 0) {
      EXPECT_EQ(config::testing::sorted(m.samples.at(name)), want) << cases[i].text;
    }
  }
  EXPECT_EQ(m.samples.at("h0")["ambiguous"], 1);
  // Eight cases less the two without a sample. The extra file for h0 adds none.
  EXPECT_EQ(m.samples.size(), 6u);
  const auto& gs = rep().general_stats.at(0);
  EXPECT_EQ(gs.headers.size(), 2u);
  EXPECT_EQ(gs.headers.begin().key(), "assigned");
  EXPECT_EQ(gs.headers["assigned"]["shared_key"], "read_count");
  EXPECT_EQ(raw("htseq", "reportfold_htseq").size(), 6u);
  // into_base() is called on a moved module, which gives up its contents, so this has to stay the
  // last use of `m`.
  EXPECT_EQ(std::move(m).into_base().versions.at("HTSeq Count").at(0).second, "");
}

TEST_F(GroupCRead, HtseqNothingCounted) {
  found("htseq", "only_features.txt", "feature\tcount\ng1\t3\n");
  HtseqModule m;
  EXPECT_EQ(m.run(), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().data_sources.empty());
  // A run that finds nothing records no version either.
  EXPECT_TRUE(std::move(m).into_base().versions.empty());
}

TEST_F(GroupCRead, HaplocheckRowsUnderTheHeadersNames) {
  // Quotes are removed from names and values, and the suffix "_haplocheck" is taken off as often
  // as it occurs. A cell beyond the header has no name and is dropped, and a short row simply
  // lacks its last columns. The final row for S1 replaces the first one completely, leaving only
  // the status.
  found("haplocheck", "a/table.txt",
        "\"Sample\"\t\"Contamination Status\"\t\"Contamination Level\"\t\"Distance\"\r\n"
        "\"S1_haplocheck\"\t\"YES\"\t\"0.012\"\t\"7\"\textra\n"
        "x_haplocheck_haplocheck\tNaN\tinf\n"
        "\n"
        "\tS3\tNO\t\t 5\n"
        "S1\tNO\n");
  found("haplocheck", "b/header_only.txt", "Sample\tContamination Status\n");
  found("haplocheck", "c/empty.txt", "");
  LogRecorder logs;
  HaplocheckModule m;
  ASSERT_FALSE(m.run().has_value());
  // S1, x, S3 and the sample with the empty name. The file with only a header and the empty one
  // add nothing.
  EXPECT_EQ(m.samples.size(), 4u);
  EXPECT_EQ(config::testing::sorted(m.samples.at("S1")), nlohmann::json::parse(R"({"Contamination Status": "NO"})"));
  EXPECT_EQ(config::testing::sorted(m.samples.at("x")),
            nlohmann::json::parse(R"({"Contamination Status": null, "Contamination Level": null})"));
  EXPECT_TRUE(m.samples.at("").empty());  // a blank line between rows
  // The leading tab trimmed away: the second cell names the row; an empty cell is text, a blank
  // before a number makes it text too.
  EXPECT_EQ(config::testing::sorted(m.samples.at("S3")),
            nlohmann::json::parse(R"({"Contamination Status": "NO", "Contamination Level": "", "Distance": " 5"})"));
  EXPECT_TRUE(has_message(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: S1"));
  EXPECT_TRUE(has_message(logs.at(LogLevel::Info), "Found 4 haplocheck reports"));
  const auto& gs = rep().general_stats.at(0);
  EXPECT_EQ(gs.headers.begin().key(), "Contamination Level");
  EXPECT_EQ(gs.headers["Contamination Status"]["scale"], false);
  EXPECT_EQ(gs.headers.size(), 4u);
  EXPECT_TRUE(std::move(m).into_base().versions.empty());
}

TEST_F(GroupCRead, DragenMetricLinesAndTheMappedShare) {
  // The fourth field is the value, so the percentage after it is not read from the file. The
  // blanks around a whole line are trimmed, but "5 " with a blank inside the field does not read.
  // A comment, a line with three fields and an empty line are skipped.
  found("dragen/mapping_metrics", "d1.mapping_metrics.csv",
        "# comment\n"
        "MAPPING/ALIGNING SUMMARY,,Total input reads,2000000,100.00\n"
        "  MAPPING/ALIGNING SUMMARY,,Mapped reads,1500000,75.00  \n"
        "MAPPING/ALIGNING SUMMARY,,Rate,98.50\n"
        "MAPPING/ALIGNING SUMMARY,,Whole,100.00\n"
        "MAPPING/ALIGNING SUMMARY,,Blank,5 ,50.00\n"
        "MAPPING/ALIGNING SUMMARY,,Huge,1e30\n"
        "MAPPING/ALIGNING SUMMARY,,Endless,inf\n"
        "MAPPING/ALIGNING SUMMARY,,Three fields\n"
        "\n");
  found("dragen/mapping_metrics", "d2.mapping_metrics.csv", "S,,Total input reads,0\nS,,Mapped reads,10\n");
  found("dragen/mapping_metrics", "d3.mapping_metrics.csv", "# nothing but a comment\n");
  found("dragen/fragment_length_hist", "d2.fragment_length_hist.csv", "#Sample: d2\nFragmentLength,Count\n1,4\n");
  found("dragen/fragment_length_hist", "d5.fragment_length_hist.csv", "#Sample: d5\nFragmentLength,Count\n1, 4 \n");
  found("dragen/fragment_length_hist", "d4.fragment_length_hist.csv", "FragmentLength,Count\n1,x\n");
  LogRecorder logs;
  DragenModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& d1 = m.samples.at("d1");
  EXPECT_EQ(d1["Total input reads"], 2000000);
  EXPECT_TRUE(d1["Total input reads"].is_number_integer());
  EXPECT_DOUBLE_EQ(d1["Rate"].get<double>(), 98.5);
  // 100.00 has no fractional part and is stored as an integer, while 98.50 stays a float.
  EXPECT_TRUE(d1["Whole"].is_number_integer());
  EXPECT_EQ(d1["Whole"], 100);
  EXPECT_FALSE(d1.contains("Blank"));
  // A number beyond the 64-bit range is held at the largest integer instead of overflowing.
  // Infinity has no such limit and becomes null.
  EXPECT_EQ(d1["Huge"], std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(d1["Endless"].is_null());
  EXPECT_FALSE(d1.contains("Three fields"));
  // Computed by the module from its two counts: 1500000 / 2000000 = 75 percent.
  EXPECT_DOUBLE_EQ(d1["Mapped reads pct"].get<double>(), 75.0);
  EXPECT_FALSE(m.samples.at("d2").contains("Mapped reads pct"));  // no share of 0 reads
  EXPECT_FALSE(m.samples.count("d3"));
  EXPECT_EQ(m.found_samples.size(), 3u);
  // d2 from both kinds counts once; d5 from its histogram alone.
  EXPECT_TRUE(m.found_samples.count("d5"));
  // The count "x" does not read and leaves the histogram empty, so d4 is no sample. In d5 the
  // blanks around the 4 do no harm, other than in a metrics line.
  EXPECT_FALSE(m.found_samples.count("d4"));
  EXPECT_TRUE(has_message(logs.at(LogLevel::Info), "Found 3 dragen samples"));
  EXPECT_EQ(rep().data_sources.at("DRAGEN").at("all_sections").size(), 5u);
  EXPECT_EQ(raw("dragen", "dragen_map_metrics").size(), 2u);
}

TEST_F(GroupCRead, DragenHistogramsAloneOrIgnoredMetrics) {
  found("dragen/mapping_metrics", "ctrl.mapping_metrics.csv", "S,,Total input reads,10\n");
  found("dragen/fragment_length_hist", "h.fragment_length_hist.csv", "1,2\n");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"ctrl"};
  }
  DragenModule m;
  ASSERT_FALSE(m.run().has_value());  // the ignored metrics' sample still counts
  EXPECT_EQ(m.found_samples.size(), 2u);
  // Ignoring applies to the stored metrics but not to the set of samples found. That set decides
  // whether run() succeeds, so the run succeeds here with no table and no raw data.
  EXPECT_TRUE(m.samples.empty());
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
  found("dragen/mapping_metrics", "none.mapping_metrics.csv", "S,,Total input reads,NA\n");
  EXPECT_EQ(DragenModule().run(), std::nullopt);  // the files registered before still count
}

TEST_F(GroupCRead, SnippySummaryLines) {
  // Only the first four variant kinds and the total are kept. The MNP count and the reference size
  // are not part of the record, and a third field behind the total is ignored.
  found("snippy/snippy", "a/snps.txt",
        "Software\tsnippy 4.6.0\nVariant-SNP\t120\nVariant-DEL\t3\nVariant-INS\t2\nVariant-COMPLEX\t1\n"
        "VariantTotal\t126\tmore\nVariant-MNP\t9\nReferenceSize\t100\n");
  // A thousands comma, a leading blank and a fraction each leave 0. For the repeated kind the 5
  // replaces the 2, but the unreadable "x" does not replace the 5. The total has no line at all
  // and is also present as 0.
  found("snippy/snippy", "b/snps.txt",
        "Software\tsnippy\nVariant-SNP\t1,204\nVariant-DEL\t 3\nVariant-INS\t4.0\nVariant-COMPLEX\t2\n"
        "Variant-COMPLEX\t5\nVariant-COMPLEX\tx\n");
  // No line of this file reads, yet it creates the sample c. That is why the next file of the
  // folder is announced as a duplicate.
  found("snippy/snippy", "c/snps.txt", "snippy ran here\n");
  found("snippy/snippy", "c/snps.tab", "VariantTotal\t+7\n");  // same folder: later wins
  LogRecorder logs;
  SnippyModule m;
  ASSERT_FALSE(m.run().has_value());
  const std::string a = (here.path / "a").string(), b = (here.path / "b").string(), c = (here.path / "c").string();
  EXPECT_EQ(config::testing::sorted(m.samples.at(a)),
            nlohmann::json::parse(R"({"Variant-SNP": 120, "Variant-DEL": 3, "Variant-INS": 2,
              "Variant-COMPLEX": 1, "VariantTotal": 126})"));
  EXPECT_EQ(config::testing::sorted(m.samples.at(b)),
            nlohmann::json::parse(R"({"Variant-SNP": 0, "Variant-DEL": 0, "Variant-INS": 0,
              "Variant-COMPLEX": 5, "VariantTotal": 0})"));
  EXPECT_EQ(m.samples.at(c)["VariantTotal"], 7);
  EXPECT_EQ(m.samples.size(), 3u);
  EXPECT_TRUE(has_message(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: " + c));
  EXPECT_TRUE(has_message(logs.at(LogLevel::Info), "Found 3 Snippy reports"));
  const auto& gs = rep().general_stats.at(0);
  EXPECT_EQ(gs.headers.size(), 1u);
  EXPECT_EQ(gs.headers["VariantTotal"]["shared_key"], "variant_count");
  const auto versions = std::move(m).into_base().versions.at("Snippy");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0], (std::pair<std::optional<std::string>, std::string>{a, "4.6.0"}));
  EXPECT_EQ(versions[1].second, "");
}

// A line that opens an object and names its first member, or a name holding a brace, is no
// statistic even when a number follows its colon.
TEST_F(GroupCRead, Qc3cNamesWithABraceAreNoStatistic) {
  found("qc3C", "lib/report.qc3C.json", "{\"seed\": 1,\n\"inner\": {\"k\": 2,\n\"k}\": 3\n\"ok\": 4\n}\n");
  Qc3CModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(config::testing::sorted(m.samples.at("lib")), nlohmann::json::parse(R"({"ok": 4.0})"));
}

// The four modules whose records make one table section: its name, the module's anchor, the
// section's own id, the description naming the tool, and the table titled after the module.
TEST_F(GroupCRead, OneTableSectionsAsNamed) {
  // `make` holds the module's registered factory function, so the test also covers that the
  // factory returns a module of the right kind.
  struct Case {
    std::function<std::unique_ptr<ReportfoldModule>()> make;
    const char* key;
    const char* text;
    const char* name;
    const char* anchor;
    const char* id;
    const char* description;
    const char* title;
  };
  const Case cases[] = {
      {create_theta2, "theta2", "purity\t0.8\n", "Theta2 Statistics", "theta2", "theta2-stats",
       "Parsed statistics from Theta2.", "THetA2: Theta2 Statistics"},
      {create_riker, "riker", "total_reads: 4\n", "Riker Statistics", "riker", "riker-stats",
       "Parsed statistics from Riker.", "Riker: Riker Statistics"},
      {create_telseq, "telseq", "mean\t3.1\n", "TelSeq Statistics", "telseq", "telseq-stats",
       "Parsed statistics from TelSeq.", "TelSeq: TelSeq Statistics"},
      {create_qc3c, "qc3C", "\"n_reads\": 7,\n", "qc3C Statistics", "qc3C", "qc3C-stats",
       "Parsed statistics from qc3C.", "qc3C: qc3C Statistics"},
  };
  for (const Case& c : cases) {
    // Called by hand for each case. Otherwise the sections of the module before would still be in
    // the report, and the check for exactly one section would fail from the second round on.
    SetUp();
    found(c.key, std::string("s/") + c.key + ".txt", c.text);
    // The module is a temporary and is gone after this line. What is checked below lives in the
    // report, which must not depend on the module still existing.
    ASSERT_FALSE(c.make()->run().has_value()) << c.key;
    ASSERT_EQ(rep().sections.size(), 1u) << c.key;
    const Section& s = rep().sections[0];
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.anchor, c.anchor);
    EXPECT_EQ(s.id, c.id);
    EXPECT_EQ(s.description, std::string("<p>") + c.description + "</p>") << c.key;
    // The plot is stored in the section as JSON text, so it is parsed again to compare its parts.
    const Json plot = Json::parse(s.plot);
    EXPECT_EQ(plot["plot_type"], "table");
    // The whole configuration is compared, so an additional option in the table would fail here as
    // well as a wrong title.
    EXPECT_EQ(plot["config"], (Json{{"id", c.id}, {"title", c.title}})) << c.key;
  }
}

// The modules that read no version from their files record the empty one, for no sample.
TEST_F(GroupCRead, EmptyVersionsOfModulesThatReadNone) {
  struct Case {
    std::function<std::unique_ptr<ReportfoldModule>()> make;
    const char* key;
    const char* text;
    const char* program;
  };
  // Each text is just enough for its module to succeed. The RSEM one has to pass that module's sum
  // check, 3 + 2 = 5 alignable reads, and the HTSeq one needs a special count.
  const Case cases[] = {
      {create_hicpro, "hicpro/mmapstat", "total_R1\t10\n", "HiC-Pro"},
      {create_htseq, "htseq", "g\t1\n__no_feature\t2\n", "HTSeq Count"},
      {create_rsem, "rsem", "0 5 0 5\n3 2 0\n", "RSEM"},
      {create_bbmap, "bbmap/stats", "#Total\t10\n", "BBTools"},
  };
  for (const Case& c : cases) {
    SetUp();
    found(c.key, "s/x.txt", c.text);
    // Kept in a variable, since the versions are taken from the module itself after the run and
    // not from the report.
    std::unique_ptr<ReportfoldModule> m = c.make();
    ASSERT_FALSE(m->run().has_value()) << c.key;
    // Empties the object behind the pointer, so the module is not used again after this. The copy
    // of the versions does not depend on it.
    const auto versions = std::move(*m).into_base().versions;
    ASSERT_EQ(versions.size(), 1u) << c.key;
    EXPECT_EQ(versions.at(c.program),
              (std::vector<std::pair<std::optional<std::string>, std::string>>{{std::nullopt, ""}}))
        << c.key;
  }
}

// The demultiplexer's columns as titled and described, one per read for reads 1 to 4; and the
// BUS inspector's column without a description takes its title.
TEST_F(GroupCRead, Bcl2fastqAndBustoolsHeaders) {
  found("bcl2fastq", "run1/Stats.json", slurp(kGroupCFixtures / "bcl2fastq/run1/Stats.json"));
  ASSERT_FALSE(Bcl2fastqModule().run().has_value());
  const Json& h = rep().general_stats.at(0).headers;
  // Three fixed columns and two for each of the reads 1 to 4: 3 + 4 * 2 = 11. A fifth read would
  // not add any.
  EXPECT_EQ(h.size(), 11u);
  EXPECT_EQ(h["total"]["title"], "Clusters");
  EXPECT_EQ(h["total"]["description"],
            "Total number of reads for this sample as determined by bcl2fastq demultiplexing");
  EXPECT_EQ(h["yieldQ30"]["title"], "Yield >= Q30");
  EXPECT_EQ(h["perfectPercent"]["title"], "Perfect index");
  EXPECT_EQ(h["perfectPercent"]["description"], "Percent of reads with perfect index (0 mismatches)");
  for (int i = 1; i <= 4; ++i) {
    const std::string r = "R" + std::to_string(i);
    EXPECT_EQ(h["percent_" + r + "_Q30"]["title"], r + " yield >= Q30");
    EXPECT_EQ(h["percent_" + r + "_Q30"]["description"],
              "Percent of bases in " + r + " with a Phred score of 30 or higher");
    EXPECT_EQ(h[r + "_trimmed_bases"]["title"], "Mb " + r + " trimmed");
    EXPECT_EQ(h[r + "_trimmed_bases"]["description"], "Number of bases trimmed in " + r);
  }
  // Starts a new report for the second module, so the first element of the general statistics is
  // again the one just made. `h` belongs to the earlier report and is not read after this.
  SetUp();
  found("bustools", "bu/inspect.json", R"({"meanReadsPerBarcode": 2.5})");
  ASSERT_FALSE(BustoolsModule().run().has_value());
  const Json& b = rep().general_stats.at(0).headers;
  EXPECT_EQ(b["meanReadsPerBarcode"]["description"], "Mean reads per barcode");
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
