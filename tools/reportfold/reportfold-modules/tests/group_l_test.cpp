// Group L's modules on small files handed over as the file search would.

#include "reportfold/modules/group_l.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "group_c_support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// The shared pattern of the tests below: hand over files with found(), build a module, call run(),
// then read the module's public maps and the report behind rep(). The two helpers only look into
// that report, so they have a meaning only after run() has filled it.
class GroupLRead : public GroupCTest {
 protected:
  // Gives the first section with this id, or nullptr when there is none, which tests use to prove
  // that a section was left out. The pointer goes into rep().sections, so it must not be kept
  // across a reset of the report or another module's run.
  const Section* section(const std::string& id) const {
    for (const auto& s : rep().sections)
      if (s.id == id) return &s;
    return nullptr;
  }
  // A null section or an empty plot gives a null Json instead of a parse of nothing, so the result
  // of section() can be passed in unchecked.
  static Json plot_of(const Section* s) { return s && !s->plot.empty() ? Json::parse(s->plot) : Json(); }
};

// Checks relative order only: other modules may stand between these in the registry. The list in
// `order` is the expected sequence, so a new module of the group belongs at its place in it, not
// just at the end.
TEST(GroupLRegistry, RegisteredOnceWithTheirIds) {
  const auto ids = registered_modules();
  const char* order[] = {"mtnucratio", "spaceranger", "trim_galore", "verifybamid", "busco",    "deacon",   "mirtop",
                         "sincei",     "bowtie2",     "megahit",     "methylqa",    "sambamba", "mapdamage"};
  // Starting at begin() lets the first id stand anywhere; from then on each id must not come
  // before the one found last.
  auto previous = ids.begin();
  for (const char* id : order) {
    const auto at = std::find(ids.begin(), ids.end(), id);
    // This one has to stop the test: an id that is missing would leave end() in `previous`, and
    // all later order checks would then fail for the wrong reason.
    ASSERT_NE(at, ids.end()) << id;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    EXPECT_LE(previous, at) << id;
    previous = at;
  }
  EXPECT_EQ(Bowtie2Module().name(), "bowtie2");
  // The expected list sits in its own parentheses because the macro would otherwise split its
  // arguments at the commas inside the braces. The same is done wherever a braced value or a
  // Json::parse of a raw string is compared below.
  EXPECT_EQ(Bowtie2Module().base.doi,
            (std::vector<std::string>{"10.1038/nmeth.1923", "10.1038/nmeth.3317", "10.1038/s41587-019-0201-4"}));
  EXPECT_EQ(SpacerangerModule().name(), "spaceranger");
  EXPECT_TRUE(SpacerangerModule().base.doi.empty());
  EXPECT_EQ(SinceiModule().name(), "sincei");
  EXPECT_TRUE(SinceiModule().base.href.empty());
  EXPECT_EQ(MtnucratioModule().name(), "mtnucratio");
  EXPECT_EQ(MirtopModule().base.doi, std::vector<std::string>{"10.5281/zenodo.45385"});
  EXPECT_EQ(BuscoModule().base.name, "BUSCO");
  EXPECT_EQ(TrimGaloreModule().name(), "trim_galore");
  EXPECT_TRUE(TrimGaloreModule().base.doi.empty());
}

// The median is the sorted element at index n/2. For 4, 1, 3, 2 that is index 2 of 1 2 3 4, so 3
// and not 2.5; an empty list has no median at all. Infinity takes part as an ordinary value: of 1
// and inf the upper one is inf, which callers must be ready to store.
TEST(GroupLMedian, UpperMiddleNeverAveraged) {
  EXPECT_EQ(upper_median({}), std::nullopt);
  EXPECT_EQ(upper_median({7}), 7.0);
  EXPECT_EQ(upper_median({4, 1, 3, 2}), 3.0);
  EXPECT_EQ(upper_median({5, 1, 3}), 3.0);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(upper_median({inf, 1, 2}), 2.0);
  EXPECT_EQ(upper_median({inf, 1}), inf);
  // With the order 1, 2, nan the element at index 1 is 2. Were the nan sorted first, the same
  // index would give 1.
  EXPECT_EQ(upper_median({std::nan(""), 1, 2}), 2.0);  // a "nan" sorts last
}

// The counts hang together: 650 + 8350 + 1000 = 10000 pairs, 650 - 34 = 616 pairs left over, and
// these are 1232 mates, split into 660 + 571 + 1. Keep the sums when changing a number, and the
// indentation too, since it is part of the format being read.
constexpr const char* kPairedSummary =
    "10000 reads; of these:\n"
    "  10000 (100.00%) were paired; of these:\n"
    "    650 (6.50%) aligned concordantly 0 times\n"
    "    8350 (83.50%) aligned concordantly exactly 1 time\n"
    "    1000 (10.00%) aligned concordantly >1 times\n"
    "    ----\n"
    "    650 pairs aligned concordantly 0 times; of these:\n"
    "      34 (5.23%) aligned discordantly 1 time\n"
    "    ----\n"
    "    616 pairs aligned 0 times concordantly or discordantly; of these:\n"
    "      1232 mates make up the pairs; of these:\n"
    "        660 (53.57%) aligned 0 times\n"
    "        571 (46.35%) aligned exactly 1 time\n"
    "        1 (0.08%) aligned >1 times\n"
    "98.55% overall alignment rate\n";

// The unpaired counterpart, with 500 + 4000 + 500 = 5000 reads and 4500 of them aligned, hence
// 90%. Its count lines lack the word "concordantly", so the keys must come from the mode line
// above them.
constexpr const char* kSingleSummary =
    "5000 reads; of these:\n"
    "  5000 (100.00%) were unpaired; of these:\n"
    "    500 (10.00%) aligned 0 times\n"
    "    4000 (80.00%) aligned exactly 1 time\n"
    "    500 (10.00%) aligned >1 times\n"
    "90.00% overall alignment rate\n";

TEST_F(GroupLRead, Bowtie2PairedSummaryWithMates) {
  // The arguments are the search key, the path and the content. The path matters: this module
  // takes the sample name from the file name, so a/pe.log becomes "pe", while several modules
  // further down use the folder instead.
  found("bowtie2", "a/pe.log", kPairedSummary);
  Bowtie2Module m;
  // run() returns an error name on failure and nothing on success, so has_value() being false is
  // the good outcome.
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_records.count("pe"), 1u);
  const Json& r = m.sample_records.at("pe");
  const std::pair<const char*, std::int64_t> counts[] = {{"total_reads", 10000},
                                                         {"paired_total", 10000},
                                                         {"paired_aligned_none", 650},
                                                         {"paired_aligned_one", 8350},
                                                         {"paired_aligned_multi", 1000},
                                                         {"paired_aligned_discord_one", 34},
                                                         {"paired_aligned_mate_none", 660},
                                                         {"paired_aligned_mate_one", 571},
                                                         {"paired_aligned_mate_multi", 1}};
  for (const auto& [key, value] : counts) {
    // The key has to be proved present before r[key] is read, because r is const and the lookup
    // cannot add a missing key.
    ASSERT_TRUE(r.contains(key)) << key;
    // The type is checked apart from the value, since a Json comparison of 650 and 650.0 would
    // hold for either type.
    EXPECT_TRUE(r[key].is_number_integer()) << key;
    EXPECT_EQ(r[key].get<std::int64_t>(), value) << key;
  }
  EXPECT_TRUE(r["overall_alignment_rate"].is_number_float());
  EXPECT_DOUBLE_EQ(r["overall_alignment_rate"].get<double>(), 98.55);
  // Mates are turned into pairs so that they can be stacked on the pair counts in one bar: 660 / 2
  // = 330, 571 / 2 = 285.5 and 1 / 2 = 0.5. The halves are kept as fractions, not rounded.
  EXPECT_DOUBLE_EQ(r["paired_aligned_mate_none_halved"].get<double>(), 330.0);
  EXPECT_DOUBLE_EQ(r["paired_aligned_mate_one_halved"].get<double>(), 285.5);
  EXPECT_DOUBLE_EQ(r["paired_aligned_mate_multi_halved"].get<double>(), 0.5);
  // For a purely paired log the unpaired keys are missing, not zero; together with the two block
  // counters this is why no single-end section appears.
  EXPECT_FALSE(r.contains("unpaired_total"));
  EXPECT_EQ(m.paired_end_blocks, 1u);
  EXPECT_EQ(m.single_end_blocks, 0u);
  EXPECT_EQ(section("bowtie2_se_plot"), nullptr);
  const Section* pe = section("bowtie2_pe_plot");
  ASSERT_NE(pe, nullptr);
  EXPECT_NE(pe->description.find("halved to tally"), std::string::npos);
  const Json plot = plot_of(pe);
  EXPECT_EQ(plot["plot_type"], "bar");
  EXPECT_EQ(plot["config"]["title"], "Bowtie2 Paired-end Alignments");
  const Json& cats = plot["samples"]["pe"];
  ASSERT_EQ(cats.size(), 6u);
  // The first key is the first category of the bar, so the order of insertion is part of what is
  // checked here, not only the set of names.
  EXPECT_EQ(cats.begin().key(), "Concordant unique");
  EXPECT_DOUBLE_EQ(cats["Mate unique"].get<double>(), 285.5);
  EXPECT_EQ(raw("bowtie2", "reportfold_bowtie2").size(), 1u);
}

// Five logs go through one run, each aimed at one rule of the parser, and each sample is looked up
// under its file name. The block counters and plots at the end are therefore totals over the five
// files, and another log added here changes them.
TEST_F(GroupLRead, Bowtie2SummaryShapes) {
  // Without the mates breakdown: the pairs aligned 0 times stand in, not halved.
  found("bowtie2", "b/nomates.log",
        "200 reads; of these:\n  200 (100.00%) were paired; of these:\n    20 (10.00%) aligned concordantly 0 "
        "times\n    180 (90.00%) aligned concordantly exactly 1 time\n90.00% overall alignment rate\n");
  found("bowtie2", "c/se.log", kSingleSummary);
  // A mixed library counts once in each counter.
  found("bowtie2", "d/mixed.log",
        "300 reads; of these:\n  100 (33.33%) were paired; of these:\n    100 (100.00%) aligned concordantly "
        "exactly 1 time\n  200 (66.67%) were unpaired; of these:\n    200 (100.00%) aligned exactly 1 time\n"
        "100.00% overall alignment rate\n");
  // Cut before its rate; a rate line before any total and indented counts before the mode are ignored.
  found("bowtie2", "e/cut.log",
        "50.00% overall alignment rate\n40 reads; of these:\n    7 (1.00%) aligned 0 times\n  40 (100.00%) were "
        "unpaired; of these:\n    4 (10.00%) aligned 0 times\n");
  // A rate that is no float is 0; a header count past the 64-bit range is 0; a block count past it is dropped.
  found("bowtie2", "f/odd.log",
        "99999999999999999999 reads; of these:\n  10 (100.00%) were unpaired; of these:\n    99999999999999999999 "
        "(1.00%) aligned 0 times\n    10 (100.00%) aligned exactly 1 time\n1.2.3% overall alignment rate\n");
  Bowtie2Module m;
  ASSERT_FALSE(m.run().has_value());
  const Json& nomates = m.sample_records.at("nomates");
  // The 20 pairs that aligned 0 times are used as they are; halving them would give 10. The key
  // still ends in "_halved", because the plot reads that key whichever way it was filled.
  EXPECT_DOUBLE_EQ(nomates["paired_aligned_mate_none_halved"].get<double>(), 20.0);
  EXPECT_FALSE(nomates.contains("paired_aligned_mate_one_halved"));
  const Json& se = m.sample_records.at("se");
  EXPECT_EQ(se["unpaired_aligned_one"], 4000);
  EXPECT_EQ(se["unpaired_aligned_none"], 500);
  EXPECT_FALSE(se.contains("paired_aligned_mate_none_halved"));
  const Json& mixed = m.sample_records.at("mixed");
  EXPECT_EQ(mixed["paired_aligned_one"], 100);
  EXPECT_EQ(mixed["unpaired_aligned_one"], 200);
  const Json& cut = m.sample_records.at("cut");
  // Comparing the whole record also proves what is absent: the 7 before the mode line left no
  // trace, and the 50% before the total did not become an overall rate.
  EXPECT_EQ(cut, (Json::parse(R"({"total_reads": 40, "unpaired_total": 40, "unpaired_aligned_none": 4})")));
  const Json& odd = m.sample_records.at("odd");
  EXPECT_EQ(odd["total_reads"], 0);
  EXPECT_FALSE(odd.contains("unpaired_aligned_none"));
  EXPECT_EQ(odd["overall_alignment_rate"], 0.0);
  // The paired blocks are nomates and mixed. The single-end blocks on the next line are se, mixed,
  // cut and odd, so mixed adds one to both and the two counters sum to 6 for 5 files.
  EXPECT_EQ(m.paired_end_blocks, 2u);
  EXPECT_EQ(m.single_end_blocks, 4u);
  const Json se_plot = plot_of(section("bowtie2_se_plot"));
  EXPECT_EQ(se_plot["samples"].size(), 4u);  // se, mixed, cut and odd
  EXPECT_EQ(se_plot["samples"]["se"]["Not aligned"], 500.0);
  // The note about halving belongs to the paired plot alone; reads of single-end blocks are never
  // halved.
  EXPECT_EQ(section("bowtie2_se_plot")->description.find("halved"), std::string::npos);
  // The nomates sample holds a halved key, so the paired plot carries the note.
  EXPECT_NE(section("bowtie2_pe_plot")->description.find("halved"), std::string::npos);
}

// A bowtie2 command line in the log renames the summaries after it, until the next command line.
// Without one, the file name stands for every summary in the file, so a second summary replaces
// the first.
TEST_F(GroupLRead, Bowtie2NamesSummariesByFileAndCommandLine) {
  LogRecorder logs;
  // Both ".log" endings are removed, which makes the name "twice" and not "twice.log".
  found("bowtie2", "g/twice.log.log", std::string(kSingleSummary) + kPairedSummary);
  // Three summaries follow two commands. The first goes to "first"; the second and third both go
  // to "second", taken from the first entry of the comma list, so the paired one replaces the
  // single-end one there.
  found("bowtie2", "h/runs.bowtie2.log",
        "bowtie2 -x ref -U first.fastq.gz -S a.sam\n" + std::string(kSingleSummary) +
            "bowtie2 -x ref -U second.fastq.gz,more.fq -S b.sam\n" + kSingleSummary + kPairedSummary);
  Bowtie2Module m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(m.sample_records.count("twice"));
  EXPECT_TRUE(m.sample_records.at("twice").contains("paired_total"));  // the second replaced the first
  EXPECT_TRUE(m.sample_records.count("first"));
  EXPECT_TRUE(m.sample_records.at("second").contains("paired_total"));
  // Both command lines stand before any summary they name, so the file's own name is never used
  // and must not appear as a sample.
  EXPECT_FALSE(m.sample_records.count("runs.bowtie2"));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: twice"), 1);
  // The rename is logged once per command line, not once per summary, although two summaries end
  // up under "second".
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Found a bowtie2 command, updating sample name to 'second'"), 1);
}

// An overall rate on its own does not make a sample; a total has to come first. With nothing
// found, run() returns the error name and adds no section.
TEST_F(GroupLRead, Bowtie2WithoutSummariesFindsNoSamples) {
  found("bowtie2", "i/none.log", "Warning: could not open read file\n99.00% overall alignment rate\n");
  found("bowtie2", "j/empty.log", "");
  Bowtie2Module m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().sections.empty());
}

// Puts the data on a line of its own inside a script element, so a test can vary the spacing
// before "const data" and around "=" without touching the rest of the page.
std::string spaceranger_page(const std::string& data_line) {
  return "<html><script>\n" + data_line + "\n</script></html>\n";
}

TEST_F(GroupLRead, SpacerangerFindsTheDocumentAndItsNumbers) {
  // One document holds both sources of numbers: objects with "metric" and "value", and two-column
  // table rows. Its rows try each way a value can be written, and the second "Pipeline Version"
  // row must not add a second version.
  const std::string doc =
      R"({"summary":{"sample":{"id":"realid"},"summary_tab":{"pipeline_info_table":{"rows":[["Pipeline Version",)"
      R"("spaceranger-2.1.0"],["Pipeline Version","x-9"]]},"cells":{"metric":"Valid Barcodes","value":"0.951",)"
      R"("table":{"rows":[["Number of Reads",1234567],["Thousands","1,234,567"],["Percent","95.1%"],)"
      R"(["Plain","1234567"],["Huge","inf"],["Valid Barcodes",0.5]]}}}}})";
  // Indentation, a double space and several semicolons have to be tolerated here, and the next
  // page has none of them. Both must give the same record, which is compared further down.
  found("spaceranger/count_html", "a/s1.html", spaceranger_page("      const data  =" + doc + ";;;"));
  found("spaceranger/count_html", "b/s2.html", spaceranger_page("const data=" + doc));
  LogRecorder logs;
  // Three pages that must give no sample, each stopped at a different step: the declaration is not
  // "const data", the document is cut after 40 characters, and the document parses but has no
  // "summary".
  found("spaceranger/count_html", "c/var.html", spaceranger_page("var data = " + doc + ";"));
  found("spaceranger/count_html", "d/cut.html", spaceranger_page("const data = " + doc.substr(0, 40)));
  found("spaceranger/count_html", "e/nosummary.html", spaceranger_page(R"(const data = {"other": 1};)"));
  SpacerangerModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_records.size(), 2u);
  const Json& r = m.sample_records.at("s1");
  // Text and numbers alike end up as floating point. Only text that is a number as a whole is
  // taken: "1234567" is, while "1,234,567" and "95.1%" are dropped without leaving a key.
  EXPECT_EQ(r["Number of Reads"], 1234567.0);
  EXPECT_TRUE(r["Number of Reads"].is_number_float());
  EXPECT_EQ(r["Plain"], 1234567.0);
  // "inf" does parse as a number, but JSON has no infinity, so the key stays and holds null. That
  // differs from the rows which are not numbers and have no key.
  EXPECT_TRUE(r["Huge"].is_null());
  EXPECT_FALSE(r.contains("Thousands"));
  EXPECT_FALSE(r.contains("Percent"));
  // The metric object first gives 0.951 for the same name, and the row then overwrites it with
  // 0.5; the order of the walk through the document decides which value survives.
  EXPECT_EQ(r["Valid Barcodes"], 0.5);  // the table row after the section's metric
  EXPECT_EQ(m.sample_records.at("s2"), r);
  const auto& versions = m.base.versions.at("Space Ranger");
  // Both pages name the sample "realid" with the same version, and the equal entries are recorded
  // once. The name comes from the document, not from the files s1 and s2.
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].first, std::optional<std::string>("realid"));
  EXPECT_EQ(versions[0].second, "2.1.0");
  const auto debug = logs.at(LogLevel::Debug);
  // One message of each kind means that the page without a "summary" is passed over with neither
  // of them.
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "No JSON data found in spaceranger HTML report"), 1);
  EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                          [](const std::string& d) { return d.rfind("Failed to parse spaceranger JSON: ", 0) == 0; }),
            1);
  const Json plot = plot_of(section("spaceranger-count-summary"));
  EXPECT_EQ(plot["plot_type"], "table");
  EXPECT_EQ(plot["config"]["namespace"], "spaceranger");
  EXPECT_EQ(plot["data"]["s1"]["Plain"], 1234567.0);
  EXPECT_EQ(raw("spaceranger", "spaceranger_count").size(), 2u);
}

TEST_F(GroupLRead, SpacerangerVersionRules) {
  // Builds the smallest document that still has one metric, so that both pages become samples and
  // only the version differs. The `id` text is pasted in as it is, so it must be empty or end with
  // its own comma.
  auto doc = [](const std::string& version_row, const std::string& id) {
    return "const data = {\"summary\":{" + id + "\"summary_tab\":{\"pipeline_info_table\":{\"rows\":[" + version_row +
           "]},\"mapping\":{\"metric\":\"Mapped\",\"value\":1}}}}";
  };
  found("spaceranger/count_html", "a/nodash.html", spaceranger_page(doc(R"(["Pipeline Version","2.1.0"])", "")));
  found("spaceranger/count_html", "b/noid.html",
        spaceranger_page(doc(R"(["Pipeline Version","sr-"])", R"("sample":{"id":5},)")));
  SpacerangerModule m;
  ASSERT_FALSE(m.run().has_value());
  const auto& versions = m.base.versions.at("Space Ranger");
  // The version is what follows the "-". For "sr-" that is an empty text, which is still recorded,
  // whereas "2.1.0" without a dash gives no entry.
  ASSERT_EQ(versions.size(), 1u);  // no "-": none; an id that is not text: the file's sample
  EXPECT_EQ(versions[0].first, std::optional<std::string>("noid"));
  EXPECT_EQ(versions[0].second, "");
}

// Each metric becomes the upper median of its column over the usable rows. A row counts as usable
// when its width matches the header and at least one metric in it parses, and N_entries is the
// number of such rows.
TEST_F(GroupLRead, SinceiMediansOfBothTables) {
  const std::string filter =
      "cell\tTotal_sampled\tFiltered\tLow_MAPQ\tFiltered \n"
      "a\t100\t10\t 5\t1\n"
      "b\t200\t30\t7\t1\n"
      "c\t300\t40\t9\t1\t\n"  // a trailing tab changes the width
      "d\t400\t50\tinf\t1\n"
      "\n"
      "e\tx\ty\tz\t1\n";  // nothing parses among the metrics: not a usable row
  // Rows a, b and d remain: c has six fields against five in the header, the blank line is
  // skipped, and e has no number under a known metric. The last header has a trailing space and is
  // not trimmed into a second "Filtered".
  found("sincei/scFilterStats", "f/s1", filter);
  found("sincei/scFilterStats", "f/s2",
        "cell\tFiltered\n"
        "a\t5\n");
  found("sincei/scFilterStats", "f/s3", "cell\tTotal_sampled\tFiltered\n");  // header only
  found("sincei/scFilterStats", "f/s4", "cell\tcomment\na\t1\n");            // no metric column
  found("sincei/scCountQC", "g/s1", "cell\tn_genes_by_counts\ttotal_counts\na\t10\t100\nb\t30\t300\n");
  found("sincei/scCountQC", "g/s5", "cell\tn_genes_by_counts\na\t4\nb\t2\nc\t3\nd\t1\n");
  found("sincei/scCountQC", "g/s6", "cell\tother\na\t4\n");
  SinceiModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.filter_data.size(), 2u);
  const Json& s1 = m.filter_data.at("s1");
  EXPECT_EQ(s1["N_entries"], 3.0);
  EXPECT_EQ(s1["Total_sampled"], 200.0);  // 100 200 400
  EXPECT_EQ(s1["Filtered"], 30.0);        // 10 30 50
  // The " 5" of row a does not parse because of its leading space, so only 7 and inf are left and
  // index 1 is inf, stored as null. Had the 5 counted, the median of 5, 7, inf would be 7.
  EXPECT_TRUE(s1["Low_MAPQ"].is_null());  // 7 inf: the upper middle is infinite
  // Worked from the two medians, not from the rows: 30 / 200 * 100 = 15. When Total_sampled is
  // missing, as in s2, the result is 0 and nothing is divided.
  EXPECT_DOUBLE_EQ(s1["pct_filtered"].get<double>(), 15.0);
  EXPECT_FALSE(s1.contains("Filtered "));
  // N_entries is inserted before the metrics and the order of insertion is kept, which makes it
  // the first column; sorted by name, "Filtered" would come first.
  EXPECT_EQ(s1.begin().key(), "N_entries");
  EXPECT_EQ(m.filter_data.at("s2")["pct_filtered"], 0.0);  // no Total_sampled
  // Only s1 and s5 are kept. The table of s6 has no column the module knows, so it yields no
  // sample.
  ASSERT_EQ(m.count_data.size(), 2u);
  EXPECT_EQ(m.count_data.at("s1"), (Json::parse(R"({"n_genes_by_counts": 30.0, "total_counts": 300.0})")));
  EXPECT_EQ(m.count_data.at("s5")["n_genes_by_counts"], 3.0);  // 1 2 3 4
  // General Statistics only for the samples with filter data, with their count metrics joined.
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 1u);
  EXPECT_TRUE(gs[0].rows.contains("s1"));
  EXPECT_TRUE(gs[0].rows.contains("s2"));
  EXPECT_FALSE(gs[0].rows.contains("s5"));
  EXPECT_EQ(gs[0].rows["s1"]["n_genes_by_counts"], 30.0);
  EXPECT_TRUE(gs[0].headers.contains("n_genes_by_counts"));
  EXPECT_NE(section("sincei-filter"), nullptr);
  EXPECT_EQ(plot_of(section("sincei-count"))["config"]["id"], "sincei-count-table");
  const auto& sources = rep().data_sources["sincei"]["all_sections"];
  EXPECT_EQ(sources.size(), 3u);  // s1, s2 and s5
}

// Count data alone is enough for a successful run. The General Statistics entry is still added,
// but with no rows, because rows start from the filter data.
TEST_F(GroupLRead, SinceiCountsOnly) {
  found("sincei/scCountQC", "g/s5", "cell\tgini_coefficient\na\t0.2\n");
  SinceiModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(section("sincei-filter"), nullptr);
  EXPECT_NE(section("sincei-count"), nullptr);
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 1u);
  EXPECT_TRUE(gs[0].rows.empty());
  // The lookups with at() would throw if nothing had been saved under "sincei", so this line needs
  // some raw data to exist and the filtering table to be absent from it.
  EXPECT_EQ(rep().saved_raw_data.at("sincei").at("main").count("sincei_read_filtering"), 0u);
}

// The sample name is the metadata's sample_name if that is text, otherwise the folder. So a is
// "named", while b (a number) and c (none) both become "lib2", and c replaces b.
TEST_F(GroupLRead, MtnucratioReportsAsTheyAre) {
  LogRecorder logs;
  found("mtnucratio", "lib1/a.mtnuc.json",
        R"({"metadata":{"sample_name":"named","version":"0.7"},"metrics":{"mt_nuc_ratio":0.2,"extra":"x"}})");
  found("mtnucratio", "lib2/b.mtnuc.json", R"({"metadata":{"sample_name":5,"version":7},"metrics":{"mtreads":1}})");
  found("mtnucratio", "lib2/c.mtnuc.json", R"({"metadata":{},"metrics":{"mtreads":2}})");
  found("mtnucratio", "lib3/d.mtnuc.json", R"({"metadata":{},"metrics":[1]})");
  found("mtnucratio", "lib4/e.mtnuc.json", R"({"metrics":{"mtreads":3}})");
  found("mtnucratio", "lib5/f.mtnuc.json", "");
  MtnucratioModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_metrics.size(), 2u);
  // Metrics are copied without a filter or conversion, so an unknown key with a text value stays
  // in the record and later reaches the General Statistics rows.
  EXPECT_EQ(m.sample_metrics.at("named"), (Json::parse(R"({"mt_nuc_ratio": 0.2, "extra": "x"})")));
  EXPECT_EQ(m.sample_metrics.at("lib2"), (Json::parse(R"({"mtreads": 2})")));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: lib2"), 1);
  // Only the empty file is a parse failure. The report without metadata is valid JSON and is
  // passed over without this message.
  EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                          [](const std::string& d) { return d.rfind("Could not parse mtnucratio JSON: ", 0) == 0; }),
            1);
  EXPECT_EQ(m.base.versions.at("mtnucratio").size(), 1u);  // a number is no version
  // a, b, c and d (metrics not an object) are sources; e (no metadata) and f (not JSON) are not.
  EXPECT_EQ(rep().data_sources["mtnucratio"]["all_sections"].size(), 4u);
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 1u);
  // "M" and "millions" come from the default read-count settings; a later test changes these
  // settings and expects other titles.
  EXPECT_EQ(gs[0].headers["nucreads"]["title"], "M Genome reads");
  EXPECT_EQ(gs[0].headers["mtreads"]["description"], "Reads on the mitochondrial genome (millions)");
  EXPECT_EQ(gs[0].headers["mt_cov_avg"]["suffix"], " X");
  EXPECT_EQ(gs[0].rows["named"]["extra"], "x");
}

// The second field is chip_pc and the fifth is alpha, and only lines of exactly ten tab-separated
// fields are read. Samples are named by folder, so the six files, five of which share the name
// a.selfSM, stay apart except for the two in v5.
TEST_F(GroupLRead, VerifybamidTenFieldLines) {
  const std::string line1 = "s\t0.5\tx\tx\t0.25\tx\tx\tx\tx\tx\n";
  const std::string line2 = "s\tbad\tx\tx\t0.75\tx\tx\tx\tx\tx\n";
  found("verifybamid", "v1/a.selfSM", "#SEQ\tCHIP\n" + line1 + line2);  // chip_pc kept from the first line
  found("verifybamid", "v2/a.selfSM", "s\tinf\tx\tx\tnan\tx\tx\tx\tx\tx\n");
  found("verifybamid", "v3/a.selfSM", "#only a comment\n\n");
  found("verifybamid", "v4/a.selfSM",
        "s\t0.5\tx\tx\t0.25\tx\tx\tx\tx\n"         // nine fields
        "s\t0.5\tx\tx\t0.25\tx\tx\tx\tx\tx\t\n");  // a trailing tab makes eleven
  found("verifybamid", "v5/a.selfSM", line1);
  found("verifybamid", "v5/b.selfSM", "s\t0.9\tx\tx\t0.1\tx\tx\tx\tx\tx\n");
  VerifybamidModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_values.size(), 3u);
  // Line two replaces alpha, 0.25 by 0.75, but its "bad" field leaves the 0.5 of line one in
  // place. Each value is therefore updated on its own, not the line as a whole.
  EXPECT_EQ(m.sample_values.at("v1"), (Json::parse(R"({"chip_pc": 0.5, "alpha": 0.75})")));
  EXPECT_EQ(m.sample_values.at("v2"), (Json::parse(R"({"chip_pc": 0, "alpha": 0})")));
  // inf and nan are stored as the integer 0. The type needs its own check because the comparison
  // above would accept 0.0 as well.
  EXPECT_TRUE(m.sample_values.at("v2")["chip_pc"].is_number_integer());
  // Here a second file of the same folder takes over both values, 0.9 and 0.1, since both of its
  // fields parse.
  EXPECT_EQ(m.sample_values.at("v5"), (Json::parse(R"({"chip_pc": 0.9, "alpha": 0.1})")));
  // Sources go under the files' own names: "a" (v1, v2 and v5) and "b"; the rejected files add none.
  EXPECT_EQ(rep().data_sources["VerifyBAMID"]["all_sections"].size(), 2u);
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 1u);
  EXPECT_TRUE(gs[0].headers.contains("FREEMIX"));
  EXPECT_NE(section("verifybamid-stats"), nullptr);
}

// A log is read line by line into one record, later lines overwriting earlier ones where they
// match. The bad lines matter as much as the good ones: some set a zero, others do not match and
// change nothing.
TEST_F(GroupLRead, MegahitLogLines) {
  LogRecorder logs;
  found("megahit", "m1/a.log",
        "x - MEGAHIT v1.2.9\n"
        "t - Memory used: 1073741824\n"
        "t - Memory used: lots\n"
        "t - ALL DONE. Time elapsed: 1234.5 seconds\n"
        "t - 2 contigs, total 3000 bp, min 1000 bp, max 2000 bp, avg 1500 bp, N50 1800 bp\n"
        "t - 4 contigs, total 3000 bp, min 1000 bp, max 2000 bp, avg 1500.5 bp, N50 2000 bp\n");
  found("megahit", "m2/b.log", "t - MEGAHIT v\n");
  // The first line matches as a version, and everything after the "v" belongs to it, including the
  // memory text. The time has no "seconds" to remove, so "12 minutes" is kept whole.
  found("megahit", "m3/c.log",
        "t - MEGAHIT v2 - Memory used: 5\nt - ALL DONE. Time elapsed: 12 minutes\n"
        "99999999999999999999 contigs, total 1 bp, min 1 bp, max 1 bp, avg 1 bp, N50 1 bp\n");
  // Samples are named by their files; a second "c" in another folder is a sample of its own,
  // both then named with their folders.
  found("megahit", "m4/c.log", "t - ALL DONE. Time elapsed: 7 seconds\n");
  // The assembler's default name: the run folder names the sample.
  found("megahit", "m9/log", "t - ALL DONE. Time elapsed: 9 seconds\n");
  MegahitModule m;
  ASSERT_FALSE(m.run().has_value());
  // These are a, m9 and the two logs named c. The log m2/b.log gives a version and no figures, so
  // it is no sample.
  ASSERT_EQ(m.samples.size(), 4u);
  const Json& a = m.samples.at("a");
  EXPECT_EQ(a["megahit_mem"], 0.0);  // the later memory line did not parse
  // The time is kept as text, so "1234.5" and "12 minutes" can stand in the same column.
  EXPECT_EQ(a["megahit_time"], "1234.5");
  // The second contig line has an average of 1500.5, which does not match the whole number the
  // format asks for. The complete line is ignored, and the figures of the first one, 2 contigs
  // among them, stay.
  EXPECT_EQ(a["megahit_contigs"], 2);
  EXPECT_EQ(a["megahit_avg_contig"], 1500);
  // Each figure from its own place (no two of them alike).
  EXPECT_EQ(a["megahit_n50"], 1800);
  EXPECT_EQ(a["megahit_max_contig"], 2000);
  EXPECT_EQ(a["megahit_min_contig"], 1000);
  EXPECT_EQ(a["megahit_bases"], 3000);
  EXPECT_EQ(m.samples.at("m4 | c"), (Json::parse(R"({"megahit_time": "7"})")));
  EXPECT_EQ(m.samples.at("m3 | c")["megahit_time"], "12 minutes");
  EXPECT_EQ(m.samples.at("m9"), (Json::parse(R"({"megahit_time": "9"})")));
  const auto& versions = m.base.versions.at("MEGAHIT");
  // Versions are recorded even for the log without a sample, and an empty version after "v" counts
  // as an entry too.
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].second, "1.2.9");
  EXPECT_EQ(versions[1].second, "");
  EXPECT_EQ(versions[2].second, "2 - Memory used: 5");  // a version line, not a memory line
  // a: two memory lines, two source records of one file; the other logs had no memory line.
  EXPECT_EQ(rep().data_sources["MEGAHIT"]["all_sections"].size(), 1u);
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: c"), 0);
  EXPECT_EQ(logs.at(LogLevel::Warn), std::vector<std::string>{});
  EXPECT_NE(section("megahit-stats-table"), nullptr);
}

TEST_F(GroupLRead, MegahitMemoryAndNumbersAsStored) {
  found("megahit", "m5/d.log",
        "t - Memory used: 1073741824\n"
        "t - 99999999999999999999 contigs, total 1 bp, min 1 bp, max 1 bp, avg 1 bp, N50 1 bp\n");
  MegahitModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& d = m.samples.at("d");
  // Bytes are divided by 1024 * 1024: 1073741824 / 1048576 = 1024.0.
  EXPECT_EQ(d["megahit_mem"], 1024.0);
  // A count too large for 64 bits becomes 0, but the line still matches, so its other figures,
  // such as the 1 base, are read as usual.
  EXPECT_EQ(d["megahit_contigs"], 0);
  EXPECT_EQ(d["megahit_bases"], 1);
}

TEST_F(GroupLRead, MegahitVersionOnlyFindsNoSamples) {
  found("megahit", "m6/e.log", "t - MEGAHIT v1.2.9\n");
  MegahitModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  // The version is noted while the file is read, before it is known that no sample came of it, so
  // it remains after the error.
  EXPECT_EQ(m.base.versions.at("MEGAHIT").size(), 1u);
}

// The file name decides which table a file is, and the folder is the sample, so the two frequency
// files of results_S1 fill two maps under one key. A file of an unknown name adds no data.
TEST_F(GroupLRead, MapdamageTablesByName) {
  // Rows whose second field is missing or no number are left out: the header, "NA", the comment
  // and the lone "x". If nothing is left the result is nullopt, not an empty list, so a caller can
  // tell that the table was unusable.
  EXPECT_EQ(MapdamageModule::parse_misincorporation("pos\t5pC>T\n1\t0.25\n2\tNA\n3\t0.1\n# c\nx\n"),
            (std::vector<double>{0.25, 0.1}));
  EXPECT_EQ(MapdamageModule::parse_misincorporation("pos\tx\n1\t\n"), std::nullopt);
  found("mapdamage", "results_S1/5pCtoT_freq.txt", "pos\t5pC>T\n1\t0.25\n2\t0.125\n");
  found("mapdamage", "results_S1/3pGtoA_freq.txt", "pos\t3pG>A\n1\t0.5\n");
  // "+" goes to the forward table and any other strand mark to the reverse one, so "?" lands
  // beside "-". A repeated length keeps the last count, 7 and not 5 or 12, and a count that does
  // not parse is 0.
  found("mapdamage", "S2/lgdistribution.txt", "# c\nStd\tLength\tOccurences\n+\t30\t5\n-\t30\t6\n?\t31\tx\n+\t30\t7\n");
  found("mapdamage", "S3/other_freq.txt", "pos\tx\n1\t0.5\n");
  MapdamageModule m;
  ASSERT_FALSE(m.run().has_value());
  // The key holds the folder path, so it is read from the map instead of being written out here;
  // both frequency maps must use the same one.
  const std::string s1 = m.fivepCtoTfreq_data.begin()->first;
  EXPECT_NE(s1.find("results_S1"), std::string::npos);  // the folder path, nothing removed
  // The keys are the places in the list, counted from 0 and written as text; the position column
  // of the file is not used for them.
  EXPECT_EQ(m.fivepCtoTfreq_data.at(s1), (Json::parse(R"({"0": 0.25, "1": 0.125})")));
  EXPECT_EQ(m.threepGtoAfreq_data.at(s1), (Json::parse(R"({"0": 0.5})")));
  const std::string s2 = m.lgdist_fw_data.begin()->first;
  EXPECT_EQ(m.lgdist_fw_data.at(s2), (Json::parse(R"({"30": 7})")));
  EXPECT_EQ(m.lgdist_rv_data.at(s2), (Json::parse(R"({"30": 6, "31": 0})")));
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 2u);
  // General Statistics shows percentages with places counted from 1: 0.5 * 100 = 50 for the first
  // 3 prime base and 0.125 * 100 = 12.5 for the second 5 prime base. A place beyond the end of the
  // table gets no key.
  EXPECT_EQ(gs[0].rows[s1]["mapdamage-3 Prime1"], 50.0);
  EXPECT_FALSE(gs[0].rows[s1].contains("mapdamage-3 Prime2"));
  EXPECT_EQ(gs[1].rows[s1]["mapdamage-5 Prime2"], 12.5);
  EXPECT_EQ(gs[0].headers["mapdamage-3 Prime1"]["title"], "3 Prime G>A 1st base");
  const char* ids[] = {"mapdamage-threeprime_misinc_plot", "mapdamage-fiveprime_misinc_plot",
                       "mapdamage-length-distribution-Forward", "mapdamage-length-distribution-Reverse"};
  // The size has to be right before the loop indexes the sections. Their order is fixed, 3 prime
  // first, whatever the order in which the files came.
  ASSERT_EQ(rep().sections.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rep().sections[i].id, ids[i]);
  // The description has the true minus sign, U+2212; an ordinary hyphen would not match.
  EXPECT_NE(rep().sections[3].description.find("reverse strand (\u2212)"), std::string::npos);
  EXPECT_EQ(rep().data_sources["mapDamage"]["all_sections"].size(), 4u);  // every file, the unknown one too
}

TEST_F(GroupLRead, MapdamageOnlyFivePrime) {
  found("mapdamage", "S4/5pCtoT_freq.txt", "pos\t5pC>T\n1\t0.25\n");
  found("mapdamage", "S5/unknown.txt", "pos\tx\n1\t0.5\n");
  MapdamageModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "mapdamage-fiveprime_misinc_plot");
  MapdamageModule none;
  // The files and the report of the first half have to go before `none` runs, or the 5 prime table
  // of S4 would give it a sample. The base class is named so that just its clearing step runs in
  // the middle of the test.
  module_test::ModuleTest::TearDown();
  found("mapdamage", "S6/unknown.txt", "pos\tx\n1\t0.5\n");
  EXPECT_EQ(none.run(), std::optional<std::string>("ModuleNoSamplesFound"));
}

// The sample name comes from the "files provided:" line, but only when this is the first line of
// the report; otherwise the file name is used. The same figures are therefore given twice, with
// that line first and with it second.
TEST_F(GroupLRead, MethylqaFiguresAndNames) {
  LogRecorder logs;
  const std::string figures =
      "uniquely mappable reads (pair):\n 12\n"  // white space includes the line break
      "total base of uniquely mapped reads (pair) cover genome base (100): 1.2.5X\n"
      "C->T convertion rate in CpG context: 21.5%\n"
      "Times covered  Count  Percent \n1 10 50.0\n2 x y\n3 5\n4 9 1.0\n";
  // The folder, the trailing slash and ".bam" are all removed, which leaves "sample_A".
  found("methylqa", "q1/a.report", "files provided: /data/x/sample_A.bam/\n" + figures);
  found("methylqa", "q2/b.report", "other first line\nfiles provided: /data/y/sample_B.bam\n" + figures);
  found("methylqa", "q3/b.report", "uniquely mappable reads (pair): 7\n");
  found("methylqa", "q4/c.report", "not a report\n");
  MethylqaModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 2u);
  const Json& a = m.sample_data.at("sample_A");
  EXPECT_EQ(a["mappable_reads"], 12.0);
  EXPECT_TRUE(a["mappable_reads"].is_number_float());
  EXPECT_EQ(a["coverage"], 0.0);  // 1.2.5 is no number
  EXPECT_EQ(a["CG_percent_meth"], 21.5);
  EXPECT_FALSE(a.contains("CHH_count_meth"));
  // The comparison covers the whole record: the coverage and CpG figures of the first b are gone,
  // not merged into the later one.
  EXPECT_EQ(m.sample_data.at("b"), (Json::parse(R"({"mappable_reads": 7.0})")));  // the later b replaced the first
  // The histogram's rows up to the first short line; a row's numbers that do not parse are 0.
  EXPECT_EQ(m.coverage_counts.at("sample_A"), (Json::parse(R"({"1": 10, "2": 0})")));
  EXPECT_EQ(m.coverage_pct.at("sample_A"), (Json::parse(R"({"1": 50.0, "2": 0.0})")));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: b"), 1);
  // Sources under the files' own names ("a" for sample_A); c gave nothing.
  const auto& sources = rep().data_sources["methylQA"]["all_sections"];
  EXPECT_EQ(sources.size(), 2u);
  EXPECT_TRUE(sources.contains("a"));
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 1u);
  EXPECT_EQ(gs[0].headers.size(), 1u);
  EXPECT_EQ(gs[0].headers["coverage"]["suffix"], "X");
}

// From s sorted pairs, e single ends, u unmatched and d duplicates, the rate is d / (2s + e - u):
// for the first case 200 / (2000 + 50 - 10) = 200 / 2040. Unmatched reads are 2u = 20, and single
// ends are 50 - 20 = 30.
TEST_F(GroupLRead, SambambaCountsAndRates) {
  struct Case {
    const char* name;
    std::int64_t s, e, u, d;
    double rate;
    std::int64_t paired, single, unmatched;
  };
  // With pairs present the duplicates are taken off the paired reads, 2 * 1000 - 200 = 1800;
  // without pairs they come off the single ends, 500 - 50 = 450. Nothing is clamped, so 5 single
  // ends and 9 duplicates give -4 and 180%, and the empty case avoids 0 / 0 with a rate of 0.
  const Case cases[] = {
      {"paired", 1000, 50, 10, 200, 200.0 / 2040 * 100, 1800, 30, 20},
      {"single", 0, 500, 0, 50, 10.0, 0, 450, 0},
      {"empty", 0, 0, 0, 0, 0.0, 0, 0, 0},
      {"more_dups", 0, 5, 0, 9, 180.0, 0, -4, 0},
  };
  for (const Case& c : cases)
    found("sambamba/markdup", std::string(c.name) + "/" + c.name + ".log",
          "sambamba 0.8.2\nsorted " + std::to_string(c.s) + " end pairs\nand " + std::to_string(c.e) +
              " single ends (among them " + std::to_string(c.u) + " unmatched pairs)\nfound " + std::to_string(c.d) +
              " duplicates\n");
  LogRecorder logs;
  // The log stops before the duplicates line. A record needs all its fields, so the whole log is
  // skipped, including the version that had already been seen.
  found("sambamba/markdup", "cut/cut.log",
        "sambamba 0.9.1\nsorted 10 end pairs\nand 2 single ends (among them 1 unmatched");
  SambambaModule m;
  ASSERT_FALSE(m.run().has_value());
  // Equality shows both that every case gave a sample and that the cut log gave none.
  ASSERT_EQ(m.markdup_data.size(), std::size(cases));
  for (const Case& c : cases) {
    const Json& r = m.markdup_data.at(c.name);
    EXPECT_NEAR(r["duplicate_rate"].get<double>(), c.rate, 1e-9) << c.name;
    EXPECT_TRUE(r["duplicate_rate"].is_number_float()) << c.name;
    EXPECT_EQ(r["total_sorted_paired_end_reads"], c.paired) << c.name;
    EXPECT_EQ(r["total_single_end_reads"], c.single) << c.name;
    EXPECT_EQ(r["total_single_unmatched_reads"], c.unmatched) << c.name;
    EXPECT_EQ(r["duplicate_reads"], c.d) << c.name;
  }
  const auto debug = logs.at(LogLevel::Debug);
  // The message holds the path of the file, so only its beginning and end are compared.
  EXPECT_NE(std::find_if(debug.begin(), debug.end(),
                         [](const std::string& d) {
                           return d.rfind("Could not find all markdup fields for '", 0) == 0 &&
                                  d.find("cut.log' - skipping") != std::string::npos;
                         }),
            debug.end());
  EXPECT_EQ(m.base.versions.at("Sambamba").size(), 1u);  // 0.9.1 of the skipped log is not recorded
  const Json plot = plot_of(section("SambambaMarkdup"));
  EXPECT_EQ(plot["plot_type"], "bar_graph");
  // The order of the categories is the order of insertion; by name "duplicate_reads" would come
  // first.
  EXPECT_EQ(plot["samples"]["paired"].begin().key(), "total_sorted_paired_end_reads");
  EXPECT_EQ(plot["config"]["categories"]["duplicate_reads"]["name"], "Total Duplicate Reads");
}

// A file counts only if it is an object whose version starts with "deacon" in lower case. That
// drops c for its capital letter, d as an array and e as cut JSON, and leaves a and b.
TEST_F(GroupLRead, DeaconSummaries) {
  LogRecorder logs;
  found("deacon", "d1/a.json",
        R"({"version":"deacon 0.7.0","deplete":true,"seqs_out":5,"seqs_removed_proportion":0.5})");
  found("deacon", "d2/b.json", R"({"version":"deacon","deplete":"yes","seqs_out":1.5})");
  found("deacon", "d3/b.json", R"({"version":"deacon 1.0","deplete":false,"seqs_out":2})");
  found("deacon", "d4/c.json", R"({"version":"Deacon 0.7.0"})");
  found("deacon", "d5/d.json", "[1, 2]");
  found("deacon", "d6/e.json", R"({"version":"deacon 0.7.0","seqs)");
  DeaconModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.deacon_data.size(), 2u);
  const Json& a = m.deacon_data.at("a");
  // The record always has the full set of 11 keys: the file gives four of them and the rest are
  // filled with null, as seqs_in shows below.
  EXPECT_EQ(a.size(), 11u);
  // The flag is stored as text, "True" or "False", and not as a boolean.
  EXPECT_EQ(a["deplete"], "True");
  EXPECT_EQ(a["seqs_out"], 5);
  EXPECT_TRUE(a["seqs_in"].is_null());
  EXPECT_EQ(a["seqs_removed_proportion"], 0.5);  // not made a percentage
  EXPECT_EQ(m.deacon_data.at("b")["deplete"], "False");
  EXPECT_EQ(m.deacon_data.at("b")["seqs_out"], 2);
  const auto& versions = m.base.versions.at("Deacon");
  // The version of the first b stays recorded although its record was replaced. The bare "deacon"
  // leaves an empty version text.
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].second, "0.7.0");
  EXPECT_EQ(versions[1].second, "");
  EXPECT_EQ(versions[2].second, "1.0");
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);  // the replaced record, announced
  EXPECT_EQ(other_warnings(logs.at(LogLevel::Warn)).size(), 1u);
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Skipping file: not a Deacon report"), 1);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: b"), 1);
  EXPECT_TRUE(rep().sections.empty());
}

// The configured read-count unit names and scales the read columns of both modules.
TEST_F(GroupLRead, ReadColumnsFollowTheConfiguredReadCount) {
  {
    // The inner braces release the lock before the modules run, since code that takes the same
    // lock to read the settings would otherwise wait for ever. The settings must be in place
    // before run(), which builds the column titles from them.
    std::unique_lock lock(config::CONFIG().lock);
    auto& c = config::CONFIG().value;
    c.read_count_prefix = "K", c.read_count_desc = "thousands", c.read_count_multiplier = 0.001;
  }
  found("mtnucratio", "lib1/a.mtnuc.json", R"({"metadata":{"sample_name":"s"},"metrics":{"mtreads":1}})");
  found("mirtop", "r1/a.json", R"({"metrics":{"s1":{"isomiR_sum":1,"ref_miRNA_sum":1}}})");
  MtnucratioModule mt;
  ASSERT_FALSE(mt.run().has_value());
  MirtopModule mi;
  ASSERT_FALSE(mi.run().has_value());
  const auto& gs = rep().general_stats;
  // The entries follow the order of the runs: index 0 is mtnucratio and index 1 is mirtop. The
  // nucreads column has its header although the file has no such value.
  ASSERT_EQ(gs.size(), 2u);
  EXPECT_EQ(gs[0].headers["nucreads"]["title"], "K Genome reads");
  EXPECT_EQ(gs[0].headers["mtreads"]["description"], "Reads on the mitochondrial genome (thousands)");
  EXPECT_EQ(gs[0].headers["mtreads"]["modify"], 0.001);
  EXPECT_EQ(gs[1].headers["read_count"]["title"], "K Reads");
  EXPECT_EQ(gs[1].headers["ref_miRNA_sum"]["description"], "Read counts summed over all reference miRNAs (thousands)");
  EXPECT_EQ(gs[1].headers["isomiR_sum"]["modify"], 0.001);
}

// One file holds several samples, keyed by the names under "metrics". For each, read_count is
// isomiR_sum + ref_miRNA_sum and isomiR_perc is the first one's share of it; both are computed
// after the copy, so they win over keys of the same name in the file.
TEST_F(GroupLRead, MirtopMetricsAndShares) {
  LogRecorder logs;
  found("mirtop", "r1/a.json",
        R"({"meta":{"version":"vv1.2"},"metrics":{"s1":{"isomiR_sum":1,"ref_miRNA_sum":1},)"
        R"("s2":5,"s3":{"isomiR_sum":"25","ref_miRNA_sum":10},"s4":{"isomiR_sum":0,"ref_miRNA_sum":0},)"
        R"("s5":{"isomiR_sum":1.5,"ref_miRNA_sum":-4.5e1,"read_count":"x","iso_3p_sum":7}}})");
  found("mirtop", "r2/b.json", R"({"metrics":{"s1":{"isomiR_sum":25,"ref_miRNA_sum":75,"isomiR_count":3}}})");
  found("mirtop", "r3/c.json", R"({"meta":{"version":"v2"},"metrics":{"s6)");
  found("mirtop", "r4/d.json", R"({"meta":{"version":3},"metrics":[{"s7":{}}]})");
  MirtopModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.mirtop_data.size(), 5u);
  const Json& s1 = m.mirtop_data.at("s1");  // the later file's entry
  // Taken from r2 alone: 25 + 75 = 100 and 25 / 100 * 100 = 25. The 1 and 1 of the first file have
  // no part in it.
  EXPECT_EQ(s1, (Json::parse(R"({"isomiR_sum": 25, "ref_miRNA_sum": 75, "isomiR_count": 3, "read_count": 100.0, )"
                             R"("isomiR_perc": 25.0})")));
  EXPECT_TRUE(s1["read_count"].is_number_float());
  // An entry that is not an object still makes a sample, with both sums counted as 0.
  EXPECT_EQ(m.mirtop_data.at("s2"), (Json::parse(R"({"read_count": 0.0, "isomiR_perc": 0.0})")));
  EXPECT_EQ(m.mirtop_data.at("s3")["read_count"], 10.0);  // a count in quotes is 0
  EXPECT_EQ(m.mirtop_data.at("s3")["isomiR_perc"], 0.0);
  EXPECT_EQ(m.mirtop_data.at("s4")["isomiR_perc"], 0.0);
  const Json& s5 = m.mirtop_data.at("s5");
  // 1.5 + (-45) = -43.5. The total is not above zero, so the share is 0, just as for s4 with its
  // total of 0; 1.5 / -43.5 is not worked out.
  EXPECT_EQ(s5["read_count"], -43.5);  // replaces the file's own key
  EXPECT_EQ(s5["isomiR_perc"], 0.0);
  EXPECT_EQ(s5["iso_3p_sum"], 7);
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: s1"), 1);
  EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                          [](const std::string& d) { return d.rfind("Could not parse mirtop JSON: ", 0) == 0; }),
            1);
  const auto& versions = m.base.versions.at("mirtop");
  ASSERT_EQ(versions.size(), 1u);  // both "v" gone; b had no meta, d's version is no text
  EXPECT_EQ(versions[0].second, "1.2");
  // The version is filed under the first sample of its file, though the file holds five.
  EXPECT_EQ(versions[0].first, std::optional<std::string>("s1"));
  // Under the files' own names, not the metrics' samples.
  const auto& sources = rep().data_sources["mirtop"]["all_sections"];
  EXPECT_EQ(sources.size(), 2u);
  EXPECT_TRUE(sources.contains("a"));
  EXPECT_TRUE(sources.contains("b"));
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 1u);
  std::vector<std::string> columns;
  for (auto it = gs[0].headers.begin(); it != gs[0].headers.end(); ++it) columns.push_back(it.key());
  EXPECT_EQ(columns, (std::vector<std::string>{"isomiR_perc", "isomiR_sum", "read_count", "ref_miRNA_sum"}));
  const Json& reads = gs[0].headers["read_count"];
  EXPECT_EQ(reads["title"], "M Reads");
  EXPECT_EQ(reads["description"], "Total read counts - both isomiRs and reference miRNA (millions)");
  EXPECT_EQ(reads["modify"], 0.000001);
  EXPECT_EQ(reads["shared_key"], "read_count");
  EXPECT_EQ(gs[0].headers["ref_miRNA_sum"]["title"], "M Ref miRNA reads");
  EXPECT_EQ(gs[0].headers["isomiR_perc"]["max"], 100);
  // The limit of the axis is the integer 100, and the percentage column has no "modify" because
  // the read-count factor applies to counts only.
  EXPECT_TRUE(gs[0].headers["isomiR_perc"]["max"].is_number_integer());
  EXPECT_FALSE(gs[0].headers["isomiR_perc"].contains("modify"));
  const char* ids[] = {"mirtop_read_count_plot", "mirtop_unique_read_count_plot", "mirtop_mean_read_count_plot"};
  ASSERT_EQ(rep().sections.size(), 3u);
  // The sections are there with their ids in a fixed order, but their plots are empty texts, so
  // plot_of() would give null for them.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rep().sections[i].id, ids[i]);
    EXPECT_TRUE(rep().sections[i].plot.empty());
  }
  EXPECT_EQ(rep().sections[1].name, "IsomiR unique read counts");
  EXPECT_EQ(rep().sections[2].anchor, "mirtop_mean_read_count");
  EXPECT_EQ(raw("mirtop", "reportfold_mirtop").size(), 5u);
}

// A version does not make a sample: the first file is cut short, and the second is valid but has
// no entry under "metrics".
TEST_F(GroupLRead, MirtopBrokenOnlyFindsNoSamples) {
  found("mirtop", "r5/e.json", "{\"meta\":{\"version\":\"v1\"},");
  found("mirtop", "r6/f.json", R"({"meta":{"version":"v1"},"metrics":{}})");
  MirtopModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().sections.empty());
}

// A count line is the number, a tab and a known label, with leading tabs and trailing blanks
// allowed. The number may use an exponent, "1e2" being 100, and is stored as floating point.
TEST_F(GroupLRead, BuscoSummaryLines) {
  struct Case {
    const char* line;
    const char* key;
    Json value;  // null: the key is not set
  };
  const Case cases[] = {
      {"\t122\tComplete BUSCOs (C)\t\t\t   ", "complete", 122.0},  // as the summary indents it
      {"122\tComplete BUSCOs (C)", "complete", 122.0},
      {"0\tComplete and duplicated BUSCOs (D)", "complete_duplicated", 0.0},
      {"\t\tFragmented BUSCOs (F)", "fragmented", Json()},  // no count
      {"12 Missing BUSCOs (M)", "missing", Json()},         // no tab: the whole line is no number
      {"\t1e2\tTotal BUSCO groups searched", "total", 100.0},
      {"\t5\tComplete and single-copy BUSCOs (S)", "complete_single_copy", 5.0},
  };
  for (const Case& c : cases) {
    // Each case needs a clean start, because the path stays the same and a file left from the case
    // before would give a sample where none is expected.
    module_test::ModuleTest::TearDown();
    found("busco", "b/short_summary.txt", std::string("# BUSCO version is: 5.4.4\n") + c.line + "\n");
    BuscoModule m;
    const bool set = !c.value.is_null();
    // The version line alone is no sample, so a count line that is not accepted makes the run fail
    // with an error name; that is how an unset key shows.
    EXPECT_EQ(m.run().has_value(), !set) << c.line;
    if (!set) continue;
    const Json& r = m.busco_data.at("b");
    // The record must hold this one key and nothing else, so a label matched twice, for example
    // "Complete BUSCOs" inside a longer one, would be noticed.
    EXPECT_EQ(r, (Json{{c.key, c.value}})) << c.line;
  }
}

// The folder names the sample, so the two summaries in asm compete for one record. The date is cut
// from the lineage only in its bracketed form, which is why "no date" stays in the second one.
TEST_F(GroupLRead, BuscoLineageVersionsAndFolders) {
  LogRecorder logs;
  found("busco", "asm/short_summary.a.txt",
        "# BUSCO version is: 5.4.4 \n# The lineage dataset is: bacteria_odb10 (Creation date: 2024-01-08)\n"
        "\t3\tFragmented BUSCOs (F)\n\tnan\tMissing BUSCOs (M)\n");
  found("busco", "asm/short_summary.b.txt",
        "# BUSCO version is: 5.4.4\n# BUSCO version is: 5.5.0\n# The lineage dataset is: archaea_odb10 no date\n"
        "\t10\tComplete BUSCOs (C)\n");
  found("busco", "ver/short_summary.c.txt", "# BUSCO version is: 6.0.0\n");
  BuscoModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.busco_data.size(), 1u);  // two lineages of one folder: the later replaced the first whole
  // Nothing of the first summary survives, neither its 3 fragmented nor its missing value.
  EXPECT_EQ(m.busco_data.at("asm"), (Json::parse(R"({"lineage_dataset": "archaea_odb10 no date", "complete": 10.0})")));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: asm"), 1);
  std::vector<std::string> versions;
  for (const auto& v : m.base.versions.at("BUSCO")) versions.push_back(v.second);
  // 5.4.4 stands in both files of asm but is listed once, and a file with two version lines adds
  // both.
  EXPECT_EQ(versions, (std::vector<std::string>{"5.4.4", "5.5.0", "6.0.0"}));  // the version-only file too
  const auto& sources = rep().data_sources["BUSCO"]["all_sections"];
  EXPECT_EQ(sources.size(), 2u);
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 1u);
  std::vector<std::string> columns;
  for (auto it = gs[0].headers.begin(); it != gs[0].headers.end(); ++it) columns.push_back(it.key());
  // The lineage and the total have no column here; they are only part of the record.
  EXPECT_EQ(columns, (std::vector<std::string>{"complete", "complete_duplicated", "complete_single_copy", "fragmented",
                                               "missing"}));
  EXPECT_EQ(gs[0].headers["complete"]["hidden"], true);
  EXPECT_FALSE(gs[0].headers["missing"].contains("hidden"));
  EXPECT_FALSE(gs[0].headers["complete_single_copy"].contains("hidden"));
  EXPECT_EQ(gs[0].headers["complete_single_copy"]["description"], "Number of complete and single-copy BUSCOs");
  EXPECT_EQ(gs[0].headers["fragmented"]["min"], 0);
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_EQ(raw("busco", "busco").size(), 1u);
}

TEST_F(GroupLRead, BuscoFirstLineLineageAndNotFinite) {
  found("busco", "x/short_summary.txt",
        "# The lineage dataset is: # The lineage dataset is: fungi_odb10 (Creation date: x) (Creation date: y)\n"
        "inf\tMissing BUSCOs (M)\n");
  BuscoModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& r = m.busco_data.at("x");
  // The marker is removed each time it is repeated at the front, and the text is cut at the first
  // bracketed date, not the last.
  EXPECT_EQ(r["lineage_dataset"], "fungi_odb10");
  // "inf" is a number JSON cannot hold, so the key is set to null; a line without a usable number
  // would leave no key.
  EXPECT_TRUE(r["missing"].is_null());
  EXPECT_TRUE(r.contains("missing"));
  EXPECT_FALSE(m.base.versions.count("BUSCO"));
}

// A line needs the right label, a number with correct thousands commas and the unit "bp"; the
// reads in brackets are optional. "1,5000" and "12,34" are rejected as a whole, while a number
// beyond 64 bits matches and becomes 0 with its reads still taken.
TEST_F(GroupLRead, TrimGaloreWrittenLines) {
  struct Case {
    const char* line;
    Json bp, reads;  // null: not set
  };
  const Case cases[] = {
      {"Total written (filtered):          750 bp (75.0%)", 750, Json()},
      {"Total written (filtered):        1,500 bp (96.6%)", 1500, Json()},  // as the report prints it
      {"Total written (filtered): 900 bp (in 12 reads)", 900, 12},
      {"Total written (filtered): 147,230 bp (in 1,985 reads)", 147230, 1985},
      {"Total written (filtered): 99999999999999999999 bp (in 3 reads)", 0, 3},
      {"Total written (filtered): 1,5000 bp (1.0%)", Json(), Json()},
      {"Total written (filtered): 12,34 bp", Json(), Json()},
      {"Total written (filtered):    2900", Json(), Json()},  // cut before its unit
      {"Total basepairs processed:   302,000 bp", Json(), Json()},
  };
  for (const Case& c : cases) {
    module_test::ModuleTest::TearDown();
    // The reports are given Windows line ends, so the carriage return must not spoil the match at
    // the end of a line.
    found("trim_galore", "lib/r_trimming_report.txt", std::string("=== Summary ===\r\n") + c.line + "\r\n");
    TrimGaloreModule m;
    const bool set = !c.bp.is_null();
    EXPECT_EQ(m.run().has_value(), !set) << c.line;
    if (!set) continue;
    // The reads are added only if the case has them, so a key with null in place of a missing key
    // would fail the comparison.
    Json expected = {{"processed_bp", c.bp}};
    if (!c.reads.is_null()) expected["processed_reads"] = c.reads;
    EXPECT_EQ(m.trim_galore_data.at("lib"), expected) << c.line;
  }
}

// R1 and R2 lie in one folder and so share the sample "pe". Within a report each line sets only
// what it holds: the last line of R2 sets 880 bp, and the 1 read comes from the line before it,
// not from the 12 of R1.
TEST_F(GroupLRead, TrimGaloreFoldersTableAndColumns) {
  LogRecorder logs;
  found("trim_galore", "pe/pe_R1_trimming_report.txt", "Total written (filtered): 900 bp (in 12 reads)\n");
  found("trim_galore", "pe/pe_R2_trimming_report.txt",
        "Total written (filtered): 1 bp (in 1 reads)\nTotal written (filtered): 880 bp (88.0%)\n");
  found("trim_galore", "empty/e_trimming_report.txt", "=== Summary ===\n");
  TrimGaloreModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.trim_galore_data.size(), 1u);
  // The later report of the folder replaced the first whole, with no message; its later line won.
  EXPECT_EQ(m.trim_galore_data.at("pe"), (Json::parse(R"({"processed_bp": 880, "processed_reads": 1})")));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                          [](const std::string& d) { return d.find("Duplicate") != std::string::npos; }),
            0);
  EXPECT_TRUE(m.base.versions.empty());
  // Both reports of the folder are sources, though only the later one is in the record.
  EXPECT_EQ(rep().data_sources["Trim Galore!"]["all_sections"].size(), 2u);
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 1u);
  std::vector<std::string> columns;
  for (auto it = gs[0].headers.begin(); it != gs[0].headers.end(); ++it) columns.push_back(it.key());
  EXPECT_EQ(columns, (std::vector<std::string>{"processed_bp", "processed_reads"}));
  EXPECT_EQ(gs[0].headers["processed_bp"]["shared_key"], "base_count");
  EXPECT_EQ(gs[0].headers["processed_reads"]["title"], "Reads");
  ASSERT_EQ(rep().sections.size(), 1u);
  const Section& s = rep().sections[0];
  EXPECT_EQ(s.id, "trim_galore-stats");
  EXPECT_EQ(s.anchor, "trim_galore");
  // The plot is compared as text, so the order of the keys, the lack of spaces and the integers
  // without ".0" are all part of the check.
  EXPECT_EQ(s.plot, R"({"plot_type":"table","data":{"pe":{"processed_bp":880,"processed_reads":1}},)"
                    R"("config":{"id":"trim_galore-stats-table","title":"Trim Galore!: Statistics"}})");
  EXPECT_EQ(raw("trim_galore", "reportfold_trim_galore").size(), 1u);
}

TEST_F(GroupLRead, TrimGaloreWithoutFilesFindsNoSamples) {
  TrimGaloreModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
}

// ---- sincei: a column name the header repeats

TEST_F(GroupLRead, SinceiRepeatedColumnNameKeepsOneValuePerRow) {
  struct Case {
    const char* table;
    double filtered;  // the median of "Filtered"
  };
  // In the first case the upper median of 10 and 30 is 30; all four numbers, 1 2 10 30, would give
  // 10. In the second the values 1, 2, 3 of the earlier column give 2.
  const Case cases[] = {
      // The later column stands: 10 and 30 (not the median of 1, 2, 10, 30).
      {"cell\tFiltered\tFiltered\na\t1\t10\nb\t2\t30\n", 30.0},
      // A later field that does not parse leaves the earlier one.
      {"cell\tFiltered\tFiltered\na\t1\tx\nb\t2\tx\nc\t3\tx\n", 2.0},
      // Each name once: every row's value counts.
      {"cell\tFiltered\na\t1\nb\t2\nc\t3\nd\t4\n", 3.0},
  };
  for (const Case& c : cases) {
    // The three tables use the same path and sample name, so the report is reset before each one
    // is handed over.
    rep().reset();
    found("sincei/scFilterStats", "f/s1", c.table);
    SinceiModule m;
    ASSERT_FALSE(m.run().has_value()) << c.table;
    EXPECT_EQ(m.filter_data.at("s1")["Filtered"], c.filtered) << c.table;
  }
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
