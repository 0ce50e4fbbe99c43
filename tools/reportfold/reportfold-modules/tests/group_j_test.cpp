// Group J's modules on small files handed over as the file search would.

#include <algorithm>
#include <cmath>

#include "group_j_support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"

namespace orvan::reportfold::modules::group_j_test {
namespace {

// Hands small texts to the group's modules as found files and checks what they make of them. A
// test registers each text with found under a search key and a path, runs a module, then reads the
// module's own fields and the report behind rep(). That report is shared by the modules run within
// one test: files, sources and general statistics pile up, so a test that needs a clean input
// removes the earlier files first. A LogRecorder has to exist before the run whose messages are
// checked. Static parsers such as parse_value are called directly, with no file at all.
class GroupJRead : public GroupJTest {};

using module_test::logged;

TEST(GroupJRegistry, RegisteredOnceInTheGroupsOrder) {
  // Only the relative order counts: other modules may be registered between two of these. The
  // count check comes first because a missing id makes find return the end, which the order check
  // alone would accept for the last entry.
  const auto ids = registered_modules();
  const char* order[] = {"mgikit",     "interop",      "bcftools", "kestrune_cli", "bamtools", "ivar",
                         "gffcompare", "ribodetector", "xengsort", "umitools",     "whatshap", "cells2stats"};
  auto at = [&](const char* id) { return std::find(ids.begin(), ids.end(), id); };
  for (std::size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), order[i]), 1) << order[i];
    if (i > 0) {
      EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
    }
  }
  EXPECT_EQ(MgikitModule().name(), "mgikit");
  EXPECT_EQ(KestruneCliModule().name(), "kestrune_cli");
  EXPECT_EQ(Cells2statsModule().name(), "cells2stats");
  EXPECT_EQ(IvarModule().base.anchor, "iVar");
  EXPECT_EQ(BcftoolsModule().base.doi, std::vector<std::string>{"10.1093/gigascience/giab008"});
  // Pins the length of the info text, so a change of its wording needs this number changed as
  // well.
  EXPECT_EQ(WhatshapModule().base.info.size(), 284u);
}

// ---- mgikit

TEST_F(GroupJRead, MgikitSampleValues) {
  LogRecorder logs;
  // Seven columns, and a row needs as many: "six" below has six fields and gives no sample. The
  // columns are looked up by name, so the second file, whose header has none of these names,
  // yields zeros instead of failing.
  const std::string header = "sample\tall_reads\tr1_bases\tr1_qc_30\t0-mismatches\tx\ty\n";
  found("mgikit/mgi_sample_stats", "a/one.stats",
        header + "S1\t200\t1000\t900\t150\t0\t0\n" + "six\t1\t2\t3\t4\t5\n" + "frac\t12.5\t10\t5\t1\t0\t0\n");
  found("mgikit/mgi_sample_stats", "b/two.stats",
        "q\tw\te\tr\tt\ty\tu\nnocols\t1\t2\t3\t4\t5\t6\nS1\t1\t1\t1\t1\t1\t1\n");
  found("mgikit/mgi_sample_stats", "c/empty.stats", "");
  MgikitModule m;
  ASSERT_FALSE(m.run().has_value());
  const std::string q30 = "Yield \xE2\x89\xA5 Q30";
  EXPECT_FALSE(m.general_data.count("six"));
  const Json& frac = m.general_data.at("frac");
  EXPECT_EQ(frac["Clusters"], 0);  // 12.5 is no integer
  EXPECT_EQ(frac["% Perfect Index"], 0.0);
  // 5 of 10 bases. The base columns are read even though the read count 12.5 in the same row was
  // refused and became 0, so one bad field does not cost the sample its other values.
  EXPECT_EQ(frac["% R1 " + q30], 50.0);
  for (const auto& [key, value] : m.general_data.at("nocols").items()) EXPECT_EQ(value, 0) << key;
  // The second file's S1 (all columns unnamed) replaced the first's.
  EXPECT_EQ(m.general_data.at("S1")["Clusters"], 0);
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample found in mgikit sample stats! Overwriting: S1"));
  EXPECT_EQ(sources("mgikit"), 2u);  // the empty file is no source
  // The first file's S1, read alone.
  rep().files.erase("mgikit/mgi_sample_stats");
  found("mgikit/mgi_sample_stats", "d/one.stats", header + "S1\t200\t1000\t900\t150\t0\t0\n");
  MgikitModule alone;
  ASSERT_FALSE(alone.run().has_value());
  const Json& s1 = alone.general_data.at("S1");
  EXPECT_EQ(s1["Clusters"], 200);
  EXPECT_EQ(s1["Yield"], 1000.0);
  EXPECT_EQ(s1[q30], 900.0);
  EXPECT_EQ(s1["% R1 " + q30], 90.0);
  // The header has no R2 columns; the percentage is then 0.0, neither absent nor the result of a
  // division by zero.
  EXPECT_EQ(s1["% R2 " + q30], 0.0);
  // 150 of 200 reads have no mismatch: 75%.
  EXPECT_EQ(s1["% Perfect Index"], 75.0);
  // The equality above need not tell 1000 from 1000.0, so the type is checked on its own: yields
  // are floating point even when the file writes whole numbers.
  EXPECT_TRUE(s1["Yield"].is_number_float());
}

TEST_F(GroupJRead, MgikitLaneIds) {
  // The last two dot-separated parts are dropped and up to two of those before them are joined
  // with a dash: "P.A.B.x.y" leaves P, A, B and gives "A-B". An empty part is left out, so
  // ".B.x.y" gives "B" without a dash. With nothing before the last two parts, the name comes back
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {{"A.B.x.y", "A-B"}, {".B.x.y", "B"},      {"B.x.y", "B"},
                                                       {"x.y", "x.y"},     {"P.A.B.x.y", "A-B"}, {"", ""}};
  for (const auto& [fn, lane] : cases) EXPECT_EQ(MgikitModule::lane_id(fn), lane) << fn;
}

TEST_F(GroupJRead, MgikitLaneTables) {
  LogRecorder logs;
  // Needed for the run to succeed: without sample statistics the module reports that it found
  // nothing, whatever lane tables are there.
  found("mgikit/mgi_sample_stats", "r/s.stats", "all_reads\ta\tb\tc\td\te\nS1\t10\t0\t0\t0\t0\t0\n");
  // The block among the last two lines gives nothing; of two blocks the first is read.
  found("mgikit/mgi_general_info", "r/late.info", "x\n#Lane statistics\nLane\tReads\n");
  found("mgikit/mgi_general_info", "r/two.info",
        "#Lane statistics\nLane\tReads\tNote\nL01\t600\tok\n#Lane statistics\nLane\tReads\nL02\t1\n");
  found("mgikit/mgi_general_info", "q/again.info", "#Lane statistics\nLane\tReads\nL01\t700\n");  // same lane
  // Covers the padding rules: column names are trimmed, so " R1 " is stored as "R1". The row
  // "Total" is skipped, but " Total" with its leading space gets past that test and is stored
  // under the trimmed name, which is why the totals below hold 1 and 1, not 9 and 9.
  found("mgikit/mgi_sample_reads", "r/FC.L01.s.reads",
        " sample \t R1 \tR2\nS1\t10\t5\nUndetermined\t3\t3\nAmbiguous\tx\t2\n Total\t1\t1\nTotal\t9\t9\nshort\n");
  found("mgikit/mgi_sample_reads", "r/FC.L01.t.reads", "sample\tR1\nS1\t4\n");  // same lane, later file
  // Fields are split at whitespace. A repeated barcode keeps its last count, here 6. A count that
  // is no integer becomes 0, and since the heading line is treated like any other, "Barcode" turns
  // up as a barcode with 0.
  found("mgikit/mgi_undetermined_barcode", "r/FC.L01.u.bc", "Barcode Count\nAAAA 5\nAAAA 6\nCCCC many\n");
  MgikitModule m;
  ASSERT_FALSE(m.run().has_value());
  // L02 is missing because only the first block of r/two.info is read.
  EXPECT_EQ(m.lane_stats.size(), 1u);
  // Later means handed over later, not sorted later: q/again.info would come before r/two.info by
  // name, yet its 700 replaces the 600.
  EXPECT_EQ(m.lane_stats.at("L01"), (Json::parse(R"({"Reads": 700.0})")));  // the later file's
  ASSERT_EQ(m.lane_summary.size(), 1u);
  // A later file replaces the lane's summary as a whole; R2 of the first file is gone, not merged
  // in. The sample totals work the other way and add up over files: S1 has 10 + 4 = 14 for R1 and
  // keeps 5 for R2.
  EXPECT_EQ(m.lane_summary.at("FC-L01"), (Json::parse(R"({"R1": 4})")));  // the later file's
  // Both files add to the sample totals; Undetermined and " Total" count there too.
  EXPECT_EQ(m.sample_read_totals.at("S1"), (Json::parse(R"({"R1": 14, "R2": 5})")));
  EXPECT_EQ(m.sample_read_totals.at("Undetermined"), (Json::parse(R"({"R1": 3, "R2": 3})")));
  EXPECT_EQ(m.sample_read_totals.at("Ambiguous"), (Json::parse(R"({"R1": 0, "R2": 2})")));
  EXPECT_EQ(m.sample_read_totals.at("Total"), (Json::parse(R"({"R1": 1, "R2": 1})")));
  EXPECT_EQ(m.undetermined_barcodes.at("AAAA"), (Json::parse(R"({"FC-L01": 6})")));
  EXPECT_EQ(m.undetermined_barcodes.at("Barcode"), (Json::parse(R"({"FC-L01": 0})")));
  EXPECT_EQ(m.undetermined_barcodes.at("CCCC"), (Json::parse(R"({"FC-L01": 0})")));
  EXPECT_EQ(section_ids(),
            (std::vector<std::string>{"mgi_lane_stats_plot", "mgi_lane_read_plot", "mgi_sample_read_plot",
                                      "mgi_sample_read_plot1", "mgi_lane_undetermined_plot"}));
  // The lane tables show nothing of their own, so a later file of a lane is no replacement to tell.
  EXPECT_TRUE(replacements(logs.at(LogLevel::Warn)).empty()) << logs.at(LogLevel::Warn).front();
}

TEST_F(GroupJRead, MgikitSummaryOfALane) {
  // Again only there to let the run get past its check for sample statistics.
  found("mgikit/mgi_sample_stats", "r/s.stats", "all_reads\ta\tb\tc\td\te\nS1\t10\t0\t0\t0\t0\t0\n");
  // R1 and R2 of the lane sum the real samples alone: 10 + 1 = 11 and 5 + 1 = 6. The Undetermined
  // and Ambiguous rows stay out of these sums.
  found("mgikit/mgi_sample_reads", "r/FC.L02.s.reads",
        "sample\tR1\tR2\nS1\t10\t5\nS2\t1\t1\nUndetermined\t3\t4\nAmbiguous\tx\t2\n");
  MgikitModule m;
  ASSERT_FALSE(m.run().has_value());
  // Undetermined's second field is its entry; Ambiguous's is no integer, so it has none.
  EXPECT_EQ(m.lane_summary.at("FC-L02"), (Json::parse(R"({"R1": 11, "R2": 6, "Undetermined": 3})")));
  EXPECT_EQ(m.lane_sample_reads.at("FC-L02").at("Undetermined"), (Json::parse(R"({"R1": 3, "R2": 4})")));
}

TEST_F(GroupJRead, MgikitWithoutStatisticsFindsNothing) {
  found("mgikit/mgi_undetermined_barcode", "r/FC.L01.u.bc", "AAAA 5\n");
  found("mgikit/mgi_sample_reads", "r/FC.L01.s.reads", "sample\tR1\nS1\t4\n");
  MgikitModule m;
  // The lane files alone do not make a result, but the sample-reads file is read before the module
  // gives up, which is why a source is left behind. The barcode file adds none.
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_EQ(sources("mgikit"), 1u);  // the sample-reads file stays a source
}

// ---- interop

TEST_F(GroupJRead, InteropValues) {
  // Whole numbers become integers, other finite numbers floating point, and infinity null.
  // Anything else stays text exactly as written; blanks are not trimmed, so " 12" remains a
  // string. "1e3" counts as a number.
  const std::pair<const char*, Json> cases[] = {
      {"38", 38},     {"27.50", 27.5}, {"-3", -3},     {"inf", nullptr}, {"1014 +/- 67", "1014 +/- 67"},
      {" 12", " 12"}, {"", ""},        {"1e3", 1000.0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(InteropModule::parse_value(text), value) << text;
}

TEST_F(GroupJRead, InteropRunSummary) {
  // Filled by the parser through a reference, separately from the returned tables. The leading "v"
  // of the version is dropped.
  std::optional<std::string> version;
  const Json r = InteropModule::parse_run_summary(
      "# Version: v1.1.8\nLevel,Yield,Projected Yield,Aligned,Error Rate,Intensity C1,%>=Q30\n"
      "Read 1,27.50,27.50,0.00,0.00,234,91.09\nTotal,27.50,27.50,0.00,0.00,234,91.09\n"
      "Read 1\nLane,Surface,Tiles,Density,Cluster PF,Phas/Prephas,Cycles Error\n"
      "1,-,38,1014 +/- 67,91.29 +/- 1.05,0.064 / 0.041,1 - 150\n1,1,19,x,y,0.1 / 0.2,1 - 5\n"
      "2,-,1,2,3,0.5,nothing\nExtracted: 318\nCalled: 318\n",
      version);
  EXPECT_EQ(version, "1.1.8");
  EXPECT_EQ(r["summary"]["Total"]["Yield"], 27.5);
  EXPECT_EQ(r["summary"]["Read 1"]["Intensity C1"], 234);
  EXPECT_EQ(r["summary"].size(), 2u);  // the details lines were not summary rows
  // The key joins the lane with the "Read 1" heading above the lane table. Lane 1 has two rows;
  // the one for surface 1, with 19 tiles, neither replaces the "-" row nor adds an entry.
  const Json& lane1 = r["details"]["Lane 1 - Read 1"];
  EXPECT_EQ(lane1["Tiles"], 38);
  EXPECT_EQ(lane1["Density"], "1014 +/- 67");
  // The phasing field is split at the slash without trimming, so the blanks around it stay in both
  // parts. A field with no slash, as in lane 2, gives neither key.
  EXPECT_EQ(lane1["Phased"], "0.064 ");
  EXPECT_EQ(lane1["Prephased"], " 0.041");
  // The end of the range "1 - 150" is kept as a number. Text without a range gives 0, as lane 2
  // shows.
  EXPECT_EQ(lane1["Cycles Error"], 150);
  const Json& lane2 = r["details"]["Lane 2 - Read 1"];
  EXPECT_FALSE(lane2.contains("Phased"));  // one part only
  EXPECT_EQ(lane2["Cycles Error"], 0);
  EXPECT_EQ(r["details"].size(), 2u);
  std::optional<std::string> only;
  const Json empty = InteropModule::parse_run_summary("# Version: v2.0\n", only);
  EXPECT_TRUE(empty["summary"].empty() && empty["details"].empty());
}

TEST_F(GroupJRead, InteropIndexSummaryAndRun) {
  LogRecorder logs;
  // A lane line is followed by its heading line and one line of values, then by the table of
  // indexes. Values stay text here, unlike in the run summary: "470000" is not turned into a
  // number.
  const std::string index =
      "Lane 1\nTotal Reads,PF Reads,% Read Identified (PF),CV,Min,Max\n470000,440000,96.2,0.1,20.1,30.5\n"
      "Index Number,Sample Id,Project,Index 1 (I7),Index 2 (I5),% Read Identified (PF)\n1,S1,P,AAAA,CCCC,24.0\n"
      "Lane,Total Reads\n";
  found("interop/index-summary", "runX/index.csv", index);
  found("interop/index-summary", "runY/index.csv", "nothing here\n");
  found("interop/summary", "runZ/summary.csv", "# Version: v1.1.8\n");  // no sample, no version
  found("interop/summary", "runW/a.csv", "Level,Yield,Projected Yield,Aligned,Error Rate,Intensity C1,%>=Q30\ny\n");
  found("interop/summary", "runW/b.csv", "Level,Yield,Projected Yield,Aligned,Error Rate,Intensity C1,%>=Q30\nx\n");
  InteropModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& x = m.index_summaries.at("runX");
  EXPECT_EQ(x["summary"]["Lane 1"]["Total Reads"], "470000");
  EXPECT_EQ(x["summary"]["Lane 1"].size(), 6u);
  EXPECT_EQ(
      x["details"]["S1 - Lane 1"],
      (Json{{"Project", "P"}, {"Index 1 (I7)", "AAAA"}, {"Index 2 (I5)", "CCCC"}, {"% Read Identified (PF)", "24.0"}}));
  EXPECT_EQ(x["summary"].size(), 1u);  // "Lane,Total Reads" is no lane line
  // An index file with nothing usable is still kept, with empty tables. A run summary without rows
  // is dropped, as runZ shows, and its version is not recorded either.
  EXPECT_EQ(m.index_summaries.at("runY"), (Json::parse(R"({"summary": {}, "details": {}})")));
  EXPECT_FALSE(m.run_summaries.count("runZ"));
  ASSERT_TRUE(m.run_summaries.count("runW"));
  // Both files lie in runW and the folder gives the name, so b.csv replaces a.csv completely. Its
  // row has a name but no values, hence the empty object.
  EXPECT_EQ(m.run_summaries.at("runW")["summary"], (Json::parse(R"({"x": {}})")));  // the later file
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: runW"));
  EXPECT_FALSE(m.base.versions.count("Illumina InterOp Statistics"));
  // Two sections for the run summaries and two for the index summaries; with run summaries alone
  // only the first pair is added.
  EXPECT_EQ(section_ids().size(), 4u);
}

TEST_F(GroupJRead, InteropRunSummaryAlone) {
  found("interop/summary", "runA/s.csv",
        "Level,Yield,Projected Yield,Aligned,Error Rate,Intensity C1,%>=Q30\nTotal,1,1,0,0,2,90\n");
  LogRecorder logs;
  InteropModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 1 interop reports"));
  EXPECT_EQ(section_ids(),
            (std::vector<std::string>{"interop-runmetrics-summary-table", "interop-runmetrics-detail-table"}));
  // The raw data follows the same rule as the sections: what was not found gets no empty entry.
  EXPECT_TRUE(rep().saved_raw_data.at("interop").at("main").count("interop_runsummary"));
  EXPECT_FALSE(rep().saved_raw_data.at("interop").at("main").count("interop_indexsummary"));
}

// ---- bcftools

std::string tsv(std::initializer_list<const char*> fields) {
  std::string out;
  for (const char* f : fields) out += std::string(out.empty() ? "" : "\t") + f;
  return out + "\n";
}

TEST_F(GroupJRead, BcftoolsValues) {
  // ID lines map a set index to a sample name, and later lines find their sample through that
  // index. The "early" line comes before them and is lost, as is the one for set 2, which has no
  // ID line. An index that is no number counts as 0, so "x set" lands in the first sample.
  const std::string text =
      "# This file was produced by bcftools stats (1.9+htslib-1.10) and can be plotted\n" +
      tsv({"SN", "0", "early", "1"}) + tsv({"ID", "0", "calls.vcf.gz"}) + tsv({"ID", "1", "other"}) +
      tsv({"SN", "0", "number of records:", "120"}) + tsv({"SN", "0", "number of SNPs:", "100"}) +
      tsv({"SN", "0", "number of indels:", " 20 "}) + tsv({"SN", "0", "number of others:", "12.5"}) +
      tsv({"TSTV", "0", "60", "40", "1.50", "60", "40", "1.50"}) + tsv({"ST", "0", "A>G", "10"}) +
      tsv({"ST", "0", "A>G", "5"}) + tsv({"QUAL", "0", "30.2", "3", "2", "2", "0"}) +
      tsv({"QUAL", "0", "30.7", "4", "2", "2", "0"}) + tsv({"QUAL", "0", "nan", "9", "0", "0", "0"}) +
      tsv({"IDD", "0", "-3", "7"}) + tsv({"DP", "0", ">500", "0", "0.000000", "12", "1.5"}) +
      tsv({"DP", "0", "7", "0", "0.0", "12", "nan"}) +
      tsv({"PSC", "0", "x", "1", "2", "3", "0", "0", "4", "0", "0", "0", "0"}) +
      tsv({"PSC", "1", "x", "1", "2", "3", "0", "0", "4", "0", "0", "0", "0", "0"}) +
      tsv({"SN", "1", "number of records:", "5"}) + tsv({"SN", " 1 ", "number of SNPs:", "7"}) +
      tsv({"SN", "2", "number of records:", "6"}) + tsv({"SN", "x", "x set:", "8"}) + tsv({"QUAL", "0", "1"});
  found("bcftools/stats", "v/calls.txt", text);
  // Set names do not carry over from one file to the next: were index 0 still "calls" here, its
  // 120 records would become 99.
  found("bcftools/stats", "w/later.txt", tsv({"SN", "0", "number of records:", "99"}));  // before any ID line
  BcftoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  const Json& s = m.samples.at("calls");  // the name cleaned of its extensions
  EXPECT_EQ(s["number_of_records"], 120);
  EXPECT_EQ(s["number_of_SNPs"], 100);
  EXPECT_EQ(s["number_of_indels"], 20);
  // 12.5 is no integer and gives 0, while the padded " 20 " above is accepted.
  EXPECT_EQ(s["number_of_others"], 0);
  EXPECT_EQ(s["ts"], 60);
  EXPECT_EQ(s["tv"], 40);
  EXPECT_EQ(s["tstv"], 1.5);
  // Repeated substitution lines add up, 10 + 5.
  EXPECT_EQ(s["substitution_type_A>G"], 15);
  // Qualities are cut to whole numbers, so 30.2 and 30.7 share a key; here the later line replaces
  // the earlier one, giving 4 and not 7. A quality of nan goes to key 0.
  EXPECT_EQ(s["qual_snp_30"], 4);
  EXPECT_EQ(s["qual_snp_0"], 9);
  EXPECT_EQ(s["indel_len_-3"], 7);
  // The depth value is the last field of the line, not the count before it. A nan there is stored
  // as null.
  EXPECT_EQ(s["depth_>500"], 1.5);
  EXPECT_TRUE(s["depth_7"].is_null());
  EXPECT_FALSE(s.contains("nSNPs"));  // 13 fields
  EXPECT_EQ(s["x_set"], 8);           // set x is set 0
  EXPECT_FALSE(s.contains("early"));
  const Json& other = m.samples.at("other");
  // The three genotype counts are summed, 1 + 2 + 3 = 6. This line has 14 fields; the one for set
  // 0 has 13 and is ignored.
  EXPECT_EQ(other["nSNPs"], 6);
  EXPECT_EQ(other["nIndels"], 4);
  EXPECT_EQ(other["number_of_records"], 5);
  EXPECT_EQ(other["number_of_SNPs"], 7);  // a blank-padded set index is that set's
  const auto& versions = m.base.versions.at("Bcftools");
  // The tool and its htslib differ in version here, so both are recorded, the tool's first. Equal
  // versions are recorded once.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].second, "1.9");
  EXPECT_EQ(versions[1].second, "1.10");
}

TEST_F(GroupJRead, BcftoolsVersionsAndRepeatedSamples) {
  struct Case {
    const char* header;
    std::vector<std::string> versions;
  };
  const Case cases[] = {{"(1.17+htslib-1.17)", {"1.17"}},
                        {"(1.10.2+htslib-1.10.2-3)", {"1.10.2"}},
                        {"(1.9+htslib-1.10)", {"1.9", "1.10"}},
                        {"version unknown", {}}};
  for (const Case& c : cases) {
    rep().files.clear();
    found("bcftools/stats", "v/x.txt", std::string("# This file was produced by bcftools stats ") + c.header + "\n");
    BcftoolsModule m;
    // Calls the parser directly, because a file with only its header line holds no sample and the
    // test is about versions alone.
    for (const Json& f : m.base.find_log_files("bcftools/stats")) m.parse_logs(f);
    std::vector<std::string> got;
    if (m.base.versions.count("Bcftools"))
      for (const auto& [sample, v] : m.base.versions.at("Bcftools")) got.push_back(v);
    EXPECT_EQ(got, c.versions) << c.header;
  }
  rep().files.clear();
  LogRecorder logs;
  found("bcftools/stats", "a/1.txt",
        tsv({"ID", "0", "s"}) + tsv({"ST", "0", "A>G", "2"}) + tsv({"SN", "0", "k:", "1"}));
  found("bcftools/stats", "b/2.txt",
        tsv({"ID", "0", "s"}) + tsv({"ST", "0", "A>G", "3"}) + tsv({"SN", "0", "j:", "4"}));
  BcftoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  // In spite of the logged message the two files are merged: the substitution counts add up to 2 +
  // 3 = 5, k stays from the first file and j joins from the second.
  EXPECT_EQ(m.samples.at("s"), (Json::parse(R"({"substitution_type_A>G": 5, "k": 1, "j": 4})")));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: s"));
  ignore({"s"});
  // Needs a fresh module, since m already holds the sample.
  BcftoolsModule ignored;
  EXPECT_EQ(ignored.run(), std::optional<std::string>("ModuleNoSamplesFound"));
}

// ---- kestrune_cli, ribodetector, whatshap: the line rules

TEST_F(GroupJRead, KestruneCliLines) {
  found("kestrune_cli", "p/stats.txt",
        "Total runs: 12\n  Failed Tasks :3.5 \nSucceeded: 95%\nStarted: 12:30\nNote\nRate: inf\nOther rate: nan\n");
  found("kestrune_cli", "q/stats.txt", "Succeeded: 95%\n");
  KestruneCliModule m;
  ASSERT_FALSE(m.run().has_value());
  // Labels are trimmed, lowercased and joined with underscores. "95%" and "12:30" are not plain
  // numbers and their lines are left out, but inf and nan do parse as numbers and are stored as 0.
  EXPECT_EQ(m.samples.at("p"),
            (Json::parse(R"({"total_runs": 12.0, "failed_tasks": 3.5, "rate": 0, "other_rate": 0})")));
  EXPECT_TRUE(m.samples.at("p")["total_runs"].is_number_float());
  // A file in which no line gives a value makes neither a sample nor a source.
  EXPECT_FALSE(m.samples.count("q"));
  EXPECT_EQ(sources("Kestrune Platform CLI"), 1u);
}

TEST_F(GroupJRead, LabelledCountLines) {
  // The label has to start the line, so a time stamp or a leading blank before it rules the line
  // out. The count must be a plain integer: "1,000" and "10.0" leave the key out instead of
  // setting it to 0, while a negative number is accepted.
  found("ribodetector", "a/log", "12:00 Total reads: 5\nTotal reads:   1000  \nrRNA reads: 1,000\nrRNA reads: 10.0\n");
  found("ribodetector", "b/log", "rRNA reads: -7\n");
  found("ribodetector", "c/log", " Total reads: 5\n");
  RibodetectorModule r;
  ASSERT_FALSE(r.run().has_value());
  EXPECT_EQ(r.samples.at("a"), (Json::parse(R"({"total_reads": 1000})")));
  EXPECT_EQ(r.samples.at("b"), (Json::parse(R"({"rrna_reads": -7})")));
  EXPECT_FALSE(r.samples.count("c"));
  // The same line rules, and case matters: "Variants: 1" is no match. Of two matching lines the
  // later wins, 120 over 12.
  found("whatshap", "w/stats",
        "variants: 12\nvariants: 120\nphased variants:  100 \nVariants: 1\n blocks: 2\nblocks: 12.5\n");
  WhatshapModule w;
  ASSERT_FALSE(w.run().has_value());
  EXPECT_EQ(w.data.at("w"), (Json::parse(R"({"variants": 120, "phased_variants": 100})")));
}

// ---- bamtools

TEST_F(GroupJRead, BamtoolsMetrics) {
  EXPECT_EQ(BamtoolsModule::parse_stats("Total reads: 100\n"), (Json::parse(R"({"total_reads": 100.0})")));
  EXPECT_EQ(BamtoolsModule::parse_stats("Duplicates:  50  (5.25%)\n"),
            (Json::parse(R"({"duplicates": 50.0, "duplicates_pct": 5.25})")));
  // The tool's own line has a colon after the quoted label; the form without it is still read.
  for (const char* line : {"'Proper-pairs':    2\t(100%)\n", "'Proper-pairs'  2 (100%)\n"})
    EXPECT_EQ(BamtoolsModule::parse_stats(line), (Json::parse(R"({"proper_pairs": 2.0, "proper_pairs_pct": 100.0})")))
        << line;
  // A percentage that cannot be read is left out without losing the count on the same line.
  EXPECT_EQ(BamtoolsModule::parse_stats("Mapped reads: 4 (8.0.1%)\nRead 1: 3\n"),
            (Json::parse(R"({"mapped_reads": 4.0, "read_1": 3.0})")));
  found("bamtools/stats", "lib/a.txt", "Stats for BAM file(s):\nTotal reads: 1\n");
  found("bamtools/stats", "lib/b.txt", "Stats for BAM file(s):\nTotal reads: 2\n");
  found("bamtools/stats", "none/c.txt", "Stats for BAM file(s):\n");
  BamtoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  // The folder names the sample, so b.txt replaces a.txt while both stay sources. A file with the
  // heading but no metrics gives neither.
  EXPECT_EQ(m.samples.size(), 1u);
  EXPECT_EQ(m.samples.at("lib"), (Json::parse(R"({"total_reads": 2.0})")));
  EXPECT_EQ(sources("Bamtools"), 2u);
}

// ---- ivar

TEST_F(GroupJRead, IvarPrimersAndCounts) {
  LogRecorder logs;
  // The label runs up to the last tab, so the first line's key keeps a tab of its own. Trailing
  // blanks after the count rule out the "spaced" line, and a count too large for the integer type
  // becomes 0.
  found("ivar/trim", "p/only.log", "name\t\t12\nspaced\t5  \nother\t99999999999999999999\n");
  found("ivar/trim", "m/a.log", "Found 10 mapped reads\nTrimmed primers from 5.50% (4) of reads.\n");
  found("ivar/trim", "m/b.log",
        "Found 20 mapped reads\n2.00% (3) of reads started outside of primer regions.\n"
        "1.0% (2) reads were shortened below\nFound 99999999999999999999 mapped reads\nx\t7\n");
  IvarModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.primers.at("p"), (Json::parse(R"({"name\t": 12, "other": 0})")));
  EXPECT_FALSE(m.summaries.count("p"));
  // Nothing of a.log is left, not even its trimmed reads, because b.log replaces the summary as a
  // whole. The overlong mapped count further down in b.log does not disturb the 20.
  EXPECT_EQ(m.summaries.at("m"), (Json::parse(R"({"mapped_reads": 20, "reads_outside_primer_region": 3, )"
                                              R"("reads_too_short_after_trimming": 2})")));
  EXPECT_EQ(m.primers.at("m"), (Json::parse(R"({"x": 7})")));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: m"));
  // Counts samples, m with its summaries and p with only primers, whereas the two sources below
  // are both logs of m.
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 2 ivar reports"));
  EXPECT_EQ(sources("iVar"), 2u);  // the primer-only log is none
  EXPECT_EQ(section_ids(), std::vector<std::string>{"ivar-primer-count-heatmap"});
}

TEST_F(GroupJRead, IvarWithoutPrimersAddsNoSection) {
  found("ivar/trim", "m/a.log", "Found 10 mapped reads\n");
  IvarModule m;
  ASSERT_FALSE(m.run().has_value());
  // Primer counts are the only thing drawn as a section, so summaries alone still make a
  // successful run but leave the report body empty.
  EXPECT_TRUE(section_ids().empty());
  EXPECT_TRUE(raw("ivar", "reportfold_ivar_primers").empty());
}

// ---- gffcompare

TEST_F(GroupJRead, GffcompareLines) {
  // Each run of digits is a number of its own, so "10.0" gives 10 and 0. A run that does not fit
  // into 64 bits is left out, not clipped or zeroed.
  EXPECT_EQ(GffcompareModule::integer_list("1234/12345 (10.0%)"), (std::vector<std::int64_t>{1234, 12345, 10, 0}));
  EXPECT_EQ(GffcompareModule::integer_list("x 99999999999999999999 y 3"), (std::vector<std::int64_t>{3}));
  // The parser goes by line position, so the tests cut one 27-line text at different lengths.
  // Index 4 is the fifth line, with the query counts, and index 12 the intron chain accuracy.
  std::vector<std::string> lines(27, "no digits");
  lines[0] = "# gffcompare v0.12.6 | Command line was:";
  lines[4] = "#     Query mRNAs :  120 in 80 loci  (90 multi-exon transcripts)";
  lines[12] = "Intron chain level:   70.2   |   -   |";
  // Returns the first n lines, each closed by a newline.
  auto text = [&](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += lines[i] + "\n";
    return out;
  };
  found("gffcompare", "a/five.stats", text(5));
  found("gffcompare", "a/t15.stats", text(15));  // too short for the accuracy lines
  found("gffcompare", "a/t16.stats", text(16));
  found("gffcompare", "a/t26.stats", text(26));
  found("gffcompare", "a/t27.stats", text(27));
  GffcompareModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("five"),
            (Json::parse(R"({"query_mRNA": 120, "query_loci": 80, "query_multi_exon_transcripts": 90})")));
  EXPECT_FALSE(m.samples.at("t15").contains("accuracy_Intron_chain_sensitivity"));
  // One line more than t15 is enough: the accuracy lines are read from 16 lines on, although the
  // intron chain itself is the thirteenth.
  EXPECT_EQ(m.samples.at("t16")["accuracy_Intron_chain_sensitivity"], 70.2);
  const Json& t26 = m.samples.at("t26");
  EXPECT_EQ(t26["accuracy_Intron_chain_sensitivity"], 70.2);
  // The "-" in the precision column reads as 0.0, so the key is still present.
  EXPECT_EQ(t26["accuracy_Intron_chain_precision"], 0.0);
  EXPECT_FALSE(t26.contains("missed_Exons"));
  EXPECT_FALSE(t26.contains("matching_loci"));  // no digits on line 19
  const Json& t27 = m.samples.at("t27");
  // At 27 lines the missed and novel entries are read; as those lines hold no digits, the lists
  // are empty but there. At 26 lines the keys are absent.
  for (const char* k : {"missed_Exons", "novel_Exons", "missed_Introns", "novel_Introns", "missed_Loci", "novel_Loci"})
    EXPECT_EQ(t27[k], Json::array()) << k;
  // All five files state the same version, which is recorded once.
  EXPECT_EQ(m.base.versions.at("GffCompare").size(), 1u);
}

// ---- xengsort, umitools: counts matched over the whole text

TEST_F(GroupJRead, MatchedCounts) {
  found("xengsort", "x/log",
        "host_reads: 1000\nGRAFT_READS:\n 2000\nsomehost_reads: 7\nunclassified_reads: 123456789012345678901\n");
  found("xengsort", "y/log", "# Xengsort classify\nnothing\n");
  XengsortModule x;
  ASSERT_FALSE(x.run().has_value());
  // The pattern is not tied to the start of a line: "somehost_reads: 7" matches as host_reads and,
  // being later, replaces the 1000. Case is ignored, the number may follow on the next line, and
  // one with too many digits becomes 0.
  EXPECT_EQ(x.data.at("x"), (Json::parse(R"({"host_reads": 7, "graft_reads": 2000, "unclassified_reads": 0})")));
  EXPECT_FALSE(x.data.count("y"));
  found("umitools", "u/log",
        "# UMI-tools version: 1.1.4\n2026-01-01 Input Reads: 9\nInput Reads: 100\nNumber of reads out: 80\n"
        "Rate: 12.5\nNeg: -5\nTight:5\nNext:\n42\n");
  UmitoolsModule u;
  ASSERT_FALSE(u.run().has_value());
  // Rate stops at the dot and gives 12. Whitespace is required after the colon, so "Tight:5" is no
  // match, but a newline will do, so "Next:" takes the 42 below it. A minus sign rules a line out.
  EXPECT_EQ(u.data.at("u"),
            (Json::parse(R"({"input_reads": 100, "number_of_reads_out": 80, "rate": 12, "next": 42})")));
}

// ---- cells2stats

TEST_F(GroupJRead, Cells2statsNames) {
  LogRecorder logs;
  // The first file of a run takes the plain run name. When that is taken, the last five bytes of
  // the analysis id are added: "id-67890" gives "R 67890", and the shorter "xyz" is added whole.
  found("cells2stats", "r/1.json", R"({"RunName": "R", "AnalysisID": "id-12345", "AnalysisVersion": "2.0"})");
  found("cells2stats", "r/2.json", R"({"RunName": "R", "AnalysisID": "id-67890", "AnalysisVersion": "2.0"})");
  found("cells2stats", "r/3.json", R"({"RunName": "R", "AnalysisID": "xyz", "N": {"a": [1]}})");
  found("cells2stats", "r/4.json", R"({"RunName": "R", "AnalysisID": "zz-67890"})");
  // Valid JSON that is no object, or whose run name is no string, is passed over without a
  // warning. Only the text after the object in the seventh file fails to parse, which accounts for
  // the single warning below.
  found("cells2stats", "r/5.json", R"({"RunName": 5})");
  found("cells2stats", "r/6.json", R"([{"RunName": "Q"}])");
  found("cells2stats", "r/7.json", R"({"RunName": "Q"} trailing)");
  found("cells2stats", "r/8.json", "{\"RunName\": \"M\"}");
  // The id has five characters but six bytes, so the leading "a" is cut off and the name ends in
  // the last four characters. The literal is split because "b", "c" and "d" are hex digits and
  // would otherwise be taken into the escape.
  found("cells2stats", "r/9.json",
        "{\"RunName\": \"M\", \"AnalysisID\": \"a\xC3\xA9"
        "bcd\"}");  // é is two bytes
  Cells2statsModule m;
  ASSERT_FALSE(m.run().has_value());
  std::vector<std::string> names;
  for (const auto& [name, fields] : m.data) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"M",
                                             "M \xC3\xA9"
                                             "bcd",
                                             "R", "R 67890", "R xyz"}));
  EXPECT_EQ(m.data.at("R 67890")["AnalysisID"], "zz-67890");  // the fourth file replaced the second
  EXPECT_EQ(m.data.at("R xyz")["N"], (Json::parse(R"({"a": [1]})")));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: R 67890"));
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);  // "R 67890", announced
  const auto warnings = other_warnings(logs.at(LogLevel::Warn));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Could not parse cells2stats JSON: ")) << warnings[0];
  // The first two files share version 2.0, so one entry remains, under the name of the first.
  EXPECT_EQ(m.base.versions.at("cells2stats").size(), 1u);
  EXPECT_EQ(m.base.versions.at("cells2stats")[0].first, "R");
}

// ---- General Statistics headers as the modules give them

TEST_F(GroupJRead, GeneralStatisticsHeaders) {
  found("mgikit/mgi_sample_stats", "m/s.stats", "sample\tall_reads\tb\tc\td\te\tf\nS1\t10\t0\t0\t0\t0\t0\n");
  ASSERT_FALSE(MgikitModule().run().has_value());
  const std::string q30 = "Yield \xE2\x89\xA5 Q30";
  // Each run below appends one entry to general_stats, so the indices 0 to 3 follow the order in
  // which the modules run. Adding or moving a run shifts them.
  const Json& mgikit = rep().general_stats.at(0).headers;
  std::vector<std::string> columns;
  for (const auto& [key, header] : mgikit.items()) columns.push_back(key);
  // The keys come out sorted, not in the order they were set. The columns for R1 to R3 are offered
  // even though the file names none of them.
  EXPECT_EQ(columns, (std::vector<std::string>{"% Perfect Index", "% R1 " + q30, "% R2 " + q30, "% R3 " + q30,
                                               "Clusters", "Yield", q30}));
  // Comparing the dumped text pins the whole header, so an extra, missing or differently typed
  // field fails too.
  EXPECT_EQ(mgikit["% R2 " + q30].dump(),
            Json({{"title", "R2 " + q30},
                  {"description", "Percent of bases in R2 with phred quality score \xE2\x89\xA5 Q30"},
                  {"scale", "Greens"},
                  {"max", 100},
                  {"min", 0},
                  {"suffix", "%"},
                  {"hidden", true},
                  {"namespace", "mgikit"}})
                .dump());
  EXPECT_EQ(mgikit[q30]["shared_key"], "base_count");
  EXPECT_EQ(mgikit[q30]["hidden"], true);
  EXPECT_FALSE(mgikit["% Perfect Index"].contains("hidden"));
  EXPECT_EQ(mgikit["Clusters"]["format"], "{:,.2f}");

  found("bcftools/stats", "b/x.txt", "ID\t0\ts\nSN\t0\tnumber of records:\t3\nST\t0\tA>G\t1\n");
  ASSERT_FALSE(BcftoolsModule().run().has_value());
  const auto& bcf = rep().general_stats.at(1);
  columns.clear();
  for (const auto& [key, header] : bcf.headers.items()) columns.push_back(key);
  EXPECT_EQ(columns, (std::vector<std::string>{"number_of_SNPs", "number_of_indels", "number_of_records", "tstv"}));
  EXPECT_EQ(bcf.headers["tstv"]["format"], "{:,.2f}");
  EXPECT_EQ(bcf.rows["s"]["substitution_type_A>G"], 1);  // every value goes with the data

  found("ivar/trim", "i/log", "Found 3 mapped reads\n");
  ASSERT_FALSE(IvarModule().run().has_value());
  const Json& ivar = rep().general_stats.at(2).headers;
  EXPECT_EQ(ivar["reads_outside_primer_region"]["scale"], "YlOrBr");
  EXPECT_EQ(ivar["mapped_reads"]["shared_key"], "read_count");
  // The log holds just one count, yet the headers for all four come with it.
  EXPECT_EQ(ivar.size(), 4u);

  found("bamtools/stats", "t/stats.txt", "Stats for BAM file(s):\nMapped reads: 4 (80%)\n");
  ASSERT_FALSE(BamtoolsModule().run().has_value());
  const Json& bam = rep().general_stats.at(3).headers;
  columns.clear();
  for (const auto& [key, header] : bam.items()) columns.push_back(key);
  // Only the percentages get columns; the count 4 has none. The duplicates column is there
  // although the file does not mention duplicates.
  EXPECT_EQ(columns, (std::vector<std::string>{"duplicates_pct", "mapped_reads_pct"}));
  EXPECT_EQ(bam["mapped_reads_pct"].dump(), Json({{"title", "% Mapped"},
                                                  {"description", "% Mapped Reads"},
                                                  {"max", 100},
                                                  {"min", 0},
                                                  {"suffix", "%"},
                                                  {"scale", "RdYlGn"},
                                                  {"namespace", "bamtools"}})
                                                .dump());
  EXPECT_EQ(bam["duplicates_pct"]["scale"], "OrRd");
}

// ---- every module: nothing found, or every sample ignored

TEST_F(GroupJRead, NothingFoundOrAllIgnored) {
  // Built in a lambda because unique_ptr cannot be copied out of an initializer list. These
  // modules must run before the files below are added, as they expect to find nothing.
  const std::vector<std::unique_ptr<ReportfoldModule>> none = [] {
    std::vector<std::unique_ptr<ReportfoldModule>> v;
    for (auto create : {create_mgikit, create_interop, create_bcftools, create_kestrune_cli, create_bamtools,
                        create_ivar, create_gffcompare, create_ribodetector, create_xengsort, create_umitools,
                        create_whatshap, create_cells2stats})
      v.push_back(create());
    return v;
  }();
  for (const auto& m : none) EXPECT_EQ(m->run(), std::optional<std::string>("ModuleNoSamplesFound")) << m->name();
  found("xengsort", "ctrl1/log", "host_reads: 1\n");
  found("umitools", "ctrl2/log", "Input Reads: 1\n");
  // The one entry "ctrl" covers both ctrl1 and ctrl2. Ignoring takes effect after parsing, so the
  // run ends as if nothing had been found, without sections.
  ignore({"ctrl"});
  EXPECT_EQ(XengsortModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(UmitoolsModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_EQ(sources("Xengsort"), 1u);  // the source stays
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_j_test
