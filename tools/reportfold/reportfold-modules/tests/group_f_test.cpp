// Group F's readers on small files handed over as the file search would: the registration, and each
// module's parsing rules and outputs.

#include "reportfold/modules/group_f.hpp"

#include <algorithm>

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

const fs::path kGroupFFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_f";

TEST(GroupFRegistry, RegisteredOnceUnderTheirIds) {
  const auto ids = registered_modules();
  for (const char* id : {"methurator", "adapterremoval", "malt", "hops", "clipandmerge", "rockhopper", "checkm2", "kat",
                         "fastq_screen", "trimmomatic", "skewer", "hicup", "sompy", "afterqc", "optitype", "hifiasm"})
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
  AdapterremovalModule a;
  EXPECT_EQ(a.name(), "adapterremoval");
  EXPECT_EQ(a.base.doi, (std::vector<std::string>{"10.1186/s13104-016-1900-2", "10.1186/1756-0500-5-337"}));
  // A module's comment is its comment, not text added to its introduction.
  RockhopperModule r;
  OptitypeModule o;
  for (const BaseReportfoldModule* base : {&a.base, &r.base, &o.base}) {
    EXPECT_TRUE(base->extra.empty()) << base->key;
    EXPECT_EQ(base->intro().find(base->comment), std::string::npos) << base->key;
  }
  EXPECT_TRUE(a.base.comment.starts_with("AdapterRemoval searches for and removes remnant adapter sequences"));
  EXPECT_TRUE(r.base.comment.starts_with("It can align on both the sense and anti-sense strand"));
  EXPECT_TRUE(o.base.comment.starts_with("Novel HLA genotyping algorithm"));
  // The ancient-DNA screen's home page is its author's repository.
  EXPECT_EQ(HopsModule().base.href, (std::vector<std::string>{"https://github.com/rhuebler/HOPS"}));
  MethuratorModule m;
  EXPECT_EQ(m.name(), "methurator");
  EXPECT_EQ(m.base.name, "Methurator");
  EXPECT_TRUE(m.base.doi.empty());
}

class GroupFRead : public GroupCTest {};

TEST_F(GroupFRead, MethuratorReducesEachSample) {
  found("methurator", "rrbs.methurator.yml", slurp(kGroupFFixtures / "methurator/rrbs.methurator.yml"));
  MethuratorModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 3u);
  const Json& s1 = m.sample_data.at("S1");
  EXPECT_EQ(s1["total_reads"], 800);
  // The smallest coverage (1, not the first listed) gives the CpGs and the fit.
  EXPECT_EQ(s1["min_coverage_used"], 1);
  EXPECT_EQ(s1["total_cpgs"], 420);  // a depth written as the integer 1 counts
  EXPECT_EQ(s1["fit_success"], true);
  EXPECT_EQ(s1["asymptote"], 500.5);
  EXPECT_EQ(s1["saturation_pct"], 87.5);
  const Json& s2 = m.sample_data.at("S2");
  EXPECT_EQ(s2["total_reads"], 900);  // both depths near 1 match: the later wins
  EXPECT_EQ(s2["fit_success"], false);
  EXPECT_EQ(s2["fit_error"], "did not converge");
  EXPECT_FALSE(s2.contains("saturation_pct"));
  // Known only from its fit: empty series and no fit fields without a CpG series.
  const Json& s3 = m.sample_data.at("S3");
  EXPECT_EQ(s3["reads"], Json::array());
  EXPECT_EQ(s3["cpgs"], Json::object());
  EXPECT_FALSE(s3.contains("fit_success"));
  EXPECT_FALSE(s3.contains("min_coverage_used"));
  ASSERT_EQ(m.base.sections.size(), 2u);
  EXPECT_EQ(m.base.sections[0].id, "methurator_saturation_plot");
  EXPECT_EQ(m.base.sections[1].id, "methurator_saturation_pct_plot");
  EXPECT_TRUE(m.base.sections[0].plot.empty());
  EXPECT_EQ(raw("methurator", "methurator").size(), 3u);
}

// Every sample of a summary offers the tool's version, the empty one when the summary has no
// metadata.
TEST_F(GroupFRead, MethuratorVersionOfferedWithOrWithoutMetadata) {
  struct Case {
    const char* metadata;
    const char* version;
  };
  for (const Case& c : {Case{"", ""}, Case{"  metadata:\n    methurator_version: \"2.0\"\n", "2.0"}}) {
    SetUp();
    found("methurator", "v.methurator.yml",
          std::string("methurator_summary:\n") + c.metadata + "  reads_summary:\n    - A: [[1.0, 10]]\n");
    MethuratorModule m;
    ASSERT_EQ(m.run(), std::nullopt) << c.version;
    ASSERT_EQ(m.base.versions.size(), 1u) << c.version;
    EXPECT_EQ(m.base.versions.begin()->second,
              (std::vector<std::pair<std::optional<std::string>, std::string>>{{"A", c.version}}));
  }
}

TEST(GroupFRules, MethuratorFullDepthAndCoverageRules) {
  struct Case {
    const char* what;
    Json reads, cpgs, fits;
    const char* field;
    Json want;  // null: the field is absent
  };
  const Json fit_ok = Json::parse(R"({"0": {"fit_success": true, "saturation": 50}})");
  const std::vector<Case> cases = {
      {"no depth within 0.001 of 1", Json::parse(R"({"s": [[0.998, 5], [1.002, 6]]})"), Json::object(), Json::object(),
       "total_reads", nullptr},
      {"a one-item pair is no point", Json::parse(R"({"s": [[1.0]]})"), Json::object(), Json::object(), "total_reads",
       nullptr},
      {"negative coverage is the smallest", Json::object(), Json::parse(R"({"s": {"3": [], "-2": [[1, 4]]}})"),
       Json::object(), "total_cpgs", 4},
      {"keys that are no integers are skipped", Json::object(), Json::parse(R"({"s": {"x": [[1, 4]]}})"),
       Json::object(), "min_coverage_used", nullptr},
      {"a fit_success that is no boolean is false", Json::object(), Json::parse(R"({"s": {"0": []}})"),
       Json::parse(R"({"s": {"0": {"fit_success": "yes", "saturation": 50}}})"), "fit_success", false},
      {"a successful fit gives the saturation", Json::object(), Json::parse(R"({"s": {"0": []}})"), Json{{"s", fit_ok}},
       "saturation_pct", 50},
  };
  for (const Case& c : cases) {
    const Json record = MethuratorModule::extract_sample_data("s", c.reads, c.cpgs, c.fits);
    if (c.want.is_null()) {
      EXPECT_FALSE(record.contains(c.field)) << c.what;
    } else {
      EXPECT_EQ(record.value(c.field, Json()), c.want) << c.what;
    }
  }
}

TEST_F(GroupFRead, MethuratorFloatCoverageReadsAsZero) {
  found("methurator", "a.yml",
        "methurator_summary:\n  cpgs_summary:\n    - A:\n        - minimum_coverage: 3.0\n"
        "          data: [[1.0, 12]]\n");
  MethuratorModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  EXPECT_EQ(m.sample_data.at("A")["cpgs"], Json::parse(R"({"0": [[1.0, 12]]})"));
  EXPECT_EQ(m.sample_data.at("A")["min_coverage_used"], 0);
  EXPECT_EQ(m.sample_data.at("A")["total_cpgs"], 12);
}

TEST_F(GroupFRead, MethuratorDamagedFilesSkipped) {
  LogRecorder logs;
  const fs::path cut = found("methurator", "cut.yml", "methurator_summary:\n  reads_summary:\n    - S9: [[0.5, 4");
  const fs::path other = found("methurator", "other.yml", "summary:\n  reads_summary: []\n");
  MethuratorModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  const auto warnings = logs.at(LogLevel::Warn);
  EXPECT_TRUE(has(warnings, "No sample data found in " + other.string())) << ::testing::PrintToString(warnings);
  bool cut_logged = false;
  for (const auto& msg : warnings)
    // The reader's message says where the text broke off.
    cut_logged |= msg.starts_with("Could not parse methurator YAML file '" + cut.string() + "': error at line ");
  EXPECT_TRUE(cut_logged) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

// A settings file: the tool's first line, the counters under their heading, the length table's header.
std::string settings(const std::vector<std::int64_t>& counts, const std::string& lengths,
                     const std::string& stats_heading = "[Trimming statistics]") {
  std::string text = "AdapterRemoval ver. 2.3.3\nTrimming of reads\n\n" + stats_heading + "\n";
  for (std::size_t i = 0; i < counts.size(); ++i)
    text += "Counter " + std::to_string(i) + ": " + std::to_string(counts[i]) + "\n";
  if (!lengths.empty()) text += "\n[Length distribution]\n" + lengths + "\n0\t1\t2\t3\t4\n";
  return text;
}

const std::string kSingle = "Length\tMate1\tDiscarded\tAll";
const std::string kPaired = "Length\tMate1\tMate2\tSingleton\tDiscarded\tAll";
const std::string kCollapsed = "Length\tMate1\tMate2\tSingleton\tCollapsed\tCollapsedTruncated\tDiscarded\tAll";

class AdapterremovalRead : public GroupCTest {
 protected:
  // The records of the files, parsed in order, each in a folder of its own.
  AdapterremovalModule parse(const std::vector<std::string>& texts) {
    AdapterremovalModule m;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string name = "s" + std::to_string(i) + "/run.settings";
      fs::create_directories(here.path / ("s" + std::to_string(i)));
      const fs::path p = here.write(name, texts[i]);
      m.parse_logs(Json{{"fn", p.filename().string()},
                        {"root", p.parent_path().filename().string()},
                        {"sp_key", "adapterRemoval"},
                        {"s_name", "run"},
                        {"f", texts[i]}},
                   "s" + std::to_string(i));
    }
    return m;
  }
};

TEST_F(AdapterremovalRead, PairedWithoutCollapse) {
  auto m = parse({settings({1000, 100, 900, 10, 5, 12, 6, 0, 1950}, kPaired)});
  const Json& r = m.sample_data.at("s0");
  const std::vector<std::pair<const char*, Json>> want = {
      {"total", 1000},          {"unaligned", 100},      {"aligned", 900},       {"discarded_m1", 10},
      {"singleton_m1", 5},      {"discarded_m2", 12},    {"singleton_m2", 6},    {"retained", 1950},
      {"full-length_cp", 0},    {"truncated_cp", 0},     {"reads_total", 2000},  {"aligned_total", 1800},
      {"unaligned_total", 200}, {"discarded_total", 50}, {"paired_reads", 1939}, {"percent_aligned", 90.0}};
  for (const auto& [key, value] : want) EXPECT_EQ(r.value(key, Json()), value) << key;
  EXPECT_DOUBLE_EQ(r["percent_discarded"].get<double>(), 1.1);
  EXPECT_FALSE(r.contains("percent_collapsed"));
}

TEST_F(AdapterremovalRead, SingleEndAndCollapsedPositions) {
  auto single = parse({settings({500, 50, 450, 20, 0, 7, 480}, kSingle)});
  const Json& s = single.sample_data.at("s0");
  EXPECT_EQ(s["retained"], 480);  // position 6; 5 is not read
  EXPECT_EQ(s["discarded_total"], 20);
  EXPECT_EQ(s["percent_discarded"], 4.0);
  EXPECT_EQ(s["discarded_m2"], 0);
  EXPECT_FALSE(s.contains("paired_reads"));
  auto collapsed = parse({settings({1000, 100, 900, 0, 5, 0, 6, 0, 300, 100, 1500}, kCollapsed)});
  const Json& c = collapsed.sample_data.at("s0");
  EXPECT_EQ(c["percent_collapsed"], 20.0);
  EXPECT_EQ(c["retained"], 1500);
  EXPECT_EQ(c["paired_reads"], 1500 - 5 - 6 - 300 - 100);
}

// The trimmer's own layout with an adapter list: one "adapters[N]" line per adapter pair before
// the collapsed and retained counts, which are read by their labels.
TEST_F(AdapterremovalRead, AdapterListLinesDoNotShiftTheCounters) {
  const std::string text =
      "AdapterRemoval ver. 2.3.3\nTrimming of paired-end reads\n\n\n[Adapter sequences]\n"
      "Adapter1[1]: AGATCGGAAGAGC\nAdapter2[1]: AGATCGGAAGAGC\nAdapter1[2]: CTGTCTCTTATA\nAdapter2[2]: CTGTCTCTTATA\n"
      "Adapter1[3]: TGGAATTCTCGG\nAdapter2[3]: GATCGTCGGACT\n\n\n[Trimming statistics]\n"
      "Total number of read pairs: 10000\n"
      "Number of unaligned read pairs: 3490\n"
      "Number of well aligned read pairs: 6510\n"
      "Number of discarded mate 1 reads: 12\n"
      "Number of singleton mate 1 reads: 40\n"
      "Number of discarded mate 2 reads: 12\n"
      "Number of singleton mate 2 reads: 30\n"
      "Number of reads with adapters[1]: 5200\n"
      "Number of reads with adapters[2]: 1000\n"
      "Number of reads with adapters[3]: 288\n"
      "Number of full-length collapsed pairs: 4102\n"
      "Number of truncated collapsed pairs: 10\n"
      "Number of retained reads: 10834\n"
      "Number of retained nucleotides: 1093016\n"
      "Average length of retained reads: 100.888\n\n\n[Length distribution]\n" +
      kCollapsed + "\n0\t1\t2\t3\t4\t5\t6\t7\n";
  auto m = parse({text});
  const Json& r = m.sample_data.at("s0");
  EXPECT_EQ(r["total"], 10000);
  EXPECT_EQ(r["aligned"], 6510);
  EXPECT_EQ(r["singleton_m2"], 30);
  EXPECT_EQ(r["full-length_cp"], 4102);
  EXPECT_EQ(r["truncated_cp"], 10);
  EXPECT_EQ(r["retained"], 10834);
  EXPECT_EQ(r["discarded_total"], 20000 - 10834);
  EXPECT_EQ(r["paired_reads"], 10834 - 40 - 30 - 4102 - 10);
  EXPECT_DOUBLE_EQ(r["percent_collapsed"].get<double>(), 4112 * 100.0 / 20000);
}

TEST_F(AdapterremovalRead, LinesAndHeadings) {
  // A blank line after the heading does not shift the counters.
  auto blank = parse({"AdapterRemoval ver. 2.3.3\n[Trimming statistics]\n\nA: 7\nB: 3\n"});
  EXPECT_EQ(blank.sample_data.at("s0")["total"], 7);
  EXPECT_EQ(blank.sample_data.at("s0")["unaligned"], 3);
  // Two separators, or two spaces after the colon: 0.
  auto odd = parse({"AdapterRemoval\n[Trimming statistics]\nA: b: 7\nB:  3\nC: 4\n"});
  EXPECT_EQ(odd.sample_data.at("s0")["total"], 0);
  EXPECT_EQ(odd.sample_data.at("s0")["unaligned"], 0);
  EXPECT_EQ(odd.sample_data.at("s0")["aligned"], 4);
  // The first line is never a heading.
  EXPECT_TRUE(parse({"[Trimming statistics]\nA: 7\n"}).sample_data.empty());
  // Doubled brackets open the same section; a space after the bracket another one.
  EXPECT_EQ(parse({"x\n[[Trimming statistics]]\nA: 7\n"}).sample_data.at("s0")["total"], 7);
  EXPECT_TRUE(parse({"x\n[Trimming statistics] \nA: 7\n"}).sample_data.empty());
  // A heading without lines: every counter and share 0.
  const Json empty = parse({"x\n[Trimming statistics]\n"}).sample_data.at("s0");
  EXPECT_EQ(empty["total"], 0);
  EXPECT_EQ(empty["percent_aligned"], 0.0);
  EXPECT_EQ(empty["percent_discarded"], 0.0);
}

TEST_F(AdapterremovalRead, ModeTravelsAndSingleCollapseSkipped) {
  // The second file has no length table: read as paired, like the first.
  auto m = parse({settings({10, 0, 10, 0, 0, 0, 0, 0, 20}, kPaired), settings({10, 0, 10, 0, 0, 0, 0, 0, 20}, "")});
  EXPECT_EQ(m.sample_data.at("s1")["reads_total"], 20);
  // Alone it reads as single-end.
  EXPECT_EQ(parse({settings({10, 0, 10, 0, 0, 0, 20}, "")}).sample_data.at("s0")["reads_total"], 10);
  LogRecorder logs;
  auto skipped = parse({settings({10}, "Length\tMate1\tX\tCollapsedTruncated\tDiscarded\tAll")});
  EXPECT_TRUE(skipped.sample_data.empty());
  EXPECT_TRUE(skipped.collapsed_seen);
  EXPECT_TRUE(has(logs.at(LogLevel::Warn), "Case single-end and collapse is not implemented -> File s0 skipped"));
  EXPECT_EQ(skipped.base.versions.size(), 1u);  // the version line was still read
}

TEST_F(GroupFRead, MaltBlocks) {
  found("malt", "run1.malt.log", slurp(kGroupFFixtures / "malt/run1.malt.log"));
  found("malt", "run2.malt.log", slurp(kGroupFFixtures / "malt/run2.malt.log"));
  MaltModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 3u);  // sampleD's start line falls inside sampleC's block
  const Json& a = m.sample_data.at("sampleA");
  const std::vector<std::pair<const char*, Json>> want_a = {
      {"Num. of queries", 1000},   {"Aligned queries", 850},  {"Total reads", 800},
      {"Assig. Taxonomy", 200},    {"Num. alignments", 1500}, {"Non mapped", 200},
      {"No Assig. Taxonomy", 600}, {"Mappability", 80.0},     {"Taxonomic assignment success", 25.0}};
  for (const auto& [key, value] : want_a) EXPECT_EQ(a.value(key, Json()), value) << key;
  // More mapped than queries; a count that is no number is 0; a line after the block is not read.
  const Json& b = m.sample_data.at("sampleB");
  EXPECT_EQ(b["Non mapped"], -20);
  EXPECT_EQ(b["Assig. Taxonomy"], 0);
  EXPECT_EQ(b["Total reads"], 60);
  EXPECT_EQ(b["Mappability"], 150.0);
  // Queries 0: no share; the counts of the ignored start line's block go to the first sample.
  const Json& c = m.sample_data.at("sampleC");
  EXPECT_EQ(c["Mappability"], 0.0);
  EXPECT_EQ(c["Total reads"], -5);
  EXPECT_EQ(c["Assig. Taxonomy"], 123);
  EXPECT_EQ(c["Num. alignments"], 5);
  EXPECT_EQ(c["Taxonomic assignment success"], 0.0);
  // The version before the first block counts for both blocks of that file only.
  ASSERT_EQ(m.base.versions.size(), 1u);
  EXPECT_EQ(m.base.versions.begin()->second.front().second, "0.6.1");
  ASSERT_EQ(m.base.sections.size(), 2u);
  EXPECT_EQ(m.base.sections[1].id, "malt-taxonomic-success-plot");
}

TEST_F(GroupFRead, MaltCountsAfterTheAlignmentsLineAndDuplicates) {
  LogRecorder logs;
  found("malt", "a.log",
        "MaltRun\n+++++ Aligning file: x/s1.fq\nNum. of queries: 10\nNum. alignments: 3\nTotal reads: 9\n"
        "+++++ Aligning file: y/s1.fq\nNum. of queries: 4\nTotal reads: 2\n");
  MaltModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 1u);
  // The later block replaces the earlier; it ends without its alignments line, so no derived values.
  const Json& s = m.sample_data.at("s1");
  EXPECT_EQ(s["Num. of queries"], 4);
  EXPECT_FALSE(s.contains("Mappability"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: s1"));
}

TEST_F(GroupFRead, HopsRecords) {
  LogRecorder logs;
  found("hops", "run1/heatmap_overview_Wevid.json", slurp(kGroupFFixtures / "hops/run1/heatmap_overview_Wevid.json"));
  found("hops", "run2/heatmap_overview_Wevid.json", slurp(kGroupFFixtures / "hops/run2/heatmap_overview_Wevid.json"));
  found("hops", "list.json", "[1, 2]");
  found("hops", "empty.json", "{}");
  const fs::path bad = found("hops", "bad.json", "{\"S9\": {\"x\": 1}");
  HopsModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 3u);  // S3 holds no object
  EXPECT_EQ(m.sample_data.at("S1"), Json::parse(R"({"Yersinia pestis": 3, "Mycobacterium leprae": 0,
                                                   "Salmonella enterica": null})"));
  EXPECT_EQ(m.sample_data.at("S2"), Json::parse(R"({"Yersinia pestis": 2})"));  // the later file's
  EXPECT_EQ(m.sample_data.at("S4"), Json::object());
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_TRUE(has(debug, "Duplicate sample name found! Overwriting: S2"));
  EXPECT_TRUE(has(debug, "Could not parse HOPS JSON: '" + bad.string() + "'")) << ::testing::PrintToString(debug);
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].id, "hops-heatmap");
  EXPECT_TRUE(m.base.sections[0].plot.empty());
}

// A sample that holds no object is no sample, yet its file is a source and its version is offered;
// a file of no sample at all gives neither.
TEST_F(GroupFRead, HopsSampleOfNoObjectStillCounts) {
  struct Case {
    const char* text;
    std::size_t sources;
    std::size_t versions;
  };
  for (const Case& c : {Case{R"({"S7": 5})", 1, 1}, Case{"{}", 0, 0}}) {
    SetUp();
    found("hops", "run3/heatmap_overview_Wevid.json", c.text);
    HopsModule m;
    EXPECT_EQ(m.run(), "ModuleNoSamplesFound") << c.text;
    EXPECT_EQ(sources("HOPS"), c.sources) << c.text;
    EXPECT_EQ(m.base.versions.empty() ? 0u : m.base.versions.begin()->second.size(), c.versions) << c.text;
  }
}

TEST(GroupFText, LabelledValuesAndVersions) {
  EXPECT_EQ(labelled_value("a: x\nPct:\t80.00 %", "Pct:", Labelled::Decimal), "80.00");
  EXPECT_EQ(labelled_value("Pct: 80", "Pct:", Labelled::Decimal), std::nullopt);  // no point
  EXPECT_EQ(labelled_value("N:5 N:  7", "N:", Labelled::Digits), "7");            // blanks needed
  EXPECT_EQ(labelled_value("SampleID:\n lib_A x", "SampleID:", Labelled::Word), "lib_A");
  EXPECT_EQ(version_after("ClipAndMerge (v. 1.7.8)", "ClipAndMerge (v", ')'), "1.7.8");
  EXPECT_EQ(version_after("ClipAndMerge (vX 1.7)", "ClipAndMerge (v", ')'), "1.7");  // any one character
  EXPECT_EQ(version_after("ClipAndMerge (v. 1.7", "ClipAndMerge (v", ')'), std::nullopt);
  EXPECT_EQ(version_after("AdapterRemoval ver. 2.3.3 x", "AdapterRemoval ver"), "2.3.3");
  // Unicode classes: a no-break space is white space; digits of another script are digits.
  EXPECT_EQ(labelled_value("N:\xc2\xa0"
                           "7",
                           "N:", Labelled::Digits),
            "7");
  EXPECT_EQ(labelled_value("N: \xd9\xa5 N: 7", "N:", Labelled::Digits), "\xd9\xa5");
  EXPECT_EQ(labelled_value("a.b: 5", "a.b:", Labelled::Digits), "5");
  EXPECT_EQ(labelled_value("axb: 5", "a.b:", Labelled::Digits), std::nullopt);  // the label is literal
}

TEST_F(GroupFRead, ClipandmergeNamesAndStatistics) {
  LogRecorder logs;
  found("clipandmerge", "run7/cm.log", slurp(kGroupFFixtures / "clipandmerge/run7/cm.log"));
  found("clipandmerge", "run8/cm.log", slurp(kGroupFFixtures / "clipandmerge/run8/cm.log"));
  found("clipandmerge", "run9/cm.log", "ClipAndMerge (v. 1.7.8)\nSampleID: lib_A\nNumber of usable merged reads: 5\n");
  found("clipandmerge", "run10/cm.log", "ClipAndMerge (v. 1.7.8)\nnothing here\n");
  ClipandmergeModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 2u);
  const Json& a = m.sample_data.at("run7");  // no SampleID: the folder
  EXPECT_EQ(a["usable_reads"], 1000.0);
  EXPECT_TRUE(a["usable_reads"].is_number_float());
  EXPECT_EQ(a["percentage"], 80.0);
  EXPECT_EQ(a["usable_reverse_no_pairing_forward"], 10.0);
  // The later log of lib_A replaces the earlier, after a debug line.
  EXPECT_EQ(m.sample_data.at("lib_A"), Json::parse(R"({"merged_reads": 5.0})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: lib_A"));
  EXPECT_EQ(m.base.versions.begin()->second.front().second, "1.7.8");
}

// Without a SampleID a log is named by its folder's last plain component: single dots are passed
// over, and a folder ending in two dots, the root or the current folder give no name.
TEST_F(GroupFRead, ClipandmergeFolderNames) {
  struct Case {
    const char* root;
    const char* name;
  };
  for (const Case& c : {Case{"runs/..", ""}, Case{"/", ""}, Case{".", ""}, Case{"runs/./lib_B/.", "lib_B"}}) {
    SetUp();
    const fs::path p = here.write("up/cm.log", "ClipAndMerge (v. 1.7.8)\nNumber of usable merged reads: 5\n");
    {
      std::unique_lock lock(report::REPORT().lock);
      report::REPORT().value.register_file_match("clipandmerge", {p.string(), c.root, "clipandmerge"});
    }
    ClipandmergeModule m;
    ASSERT_EQ(m.run(), std::nullopt) << c.root;
    ASSERT_EQ(m.sample_data.size(), 1u) << c.root;
    EXPECT_EQ(m.sample_data.begin()->first, c.name) << c.root;
  }
}

TEST_F(GroupFRead, RockhopperBlocks) {
  found("rockhopper", "run1/summary.txt", slurp(kGroupFFixtures / "rockhopper/run1/summary.txt"));
  RockhopperModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 2u);
  const Json& wt = m.sample_data.at("wt_1");
  const std::vector<std::pair<const char*, int>> want = {
      {"mRNA-sense", 270},   {"mRNA-antisense", 10}, {"rRNA-sense", 50},     {"rRNA-antisense", 0}, {"tRNA-sense", 20},
      {"tRNA-antisense", 0}, {"ncRNA-sense", 30},    {"ncRNA-antisense", 0}, {"unannotated", 500},  {"unaligned", 320}};
  for (const auto& [key, value] : want) EXPECT_EQ(wt.value(key, Json()), value) << key;
  EXPECT_EQ(wt.size(), 10u);
  const Json& mutant = m.sample_data.at("mutant");
  EXPECT_EQ(mutant["mRNA-sense"], 167);     // 166.5, half away from zero
  EXPECT_EQ(mutant["mRNA-antisense"], 40);  // only the first per-cent value, 12
  EXPECT_EQ(mutant["unaligned"], 400 - 167 - 40);
}

// Each share is the product of the per-cent value and the aligned count, then divided by 100: 29 %
// of 50 is 14.5 and rounds to 15 (taking 0.29 of 50 first would fall just short of the half).
TEST_F(GroupFRead, RockhopperShareMultipliedBeforeDividing) {
  found("rockhopper", "r/summary.txt",
        "Aligning sequencing reads from file:\tx.fq\nTotal reads: 50\nSuccessfully aligned reads: 50\n29%\n");
  RockhopperModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 1u);
  EXPECT_EQ(m.sample_data.begin()->second["mRNA-sense"], 15);
}

TEST_F(GroupFRead, RockhopperNamesAndOddLines) {
  found("rockhopper", "a/summary.txt",
        "Aligning sequencing reads from file: s1\n  Total reads: 50\nSuccessfully aligned reads: 10\n 50%\n"
        "Aligning sequencing reads from file: s1\nSuccessfully aligned reads: 10\n 90%\n"
        "Aligning sequencing reads from file: s2\nSuccessfully aligned reads: 100\n 10%\n"
        "Aligning sequencing reads from files:");
  RockhopperModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 2u);
  // The indented total line is passed over; the second s1 block is dropped, not carried into s2.
  EXPECT_EQ(m.sample_data.at("s1")["mRNA-sense"], 5);
  // The nine lines after an aligned line count even past the next headers: 5 + 9 + 1 against no total.
  EXPECT_EQ(m.sample_data.at("s1")["unaligned"], -15);
  EXPECT_EQ(m.sample_data.at("s2")["mRNA-sense"], 10);
}

TEST_F(GroupFRead, Checkm2Cells) {
  LogRecorder logs;
  found("checkm2", "a/quality_report.tsv",
        "Name\tCompleteness\tContamination\tNotes\r\nbin.1\t97.5\tnan\t\r\nbin.2\t4\tNone\tx\textra\r\nonly\r\n");
  found("checkm2", "b/quality_report.tsv", "name\tCompleteness\nbin.9\t5\n");
  Checkm2Module m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 2u);
  EXPECT_EQ(m.sample_data.at("bin.1"), Json::parse(R"({"Completeness": 97.5, "Contamination": null, "Notes": ""})"));
  EXPECT_EQ(m.sample_data.at("bin.2"), Json::parse(R"({"Completeness": 4.0, "Notes": "x"})"));
  EXPECT_TRUE(m.sample_data.at("bin.2")["Completeness"].is_number_float());
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "checkm2: unexpected header: [\"name\", \"Completeness\"]"));
}

TEST_F(GroupFRead, KatLayouts) {
  KatModule m;
  // "gc" without "coverage" is not the first layout: read as the third, so no GC peaks.
  m.parse_logs(Json{{"s_name", "x.dist_analysis"},
                    {"fn", "x.dist_analysis.json"},
                    {"root", ""},
                    {"f", R"({"gc": {"nb_peaks": 1}, "k": 27, "nb_peaks": "two"})"}});
  ASSERT_EQ(m.sample_data.count("x"), 1u);
  EXPECT_EQ(m.sample_data.at("x"), Json::parse(R"({"kmer_peaks": "two", "mean_kmer_freq": 0,
                                                   "est_genome_size": 0, "gc_peaks": 0})"));
  // Only the GC part is an object: the record holds the GC peaks alone.
  m.parse_logs(
      Json{{"s_name", "y"}, {"fn", "y.json"}, {"root", ""}, {"f", R"({"gc": {"nb_peaks": 4}, "coverage": []})"}});
  EXPECT_EQ(m.sample_data.at("y"), Json::parse(R"({"gc_peaks": 4})"));
}

// A found-file record as the search gives it, without a file behind it.
Json record_of(const std::string& text, const std::string& s_name = "s", const std::string& root = "dir") {
  return Json{{"fn", s_name + ".txt"}, {"root", root}, {"sp_key", "x"}, {"s_name", s_name}, {"f", text}};
}

const std::string kScreenHeader =
    "Genome\t#Reads_processed\t#Unmapped\t%Unmapped_genomes\t#Reads_Genome\tGenome_count\t%One_hit_one_genome\t"
    "#Multiple_hits_one_genome\t%Multiple_hits_one_genome\t#One_hit_multiple_genomes\t%One_hit_multiple_genomes\t"
    "%Multiple_hits_multiple_genomes\n";
const std::string kBisulfiteHeader = "Genome\t#OT\t%OT\t#CTOT\t%CTOT\t#CTOB\t%CTOB\t#OB\t%OB\n";

TEST_F(GroupFRead, FastqScreenColumnsAndNoHits) {
  LogRecorder logs;
  FastqScreenModule m;
  m.parse_logs(record_of("#Fastq_screen version: 1.2.3\tmore\n#Other comment\tx\ty\tz\n" + kScreenHeader +
                             "Human\t1000\t1\t2\t3\t4\tn/a\t6\t7\t8\t9\t 10\n"
                             "Mouse\t1000\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n" +
                             kBisulfiteHeader +
                             "Mouse\t1\t2\t3\t4\t5\t6\t7\t8\n"
                             "%Hit_no_genomes: 0.29\n",
                         "s", "here/a"));
  const Json& r = m.sample_data.at("a");
  EXPECT_EQ(r["total_reads"], 1000);
  // The replacements come before lower-casing; a cell that is no number, or has a blank, is left out.
  EXPECT_EQ(r["Human"]["percentages"], Json::parse(R"({"unmapped_libraries": 2.0, "multiple_hits_one_library": 7.0,
                                                      "one_hit_multiple_libraries": 9.0})"));
  EXPECT_EQ(r["Human"]["counts"]["reads_genome"], 3.0);
  EXPECT_EQ(r["Human"]["counts"]["genome_count"], 4.0);
  EXPECT_FALSE(r["Human"]["percentages"].contains("one_hit_one_library"));
  // The bisulfite keys keep their genome words.
  EXPECT_EQ(r["Mouse"]["bisulfite_percentages"], Json::parse(R"({"ot": 2.0, "ctot": 4.0, "ctob": 6.0, "ob": 8.0})"));
  EXPECT_EQ(r["Mouse"]["bisulfite_counts"]["ot"], 1.0);
  // 1000 x 0.29 % is 2.9 reads: truncated.
  EXPECT_EQ(r["No hits"], Json::parse(R"({"percentages": {"one_hit_one_library": 0.29},
                                         "counts": {"one_hit_one_library": 2}})"));
  ASSERT_EQ(m.base.versions.size(), 1u);
  EXPECT_EQ(m.base.versions.begin()->second.front().second, "1.2.3");
  // A later 12-cell row replaces the genome's object, bisulfite maps included; no total: no count.
  m.parse_logs(record_of(kScreenHeader + kBisulfiteHeader + "Mouse\t1\t2\t3\t4\t5\t6\t7\t8\n" +
                             "Mouse\tmany\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n%Hit_no_libraries: 5 : x\n",
                         "s", "here/a"));
  const Json& b = m.sample_data.at("a");
  EXPECT_FALSE(b.contains("total_reads"));
  EXPECT_FALSE(b["Mouse"].contains("bisulfite_counts"));
  EXPECT_EQ(b["No hits"], Json::parse(R"({"percentages": {"one_hit_one_library": 5.0}})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: a"));
  // Only headers: no record.
  m.parse_logs(record_of("#Fastq_screen version: 2.0\n" + kScreenHeader, "s", "here/b"));
  EXPECT_EQ(m.sample_data.count("b"), 0u);
}

// The bisulfite table's keys keep the genome words that the mapping table's keys turn into library
// words.
TEST_F(GroupFRead, FastqScreenBisulfiteKeysKeepTheirGenomeWords) {
  FastqScreenModule m;
  m.parse_logs(record_of(kScreenHeader + "Genome\t#OT_genome\t%OT_genomes\t#CTOT\t%CTOT\t#CTOB\t%CTOB\t#OB\t%OB\n" +
                             "Mouse\t1\t2\t3\t4\t5\t6\t7\t8\n" + kScreenHeader +
                             "Human\t10\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n",
                         "s", "here/g"));
  const Json& r = m.sample_data.at("g");
  EXPECT_EQ(r["Mouse"]["bisulfite_counts"]["ot_genome"], 1.0);
  EXPECT_EQ(r["Mouse"]["bisulfite_percentages"]["ot_genomes"], 2.0);
  EXPECT_EQ(r["Human"]["percentages"]["one_hit_one_library"], 5.0);
}

TEST_F(GroupFRead, TrimmomaticNamesAndSummaries) {
  struct Case {
    const char* what;
    std::string text;
    Json record;      // the found file's record
    const char* raw;  // the name before cleaning; own: the record's own name, uncleaned
  };
  const std::string se = "Input Reads: 1000 Surviving: 900 (90,00%) Dropped: 100 (10,00%)\n";
  const std::vector<Case> cases = {
      {"single-end command line", "TrimmomaticSE: -threads 1 a.fastq.gz a.trimmed.fastq.gz\n" + se, record_of(""),
       "a.fastq.gz"},
      {"paired-end command line", "TrimmomaticPE: -phred33 a_1.fq.gz a_2.fq.gz o1 o2\n" + se, record_of(""),
       "a_1.fq.gz a_2.fq.gz"},
      {"one paired input", "TrimmomaticPE: x b_1.fq.gz\n" + se, record_of(""), "b_1.fq.gz"},
      {"no input file ending", "TrimmomaticSE: x.bz2 y.bz2\n" + se, record_of("", "own"), "own"},
      {"another first line", "started\nTrimmomaticSE: c.fq\n" + se, record_of("", "own"), "own"},
      {"a .dat input", "TrimmomaticSE: d.dat\r\n" + se, record_of(""), "d.dat"},
      // The tool's own layout: the arguments on the line after the first.
      {"arguments on the next line",
       "TrimmomaticPE: Started with arguments:\n -threads 4 -phred33 e_R1.fastq.gz e_R2.fastq.gz o1 o2 o3 o4\n" + se,
       record_of("", "own"), "e_R1.fastq.gz e_R2.fastq.gz"},
      {"single-end arguments on the next line",
       "TrimmomaticSE: Started with arguments:\r\n -threads 1 f.fq.gz f.trimmed.fq.gz\r\n" + se, record_of("", "own"),
       "f.fq.gz"},
      // Only the next line is read for them; a first line with inputs is not looked past.
      {"no inputs on either line", "TrimmomaticSE: Started with arguments:\n -threads 1\ng.fq\n" + se,
       record_of("", "own"), "own"},
      {"inputs on the first line", "TrimmomaticSE: h.fq\n i.fq\n" + se, record_of(""), "h.fq"},
  };
  for (const Case& c : cases) {
    TrimmomaticModule m;
    Json f = c.record;
    f["f"] = c.text;
    m.parse_logs(f);
    ASSERT_EQ(m.sample_data.size(), 1u) << c.what;
    const std::string want = std::string(c.raw) == "own" ? "own" : m.base.clean_s_name(c.raw, f);
    EXPECT_EQ(m.sample_data.begin()->first, want) << c.what;
  }
  TrimmomaticModule m;
  m.parse_logs(record_of(se + "Input Reads: 5 Surviving: 5 (100.00%) Dropped: 0 (0.00%)\n"));
  EXPECT_EQ(m.sample_data.at("s"), Json::parse(R"({"input_reads": 1000, "surviving": 900, "surviving_pct": 90.0,
                                                  "dropped": 100, "dropped_pct": 10.0})"));
  m.parse_logs(
      record_of("Input Read Pairs: 99999999999999999999 Both Surviving: 8 (80.0%) Forward Only Surviving: "
                "1 (1.0.0%) Reverse Only Surviving: 1 (10%) Dropped: 0 (0%)\n",
                "p"));
  EXPECT_EQ(m.sample_data.at("p"), Json::parse(R"({"input_read_pairs": 0, "surviving": 8, "surviving_pct": 80.0,
      "forward_only_surviving": 1, "forward_only_surviving_pct": 0.0, "reverse_only_surviving": 1,
      "reverse_only_surviving_pct": 10.0, "dropped": 0, "dropped_pct": 0.0})"));
  // No string name and no usable command line: nothing.
  m.parse_logs(Json{{"f", se}});
  EXPECT_EQ(m.sample_data.size(), 2u);
}

// A single-end command line names its sample by its first input alone, a paired-end one by its
// first two (shown with the name cleaning off, which would cut both at their first ending).
TEST_F(GroupFRead, TrimmomaticInputsPerMode) {
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.fn_clean_sample_names = false;
  }
  const std::string se = "Input Reads: 10 Surviving: 9 (90.00%) Dropped: 1 (10.00%)\n";
  const std::pair<const char*, const char*> cases[] = {
      {"TrimmomaticSE: d.dat e.dat\n", "d.dat"},
      {"TrimmomaticPE: a_1.fq a_2.fq o1.fq\n", "a_1.fq a_2.fq"},
  };
  for (const auto& [line, name] : cases) {
    TrimmomaticModule m;
    m.parse_logs(record_of(line + se, "own"));
    ASSERT_EQ(m.sample_data.size(), 1u) << line;
    EXPECT_EQ(m.sample_data.begin()->first, name) << line;
  }
}

TEST_F(GroupFRead, TrimmomaticBarPlot) {
  found("trimmomatic", "a.log", "x\nInput Reads: 1000 Surviving: 950 (95.00%) Dropped: 50 (5.00%)\n");
  TrimmomaticModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].plot, R"({"plot_type":"bar","samples":{"a":{"Surviving":950.0,"Dropped":50.0}},)"
                                     R"("config":{"id":"trimmomatic_reads","title":"Trimmomatic Surviving Reads"}})");
  EXPECT_EQ(raw("trimmomatic", "reportfold_trimmomatic").size(), 1u);
}

TEST_F(GroupFRead, SkewerCountsAndShares) {
  LogRecorder logs;
  found("skewer", "lib/a.log",
        "skewer v0.2.2 [April 4, 2016]\n1000 read|reads pairs processed; of these:\n"
        "  20 ( 2.00%) short read pairs filtered out\n1000 (100.00%) read pairs available; of these:\n"
        " 250 (25.00%) trimmed read pairs available\r\n 750 (75.00%) untrimmed read pairs available\n");
  found("skewer", "lib/b.log", "skewer v0.2.2 [April 4, 2016]\n0 (0.00%) read pairs available\n");
  found("skewer", "other/c.log", "skewer v0.3.0 [x]\nnothing counted\n");
  SkewerModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  // Two logs of one folder are one sample, named by the folder: the later log's record stands,
  // with the debug message and the replacement told; each log is a source under its own name.
  const std::string lib = (here.path / "lib").string();
  ASSERT_EQ(m.sample_data.size(), 1u);
  EXPECT_EQ(m.sample_data.at(lib), Json::parse(R"({"r_avail": 0})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: " + lib));
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)),
            std::vector<std::string>{"Skewer: sample \"" + lib + "\" of " + lib + "/a.log is replaced by that of " +
                                     lib + "/b.log"});
  const Json& sources = rep().data_sources.at("Skewer").at("all_sections");
  EXPECT_EQ(sources.at("a"), (here.path / "lib/a.log").string());
  EXPECT_EQ(sources.at("b"), (here.path / "lib/b.log").string());
  EXPECT_FALSE(sources.contains(lib));
  // The version of a log without counts is still recorded.
  EXPECT_EQ(m.base.versions.begin()->second.size(), 2u);
  found("skewer", "lib2/a.log", slurp(here.path / "lib/a.log"));
  SkewerModule again;
  ASSERT_EQ(again.run(), std::nullopt);
  // A log alone in its folder is named by the folder as the search found it, the whole path.
  const Json& a = again.sample_data.at((here.path / "lib2").string());
  EXPECT_EQ(a["r_processed"], 1000);
  EXPECT_EQ(a["r_short_filtered"], 20);
  EXPECT_EQ(a["pct_avail"], 100.0);
  EXPECT_EQ(a["pct_trimmed"], 25.0);
  EXPECT_EQ(a["r_untrimmed"], 750);
  // The trimmer's own lines, paired and single-ended.
  found("skewer", "pe/a.log",
        "skewer v0.2.2 [April 4, 2016]\n10000 read pairs processed; of these:\n"
        " 9000 (90.00%) read pairs available; of these:\n");
  found("skewer", "se/a.log",
        "skewer v0.2.2 [April 4, 2016]\n8000 reads processed; of these:\n 6000 (75.00%) reads available; of these:\n");
  SkewerModule real;
  ASSERT_EQ(real.run(), std::nullopt);
  EXPECT_EQ(real.sample_data.at((here.path / "pe").string())["r_processed"], 10000);
  EXPECT_EQ(real.sample_data.at((here.path / "pe").string())["pct_avail"], 90.0);
  EXPECT_EQ(real.sample_data.at((here.path / "se").string())["r_processed"], 8000);
  EXPECT_EQ(real.sample_data.at((here.path / "se").string())["pct_avail"], 75.0);
}

// A share is given only over a count above nothing: no available reads, no trimmed share; no
// processed reads, no available share (the counts themselves are kept).
TEST_F(GroupFRead, SkewerSharesOnlyOverCountsAboveNothing) {
  struct Case {
    const char* folder;
    const char* log;
    const char* record;
  };
  const Case cases[] = {
      {"none_avail", "0 read pairs processed; of these:\n0 (0.00%) read pairs available; of these:\n"
                     "0 ( 0.00%) trimmed read pairs available\n",
       R"({"r_processed": 0, "r_avail": 0, "r_trimmed": 0})"},
      {"some_avail", "10 read pairs processed; of these:\n8 (80.00%) read pairs available; of these:\n"
                     "2 (25.00%) trimmed read pairs available\n",
       R"({"r_processed": 10, "r_avail": 8, "r_trimmed": 2, "pct_avail": 80.0, "pct_trimmed": 25.0})"},
  };
  for (const Case& c : cases) found("skewer", std::string(c.folder) + "/a.log", c.log);
  SkewerModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  for (const Case& c : cases)
    EXPECT_EQ(m.sample_data.at((here.path / c.folder).string()), Json::parse(c.record)) << c.folder;
}

// Names that folders give, made to stand once across the whole set: files of one folder by their
// own names; a name still shared keeps itself behind the folders above it that tell it apart, at
// last the paths.
TEST_F(GroupFRead, FolderNamesStandOnceAcrossTheSet) {
  struct File {
    const char* fn;
    const char* s_name;  // the file's own name, cleaned
    const char* name;    // the name its module gives first
    std::size_t level;   // 0: that is the file's own name, 1: its folder's
  };
  struct Case {
    std::vector<File> files;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{{"qc/pe/A.log", "A", "pe", 1},
        {"qc/pe/B.log", "B", "pe", 1},
        {"qc/strict/A.log", "A", "strict", 1},
        {"qc/strict/B.log", "B", "strict", 1}},
       {"pe | A", "pe | B", "strict | A", "strict | B"}},
      {{{"qc/runs/A/trim/log", "log", "trim", 1},
        {"qc/runs/B/trim/log", "log", "trim", 1},
        {"qc/reruns/A.log", "A", "A", 0}},
       {"A | trim", "B | trim", "A"}},
      // One sample's runs in folders of one name under folders of their own keep the name.
      {{{"qc/x/pe/A.log", "A", "pe", 1}, {"qc/y/pe/A.log", "A", "pe", 1}, {"qc/collapse/A.log", "A", "collapse", 1}},
       {"x | pe", "y | pe", "collapse"}},
      {{{"../L/runs/A/A.settings", "A.settings", "A", 1},
        {"../L/reruns/A/A.settings", "A.settings", "A", 1},
        {"../L/runs/B/B.settings", "B.settings", "B", 1}},
       {"runs | A", "reruns | A", "B"}},
      {{{"qc/a/x.log", "x", "a", 1}, {"qc/b/y.log", "y", "b", 1}}, {"a", "b"}},
      // Two files of one folder whose names clean alike: nothing but their paths tells them apart.
      {{{"qc/pe/A.log", "A", "pe", 1}, {"qc/pe/A.txt", "A", "pe", 1}}, {"qc/pe/A.log", "qc/pe/A.txt"}},
  };
  SkewerModule m;
  for (const Case& c : cases) {
    std::vector<Json> files;
    std::vector<std::string> names;
    std::vector<std::size_t> levels;
    for (const File& f : c.files) {
      files.push_back(Json{{"fn", f.fn}, {"root", fs::path(f.fn).parent_path().string()}, {"s_name", f.s_name}});
      names.push_back(f.name);
      levels.push_back(f.level);
    }
    EXPECT_EQ(m.base.folder_names_apart(files, names, levels), c.names) << c.files.front().fn;
  }
}

TEST_F(GroupFRead, HicupRowsAndColumns) {
  LogRecorder logs;
  found("hicup", "HiCUP_summary_report_1.txt",
        "File\tValid_Pairs\tDeduplication_Read_Pairs_Uniques\tPercentage_Uniques\tX\n"
        "HiCUP_output/lib1.fq\t100\t60\t60.0\tnan\n"
        "lib2.fq\t-\t 5\t7\ta\textra\n"
        "lib3.fq\t10\n"
        "short\n");
  found("hicup", "HiCUP_summary_report_2.tsv", "File\tValid_Pairs\nlib9\t1\n");
  found("hicup", "HiCUP_summary_report_3.txt", "file\tValid_Pairs\nlib8\t1\n");
  found("hicup", "HiCUP_summary_report_4.txt", "File\tValid_Pairs\nlib3.fq\t20\n");
  found("hicup/html", "lib1.HiCUP_summary_report.html", "<h1>HiCUP\n(1.0.0)</h1><p>HiCUP (0.9.2)</p>");
  found("hicup/html", "lib2.HiCUP_summary_report.html", "<p>HiCUP (0.9.2)</p>");
  HicupModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 3u);
  EXPECT_EQ(m.sample_data.at("lib1"), Json::parse(R"({"Valid_Pairs": 100.0, "Deduplication_Read_Pairs_Uniques": 60.0,
      "Percentage_Uniques": 60.0, "X": null, "Duplicate_Read_Pairs": 40.0})"));
  // A dash counts as 0; a blank before the digits keeps the cell as text (so it counts as 0 too).
  EXPECT_EQ(m.sample_data.at("lib2")["Valid_Pairs"], "-");
  EXPECT_EQ(m.sample_data.at("lib2")["Deduplication_Read_Pairs_Uniques"], " 5");
  EXPECT_EQ(m.sample_data.at("lib2")["Duplicate_Read_Pairs"], 0.0);
  EXPECT_FALSE(m.sample_data.at("lib2").contains("extra"));
  EXPECT_EQ(m.sample_data.at("lib3"), Json::parse(R"({"Valid_Pairs": 20.0, "Duplicate_Read_Pairs": 20.0})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: lib3"));
  // The version does not run across a line break; one version per text.
  ASSERT_EQ(m.base.versions.begin()->second.size(), 1u);
  EXPECT_EQ(m.base.versions.begin()->second.front(),
            (std::pair<std::optional<std::string>, std::string>{"lib1", "0.9.2"}));
  ASSERT_EQ(m.base.sections.size(), 4u);
  EXPECT_EQ(m.base.sections[3].id, "hicup_dedup_plot");
  EXPECT_EQ(raw("hicup", "reportfold_hicup")["lib1"]["Percentage_Uniques"], 60.0);
}

// A row's name that the configured cleaning leaves under the pipeline's output folder loses that
// folder; a name that only begins like it keeps its text.
TEST_F(GroupFRead, HicupOutputFolderLeavesTheName) {
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_replace = {
        {"lib5", "HiCUP_output/lib5"}, {"lib6", "HiCUP_output/"}, {"lib7", "HiCUP_output_lib7"}};
  }
  found("hicup", "HiCUP_summary_report_5.txt", "File\tValid_Pairs\nlib5.fq\t1\nlib6.fq\t2\nlib7.fq\t3\n");
  HicupModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  struct Case {
    const char* name;
    double valid;
  };
  for (const Case& c : {Case{"lib5", 1}, Case{"", 2}, Case{"HiCUP_output_lib7", 3}}) {
    ASSERT_TRUE(m.sample_data.count(c.name)) << c.name;
    EXPECT_EQ(m.sample_data.at(c.name)["Valid_Pairs"], c.valid) << c.name;
  }
  EXPECT_EQ(m.sample_data.size(), 3u);
}

TEST_F(GroupFRead, SompyGroups) {
  LogRecorder logs;
  const std::string header = "idx,type,tp,fp,recall,precision\n";
  found("sompy", "t1.csv", header + "0,indels,1,2,0.5,0.5\n1, snvs ,3,4,0.6,0.6\n\n   \n2,records,5,6,nan,0.7\n");
  found("sompy", "t2.csv", header + "0,SNVs,7 ,8,0.8,0.8\n1,x,9,9,9\n2,records,1,1,1,1\n3,other,a,b,0.1,c\n");
  found("sompy", "t3.csv", "Type,TP,tp\nsnv,1,2\n");
  found("sompy", "t4.csv", "");
  SompyModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  EXPECT_EQ(m.indel.at("t1"), Json::parse(R"({"tp": 1.0, "fp": 2.0, "recall": 0.5, "precision": 0.5})"));
  EXPECT_EQ(m.snv.at("t1")["tp"], 3.0);
  EXPECT_EQ(m.combined.at("t1")["recall"], nullptr);
  // Capital SNVs is no SNV type; the last row with a number wins Combined; no type column: Combined.
  EXPECT_EQ(m.snv.count("t2"), 0u);
  EXPECT_EQ(m.combined.at("t2"), Json::parse(R"({"recall": 0.1})"));
  EXPECT_EQ(m.combined.at("t3"), Json::parse(R"({"tp": 2.0})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 5 sompy reports"));
  ASSERT_EQ(m.base.sections.size(), 3u);
  EXPECT_EQ(m.base.sections[1].name, "Indel");
  EXPECT_EQ(m.base.sections[1].anchor, "sompy");
  EXPECT_NE(m.base.sections[1].description.find("SOMpy Indel statistics"), std::string::npos);
  EXPECT_EQ(m.base.sections[1].plot,
            R"({"plot_type":"table","data":{"t1":{"tp":1.0,"fp":2.0,"recall":0.5,"precision":0.5}},"headers":{)"
            R"("tp":{"title":"TP"},"fp":{"title":"FP"},"fn":{"title":"FN"},"unk":{"title":"Unk"},)"
            R"("total.truth":{"title":"Truth"},"total.query":{"title":"Query"},)"
            R"("recall":{"title":"Recall","format":"{:,.4f}"},"precision":{"title":"Precision","format":"{:,.4f}"}},)"
            R"("config":{"id":"sompy-sompy-indel-table","title":"Sompy: Indel"}})");
  EXPECT_EQ(raw("sompy", "sompy_snv").size(), 1u);
}

// A row is read only with as many fields as the header: one more (a quoted field holding a comma
// among them) or one fewer is passed over; the row of the header's width beside them is read.
TEST_F(GroupFRead, SompyRowsOfTheHeadersWidthOnly) {
  found("sompy", "w.csv",
        "type,tp,fp\nsnv,1,2,3\nsnv,\"4,5\",6\nindel,8,9\nindel,7\n");
  SompyModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  EXPECT_EQ(m.snv.count("w"), 0u);
  EXPECT_EQ(m.indel.at("w"), Json::parse(R"({"tp": 8.0, "fp": 9.0})"));
}

TEST_F(GroupFRead, AfterqcSummaries) {
  LogRecorder logs;
  found("afterqc", "a/r.json",
        R"({"summary": {"good_bases": 50, "total_bases": 200, "total_reads": 1000, "name": "x"},
            "afterqc_main_summary": {"total_bases": 1}})");
  found("afterqc", "b/r.json", R"({"summary": null})");
  found("afterqc", "c/r.json", R"({"afterqc_main_summary": {"total_bases": 200}})");
  found("afterqc", "d/r.json", R"({"afterqc_main_summary": {"total_bases": 0, "good_bases": 1}})");
  const fs::path cut = found("afterqc", "e/r.json", R"({"summary": {"total_ba)");
  found("afterqc", "f/r.json", R"([1, 2])");
  AfterqcModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 4u);
  const Json& a = m.sample_data.at("a");
  EXPECT_EQ(a["pct_good_bases"], 25.0);
  EXPECT_TRUE(a["total_reads"].is_number_float());
  EXPECT_EQ(a["name"], "x");
  EXPECT_EQ(m.sample_data.at("b"), Json::object());
  EXPECT_EQ(m.sample_data.at("c")["pct_good_bases"], 0.0);
  EXPECT_FALSE(m.sample_data.at("d").contains("pct_good_bases"));
  const auto warnings = logs.at(LogLevel::Warn);
  EXPECT_TRUE(has(warnings, "Could not parse AfterQC JSON: '" + cut.string() + "'"));
  EXPECT_TRUE(has(warnings, "AfterQC JSON did not have a 'summary' or 'afterqc_main_summary' key"));
  ASSERT_EQ(m.base.versions.size(), 1u);
  EXPECT_EQ(m.base.versions.begin()->second.front().second, "");
}

TEST_F(GroupFRead, OptitypeTables) {
  LogRecorder logs;
  const std::string header = "\tA1\tA2\tB1\tB2\tC1\tC2\tReads\tObjective";
  found("optitype", "p1_result.tsv",
        header + "\r\n0\tA*02:01\tA*01:01\tB*08:01\tB*07:02\tC*07:01\tC*07:02\t 1234 \tnan\r\n");
  found("optitype", "p2_result.tsv", header + "\n0\tA*03:01\textra\n");
  found("optitype", "p3_result.tsv", header + "\n");
  found("optitype", "p4_result.tsv", "only\nfields\n");
  OptitypeModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  ASSERT_EQ(m.sample_data.size(), 3u);
  const Json& p1 = m.sample_data.at("p1_result");
  EXPECT_EQ(p1["A1"], "A*02:01");
  EXPECT_EQ(p1["Reads"], 1234.0);
  EXPECT_EQ(p1["Objective"], nullptr);
  EXPECT_EQ(m.sample_data.at("p2_result"), Json::parse(R"({"A1": "A*03:01", "A2": "extra"})"));
  EXPECT_EQ(m.sample_data.at("p4_result"), Json::object());
  EXPECT_NE(m.base.comment.find("accurate 4-digit \n            HLA genotyping"), std::string::npos);
}

// A table whose sample name comes out empty is passed over, with no source; its twin under a name
// of its own is read.
TEST_F(GroupFRead, OptitypeEmptyNameSkipped) {
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_replace = {{"p5_result", ""}};
  }
  const std::string table = "\tA1\tReads\n0\tA*02:01\t7\n";
  found("optitype", "p5_result.tsv", table);
  found("optitype", "p6_result.tsv", table);
  OptitypeModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  EXPECT_EQ(m.sample_data.count(""), 0u);
  EXPECT_EQ(m.sample_data.at("p6_result")["Reads"], 7.0);
  EXPECT_EQ(sources("OptiType"), 1u);
}

TEST_F(GroupFRead, HifiasmHistogram) {
  HifiasmModule m;
  m.parse_logs(
      record_of("[M::ha_analyze_count] lowest\n[M::main] Version: 0.19.8-r603\n"
                "[M::ha_hist_line]     2: * 812\n[M::ha_hist_line]     3: 97\n"
                "[M::ha_hist_line]     4: *** 9\n[M::ha_hist_line]  rest: 5\n"
                "[M::ha_hist_line]   007: 70\n[M::ha_hist_line] 8: *\n"
                "[M::main] Version: 9.9\n[M::ha_hist_line]     9: 1\n",
                "asm"));
  EXPECT_EQ(m.sample_data.at("asm"), Json::parse(R"({"2": 812, "3": 97, "4": 9, "7": 70})"));
  ASSERT_EQ(m.base.versions.begin()->second.size(), 1u);
  EXPECT_EQ(m.base.versions.begin()->second.front().second, "0.19.8-r603");
  // No histogram: the earlier one stays.
  m.parse_logs(record_of("[M::ha_analyze_count] lowest\n", "asm"));
  EXPECT_EQ(m.sample_data.at("asm").size(), 4u);
  // A name that is no text: the folder's.
  m.parse_logs(Json{{"root", "x/run1"}, {"fn", "a.log"}, {"f", "[M::ha_hist_line] 1: 4\n"}});
  EXPECT_EQ(m.sample_data.at("run1"), Json::parse(R"({"1": 4})"));
}

// The name the file search gave a log is kept as it stands; only a log without one is named by its
// folder through the configured cleaning.
TEST_F(GroupFRead, HifiasmKeepsTheFoundName) {
  HifiasmModule m;
  m.parse_logs(record_of("[M::ha_hist_line] 1: 4\n", "asm.fastq.gz"));
  m.parse_logs(Json{{"root", "x/other.fastq.gz"}, {"fn", "a.log"}, {"f", "[M::ha_hist_line] 1: 5\n"}});
  EXPECT_EQ(m.sample_data.at("asm.fastq.gz"), Json::parse(R"({"1": 4})"));
  EXPECT_EQ(m.sample_data.at("other"), Json::parse(R"({"1": 5})"));
}

TEST_F(GroupFRead, LaterModulesWithNothingOrAllIgnored) {
  // HTML reports alone give no HiCUP sample.
  found("hicup/html", "a.HiCUP_summary_report.html", "HiCUP (0.9.2)");
  FastqScreenModule fastq_screen;
  TrimmomaticModule trimmomatic;
  SkewerModule skewer;
  HicupModule hicup;
  SompyModule sompy;
  AfterqcModule afterqc;
  OptitypeModule optitype;
  HifiasmModule hifiasm;
  for (ReportfoldModule* m : std::initializer_list<ReportfoldModule*>{&fastq_screen, &trimmomatic, &skewer, &hicup,
                                                                      &sompy, &afterqc, &optitype, &hifiasm})
    EXPECT_EQ(m->run(), std::optional<std::string>("ModuleNoSamplesFound")) << m->name();
  EXPECT_TRUE(hicup.base.versions.empty());
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"skip_me"};
  }
  found("fastq_screen", "skip_me/a_screen.txt", "#Fastq_screen version: 0.15.3\n%Hit_no_genomes: 1.0\n");
  found("sompy", "skip_me.csv", "type,tp\nsnv,1\n");
  LogRecorder logs;
  FastqScreenModule screen_again;
  SompyModule sompy_again;
  EXPECT_EQ(screen_again.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(sompy_again.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(screen_again.base.versions.size(), 1u);  // versions read while parsing stay
  EXPECT_TRUE(logs.at(LogLevel::Info).empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
  EXPECT_TRUE(rep().general_stats.empty());
}

// The k-mer toolkit's sample name: every ".dist_analysis" of the found name removed in one pass,
// so one that only forms once another is cut out stays.
// Each analysis that gives a record is a data source; one of no layout is not.
TEST_F(GroupFRead, KatSourcesAreTheReadAnalyses) {
  found("kat", "a.dist_analysis.json", R"({"k": 27, "nb_peaks": 1})");
  found("kat", "b.dist_analysis.json", R"({"main_dist": {"nb_peaks": 2}})");
  found("kat", "c.dist_analysis.json", R"({"other": 1})");
  KatModule m;
  ASSERT_EQ(m.run(), std::nullopt);
  EXPECT_EQ(m.sample_data.size(), 2u);
  EXPECT_EQ(sources("K-mer Analysis Toolkit"), 2u);
}

TEST_F(GroupFRead, KatNameLosesEachDistAnalysisOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"S1.dist_analysis", "S1"},
      {"a.dist_analysis.b.dist_analysis", "a.b"},
      {"a.dist.dist_analysis_analysis", "a.dist_analysis"},
      {"plain", "plain"},
  };
  for (const auto& [found_name, want] : cases) {
    KatModule m;
    m.parse_logs(Json{{"s_name", found_name}, {"fn", "k.json"}, {"root", ""}, {"f", R"({"k": 27, "nb_peaks": 1})"}});
    ASSERT_EQ(m.sample_data.size(), 1u) << found_name;
    EXPECT_EQ(m.sample_data.begin()->first, m.base.clean_s_name(want, Json{{"fn", "k.json"}, {"root", ""}}))
        << found_name;
  }
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
