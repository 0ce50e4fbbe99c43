// The whole program on each group H module's fixtures (written from the tools' formats): the data
// folder's General Statistics, raw data and sources hold the fixtures' values, and a damaged file
// of each format is skipped (release pass only: the readers are covered by
// group_h_test.cpp in both passes).

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// Each module has a subfolder here whose name is the string the tests pass to run_on, so a fixture
// folder and that argument must be renamed together. ORVAN_TEST_DIR comes from the build.
const fs::path kGroupHFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_h";

// A test writes its damaged or extra inputs under data/ first, then calls run_on, which adds the
// module's good fixtures and runs the program once over the mixture. The accessors below then read
// what that run wrote under out/, so they are of use only after run_on has returned.
class GroupHRuns : public GroupCTest {
 protected:
  // The module's fixtures under data/, and a user search pattern when the module has no embedded one.
  Ran run_on(const std::string& module, const std::string& user_config = "") {
    // Tests that have already written into data/ are fine here, since creating an existing folder
    // is not an error.
    fs::create_directories(here.path / "data");
    // The copy puts the contents of the module's folder straight into data/, without a level named
    // after the module. It has no overwrite option, so a file a test wrote earlier under a
    // fixture's own path makes the copy throw; extra inputs need names of their own.
    fs::copy(kGroupHFixtures / module, here.path / "data", fs::copy_options::recursive);
    // The config goes into the working directory beside data/, not inside it, and has to exist
    // before the program starts.
    if (!user_config.empty()) here.write("reportfold_config.yaml", user_config);
    // The input is given as the relative path "data" with the temporary folder as working
    // directory. Pychopper's sample names, such as data/sampleX, contain that prefix, so an
    // absolute path here would change the expected rows.
    return run_reportfold({"data", "--outdir", "out"}, here.path);
  }
  // This is the program's output data folder, not the input folder here.path / "data", which the
  // tests spell out in full.
  fs::path data() const { return here.path / "out/reportfold_data"; }
  std::string sources() const { return slurp(data() / "reportfold_sources.txt"); }
  std::string html() const { return slurp(here.path / "out/reportfold_report.html"); }
};

// Three good samples and one damaged file. The samples differ in whether samtools totals are at
// hand for them, which decides what the kept percentages are divided by.
TEST_F(GroupHRuns, HifiTrimmer) {
  // The text holds "total_reads_processed", so it matches the search pattern below and reaches the
  // JSON reader, where it ends inside an object. Without that key the file would be passed over by
  // the search and the reader's failure path would not be tried.
  here.write("data/hifi/cut.txt", "{\"summary\": {\"total_reads_processed\": 10");
  // The statistics that samtools itself wrote for group D's sampleA (300 reads, 30000 bases).
  fs::create_directories(here.path / "data/real");
  // A copy of a single file does not create its parent folder, hence the create_directories before
  // it.
  fs::copy(fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_d/samtools/sampleA.stats",
           here.path / "data/real/sampleA.txt");
  const Ran ran =
      run_on("hifi_trimmer", "sp:\n  hifi_trimmer:\n    fn: \"*.txt\"\n    contents: \"total_reads_processed\"\n");
  // The damaged file must not turn the whole run into a failure. ASSERT is used because the checks
  // that follow read output files that a failed run may not have written.
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 hifi_trimmer reports"), std::string::npos) << ran.err;
  // Worked example for sA: 95.0 percent of 2000 reads is 1900, which is more than the 1000 reads
  // processed, so the divisor cannot be the processed count.
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  // sA's shares are of its samtools totals (2000 reads, 30000 bases), sB's of its processed counts.
  module_test::expect_cells(gs, {{"sA", "hifi_trimmer-pct_reads_kept", "95.0"},
                                 {"sA", "hifi_trimmer-pct_bases_kept", "95.0"},
                                 {"sA", "hifi_trimmer-total_reads_processed", "1000.0"},
                                 {"sB", "hifi_trimmer-pct_reads_kept", "90.0"},
                                 {"sampleA", "hifi_trimmer-pct_bases_kept", "90.0"}});
  // 275 of 300 reads is 91.666 repeating. Comparing the first six characters keeps the check
  // independent of how many digits are written and how the last one is rounded.
  EXPECT_EQ(gs["sampleA"]["hifi_trimmer-pct_reads_kept"].substr(0, 6), "91.666");
  auto table = read_table(data() / "reportfold_hifi_trimmer.txt");
  // Three rows are sA, sB and sampleA; a fourth would mean that the cut file had left a partial
  // sample behind.
  ASSERT_EQ(table.size(), 3u);
  // The empty sample_total_reads of sB shows that it has no samtools totals, which is why its
  // percentages fall back to the processed counts. Its own counts, such as total_bases_unchanged,
  // are still written.
  module_test::expect_cells(table, {{"sampleA", "sample_total_reads", "300.0"},
                                    {"sampleA", "total_reads_unchanged", "215.0"},
                                    {"sA", "sample_total_reads", "2000.0"},
                                    {"sA", "sample_total_bases", "30000.0"},
                                    {"sA", "total_reads_unchanged", "850.0"},
                                    {"sB", "sample_total_reads", ""},
                                    {"sB", "total_bases_unchanged", "5400.0"}});
  EXPECT_EQ(local(sources()).find("cut.txt"), std::string::npos) << sources();
  // Sections are placed on the page by their anchors.
  EXPECT_NE(html().find("id=\"hifi_trimmer_reads\""), std::string::npos);
  // The table checks above would pass even if the plots were missing from the page, so both
  // section anchors are looked for in the HTML as well.
  EXPECT_NE(html().find("id=\"hifi_trimmer_bases\""), std::string::npos);
}

TEST_F(GroupHRuns, Hisat2) {
  // The summary's heading is whole, and the text stops in the middle of the first alignment line,
  // before an overall rate is given.
  here.write("data/cut/cut.log", "HISAT2 summary stats:\n\tTotal reads: 500\n\t\tAligned 0 ti");
  const Ran ran = run_on("hisat2");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 hisat2 reports"), std::string::npos) << ran.err;
  // Named after the reads of the command lines (the first mate for the pair).
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  // One single-end and one paired-end sample; the cut log must not add a third row.
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"sample_A", "hisat2-overall_alignment_rate", "90.0"},  // carriage-return line ends
                                 {"sample_pe_1", "hisat2-overall_alignment_rate", "95.0"}});
  auto table = read_table(data() / "reportfold_hisat2.txt");
  // The paired counts agree with the rate above: 1000 pairs are 2000 mates, 100 of them unaligned,
  // which leaves 1900 of 2000 or 95.0 percent. sample_A is single-end, so its paired_total cell is
  // empty rather than 0.
  module_test::expect_cells(table, {{"sample_pe_1", "paired_total", "1000"},
                                    {"sample_pe_1", "paired_aligned_discord_one", "50"},
                                    {"sample_pe_1", "unpaired_aligned_none", "100"},
                                    {"sample_A", "unpaired_aligned_one", "400"},
                                    {"sample_A", "paired_total", ""}});
  // A skipped file must also stay out of the sources list, so that the list names no file that
  // gave nothing to the report.
  EXPECT_EQ(local(sources()).find("cut.log"), std::string::npos) << sources();
  EXPECT_NE(html().find("id=\"hisat2_se_plot\""), std::string::npos);
  EXPECT_NE(html().find("id=\"hisat2_pe_plot\""), std::string::npos);
}

// Percentages of unique and duplicate molecules from two good logs, with a third log whose TOTAL
// row is too short to use.
TEST_F(GroupHRuns, Pbmarkdup) {
  // A header, then a TOTAL row cut after its unique-molecule count.
  here.write("data/cut.pbmarkdup.log", "LIBRARY READS UNIQUE MOLECULES DUPLICATE READS\nTOTAL   1000   900\n");
  const Ran ran = run_on("pbmarkdup");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 pbmarkdup reports"), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  // The cut row has a usable read count and unique count (900 of 1000), yet the file must give no
  // sample at all, not one with half its values.
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"s1", "pbmarkdup-unique_molecules", "90.0"},
                                 {"s1", "pbmarkdup-duplicate_reads", "10.0"},
                                 {"s2", "pbmarkdup-unique_molecules", "75.0"}});  // carriage-return line ends
  auto table = read_table(data() / "reportfold_pbmarkdup.txt");
  // The two shares of a sample add up to 100: s2 has 75.0 unique and 25.0 duplicate, as s1 has
  // 90.0 and 10.0.
  EXPECT_EQ(table["s2"]["duplicate_reads"], "25.0");
  EXPECT_EQ(local(sources()).find("cut.pbmarkdup"), std::string::npos) << sources();
}

TEST_F(GroupHRuns, Damageprofiler) {
  // The sample name "x" is complete before the JSON breaks off, so a reader that stored values as
  // it went could leave a sample of that name; the row count below guards against that.
  here.write("data/cut/cut.dmgprof.json", "{\"metadata\": {\"sample_name\": \"x\"");
  const Ran ran = run_on("damageprofiler");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 damageprofiler reports"), std::string::npos) << ran.err;
  // A damaged JSON file is reported on the error stream and the run goes on, so the message and
  // the exit code 0 are both expected.
  EXPECT_NE(ran.err.find("Could not parse DamageProfiler JSON: "), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  // The substitution frequencies are percentages with a decimal, while the median is written as
  // the whole number 50.
  module_test::expect_cells(gs, {{"ancient1", "damageprofiler-threep_GtoA_1st", "25.0"},
                                 {"ancient1", "damageprofiler-fivep_CtoT_2nd", "10.0"},
                                 {"ancient1", "damageprofiler-median", "50"}});
  // Without a sample name in its metadata the file's own name, cleaned.
  module_test::expect_cells(gs, {{"ancient2.dmgprof", "damageprofiler-threep_GtoA_1st", "100.0"},
                                 {"ancient2.dmgprof", "damageprofiler-fivep_CtoT_1st", ""}});
  // Unlike the tables the other tests read, this one has no reportfold_ prefix in its file name.
  auto table = read_table(data() / "damageprofiler.txt");
  EXPECT_EQ(table["ancient1"]["mode"], "48");  // every summary member, with or without a column
  // A plain substring search over the versions file: it shows that the text 1.1 is there, not
  // which tool it is listed under.
  EXPECT_NE(slurp(data() / "reportfold_software_versions.txt").find("1.1"), std::string::npos);
  EXPECT_EQ(local(sources()).find("cut.dmgprof"), std::string::npos) << sources();
}

// Covers the curve parameters, lists and flags of a JSON file that can hold several samples as
// members, and how the page formats a large read count.
TEST_F(GroupHRuns, Nonpareil) {
  // The pattern passed below matches by file name alone, so this file reaches the JSON reader
  // whatever its content, and has to be rejected there.
  here.write("data/cut.nonpareil.json", "{\"s9\": {\"label\": \"cut\"");
  const Ran ran = run_on("nonpareil", "sp:\n  nonpareil:\n    fn: \"*.nonpareil.json\"\n");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 nonpareil reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse nonpareil JSON: "), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  // nonpareil_R is written as the plain count 1000000 in the data file; the thousands separators
  // belong to the page and are checked at the end of this test.
  module_test::expect_cells(gs, {{"soil_1", "nonpareil-nonpareil_kappa", "0.8"},
                                 {"soil_1", "nonpareil-nonpareil_C", "0.75"},
                                 {"soil_1", "nonpareil-nonpareil_R", "1000000"},
                                 {"s2", "nonpareil-nonpareil_diversity", "12"}});  // an empty label: the member's name
  auto table = read_table(data() / "reportfold_nonpareil.txt");
  // Lists are written into one cell in brackets, with 0.000001 as 1e-06. A model flag that is not
  // a real boolean gives False in nonpareil_has.model and leaves the model's values empty.
  module_test::expect_cells(table, {{"soil_1", "nonpareil_x.adj", "[1e-06, 0.25, 0.5]"},
                                    {"soil_1", "nonpareil_y.model", "[20.0, 90.0]"},
                                    {"s2", "nonpareil_has.model", "False"},
                                    {"s2", "nonpareil_x.model", ""}});  // a text "true" is no model
  EXPECT_NE(slurp(data() / "reportfold_software_versions.txt").find("3.4.1"), std::string::npos);
  EXPECT_EQ(local(sources()).find("cut.nonpareil"), std::string::npos) << sources();
  // The reads column's own "modify" (x * 1) keeps the page's count whole: not read as millions.
  const std::string page = html();
  // Looks for the first cell of the hidden reads column that holds a div, which also confirms that
  // the column is marked hidden on the page.
  const std::size_t reads = page.find("rfz-generalstats-nonpareil-nonpareil_R hidden\"><div");
  // This has to stop the test: with no match the next find would start at npos and fail too, and
  // substr would then throw instead of giving a readable failure.
  ASSERT_NE(reads, std::string::npos);
  // 34 is the length of the expected text: 18 characters of opening tag, 9 of 1,000,000 and 7 of
  // closing tag. If the expected number changes, this length has to change with it.
  EXPECT_EQ(page.substr(page.find("<span class=\"val\">", reads), 34), "<span class=\"val\">1,000,000</span>")
      << page.substr(reads, 300);
}

// Rows here are cells, not samples, and the module adds nothing to General Statistics. The two
// extra files show that being listed as a source and giving a row are separate things.
TEST_F(GroupHRuns, Mosaicatcher) {
  // A table cut inside its second line (a source, no cell) and one behind a comment line (skipped).
  here.write("data/cut.info", "sample\tcell\tmedbin\tmapped\nS1\tcellC\t12");
  // The first line of this file is the comment, so the column names are not where the header is
  // expected.
  here.write("data/bad.info", "# counts\nsample\tcell\tmapped\nS1\tcellD\t5\n");
  const Ran ran = run_on("mosaicatcher", "sp:\n  mosaicatcher:\n    fn: \"*.info\"\n");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 mosaicatcher reports"), std::string::npos) << ran.err;
  auto table = read_table(data() / "reportfold_mosaicatcher.txt");
  // cellA and cellB come from the fixtures; neither cellC of the cut table nor cellD of the
  // commented one may appear.
  ASSERT_EQ(table.size(), 2u);
  module_test::expect_cells(table, {{"cellA", "sample", "S1"},
                                    {"cellA", "mapped", "5000"},
                                    {"cellA", "pass1", "pass"},
                                    {"cellA", "nb_p", "0"},  // not an integer
                                    {"cellB", "pass1", "fail"}});
  // The cell's name is the key of the row, so it is not repeated as a column of its own.
  EXPECT_EQ(table["cellB"].count("cell"), 0u);
  // With this module alone in the run, no General Statistics file is written at all, not even an
  // empty one.
  EXPECT_FALSE(fs::exists(data() / "reportfold_general_stats.txt"));
  // Expected in the list, in contrast to the damaged files of the other tests: the file has a good
  // header and counts as a source even though its row is dropped.
  EXPECT_NE(sources().find("cut.info"), std::string::npos) << sources();
  EXPECT_EQ(local(sources()).find("bad.info"), std::string::npos) << sources();
  EXPECT_NE(html().find("id=\"mosaicatcher-table-section\""), std::string::npos);
  EXPECT_NE(html().find("id=\"mosaicatcher-coverage-section\""), std::string::npos);
}

TEST_F(GroupHRuns, Pangolin) {
  // The row already has a lineage but lacks the pangolin_version field, so seqX must be left out
  // as a whole; its absence is checked below.
  here.write("data/cut/cut_report.csv", "taxon,lineage,pangolin_version\nseqX,B.1");
  // A note whose first letter's capital is two characters.
  here.write("data/long/long_report.csv", "taxon,lineage,pangolin_version,qc_notes\nseqL,B.9,v4.3,\u1e96igh\n");
  const Ran ran = run_on("pangolin");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 pangolin reports"), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  // Two sequences from the fixtures and seqL from the long report.
  ASSERT_EQ(gs.size(), 3u);
  module_test::expect_cells(
      gs, {{"hCoV-19_X_1_2021", "pangolin-lineage", "B.1.1.7"}, {"seq2", "pangolin-lineage", "BA.2"}});
  auto table = read_table(data() / "reportfold_pangolin.txt");
  // Notes get a capital first letter. U+1E96 has no single capital character: its upper case is H
  // followed by the combining mark U+0331, so the text grows by one character and the rest, "igh",
  // must follow unchanged.
  module_test::expect_cells(table, {{"hCoV-19_X_1_2021", "qc_notes", "Ambiguous content: 28%"},
                                    {"hCoV-19_X_1_2021", "ambiguity_score", "0.95"},
                                    {"hCoV-19_X_1_2021", "conflict", "0.0"},
                                    {"seq2", "qc_notes", "Seq too short"},
                                    {"seq2", "qc_status", "fail"},
                                    {"seqL", "qc_notes", "H\u0331igh"}});
  EXPECT_EQ(table.count("seqX"), 0u);
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  // Versions are looked for as substrings with their leading v. v4.3 is also in the long report
  // written above, so v0.1.10 is the one that rests on the fixtures alone.
  EXPECT_NE(versions.find("v4.3"), std::string::npos) << versions;
  EXPECT_NE(versions.find("v0.1.10"), std::string::npos) << versions;
  EXPECT_EQ(local(sources()).find("cut_report"), std::string::npos) << sources();
}

TEST_F(GroupHRuns, Pychopper) {
  // The header is good, but the row ends after its name and has no value, so this folder must give
  // no sample.
  here.write("data/cutZ/cdna_stats.tsv", "Category\tName\tValue\nClassification\tRescue\n");
  const Ran ran = run_on("pychopper");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 Pychopper reports"), std::string::npos) << ran.err;
  // Samples are the folders as the search gives them.
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  // The three rows are data/real, data/sampleX and data/sampleY; the folder data/cutZ must not
  // become a fourth.
  ASSERT_EQ(gs.size(), 3u);
  // The tool's own statistics (make_fixtures.sh): the column gives again the share of reads with
  // two primers that the tool printed, to its two decimals.
  const std::string printed = slurp(here.path / "data/real/summary.txt");
  // The marker ends with the tab, so the number starts right after it. std::stod stops at the
  // first character that is not part of a number, and whatever follows on the line does no harm.
  const std::string marker = "Reads with two primers:\t";
  ASSERT_NE(printed.find(marker), std::string::npos) << printed;
  const double share = std::stod(printed.substr(printed.find(marker) + marker.size()));
  // std::stod throws on text that is not a number, so an empty cell fails the test instead of
  // being read as 0.
  const double ftp = std::stod(gs["data/real"]["pychopper-ftp"]);
  // The tool rounds to two decimals, which can move a value by at most 0.005. For example, 33.333
  // would be printed as 33.33, a difference of about 0.003.
  EXPECT_NEAR(ftp, share, 0.005) << ftp;
  EXPECT_EQ(read_table(data() / "reportfold_pychopper.txt")["data/real"]["Classification_Primers_found"], "33.0");
  module_test::expect_cells(gs, {{"data/sampleX", "pychopper-ftp", "80.0"}, {"data/sampleY", "pychopper-ftp", "60.0"}});
  auto table = read_table(data() / "reportfold_pychopper.txt");
  // Column names join the category and the name of a row with an underscore: Classification and
  // Rescue give Classification_Rescue, and the strand named "-" gives Strand_-.
  module_test::expect_cells(table, {{"data/sampleX", "Classification_Rescue", "100.0"},
                                    {"data/sampleX", "Strand_-", "450.0"}});  // runs of blanks split like tabs
  // ftp is a derived share that goes to General Statistics; the module's own table keeps to the
  // values of the file.
  EXPECT_EQ(table["data/sampleX"].count("ftp"), 0u);
  EXPECT_EQ(local(sources()).find("cutZ"), std::string::npos) << sources();
}

TEST_F(GroupHRuns, Librarian) {
  // The inputs of this module share one file name, so each extra file needs a folder of its own.
  here.write("data/run2/librarian_heatmap.txt", "sample\tRNA-seq\n");  // its header alone
  // The row separates its name and value with a blank where the header uses a tab, so it has no
  // second field and gives no library.
  here.write("data/run3/librarian_heatmap.txt", "sample\tRNA-seq\nlibC 0.5\n");
  const Ran ran = run_on("librarian");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 librarian reports"), std::string::npos) << ran.err;
  auto table = read_table(data() / "reportfold_librarian_data.txt");
  // libA and libB remain; neither the header-only file nor libC adds a row.
  ASSERT_EQ(table.size(), 2u);
  module_test::expect_cells(
      table, {{"libA", "RNA-seq", "0.85"}, {"libA", "WGS", "0.1"}, {"libB", "WGS", "0.0"}});  // letters count as 0
  EXPECT_FALSE(fs::exists(data() / "reportfold_general_stats.txt"));
  EXPECT_EQ(local(sources()).find("run2"), std::string::npos) << sources();
  EXPECT_EQ(local(sources()).find("run3"), std::string::npos) << sources();
  EXPECT_NE(html().find("Library Type Prediction"), std::string::npos);
}

TEST_F(GroupHRuns, Vep) {
  // A well-formed file with a consequences section but no run statistics. The module has nothing
  // to take from it for its table, so it must be skipped just like the cut one.
  here.write("data/s3/vep_summary.txt", "[Consequences (all)]\nmissense_variant\t300\t30.3\n");
  // The right section heading, but its first line breaks off before a value.
  here.write("data/s4/vep_summary.txt", "[VEP run statistics]\nLines of input re");
  const Ran ran = run_on("vep", "sp:\n  vep:\n    fn: \"*_summary.txt\"\n");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 VEP reports"), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"s1", "vep-lines_of_input_read", "1000"}, {"s1", "vep-overlapped_genes", "42"}});
  // Checked with count because the column itself must be missing, which is a different case from
  // the empty lines_of_input_read cell of s2 just below.
  EXPECT_EQ(gs["s1"].count("vep-run_time"), 0u);  // a number with a unit
  module_test::expect_cells(gs, {{"s2", "vep-variants_processed", "500"}, {"s2", "vep-lines_of_input_read", ""}});
  auto table = read_table(data() / "reportfold_vep.txt");
  // Values in this table stand under their bare names; the vep- prefix belongs to the General
  // Statistics columns.
  EXPECT_EQ(table["s1"]["variants_filtered_out"], "10");
  // The slash ties the match to the folder name, so a stray "s3" elsewhere in the list would not
  // count.
  EXPECT_EQ(local(sources()).find("s3/"), std::string::npos) << sources();
  EXPECT_EQ(local(sources()).find("s4/"), std::string::npos) << sources();
  EXPECT_NE(html().find("id=\"vep-stats\""), std::string::npos);
}

// Each module's General Statistics columns as the page gets them (titles, descriptions, ranges,
// formats, suffixes, shared keys, hidden columns and colour scales, each of its kind and in the
// module's order), and its sections that carry a heading and a description only.
TEST_F(GroupHRuns, ColumnsAndTextSectionsAsTheModulesGiveThem) {
  // The nine modules share one run here, each staged in a folder of its own under data/, so that
  // files of the same name from different modules cannot collide.
  for (const char* module : {"hifi_trimmer", "hisat2", "pbmarkdup", "damageprofiler", "nonpareil", "mosaicatcher",
                             "pangolin", "pychopper", "vep"})
    module_test::stage_from(kGroupHFixtures, module, here.path / "data" / module);
  // One config has to serve the four modules that need a user pattern. The name *.txt also matches
  // the vep summaries, so the contents condition is what keeps hifi_trimmer away from them. The
  // underscore in *_summary.txt likewise keeps vep from taking pychopper's data/real/summary.txt
  // by its name.
  here.write("reportfold_config.yaml",
             "sp:\n  hifi_trimmer:\n    fn: \"*.txt\"\n    contents: \"total_reads_processed\"\n"
             "  nonpareil:\n    fn: \"*.nonpareil.json\"\n  mosaicatcher:\n    fn: \"*.info\"\n"
             "  vep:\n    fn: \"*_summary.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // Column settings are checked in the saved JSON data rather than in the HTML, where they would
  // have to be picked out of rendered markup.
  const Json saved = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  // Expected columns by module, as JSON text. mosaicatcher is staged but has no entry, because it
  // gives no General Statistics columns; its part is the text sections checked at the end.
  const std::pair<const char*, const char*> modules[] = {
      {"hifi_trimmer", R"j({
        "total_reads_processed": {"title": "Reads processed",
                                  "description": "Total number of reads processed by HiFi-Trimmer", "min": 0,
                                  "scale": "Blues", "shared_key": "read_count"},
        "pct_reads_kept": {"title": "% Reads kept", "description": "Percentage of reads kept unchanged or trimmed",
                           "min": 0, "max": 100, "suffix": "%", "scale": "RdYlGn", "format": "{:,.1f}"},
        "total_bases_processed": {"title": "Bases processed",
                                  "description": "Total number of bases processed by HiFi-Trimmer", "min": 0,
                                  "scale": "Purples", "shared_key": "base_count", "hidden": true},
        "pct_bases_kept": {"title": "% Bases kept",
                           "description": "Percentage of bases kept (not removed) by HiFi-Trimmer", "min": 0,
                           "max": 100, "suffix": "%", "scale": "RdYlGn", "format": "{:,.1f}", "hidden": true}})j"},
      {"hisat2", R"j({
        "overall_alignment_rate": {"title": "% Aligned", "description": "overall alignment rate", "max": 100,
                                   "min": 0, "suffix": "%", "scale": "YlGn"}})j"},
      {"pbmarkdup", R"j({
        "unique_molecules": {"title": "% Unique Molecules", "description": "Percentage of unique molecules",
                             "suffix": "%", "min": 0, "max": 100, "scale": "RdYlGn"},
        "duplicate_reads": {"title": "% Duplicate Reads", "description": "Percentage of duplicate reads",
                            "suffix": "%", "min": 0, "max": 100, "scale": "RdYlGn-rev", "hidden": true}})j"},
      {"damageprofiler", R"j({
        "threep_GtoA_1st": {"title": "3' G>A 1st base", "description": "3' 1st base substitution frequency for G>A",
                            "max": 100, "min": 0, "suffix": "%", "scale": "YlGnBu"},
        "threep_GtoA_2nd": {"title": "3' G>A 2nd base", "description": "3' 2nd base substitution frequency for G>A",
                            "max": 100, "min": 0, "suffix": "%", "scale": "BuGn", "hidden": true},
        "fivep_CtoT_1st": {"title": "5' C>T 1st base", "description": "5' 1st base substitution frequency for C>T",
                           "max": 100, "min": 0, "suffix": "%", "scale": "YlGnBu"},
        "fivep_CtoT_2nd": {"title": "5' C>T 2nd base", "description": "5' 2nd base substitution frequency for C>T",
                           "max": 100, "min": 0, "suffix": "%", "scale": "BuGn", "hidden": true},
        "std": {"title": "Read length std. dev.", "description": "Read length std. dev.", "suffix": "bp",
                "scale": "PuBu", "format": "{:,.2f}", "shared_key": "read_length", "hidden": true},
        "median": {"title": "Median read length", "description": "Median read length", "suffix": "bp",
                   "scale": "YlGnBu", "format": "{:,.2f}", "shared_key": "read_length"},
        "mean_readlength": {"title": "Mean read length", "description": "Mean read length", "suffix": "bp",
                            "scale": "PuBuGn", "format": "{:,.2f}", "shared_key": "read_length",
                            "hidden": true}})j"},
      {"nonpareil", R"j({
        "nonpareil_R": {"title": "Reads", "description": "Total raw sequences", "modify": "x * 1", "min": 0,
                        "scale": "RdYlGn", "shared_key": "read_count", "hidden": true},
        "nonpareil_kappa": {"title": "Redundancy", "description": "Dataset redundancy", "max": 100, "min": 0,
                            "suffix": "%", "scale": "RdYlGn-rev"},
        "nonpareil_C": {"title": "Coverage", "description": "Dataset coverage", "max": 100, "min": 0, "suffix": "%",
                        "scale": "RdYlGn"},
        "nonpareil_diversity": {"title": "Diversity", "description": "Dataset Nd index of sequence diversity",
                                "min": 0, "scale": "GnBu-rev"}})j"},
      {"pangolin", R"j({
        "lineage": {"title": "Lineage", "description": "Lineage", "min": 0, "scale": "RdYlGn"}})j"},
      {"pychopper", R"j({
        "ftp": {"title": "Full-Length cDNA",
                "description": "Percentage of full length cDNA reads with correct primers at both ends",
                "suffix": "%", "max": 100, "min": 0}})j"},
      // No headers: one default column per statistic the files give.
      {"vep", R"j({"lines_of_input_read": {}, "overlapped_genes": {}, "variants_filtered_out": {},
                  "variants_processed": {}})j"},
  };
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // Each entry gives a section's anchor, its heading and its description as HTML. The text has to
  // match the page, so a reworded description in a module means a change here too.
  module_test::expect_text_sections(
      page,
      {{"mosaicatcher-table-section", "MosaiCatcher statistics", "<p>Cell-level statistics from MosaiCatcher.</p>"},
       {"mosaicatcher-coverage-section", "Average coverage per cell", "<p>Average coverage per cell.</p>"},
       {"hisat2_se_plot", "HISAT2: SE Alignment Scores", "<p>Alignment scores for single-end reads.</p>"},
       {"hisat2_pe_plot", "HISAT2: PE Alignment Scores",
        "<p>Alignment scores for paired-end reads. Please note that single mate alignment counts are halved to "
        "tally with pair counts properly.</p>"}});
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
