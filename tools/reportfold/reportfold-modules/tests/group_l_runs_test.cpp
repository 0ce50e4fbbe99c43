// The whole program on each group L module's fixtures, checked in the data folder's tables.

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

const fs::path kGroupLFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_l";

// GoogleTest builds a new GroupLRuns for each TEST_F, and the constructor hands RunsTest this
// group's fixture folder. Each test prepares its input under here.path first and calls run() after
// that, because the run can only pick up files that already exist. The exit code is checked with
// ASSERT, so a failed run stops the test before it reads tables that may not have been written.
class GroupLRuns : public module_test::RunsTest {
 protected:
  GroupLRuns() : RunsTest(kGroupLFixtures) {}
};

// Mixes paired-end, single-end and cut logs, so that one run shows which fields survive a cut and
// which plot each kind of sample goes to.
TEST_F(GroupLRuns, Bowtie2) {
  stage("bowtie2");
  const std::string whole = slurp(here.path / "data/run1/sampleA.log");
  // Cut inside the breakdown: still a sample, without a rate.
  const std::size_t summary = whole.find("10000 reads");
  // The copy starts at "10000 reads", dropping whatever stood before it, and ends ten characters
  // into the first "aligned concordantly exactly", that is after "aligned co". The counts before
  // that line stay readable, which is why sampleC has paired_aligned_none below but an empty
  // paired_aligned_one.
  here.write("data/run3/sampleC.log", whole.substr(summary, whole.find("aligned concordantly exactly") + 10 - summary));
  // Cut before its first count: found by its total line, but gives nothing usable beyond it.
  here.write("data/run4/sampleD.log", "12 reads; of th");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  // Comparing find() with npos asks for the text to be absent: the run has to succeed without this
  // count line in its error output. The same form is used in the other tests, so do not read it as
  // a check that the line is printed.
  EXPECT_EQ(ran.err.find("Found 3 bowtie2 reports"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats["sampleA_R1"]["bowtie2-overall_alignment_rate"], "96.7");
  EXPECT_EQ(stats["sampleB"]["bowtie2-overall_alignment_rate"],
            "90.0");  // Windows line endings; the cleaning rules drop ".bowtie2"
  // Indexing yields an empty string for an absent cell as well as for an empty one, so this
  // accepts either. It also adds an absent key to the table, which is why row counts should be
  // asserted before a table is indexed.
  EXPECT_EQ(stats["sampleC"]["bowtie2-overall_alignment_rate"], "");
  auto raw_table = read_table(data() / "reportfold_bowtie2.txt");
  // sampleA_R1, sampleB and sampleC make up the three rows; sampleD was cut too early to earn one.
  ASSERT_EQ(raw_table.size(), 3u);
  // The expected 285.5 shows that the halved mate count keeps its fraction, while the plain counts
  // are written without a decimal point.
  module_test::expect_cells(raw_table, {{"sampleA_R1", "paired_aligned_discord_one", "34"},
                                        {"sampleA_R1", "paired_aligned_mate_one_halved", "285.5"},
                                        {"sampleB", "unpaired_aligned_one", "4000"},
                                        {"sampleC", "paired_aligned_none", "650"},
                                        {"sampleC", "paired_aligned_one", ""}});
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("bowtie2-align-se"), std::string::npos);
  EXPECT_NE(html.find("bowtie2-align-pe"), std::string::npos);
  // The bar plots are drawn by the page from the plot data, not shown as their JSON text.
  EXPECT_NE(html.find("data-plot=\"bowtie2_pe_plot\""), std::string::npos);
  EXPECT_EQ(html.find("\"plot_type\":\"bar\""), std::string::npos);
  const Json plots = Json::parse(slurp(data() / "reportfold_data.json"))["report_plot_data"];
  ASSERT_TRUE(plots.contains("bowtie2_pe_plot"));
  EXPECT_EQ(plots["bowtie2_pe_plot"]["datasets"].size(), 6u);
  // Only sampleB carries unpaired counts, so the single-end plot must list it alone and leave the
  // paired samples out.
  EXPECT_EQ(plots["bowtie2_se_plot"]["samples"], Json::parse(R"(["sampleB"])"));
}

// One intact page and one with broken embedded JSON are both matched by file name; only the intact
// one may leave a row.
TEST_F(GroupLRuns, Spaceranger) {
  stage("spaceranger");
  const std::string whole = slurp(here.path / "data/slideA/web_summary.html");
  // Everything from the "cells" key onward is dropped, so the JSON embedded in the page never
  // closes and slideB cannot be parsed.
  here.write("data/slideB/web_summary.html", whole.substr(0, whole.find("\"cells\"")));  // the JSON cut
  here.write("reportfold_config.yaml", "sp:\n  spaceranger/count_html:\n    fn: \"web_summary.html\"\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 Space Ranger reports"), std::string::npos) << ran.err;
  auto raw_table = read_table(data() / "spaceranger_count.txt");
  // This has to be an ASSERT: the next line dereferences begin(), which is undefined on an empty
  // table.
  ASSERT_EQ(raw_table.size(), 1u);
  const auto& r = raw_table.begin()->second;
  // Figures that the page gives as numbers come out in floating-point form, so even a whole count
  // such as 2987 is expected with ".0".
  EXPECT_EQ(r.at("Number of Spots Under Tissue"), "2987.0");
  EXPECT_EQ(r.at("Median Genes per Spot"), "3210.0");
  EXPECT_EQ(r.at("Number of Reads"), "182906432.0");
  EXPECT_EQ(r.at("Valid Barcodes"), "0.975");
  EXPECT_EQ(r.at("Fraction Reads in Spots Under Tissue"), "0.912");
  EXPECT_EQ(r.at("Reads Mapped to Genome"), "0.943");
  // count() is used here because at() would throw on an absent column, and the absence is exactly
  // what is expected.
  EXPECT_FALSE(r.count("Mean Reads per Spot"));  // "61,234" is not a number
  EXPECT_FALSE(r.count("Sequencing Saturation"));
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 1u);
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("Space Ranger\t2.1.0"), std::string::npos) << versions;
  EXPECT_EQ(versions.find("9.9.9"), std::string::npos) << versions;
}

// Two kinds of report, read filtering and count QC, have to meet in one general statistics row for
// s1.
TEST_F(GroupLRuns, Sincei) {
  stage("sincei");
  // The header names three columns but the only data row stops after two cells, "AAAC" and "10".
  // The whole file is then expected to count for nothing: no s2 row in the table and no s2 entry
  // in the sources.
  here.write("data/cells/s2.scFilterStats.tsv", "cell\tTotal_sampled\tFiltered\nAAAC\t10");  // cut in a row
  // Besides the two name patterns, the configuration adds both report suffixes to the name
  // cleaning. Without that, the filter and count files of one sample would keep different names,
  // and the s1 row checked at the end could not hold cells from both.
  here.write("reportfold_config.yaml",
             "sp:\n  sincei/scFilterStats:\n    fn: \"*.scFilterStats.tsv\"\n  sincei/scCountQC:\n    fn: "
             "\"*.scCountQC.tsv\"\nextra_fn_clean_exts:\n  - \".scFilterStats\"\n  - \".scCountQC\"\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 sincei reports"), std::string::npos) << ran.err;
  auto filter = read_table(data() / "sincei_read_filtering.txt");
  ASSERT_EQ(filter.size(), 1u);
  module_test::expect_cells(filter, {{"s1", "N_entries", "3.0"},
                                     {"s1", "Total_sampled", "200.0"},
                                     {"s1", "Low_MAPQ", "9.0"},  // " 7" does not count
                                     {"s1", "Wrong_motif", "2.0"},
                                     {"s1", "pct_filtered", "15.0"}});
  auto count = read_table(data() / "sincei_count_qc.txt");
  module_test::expect_cells(
      count,
      {{"s1", "n_genes_by_counts", "1500.0"}, {"s1", "total_counts", "5000.0"}, {"s1", "gini_coefficient", "0.7"}});
  // pct_filtered comes from the filtering report and n_genes_by_counts from the count report, so
  // finding both under s1 proves that the two were joined.
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  module_test::expect_cells(stats,
                            {{"s1", "sincei-pct_filtered", "15.0"}, {"s1", "sincei-n_genes_by_counts", "1500.0"}});
  // A file that yields no row must not be named as a source either; the source list and the tables
  // have to agree.
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("s2"), std::string::npos);
}

TEST_F(GroupLRuns, Mtnucratio) {
  stage("mtnucratio");
  const std::string whole = slurp(here.path / "data/libX/libX.mtnuc.json");
  // Half of the text is enough to leave the JSON object unclosed, whatever the exact length of the
  // fixture.
  here.write("data/libY/libY.mtnuc.json", whole.substr(0, whole.size() / 2));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 mtnucratio reports"), std::string::npos) << ran.err;
  auto raw_table = read_table(data() / "reportfold_mtnucratio.txt");
  ASSERT_EQ(raw_table.size(), 1u);
  // The row is called libX_sorted although the file is libX.mtnuc.json, so the sample name
  // expected here is not simply the cleaned file name.
  EXPECT_EQ(raw_table["libX_sorted"]["mt_genome_length"], "16569");
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats["libX_sorted"]["mtnucratio-mt_nuc_ratio"], "0.245");
  // Only presence is checked: an absent column and an empty cell both read as "" and both fail
  // here.
  EXPECT_NE(stats["libX_sorted"]["mtnucratio-mtreads"], "");
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("mtnucratio\t0.7"), std::string::npos) << versions;
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("libY"), std::string::npos);
}

// Covers the *.selfRG reports, which this test selects by file name through its own configuration.
TEST_F(GroupLRuns, Verifybamid) {
  stage("verifybamid");
  const std::string whole = slurp(here.path / "data/NA12878/NA12878.selfRG");
  // Cutting at the last tab removes the final cell, so the row holds fewer cells than its header
  // has columns. Such a file must give neither a row nor a source entry.
  here.write("data/NA19240/NA19240.selfRG", whole.substr(0, whole.rfind('\t')));  // its data line cut short
  here.write("reportfold_config.yaml", "sp:\n  verifybamid:\n    fn: \"*.selfRG\"\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 VerifyBAMID reports"), std::string::npos) << ran.err;
  auto raw_table = read_table(data() / "reportfold_verifybamid.txt");
  ASSERT_EQ(raw_table.size(), 1u);
  module_test::expect_cells(raw_table, {{"NA12878", "chip_pc", "0.0123"}, {"NA12878", "alpha", "0.0045"}});
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("NA19240"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("verifybamid-stats"), std::string::npos);
}

// The tool's own results name their nineteen columns in a "#SEQ_ID" header; the built-in pattern
// finds them, and the two contamination fractions fill their per-cent columns (NA leaves a cell empty).
TEST_F(GroupLRuns, VerifybamidSelfSm) {
  // FREEMIX is the seventh column and CHIPMIX the twelfth. Any edit to the rows below must keep
  // nineteen cells, or the values slide under other headings.
  const std::string header =
      "#SEQ_ID\tRG\tCHIP_ID\t#SNPS\t#READS\tAVG_DP\tFREEMIX\tFREELK1\tFREELK0\tFREE_RH\tFREE_RA\tCHIPMIX\t"
      "CHIPLK1\tCHIPLK0\tCHIP_RH\tCHIP_RA\tDPREF\tRDPHET\tRDPALT\n";
  here.write("data/HG00096/HG00096.selfSM",
             header +
                 "HG00096\tALL\tNA\t9892\t20005\t2.02231\t0.0125\t-1.00\t-1.00\tNA\tNA\tNA\tNA\tNA\tNA\tNA\t"
                 "NA\tNA\tNA\n");
  here.write("data/NA12878/NA12878.selfSM",
             header +
                 "NA12878\tALL\tNA12878\t1613\t2290\t1.42\t0.0025\t1980.28\t1980.33\tNA\tNA\t0.5\t1979.77\t"
                 "1980.33\tNA\tNA\tNA\tNA\tNA\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 VerifyBAMID reports"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // The fraction 0.0125 is shown as a percentage, 0.0125 * 100 = 1.25. The comparison is numeric
  // with a tolerance because the multiplication may leave a rounding error in the printed digits.
  // std::stod throws on an empty cell, so an absent value fails the test too.
  EXPECT_NEAR(std::stod(stats["HG00096"]["verifybamid-FREEMIX"]), 1.25, 1e-9);
  // CHIPMIX is NA for this sample, so its cell stays empty instead of turning into 0; the other
  // sample's 0.5 becomes 50.
  EXPECT_EQ(stats["HG00096"]["verifybamid-CHIPMIX"], "");
  EXPECT_NEAR(std::stod(stats["NA12878"]["verifybamid-FREEMIX"]), 0.25, 1e-9);
  EXPECT_NEAR(std::stod(stats["NA12878"]["verifybamid-CHIPMIX"]), 50.0, 1e-9);
}

// The assembler's logs have no built-in search pattern: a user's configuration finds them by
// their first lines.
constexpr std::string_view kMegahitPattern = "  megahit:\n    contents: \" - MEGAHIT v\"\n    num_lines: 3\n";

TEST_F(GroupLRuns, Megahit) {
  // The assembler's own layout: every run folder holds one "log", found by its first lines.
  stage("megahit", kMegahitPattern);
  // The text is read before the rename, since the old path no longer exists afterwards. With the
  // file called just "log", the expected sample name asm1 can only come from its folder.
  const std::string whole = slurp(here.path / "data/asm1/megahit.log");
  fs::rename(here.path / "data/asm1/megahit.log", here.path / "data/asm1/log");
  // " - 212 contigs" is 14 characters long, so a length of 20 past its start keeps six more
  // characters and breaks the line off inside the statistics.
  here.write("data/asm2/log", whole.substr(0, whole.find(" - 212 contigs") + 20));  // cut in the statistics
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 megahit reports"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  module_test::expect_cells(stats, {{"asm1", "megahit-megahit_contigs", "212"},
                                    {"asm1", "megahit-megahit_n50", "98765"},
                                    {"asm1", "megahit-megahit_avg_contig", "24167"}});
  auto raw_table = read_table(data() / "reportfold_megahit.txt");
  module_test::expect_cells(raw_table, {{"asm1", "megahit_time", "573.412301"},
                                        {"asm1", "megahit_mem", "14717.8125"},
                                        {"asm2", "megahit_contigs", ""}});  // the cut line is no statistics line
  // The memory figure is still read from asm2, so a log with a cut statistics line keeps its row
  // and loses only the contig figures.
  EXPECT_NE(raw_table["asm2"]["megahit_mem"], "");
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("MEGAHIT\t1.2.9"), std::string::npos) << versions;
}

// Logs named after their samples in one folder give one row each, named by the file (cleaned of
// ".log" only, as the built-in cleaning rules go); the assembler's default "log" in run folders of one name is named by
// the folder that tells them apart. The sources list agrees with the rows.
TEST_F(GroupLRuns, MegahitSampleNames) {
  stage("megahit", kMegahitPattern);
  const std::string whole = slurp(here.path / "data/asm1/megahit.log");
  // The fixture text is already held in whole, so the staged data can be cleared; the run then
  // sees just the six logs written below.
  fs::remove_all(here.path / "data");
  // Returns a copy of the log with another contig count. The offset 3 skips " - " and the next
  // three characters, "212", are replaced. Each log gets its own number, so a row that shows 404
  // can only have come from the file written with 404.
  const auto log_of = [&](const std::string& contigs) {
    std::string text = whole;
    text.replace(text.find(" - 212 contigs") + 3, 3, contigs);
    return text;
  };
  here.write("data/megahit/A.megahit.log", log_of("101"));
  here.write("data/megahit/B.megahit.log", log_of("202"));
  here.write("data/megahit/C.megahit.log", log_of("303"));
  // D and E both hold a folder called megahit_out, so that name cannot tell them apart and the
  // folder above it is expected as the sample name. F_run holds its log directly and is named by
  // that folder itself.
  here.write("data/D/megahit_out/log", log_of("404"));
  here.write("data/E/megahit_out/log", log_of("505"));
  here.write("data/F_run/log", log_of("606"));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 6 megahit reports"), std::string::npos) << ran.err;
  auto raw_table = read_table(data() / "reportfold_megahit.txt");
  // Six rows for six logs: if two logs were given the same name, one would overwrite the other and
  // the count would drop.
  ASSERT_EQ(raw_table.size(), 6u);
  module_test::expect_cells(raw_table, {{"A.megahit", "megahit_contigs", "101"},
                                        {"B.megahit", "megahit_contigs", "202"},
                                        {"C.megahit", "megahit_contigs", "303"},
                                        {"D", "megahit_contigs", "404"},
                                        {"E", "megahit_contigs", "505"},
                                        {"F_run", "megahit_contigs", "606"}});
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats["B.megahit"]["megahit-megahit_contigs"], "202");
  std::map<std::string, std::string> sources;
  std::istringstream lines(slurp(data() / "reportfold_sources.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    // The sample name is taken from the third cell and the path from the fourth. The size test
    // comes first so that shorter lines are never indexed out of range, and the name test leaves
    // out the header and other modules' lines.
    if (cells.size() == 4 && cells[0] == "MEGAHIT") sources[cells[2]] = cells[3];
  }
  ASSERT_EQ(sources.size(), 6u);
  // Only the end of the path is compared, because its beginning depends on where the test's
  // working folder lies.
  EXPECT_TRUE(sources["A.megahit"].ends_with("/data/megahit/A.megahit.log")) << sources["A.megahit"];
  EXPECT_TRUE(sources["C.megahit"].ends_with("/data/megahit/C.megahit.log")) << sources["C.megahit"];
  EXPECT_TRUE(sources["E"].ends_with("/data/E/megahit_out/log")) << sources["E"];
  EXPECT_TRUE(sources["F_run"].ends_with("/data/F_run/log")) << sources["F_run"];
}

// results_S1 is intact, while both files of results_S2 break off inside a row, so results_S2 must
// not appear as a sample at all.
TEST_F(GroupLRuns, Mapdamage) {
  stage("mapdamage");
  const std::string whole = slurp(here.path / "data/results_S1/lgdistribution.txt");
  fs::create_directories(here.path / "data/results_S2");
  // The text is cut before "+\t30" and "+\t3" is put back, which equals a cut after the first
  // digit of the length. Taken at face value, the last row would claim length 3 and have no
  // further cell.
  here.write("data/results_S2/lgdistribution.txt", whole.substr(0, whole.find("+\t30")) + "+\t3");  // cut in a row
  // The only data row has a position but nothing after the tab, so this file has no usable
  // frequency.
  here.write("data/results_S2/5pCtoT_freq.txt", "pos\t5pC>T\n1\t");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found mapDamage reports: 3pG>A=1, 5pC>T=1, fw=1, rv=1"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  module_test::expect_cells(stats, {{"results_S1", "mapdamage-mapdamage-5 Prime1", "25.0"},
                                    {"results_S1", "mapdamage-mapdamage-5 Prime2", "12.5"},
                                    {"results_S1", "mapdamage-mapdamage-3 Prime1", "25.0"}});
  // count() leaves the table unchanged, whereas indexing with results_S2 would create the very row
  // that must not exist.
  EXPECT_FALSE(stats.count("results_S2"));
  EXPECT_FALSE(fs::exists(data() / "reportfold_mapdamage.txt"));
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("mapdamage_lendist_rv"), std::string::npos);
  // The publication is named by its resolver link, which is also the link's address.
  EXPECT_NE(html.find("data-doi=\"https://doi.org/10.1093/bioinformatics/btt193\" data-toggle=\"popover\" "
                      "href=\"https://doi.org/10.1093/bioinformatics/btt193\""),
            std::string::npos);
  // This text would appear if the resolver's address were put in front of a reference that is
  // already a full link.
  EXPECT_EQ(html.find("doi.org/https://"), std::string::npos);
}

// Runs the program twice on the same data: first with the user's file name pattern, then with the
// built-in one alone.
TEST_F(GroupLRuns, Methylqa) {
  stage("methylqa");
  const std::string whole = slurp(here.path / "data/m1/sample_A.report");
  // Only the first three characters of "(pair):" are kept, so the text ends in "(pa" and no number
  // follows the label.
  here.write("data/m2/sample_B.report", whole.substr(0, whole.find("(pair):") + 3));  // cut in its first figure
  here.write("reportfold_config.yaml", "sp:\n  methylqa:\n    fn: \"*.report\"\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 methylqa reports"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats["sample_A"]["methylqa-coverage"], "12.5");
  auto raw_table = read_table(data() / "reportfold_methylQA.txt");
  module_test::expect_cells(raw_table, {{"sample_A", "CHG_percent_meth", "99.56"},
                                        {"sample_A", "mapped_bases", "228510000.0"},
                                        {"sample_A", "CHH_count_meth", ""}});
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("sample_B"), std::string::npos);
  // The built-in pattern finds the report with no pattern of the user's.
  fs::remove(here.path / "reportfold_config.yaml");
  // The first run's output has to go before the second run; otherwise its tables would still be
  // there and could satisfy the checks below even if the second run found nothing.
  fs::remove_all(here.path / "out");
  const Ran built_in = run();
  ASSERT_EQ(built_in.code, 0) << built_in.err;
  EXPECT_EQ(built_in.err.find("Found 1 methylqa reports"), std::string::npos) << built_in.err;
  EXPECT_EQ(read_table(data() / "reportfold_general_stats.txt")["sample_A"]["methylqa-coverage"], "12.5");
}

TEST_F(GroupLRuns, Sambamba) {
  stage("sambamba");
  const std::string whole = slurp(here.path / "data/lib1/lib1.markdup.log");
  // The cut log still has its opening lines but no duplicate count, so no rate can be worked out
  // and lib2 must have no row.
  here.write("data/lib2/lib2.markdup.log", whole.substr(0, whole.find("found 200")));  // cut before the duplicates
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 sambamba markdup reports"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 1u);
  // Comparing just the first six characters pins the rate to 9.8039 and leaves the remaining
  // printed digits open.
  EXPECT_EQ(stats.begin()->second.at("sambamba-duplicate_rate").substr(0, 6), "9.8039");
  auto raw_table = read_table(data() / "sambamba_markdup.txt");
  ASSERT_EQ(raw_table.size(), 1u);
  EXPECT_EQ(raw_table.begin()->second.at("total_sorted_paired_end_reads"), "1800");
  EXPECT_EQ(raw_table.begin()->second.at("total_single_end_reads"), "30");
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("Sambamba\t0.8.2"), std::string::npos) << versions;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("Sambamba Markdup"), std::string::npos);
}

// Differs from the other tests with broken input in that the damage must also be reported on the
// error output.
TEST_F(GroupLRuns, Deacon) {
  stage("deacon");
  const std::string whole = slurp(here.path / "data/d1/d1.deacon.json");
  here.write("data/d2/d2.deacon.json", whole.substr(0, whole.find("\"seqs_out\"")));  // truncated JSON
  here.write("reportfold_config.yaml", "sp:\n  deacon:\n    fn: \"*.deacon.json\"\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 deacon reports"), std::string::npos) << ran.err;
  // The run still ends with code 0: one unreadable report produces a message but does not stop the
  // others from being processed.
  EXPECT_NE(ran.err.find("Failed to parse JSON from deacon file"), std::string::npos) << ran.err;
  auto raw_table = read_table(data() / "deacon.txt");
  ASSERT_EQ(raw_table.size(), 1u);
  const auto& r = raw_table.begin()->second;
  // The flag is expected as "True" with a capital letter, not in JSON's own spelling "true".
  EXPECT_EQ(r.at("deplete"), "True");
  EXPECT_EQ(r.at("seqs_removed"), "50000");
  EXPECT_EQ(r.at("bp_out_proportion"), "0.975");
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.begin()->second.at("deacon-seqs_removed_proportion"), "0.025");
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("Deacon\t0.7.0"), std::string::npos) << versions;
  // The publication is cited by its resolver link.
  const std::string citations = slurp(data() / "reportfold_citations.txt");
  EXPECT_NE(citations.find("https://doi.org/10.1101/2025.06.09.658732"), std::string::npos) << citations;
}

// One report holds several samples, so rows are counted by sample and not by file.
TEST_F(GroupLRuns, Mirtop) {
  stage("mirtop");
  const std::string whole = slurp(here.path / "data/run1/smallrna_mirtop_stats.log");
  // The cut falls just before the second sample's key, so the text breaks off after the first
  // sample. The file must still be rejected as a whole because its JSON never closes, and
  // cut_mirtop may not show up among the sources.
  here.write("data/run2/cut_mirtop_stats.log", whole.substr(0, whole.find("\"liver_2\"")));  // truncated JSON
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 mirtop reports"), std::string::npos) << ran.err;
  auto raw_table = read_table(data() / "reportfold_mirtop.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(raw_table, {{"liver_1", "read_count", "1000000.0"},
                                        {"liver_1", "isomiR_perc", "25.0"},
                                        {"liver_1", "iso_snp_sum", "1200"},
                                        {"liver_2", "read_count", "240000.5"}});
  // With the 180000 of ref_miRNA_sum below, (240000.5 - 180000) / 240000.5 is about 0.2500016, or
  // 25.00016 per cent. A prefix of seven characters tells this apart from an exact 25.0 without
  // fixing the last digits.
  EXPECT_EQ(raw_table["liver_2"]["isomiR_perc"].substr(0, 7), "25.0001");
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  module_test::expect_cells(stats,
                            {{"liver_1", "mirtop-isomiR_perc", "25.0"}, {"liver_2", "mirtop-ref_miRNA_sum", "180000"}});
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("mirtop\t0.4.25"), std::string::npos) << versions;
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut_mirtop"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("mirtop_unique_read_count"), std::string::npos);
}

// Separates two ways of giving no row: asm3 is found but has nothing to read, and asm4 is not
// found in the first place.
TEST_F(GroupLRuns, Busco) {
  stage("busco");
  const std::string whole = slurp(here.path / "data/asm1/short_summary.specific.bacteria_odb10.asm1.txt");
  // Cut inside the lineage line: found by its version line, gives no field.
  here.write("data/asm3/short_summary.specific.bacteria_odb10.asm3.txt",
             whole.substr(0, whole.find("lineage dataset")));
  // Not found: its version line is not the first.
  here.write("data/asm4/short_summary.asm4.txt", "\n" + whole);
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 busco reports"), std::string::npos) << ran.err;
  auto raw_table = read_table(data() / "busco.txt");
  // The rows are asm1 and asm2. This check has to stay ahead of any indexing of the table, which
  // could add rows.
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(raw_table, {{"asm1", "complete", "120.0"},
                                        {"asm1", "total", "124.0"},
                                        {"asm1", "lineage_dataset", "bacteria_odb10"},
                                        {"asm2", "lineage_dataset", "enterobacterales_odb10"},
                                        {"asm2", "fragmented", "20.0"}});
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"asm1", "busco-complete_single_copy", "118.0"},
                                    {"asm2", "busco-missing", "24.0"},
                                    {"asm2", "busco-complete_duplicated", "2.0"}});
  // The total is present in the module's own table above but is kept out of the general
  // statistics.
  EXPECT_FALSE(stats["asm1"].count("busco-total"));
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("BUSCO\t5.4.4"), std::string::npos) << versions;
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("asm3"), std::string::npos);
  EXPECT_EQ(local(sources).find("asm4"), std::string::npos);
}

TEST_F(GroupLRuns, TrimGalore) {
  stage("trim_galore");
  const std::string whole = slurp(here.path / "data/libB/libB.fastq.gz_trimming_report.txt");
  // The text ends in "147,2". If that fragment were accepted, its comma dropped as in the full
  // figure, libC would show 1472 base pairs, so a report cut here must be left out entirely.
  here.write("data/libC/libC.fastq.gz_trimming_report.txt",
             whole.substr(0, whole.find("147,230") + 5));  // cut inside the written count
  here.write("reportfold_config.yaml", "sp:\n  trim_galore:\n    fn: \"*_trimming_report.txt\"\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 Trim Galore reports"), std::string::npos) << ran.err;
  auto raw_table = read_table(data() / "reportfold_trim_galore.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  // The report writes the count as "147,230"; the table must hold it without the thousands
  // separator.
  module_test::expect_cells(raw_table, {{"libB", "processed_bp", "147230"}, {"libB", "processed_reads", "1985"}});
  // The read pair's two reports share a folder: one sample, of whichever report was read last.
  const std::string pair_bp = raw_table["libA"]["processed_bp"];
  // The order in which the pair's files are read is not fixed, so either count is right; any other
  // value, such as their sum, is not.
  EXPECT_TRUE(pair_bp == "291847" || pair_bp == "289012") << pair_bp;
  EXPECT_EQ(raw_table["libA"]["processed_reads"], "");
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(
      stats, {{"libB", "trim_galore-processed_bp", "147230"}, {"libB", "trim_galore-processed_reads", "1985"}});
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("libC"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("trim_galore-stats"), std::string::npos);
}

// Uses the same fixtures as the test above but writes no configuration. The reports then have to
// go unnoticed: the run succeeds, the module's table is not created, and the searched text leaves
// out the number so that it covers any count.
TEST_F(GroupLRuns, TrimGaloreNeedsAUserPattern) {
  stage("trim_galore");
  const Ran ran = run();
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Trim Galore reports"), std::string::npos) << ran.err;
  EXPECT_FALSE(fs::exists(data() / "reportfold_trim_galore.txt"));
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
