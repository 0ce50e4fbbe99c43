// The whole program on each group B module's fixtures (the filter's logs from the real program on
// the demo long reads, the others written from their formats): the data folder's General
// Statistics, raw data and sources hold the fixtures' values, and a damaged file of each format is
// logged and skipped (release pass only: the readers are covered by group_b_test.cpp).

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_b_test {
namespace {

using namespace group_a_test;

// The root of the fixture folders, fixed when the test is compiled. Each module has a subfolder
// here under the name the tests pass to stage_b. The tests work on copies, so cutting or adding
// files in a run leaves the shared fixtures as they are.
const fs::path kGroupBFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_b";

// Each test takes the same route: stage the fixtures, add damaged files and often a config, run
// the program once, then compare the files under out and the captured error text. The "Found N ...
// reports" lines are searched for only to show that they stay out of the error text. How many
// reports were really read is shown by the number of table rows.
class GroupBRuns : public GroupATest {
 protected:
  // Call this before writing additional files. The copy has no overwrite option, so it throws if
  // data already holds a file of the same name. Several tests also cut their damaged file from a
  // fixture that must already be staged.
  void stage_b(const std::string& module) {
    fs::create_directories(here.path / "data");
    // The contents of the module's folder land directly in data, without a level named after the
    // module. A fixture is therefore reached as data/low_depth.log, not
    // data/filtlong/low_depth.log.
    fs::copy(kGroupBFixtures / module, here.path / "data", fs::copy_options::recursive);
  }
  // This is the program's output folder, not the input folder called data in the same directory.
  // It matches the "--outdir out" that each run passes, so a test using another output name could
  // not use it.
  fs::path data() const { return here.path / "out/reportfold_data"; }
};

// With the embedded patterns alone, summaries of the purity estimator reach no module.
TEST_F(GroupBRuns, PurpleNeedsAUserPattern) {
  stage_b("purple");
  // The paths are relative to here.path, which is handed over as the second argument. Messages
  // therefore name files as data/..., a form that later checks on the error text rely on.
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found "), std::string::npos) << ran.err;
  // The missing table is the real sign that no summary reached the module. A silent error text
  // would not be enough, since runs that do read reports print no count there either.
  EXPECT_FALSE(fs::exists(data() / "reportfold_purple.txt"));
}

TEST_F(GroupBRuns, Purple) {
  stage_b("purple");
  // The name ends in .purple.summary, so the pattern in the config below picks this file up as
  // well. Its absence from the results then comes from its content and not from the search.
  here.write("data/tumorC/TUMOR_C.purple.summary", "Puri");  // cut in its first line
  // The key under sp is the module's search key, and fn is matched against file names. Without
  // this entry the same fixtures give no Purple output, as the test above shows.
  here.write("reportfold_config.yaml", "sp:\n  purple:\n    fn: \"*.purple.summary\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  // ASSERT ends the test here when the run fails, because the checks below read files that a
  // failed run may not have written. The message after << prints the program's own error text with
  // the failure.
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 Purple reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("TUMOR_C"), std::string::npos) << ran.err;  // dropped quietly
  // Rows are looked up by sample name and then by column name, and the cells are text. The map is
  // not const because operator[] inserts a missing entry, so take size() before looking up a row
  // that may not exist.
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  // Two rows stand for tumorA and tumorB. Had the cut TUMOR_C summary been accepted, there would
  // be a third.
  EXPECT_EQ(stats.size(), 2u);
  // General Statistics columns carry the module's name in front, as in purple-purity. The module's
  // own table further down uses the bare column names.
  module_test::expect_cells(stats, {{"tumorA", "purple-purity", "0.98"},
                                    {"tumorA", "purple-ploidy", "3.12"},
                                    {"tumorB", "purple-purity", "0.41"},  // carriage-return line ends
                                    {"tumorB", "purple-ploidy", "1.96"}});
  auto table = read_table(data() / "reportfold_purple.txt");
  module_test::expect_cells(table, {{"tumorA", "tumor_mutational_load", "187.0"},
                                    {"tumorA", "ms_indels_per_mb", "0.0721"},
                                    {"tumorA", "whole_genome_duplication", "0"}});  // NaN
  // Here count is used and not operator[], which would create the cell and could not tell an
  // absent column from an empty one.
  EXPECT_FALSE(table["tumorA"].count("qcstatus"));
  // Cells are compared as text, so the form of a number matters: a segment count of 301 is
  // expected as "301.0", and a plain "301" would fail.
  EXPECT_EQ(table["tumorB"]["copynumbersegments"], "301.0");
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  // The sources list this report under its file name without .summary, TUMOR_A.purple, while the
  // tables call the same sample tumorA. The tabs fix the module, section and sample fields, and
  // the path that follows is left out of the comparison.
  EXPECT_NE(sources.find("PURPLE\tall_sections\tTUMOR_A.purple\t"), std::string::npos) << sources;
  // Checks that a name is missing from the sources search what local returns, while checks that a
  // name is present search the full text. The later tests keep to the same split.
  EXPECT_EQ(local(sources).find("TUMOR_C"), std::string::npos) << sources;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("purple-stats"), std::string::npos);
}

// The built-in rows of the tool's QC file and purity table are filed under keys this module does
// not read: with no pattern of the user's under its key, neither reaches it.
TEST_F(GroupBRuns, PurpleToolOutputsNeedAUserPattern) {
  // Both files hold complete, plausible values, so their absence from the output depends on the
  // search keys and not on damaged content.
  here.write("data/tumorD/TUMOR_D.purple.qc", "QCStatus\tPASS\nCopyNumberSegments\t93\nPurity\t0.98\n");
  here.write("data/tumorD/TUMOR_D.purple.purity.tsv", "purity\tploidy\n0.9800\t3.1175\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Purple reports"), std::string::npos) << ran.err;
  // No config is written in this test. Adding one with a purple key would change what it proves.
  EXPECT_FALSE(fs::exists(data() / "reportfold_purple.txt"));
}

// The module's built-in pattern is enough here, so no config is written. The cut copy keeps the
// _gopeaks.json ending of the fixtures and is offered to the module along with them.
TEST_F(GroupBRuns, Gopeaks) {
  stage_b("gopeaks");
  const std::string whole = slurp(here.path / "data/h3k4me3_rep1_gopeaks.json");
  // Half of the text leaves the JSON unfinished whatever the fixture's length, so the cut needs no
  // change when the fixture's values are edited.
  here.write("data/cut_gopeaks.json", whole.substr(0, whole.size() / 2));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 gopeaks reports"), std::string::npos) << ran.err;
  // Broken JSON is dropped without a message in this module, while the Hostile and Ataqv tests
  // require one. Keep the difference in mind before sharing error handling between these readers.
  EXPECT_EQ(ran.err.find("cut_gopeaks"), std::string::npos) << ran.err;  // passed over quietly
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  module_test::expect_cells(
      stats, {{"h3k27me3_rep1", "gopeaks-peak_counts", "15283"}, {"h3k4me3_rep1", "gopeaks-peak_counts", "22041"}});
  // The elapsed time stays the text 1m12.4s and is not turned into seconds. The version is both a
  // cell of the raw data and an entry in the software versions file checked next.
  auto table = read_table(data() / "reportfold_gopeaks.txt");
  module_test::expect_cells(table,
                            {{"h3k27me3_rep1", "elapsed", "1m12.4s"}, {"h3k4me3_rep1", "gopeaks_version", "1.0.0"}});
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("1.0.0"), std::string::npos) << versions;
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut"), std::string::npos);
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  // The section's anchor and its description are both looked for, so a page that has the plot but
  // has lost its text also fails.
  EXPECT_NE(html.find("gopeaks_bargraph"), std::string::npos);
  EXPECT_NE(html.find("Number of peaks called by GoPeaks."), std::string::npos);
}

TEST_F(GroupBRuns, Filtlong) {
  stage_b("filtlong");
  // The recursive copy also brings this script from the fixture folder. It has to go before the
  // run, since everything left in data is offered to the search.
  fs::remove(here.path / "data/make_fixtures.sh");
  // A log cut before its filtering lines: found by its first lines, but without a target.
  const std::string whole = slurp(here.path / "data/low_depth.log");
  // Six characters are kept from the start of "Filtering", so the text ends in "Filter". The
  // opening lines that identify the log survive, while the lines with the target do not. The
  // fixture has to contain that word for the cut to fall there.
  here.write("data/cut.log", whole.substr(0, whole.find("Filtering") + 6));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 filtlong reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("cut.log"), std::string::npos) << ran.err;  // a log without a target: passed over quietly
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  // Both whole logs get a row, even low_depth, which has no "Bases kept" value. A missing value
  // leaves an empty cell and does not remove the sample.
  EXPECT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"high_depth", "filtlong-Target bases", "1000000.0"},
                                    {"high_depth", "filtlong-Bases kept", "1002503.0"},
                                    {"low_depth", "filtlong-Target bases", "500000.0"},
                                    {"low_depth", "filtlong-Bases kept", ""}});  // not enough reads: no "keeping" line
  auto table = read_table(data() / "filtlong.txt");
  // The stored value is in bases. The column's factor of 0.001, checked in the last test, is for
  // display: 1002503.0 bases are shown as about 1002.5 thousand.
  EXPECT_EQ(table["high_depth"]["Bases kept"], "1002503.0");
  // Either form of "no value" passes: the column may be missing from the row, or present but
  // empty. Only a filled cell fails.
  EXPECT_FALSE(table["low_depth"].count("Bases kept") && !table["low_depth"]["Bases kept"].empty());
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut"), std::string::npos);
}

// The built-in rows of the two reports are filed under keys this module does not read: with no
// pattern of the user's under its key, no report reaches it.
TEST_F(GroupBRuns, ConpairNeedsAUserPattern) {
  // These are the same fixtures as in the next test. The config written there is the only reason
  // that one gets a table and this one does not.
  stage_b("conpair");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("conpair reports"), std::string::npos) << ran.err;
  EXPECT_FALSE(fs::exists(data() / "conpair.txt"));
}

// A pair's concordance and contamination values come together in a single row, so two rows are
// expected for pairA and pairB although each carries cells of both kinds.
TEST_F(GroupBRuns, Conpair) {
  stage_b("conpair");
  // A concordance report cut before its first number.
  here.write("data/pairC.concordance.txt", "Concordance: ");
  // One pattern serves both kinds of report, because "concordance" and "contamination" both start
  // with "con". It also matches pairC.concordance.txt, so the damaged file does reach the module.
  here.write("reportfold_config.yaml", "sp:\n  conpair:\n    fn: \"*.con*.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 conpair reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("pairC"), std::string::npos) << ran.err;  // passed over quietly
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  // Column names join the report kind and the value's name, as in concordance_concordance, which
  // keeps equal names from the two reports apart. pairB's 87.12 is on the same percent scale as
  // pairA's 99.5, although its report gives the bare fraction.
  module_test::expect_cells(stats, {{"pairA", "conpair-concordance_concordance", "99.5"},
                                    {"pairA", "conpair-contamination_normal", "0.041"},
                                    {"pairA", "conpair-contamination_tumor", "0.15"},
                                    {"pairB", "conpair-concordance_concordance", "87.12"},  // the bare fraction
                                    {"pairB", "conpair-contamination_normal", "2.301"}});
  // The raw table also holds the marker counts and the quality limit, which are not among the
  // module's General Statistics columns.
  auto table = read_table(data() / "conpair.txt");
  module_test::expect_cells(table, {{"pairA", "concordance_used_markers", "950.0"},
                                    {"pairB", "concordance_total_markers", "1000.0"},
                                    {"pairB", "concordance_min_base_quality", "20.0"}});
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("pairC"), std::string::npos) << sources;
}

// Besides the counts, this test covers the database index, which appears twice in different forms:
// the full path in the raw data and a short name in the section's text.
TEST_F(GroupBRuns, Hostile) {
  stage_b("hostile");
  const std::string whole = slurp(here.path / "data/run1.hostile.json");
  // The copy keeps the .hostile.json ending that the config's pattern asks for, so the module
  // opens it and has to deal with the failed parse itself.
  here.write("data/cut.hostile.json", whole.substr(0, whole.size() / 2));
  here.write("reportfold_config.yaml", "sp:\n  hostile:\n    fn: \"*.hostile.json\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 hostile reports"), std::string::npos) << ran.err;
  // Damaged JSON must leave a message here, and the run must still end with code 0. One bad file
  // neither stops the program nor keeps the two good reports out.
  EXPECT_NE(ran.err.find("Could not parse hostile JSON file"), std::string::npos) << ran.err;
  auto table = read_table(data() / "reportfold_hostile.txt");
  EXPECT_EQ(table.size(), 2u);
  // The index cell keeps the path as given, with its closing slash. The page check below expects
  // only the last folder, so /refs/host/human-t2t-hla/ becomes human-t2t-hla.
  module_test::expect_cells(table, {{"patient1_R1", "reads_removed", "5790"},
                                    {"patient2_R1", "reads_out", "149102"},
                                    {"patient2_R1", "index", "/refs/host/human-t2t-hla/"}});
  // The module adds no General Statistics columns. As it is the only one with input in this run,
  // the file is not written at all, and reading it here would be a mistake.
  EXPECT_FALSE(fs::exists(data() / "reportfold_general_stats.txt"));
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("1.1.0"), std::string::npos) << versions;
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("Database index: human-t2t-hla"), std::string::npos);
  EXPECT_NE(html.find("hostile-reads"), std::string::npos);
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut"), std::string::npos);
}

// The tables use names such as wastewater_w1, and the cut sample follows the same folder layout. A
// wrongly accepted w3 would therefore show up as a third row.
TEST_F(GroupBRuns, Freyja) {
  stage_b("freyja");
  // Cut inside its summary list: found by its first lines, but with no whole pair.
  here.write("data/wastewater_w3/w3_demix.tsv", "\tw3.variants.tsv\nsummarized\t[('Omicron', 0.9");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 freyja reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("w3_demix.tsv"), std::string::npos) << ran.err;  // no pair: passed over quietly
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  // The top lineage is the one with the largest share. For wastewater_w2 the shares are XBB 0.55
  // and Omicron 0.45, so XBB is named and 0.55 becomes its value. The shares stay fractions in the
  // table.
  module_test::expect_cells(stats, {{"wastewater_w1", "freyja-Top_lineage_freyja", "Omicron"},
                                    {"wastewater_w1", "freyja-Top_lineage_freyja_percentage", "0.912"},
                                    {"wastewater_w2", "freyja-Top_lineage_freyja", "XBB"},  // carriage-return line ends
                                    {"wastewater_w2", "freyja-Top_lineage_freyja_percentage", "0.55"}});
  // The module's table has one column per lineage, so a lineage found in only one sample leaves a
  // gap in the other's row.
  auto table = read_table(data() / "freyja.txt");
  module_test::expect_cells(table, {{"wastewater_w1", "Delta", "0.061"}, {"wastewater_w2", "Omicron", "0.45"}});
  // Since operator[] creates a missing cell as an empty one, this passes whether the column is
  // absent or merely empty for this sample.
  EXPECT_TRUE(table["wastewater_w2"]["Other"].empty());  // written 1e-05: left out
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("freyja-summary"), std::string::npos);
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("w3"), std::string::npos);
}

// Each region is described by a metrics table and an experiment file, found under separate search
// keys. The test checks that both end up in one row per region and that a region with both files
// damaged leaves no trace.
TEST_F(GroupBRuns, Xenium) {
  stage_b("xenium");
  // The header names three columns, but the row stops in the second, so the cell count is missing.
  // Both damaged files carry the endings that the patterns below look for.
  here.write("data/region3/region3_metrics.csv", "region_name,run_name,num_cells_detected\nregion3,RUN");  // cut
  here.write("data/region3/region3_experiment.json", "{\"major_version\": 5, \"run_");                     // cut
  // The two cleaning entries make the names meet: region1_metrics and region1_experiment both come
  // down to region1. Without them the values of one region would be split over differently named
  // rows, and the row count of two would no longer hold.
  here.write("reportfold_config.yaml",
             "sp:\n  xenium/metrics:\n    fn: \"*_metrics.csv\"\n  xenium/experiment:\n    fn: \"*_experiment.json\"\n"
             "extra_fn_clean_exts:\n  - \"_metrics\"\n  - \"_experiment\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 xenium reports"), std::string::npos) << ran.err;
  // The cut metrics file is skipped quietly; the cut experiment is told at debug level only.
  EXPECT_EQ(ran.err.find("region3"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  // When both files give a value, the experiment's wins, as region1's cell count shows. The other
  // cells of the row may still come from the metrics table.
  module_test::expect_cells(stats, {{"region1", "xenium-num_cells_detected", "15200.0"},  // the experiment's value
                                    {"region1", "xenium-total_transcripts", "2716420.0"},
                                    {"region1", "xenium-fraction_transcripts_assigned", "0.874"},
                                    {"region2", "xenium-num_cells_detected", "9876.0"},
                                    {"region2", "xenium-adjusted_neg_ctrl_probe_rate", "0.0047"}});
  auto table = read_table(data() / "xenium.txt");
  // A value of NA is kept as text in the raw data and neither dropped nor turned into 0. Whole
  // numbers such as 377 are expected with a decimal part.
  module_test::expect_cells(table, {{"region1", "decoded_transcripts_per_100um2", "NA"},
                                    {"region1", "run_name", "RUN-0042"},
                                    {"region2", "panel_num_targets_predesigned", "377.0"}});
  // An absent cell and an empty one both pass, because the lookup itself creates an empty cell if
  // there was none.
  EXPECT_TRUE(table["region1"]["images"].empty());
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("region3"), std::string::npos);
}

// Gene expression pages and immune receptor pages are read under two search keys but share one
// table, so some columns are filled for only one of the two kinds.
TEST_F(GroupBRuns, Cellranger) {
  stage_b("cellranger");
  const std::string whole = slurp(here.path / "data/pbmc_1k_web_summary.html");
  // "const data" is ten characters long, so the cut keeps it and the next twenty. The page still
  // has the place where its data begins, but the data itself breaks off almost at once.
  here.write("data/cut_web_summary.html", whole.substr(0, whole.find("const data") + 30));
  // cellranger/count takes a list of two patterns, because "pbmc*.html" would not match the cut
  // page. Without the second entry that page would never reach the module, and its absence would
  // prove nothing.
  here.write("reportfold_config.yaml",
             "sp:\n  cellranger/count:\n    - fn: \"pbmc*.html\"\n    - fn: \"cut*.html\"\n"
             "  cellranger/vdj:\n    fn: \"*vdj*.html\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 cellranger reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("cut_web_summary"), std::string::npos) << ran.err;  // passed over quietly
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  // These numbers have no decimal part, unlike the 3412.0 expected below for the receptor sample.
  // The comparison is on text, so the two forms cannot be exchanged.
  module_test::expect_cells(stats, {{"pbmc_1k_web", "cellranger-estimated_number_of_cells", "1221"},
                                    {"pbmc_1k_web", "cellranger-mean_reads_per_cell", "54732"},
                                    {"pbmc_1k_web", "cellranger-total_genes_detected", "21845"}});
  // The summary's names lose "_summary" by the default cleaning.
  EXPECT_EQ(stats["tcell_vdj_web"]["cellranger-estimated_number_of_cells"], "3412.0");  // from the table
  auto table = read_table(data() / "cellranger.txt");
  // Some values stay as the page shows them: the percentage keeps its sign as "81.6%", while the
  // read pair count becomes the number 18255.0.
  module_test::expect_cells(table, {{"pbmc_1k_web", "chemistry", "Single Cell 3' v3"},
                                    {"tcell_vdj_web", "mean_read_pairs_per_cell", "18255.0"},
                                    {"tcell_vdj_web", "cells_with_productive_v-j_spanning_pair", "81.6%"}});
  // The receptor sample must have no reference value. The test accepts both a row without that
  // column and a row with an empty cell in it.
  EXPECT_FALSE(table["tcell_vdj_web"].count("reference") && !table["tcell_vdj_web"]["reference"].empty());
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut_"), std::string::npos);
}

// The built-in patterns file the web summaries under keys of their own: with no pattern of the
// user's under the module's two keys, no page reaches it.
TEST_F(GroupBRuns, CellrangerBuiltInPatterns) {
  stage_b("cellranger");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("cellranger reports"), std::string::npos) << ran.err;
  EXPECT_FALSE(fs::exists(data() / "cellranger.txt"));
}

// The reports all bear the name align_summary.txt, so samples are told apart by their folders,
// liver_se and liver_pe. The cut report therefore needs a folder of its own.
TEST_F(GroupBRuns, Tophat) {
  stage_b("tophat");
  const std::string whole = slurp(here.path / "data/liver_pe/align_summary.txt");
  // Everything from "Right reads" on is dropped, which leaves only the left reads of a paired
  // report. The three values that remain are not enough for a row.
  here.write("data/cut/align_summary.txt", whole.substr(0, whole.find("Right reads")));  // three values
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 tophat reports"), std::string::npos) << ran.err;
  // The folder is part of the searched text because the file name alone is the same for all the
  // reports.
  EXPECT_EQ(ran.err.find("data/cut/"), std::string::npos) << ran.err;  // dropped quietly
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  // The single-end numbers can be checked against the raw table below: 154000 unaligned reads
  // beside 92.3 percent aligned fit an input of 2000000 reads, of which 7.7 percent are unaligned.
  module_test::expect_cells(stats, {{"liver_se", "tophat-overall_aligned_percent", "92.3"},
                                    {"liver_se", "tophat-aligned_not_multimapped_discordant", "1742000"},
                                    {"liver_pe", "tophat-overall_aligned_percent", "93.0"},
                                    {"liver_pe", "tophat-aligned_not_multimapped_discordant", "818000"}});
  auto table = read_table(data() / "tophat.txt");
  // A single-end run has no pairs, so its concordant percentage is expected as "0.0" and not as an
  // empty cell. The paired run gives a real value, 85.6.
  module_test::expect_cells(table, {{"liver_se", "unaligned_total", "154000"},
                                    {"liver_pe", "unaligned_total", "120000"},
                                    {"liver_pe", "concordant_aligned_percent", "85.6"},
                                    {"liver_se", "concordant_aligned_percent", "0.0"}});
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut"), std::string::npos);
}

// Unlike the cut files of most other tests, the one made here counts as a report. It adds a third
// row, named by number because the run has no _invocation to take a name from.
TEST_F(GroupBRuns, Longranger) {
  stage_b("longranger");
  // A summary cut inside its header line is not found by its contents; one cut after it is read.
  const std::string whole = slurp(here.path / "data/run_hg002/outs/summary.csv");
  // Adding 1 to the position keeps the line break, so the file is exactly its header line with no
  // values after it. Stopping earlier in the line would keep it from being found at all.
  here.write("data/run_cut/outs/summary.csv", whole.substr(0, whole.find('\n') + 1));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 longranger reports"), std::string::npos) << ran.err;
  auto table = read_table(data() / "reportfold_longranger.txt");
  EXPECT_EQ(table.size(), 3u);
  module_test::expect_cells(table, {{"NA12878_WGS", "gems_detected", "1102345.0"},
                                    {"NA12878_WGS", "longranger_version", "2.2.2"},
                                    {"NA12878_WGS", "pcr_duplication", "NA"}});
  // The other runs have no _invocation: running numbers in the search's order.
  std::size_t numbered = 0;
  // rfind with position 0 can match only at the start of the name, so this is a prefix test. Its
  // true or false result adds 1 or 0 to the count.
  for (const auto& [name, row] : table) numbered += name.rfind("longranger#", 0) == 0;
  // Of the three rows, NA12878_WGS has its real name, which leaves two numbered ones. The check
  // does not say which run gets which number, since that follows the search order.
  EXPECT_EQ(numbered, 2u);
  EXPECT_FALSE(fs::exists(data() / "reportfold_general_stats.txt"));
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("longranger-phasing"), std::string::npos);
  EXPECT_NE(html.find("longranger-alignment"), std::string::npos);
  EXPECT_NE(slurp(data() / "reportfold_software_versions.txt").find("2.2.2"), std::string::npos);
}

// This covers both the computed columns and the nested distributions, which the raw data holds as
// text inside a single cell.
TEST_F(GroupBRuns, Ataqv) {
  stage_b("ataqv");
  const std::string whole = slurp(here.path / "data/gm12878_rep2.ataqv.json");
  here.write("data/cut.ataqv.json", whole.substr(0, whole.size() / 2));
  // The pattern also takes in the cut copy, so the module itself has to report and skip it. The
  // message for it is required below.
  here.write("reportfold_config.yaml", "sp:\n  ataqv:\n    fn: \"*.ataqv.json\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 ataqv reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Error parsing ataqv JSON: "), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  // A value missing from the report is written as "0" and not left empty, as the median mapping
  // quality of gm12878_rep2 shows. A reader of the table cannot tell it from a measured zero.
  module_test::expect_cells(stats, {{"gm12878_rep1", "ataqv-tss_enrichment", "8.214"},
                                    {"gm12878_rep1", "ataqv-hqaa_percent", "65.0"},
                                    {"gm12878_rep1", "ataqv-total_reads", "4000000"},
                                    {"gm12878_rep2", "ataqv-hqaa_percent", "50.0"},
                                    {"gm12878_rep2", "ataqv-median_mapq", "0"}});  // missing
  auto table = read_table(data() / "ataqv.txt");
  EXPECT_EQ(table.size(), 2u);
  // Nested maps are written as one text with quoted keys, so the test searches for a single pair
  // instead of comparing the whole cell. The order of the pairs is then free to change.
  EXPECT_NE(table["gm12878_rep1"]["chromosome_counts"].find("'chrM': 18000"), std::string::npos);
  EXPECT_NE(table["gm12878_rep2"]["mapq_distribution"].find("'42': 1400000"), std::string::npos);
  EXPECT_EQ(table["gm12878_rep2"]["mapq_distribution"].find("'30'"), std::string::npos);
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut"), std::string::npos);
}

// The tool's subcommands each write their own table, and a sample's results are gathered under one
// name. liverA thus gets its strandedness, read length, junctions and encoding in a single General
// Statistics row.
TEST_F(GroupBRuns, Ngsderive) {
  stage_b("ngsderive");
  // A table cut inside its first row: found by its header, the row has too few fields.
  here.write("data/cut.instrument.tsv", "File\tInstrument\tConfidence\tBasis\nliverC.bam\tNova");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 ngsderive reports"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"liverA", "ngsderive-Predicted", "Unstranded"},
                                    {"liverB", "ngsderive-Predicted", "Stranded-Reverse"},
                                    {"liverB", "ngsderive-Instrument", "HiSeq 4000 or NovaSeq"},
                                    {"liverA", "ngsderive-ConsensusReadLength", "151.0"},
                                    {"liverA", "ngsderive-known_junctions", "160221.0"},
                                    {"liverA", "ngsderive-ProbableEncoding", "Illumina 1.8"}});
  // Besides the shared row in General Statistics, each kind of result has its own raw data file.
  // The percentage stays text with its sign, "50.12%".
  EXPECT_EQ(read_table(data() / "ngsderive_strandedness.txt")["liverA"]["ForwardPct"], "50.12%");
  // The evidence agrees with the consensus of 151 checked above: 399800 of 400000 reads, or 99.95
  // percent, have that length, and 200 have 150.
  EXPECT_EQ(read_table(data() / "ngsderive_readlen.txt")["liverA"]["Evidence"], "151=399800;150=200");
  EXPECT_EQ(read_table(data() / "ngsderive_junctions.txt")["liverA"]["complete_novel_spliced_reads"], "40033.0");
  // count avoids creating the row that is being looked for. It returns 0 only if liverC never got
  // into the instrument table.
  EXPECT_EQ(read_table(data() / "ngsderive_instrument.txt").count("liverC"), 0u);
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut"), std::string::npos);
}

// The three samples do not all fill the same columns. The test therefore takes cells from each of
// them and checks that they still share one table and one set of General Statistics columns.
TEST_F(GroupBRuns, RnaSeqc) {
  stage_b("rna_seqc");
  // A table cut before its header's end: found by its first fields, but no row.
  here.write("data/cut.metrics.tsv", "Sample\tNote\tMapping R");
  here.write("reportfold_config.yaml", "sp:\n  rna_seqc/html:\n    fn: \"report.html\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 RNA-SeQC reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("cut.metrics"), std::string::npos) << ran.err;  // gives nothing, quietly
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 3u);
  module_test::expect_cells(stats, {{"kidney1", "rna_seqc-Mapping Rate", "0.951"},
                                    {"kidney2", "rna_seqc-Genes Detected", "15022.0"},
                                    {"kidney3", "rna_seqc-rRNA rate", "0.0033"},
                                    {"kidney3", "rna_seqc-Expression Profiling Efficiency", "0.799"}});
  auto table = read_table(data() / "reportfold_rna_seqc.txt");
  // Text and numbers live side by side in this table. A note and "n/a" are kept as they are, a
  // read total gets a decimal part, and the second end's mapping rate is expected as a plain "0".
  module_test::expect_cells(table, {{"kidney2", "Note", "low input"},
                                    {"kidney2", "End 2 Mapping Rate", "0"},
                                    {"kidney3", "Total Read Number", "12000000.0"},
                                    {"kidney3", "Read Length", "n/a"}});
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("2.4.2"), std::string::npos) << versions;
  // The version list must hold 2.4.2 and must not hold 9.9.9. Checking both makes sure that the
  // right one is taken, not merely that some version is listed.
  EXPECT_EQ(versions.find("9.9.9"), std::string::npos) << versions;
}

// This module shows its results only as page sections. The usual row counts are therefore replaced
// by checks on the sources list and on the section anchors in the page.
TEST_F(GroupBRuns, GoleftIndexcov) {
  stage_b("goleft_indexcov");
  here.write("data/cut-indexcov.roc", "#chrom\tcov");                                         // cut inside its header
  // Four columns are declared, but liverD's row ends after the first bin value. Reading the later
  // columns without checking the row's length would go past its end.
  here.write("data/cut-indexcov.ped", "#sample_id\tbins.in\tbins.out\tbins.lo\nliverD\t10");  // cut in its row
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 goleft_indexcov samples"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("cut-indexcov"), std::string::npos) << ran.err;  // both passed over quietly
  // Nothing reaches General Statistics or raw data: the sources and the sections are the output.
  EXPECT_FALSE(fs::exists(data() / "reportfold_general_stats.txt"));
  // The sources name whole files of the cohort and not its samples, since one file covers several
  // samples. The .roc and .ped files each need an entry of their own.
  EXPECT_NE(slurp(data() / "reportfold_sources.txt").find("goleft indexcov\tall_sections\tcohort-indexcov.roc\t"),
            std::string::npos);
  EXPECT_NE(slurp(data() / "reportfold_sources.txt").find("goleft indexcov\tall_sections\tcohort-indexcov.ped\t"),
            std::string::npos);
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("cut-indexcov.roc"), std::string::npos);
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("goleft_indexcov-roc"), std::string::npos);
  EXPECT_NE(html.find("goleft_indexcov-bin"), std::string::npos);
  // A sample with zero bins is left out of the plot, but the page says so and gives the number.
  // The cut liverD is not part of that number, which stays at 1.
  EXPECT_NE(html.find("1 sample(s) had zero bins and could not be plotted."), std::string::npos);  // liverC
}

// Row names join the folder and the file, as in rep1_QC, because each replicate's log is called
// QC.log. The file name alone would make the replicates overwrite one another.
TEST_F(GroupBRuns, Hicexplorer) {
  stage_b("hicexplorer");
  // Cut before its first tab: found by its contents, but no labelled value.
  here.write("data/rep3/QC.log", "File rep3.bam\nPairs considered 1,000\nMin rest. site distance");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 hicexplorer reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("rep3"), std::string::npos) << ran.err;  // passed over quietly
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);  // the suite's QC_table.txt is passed over
  // In General Statistics "Hi-c contacts" is a percentage, 60.0 for rep1_QC. The raw table below
  // uses the same name for a count, 1200000.0 for rep2_QC, so the two must not be compared
  // directly.
  module_test::expect_cells(stats,
                            {{"rep1_QC", "hicexplorer-Sequenced reads", "1000000.0"},
                             {"rep1_QC", "hicexplorer-Hi-c contacts", "60.0"},
                             {"rep1_QC", "hicexplorer-Mapped", "95.0"},
                             {"rep1_QC", "hicexplorer-Min rest. site distance", "150.0"},
                             {"rep1_QC", "hicexplorer-Max rest. site distance", "1500.0"},
                             {"rep2_QC", "hicexplorer-Sequenced reads", "2000000.0"},
                             {"rep2_QC", "hicexplorer-Mapped", "95.0"},
                             {"rep2_QC", "hicexplorer-Max rest. site distance", "1000.0"}});  // the insert size limit
  auto table = read_table(data() / "reportfold_hicexplorer.txt");
  EXPECT_EQ(table.size(), 2u);
  // Percentages get a column of their own ending in _pct, next to the count. The thousands
  // separators of the log are gone from the numbers, while labels such as "Intra short range (<
  // 20kb)" are kept whole.
  module_test::expect_cells(table, {{"rep1_QC", "Pairs mappable, unique and high quality", "900000.0"},
                                    {"rep1_QC", "Low mapping quality", "20000.0"},
                                    {"rep1_QC", "Intra short range (< 20kb)", "200000.0"},
                                    {"rep1_QC", "Read pair type: inward pairs", "150000.0"},
                                    {"rep1_QC", "Pairs used_pct", "60.0"},
                                    {"rep1_QC", "Same fragment", "3000.0"},
                                    {"rep2_QC", "Hi-c contacts", "1200000.0"},
                                    {"rep2_QC", "File", "rep2.bam"}});
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  // QC_table.txt holds the same kind of data as the logs. It must not be listed as a source, or
  // the replicates could be counted a second time.
  EXPECT_EQ(local(sources).find("QC_table"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("rep3"), std::string::npos) << sources;
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("hicexplorer_contact_distance"), std::string::npos);
  EXPECT_NE(html.find("This figure contains information about the orientation of the read pairs."), std::string::npos);
}

// Three report kinds feed this module, each with its own search key and raw data file. NA12878
// appears in all three and HG002 in two, and the damaged NA19240 files must reach none of them.
TEST_F(GroupBRuns, Ngsbits) {
  stage_b("ngsbits");
  const std::string whole = slurp(here.path / "data/NA12878_ReadQC.qcML");
  // The first seven of the ten characters kept are value=" and the other three are 200, so the
  // file ends in an open attribute that reads value="200. Accepting it would turn 2000000 reads
  // into 200, which is why the whole file has to be refused.
  here.write("data/NA19240_ReadQC.qcML", whole.substr(0, whole.find("value=\"2000000") + 10));  // cut in a value
  // The row ends after the first letter of its second field, against five columns in the header.
  // The module reports this as an unexpected format, in contrast to the quiet handling of short
  // rows in other modules.
  here.write("data/NA19240_ngsbits_sex.tsv", "#file\tgender\treads_chry\treads_chrx\tratio_chry_chrx\nNA19240.bam\tf");
  // The cleaning entries remove _ReadQC and _MappingQC, so both reports of NA12878 arrive under
  // one sample name. Without them, its read and mapping values would sit in differently named
  // rows.
  here.write("reportfold_config.yaml",
             "sp:\n  ngsbits/readqc:\n    fn: \"*_ReadQC.qcML\"\n  ngsbits/mappingqc:\n    fn: \"*_MappingQC.qcML\"\n"
             "  ngsbits/samplegender:\n    fn: \"*_ngsbits_sex.tsv\"\n"
             "extra_fn_clean_exts:\n  - \"_ReadQC\"\n  - \"_MappingQC\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 ReadQC reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 MappingQC reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 SampleGender reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Cut qcML report data/NA19240_ReadQC.qcML, skipping"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("SampleGender file has unexpected format"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 2u);
  // The cluster count follows from the read count. NA12878 has read pairs, so 2000000 reads give
  // 1000000 clusters; HG002 has single reads, so each read is a cluster. The sex columns carry a
  // longer prefix because they are registered under a namespace of their own.
  module_test::expect_cells(stats, {{"NA12878", "ngsbits-read count", "2000000.0"},
                                    {"NA12878", "ngsbits-cluster count", "1000000.0"},  // read pairs
                                    {"NA12878", "ngsbits-bases sequenced", "302000000.0"},
                                    {"NA12878", "ngsbits-Q30 base %", "92.35"},
                                    {"NA12878", "ngsbits: ngsbits-gender", "female"},
                                    {"NA12878", "ngsbits: ngsbits-reads_chry", "1234.0"},
                                    {"HG002", "ngsbits-cluster count", "500000.0"},  // single reads
                                    {"HG002", "ngsbits-Q30 base %", "88.5 %"},
                                    {"HG002", "ngsbits: ngsbits-ratio_chry_chrx", "0.1069"}});
  auto readqc = read_table(data() / "reportfold_ngsbits_readqc.txt");
  EXPECT_EQ(readqc.size(), 2u);
  module_test::expect_cells(readqc, {{"NA12878", "paired-end", "yes"}, {"NA12878", "gc content %", "41.2"}});
  EXPECT_FALSE(readqc["NA12878"].count("no base call %") && !readqc["NA12878"]["no base call %"].empty());
  // The unit has left the column's name: the value is held in bases under "bases sequenced", as
  // the 302000000.0 above shows. A column still named in MB would mean that the conversion was
  // skipped.
  EXPECT_FALSE(readqc["NA12878"].count("bases sequenced (MB)"));
  auto mappingqc = read_table(data() / "reportfold_ngsbits_mappingqc.txt");
  // The attributes of an element may be spread over several lines and are still read. Their order
  // does matter: the next check shows that a value whose name follows its ID is not taken.
  module_test::expect_cells(mappingqc,
                            {{"NA12878", "bases usable", "280500000.0"},
                             {"NA12878", "mapped read %", "99.12"},
                             {"NA12878", "target region read depth", "35.2"}});  // its attributes on three lines
  EXPECT_FALSE(mappingqc["NA12878"].count("insert size"));                       // its name after its ID
  auto sex = read_table(data() / "reportfold_ngsbits_samplegender.txt");
  EXPECT_EQ(sex.size(), 2u);
  EXPECT_EQ(sex["HG002"]["reads_chrx"], "2900000.0");
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  // The source keeps the file's name, HG002_ngsbits_sex, although the table's row is HG002. The
  // config's cleaning entries cover the two QC endings but not this one.
  EXPECT_NE(sources.find("ngs-bits\tall_sections\tHG002_ngsbits_sex\t"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("NA19240"), std::string::npos) << sources;
}

// Results come from peak files and from tag directories, and they meet in one row when they belong
// to the same directory. Two peak reports and two tag directories therefore give three rows and
// not four.
TEST_F(GroupBRuns, Homer) {
  stage_b("homer");
  // The comment lines that identify a peak file are kept, but the text stops inside the name of
  // the first value. There is nothing to report for it.
  here.write("data/peaks/cut_peaks.txt", "# HOMER Peaks\n# Peak finding parameters:\n# total pe");
  // This goes into the staged input_tags folder, beside that sample's sound files. It checks that
  // one damaged file does not cost the sample its other values.
  here.write("data/input_tags/petagRestrictionDistribution.HindIII.txt", "Distance\t+ strand\t- strand\n-50\t1");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 findPeaks reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 tagDir reports (tagInfo)"), std::string::npos) << ran.err;
  // Both cut files are passed over quietly.
  EXPECT_EQ(ran.err.find("cut_peaks"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("petagRestrictionDistribution"), std::string::npos) << ran.err;
  auto stats = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 3u);
  // The peaks are named after their tag directory, which its QC files share.
  module_test::expect_cells(stats, {{"H3K27ac_tags", "homer-total_peaks", "1234.0"},
                                    {"H3K27ac_tags", "homer-approximate_ip_efficiency", "12.5"},
                                    {"H3K27ac_tags", "homer-expected_tags_per_peak", "20.0"},
                                    {"H3K27ac_tags", "homer-UniqPositions", "1000000.0"},
                                    {"H3K27ac_tags", "homer-TotalPositions", "2000000.0"},
                                    {"H3K27ac_tags", "homer-fragmentLengthEstimate", "152.0"},
                                    {"H3K27ac_tags", "homer-averageFragmentGCcontent", "0.45"},
                                    {"input_peaks", "homer-approximate_ip_efficiency", "1.2"},  // both "%" dropped
                                    {"input_peaks", "homer-total_peaks", "87.0"},
                                    {"input_tags", "homer-TotalPositions", "600000.0"},
                                    {"input_tags", "homer-tagsPerBP", "0.0002"}});
  auto peaks = read_table(data() / "reportfold_homer_findpeaks.txt");
  EXPECT_EQ(peaks.size(), 2u);
  module_test::expect_cells(peaks, {{"H3K27ac_tags", "tag_directory", "/data/tags/H3K27ac_tags/"},
                                    {"H3K27ac_tags", "total_tags", "12000000.0"},
                                    {"H3K27ac_tags", "cmd", "findPeaks H3K27ac_tags -style histone -o auto"}});
  EXPECT_NE(slurp(data() / "reportfold_software_versions.txt").find("HOMER"), std::string::npos);
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  // The sources use the peak file's own name, H3K27ac_peaks, while the tables use the tag
  // directory's name for the same report.
  EXPECT_NE(sources.find("HOMER\tall_sections\tH3K27ac_peaks\t"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cut_peaks"), std::string::npos) << sources;
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  // Each search starts where the previous anchor was found, so the loop checks the order of the
  // sections as well as their presence.
  std::size_t at = 0;
  for (const char* anchor :
       {"homer-tag-directory-gc-content-section", "homer-petag-restriction-dist-section",
        "homer-tag-length-dist-section", "homer-tag-info-dist-section", "homer-freq-distribution-section"}) {
    const std::size_t next = html.find(anchor, at);
    EXPECT_NE(next, std::string::npos) << anchor;
    // The position moves only after a hit. Setting it to npos would make the anchors that follow
    // fail too, while now one missing section gives one failure.
    if (next != std::string::npos) at = next;
  }
}

// Each module's General Statistics columns as the page gets them (titles, descriptions, ranges,
// formats, suffixes, factors, shared keys, placements, hidden columns and colour scales, each of
// its kind and in the module's order), and its sections that carry a heading and a description only.
TEST_F(GroupBRuns, ColumnsAndTextSectionsAsTheModulesGiveThem) {
  for (const char* module :
       {"ataqv", "cellranger", "conpair", "filtlong", "freyja", "goleft_indexcov", "gopeaks", "hicexplorer", "homer",
        "hostile", "longranger", "ngsbits", "ngsderive", "purple", "rna_seqc", "tophat", "xenium"})
    module_test::stage_from(kGroupBFixtures, module, here.path / "data" / module);
  // These entries cover the modules that the built-in patterns do not fully serve. The name
  // cleaning settings of the single tests are left out, because this test looks at columns and
  // section texts and not at sample names.
  here.write(
      "reportfold_config.yaml",
      "sp:\n  purple:\n    fn: \"*.purple.summary\"\n  conpair:\n    fn: \"*.con*.txt\"\n"
      "  hostile:\n    fn: \"*.hostile.json\"\n  xenium/metrics:\n    fn: \"*_metrics.csv\"\n"
      "  xenium/experiment:\n    fn: \"*_experiment.json\"\n  cellranger/count:\n    fn: \"pbmc*.html\"\n"
      "  cellranger/vdj:\n    fn: \"*vdj*.html\"\n  ataqv:\n    fn: \"*.ataqv.json\"\n"
      "  rna_seqc/html:\n    fn: \"report.html\"\n  ngsbits/readqc:\n    fn: \"*_ReadQC.qcML\"\n"
      "  ngsbits/mappingqc:\n    fn: \"*_MappingQC.qcML\"\n  ngsbits/samplegender:\n    fn: \"*_ngsbits_sex.tsv\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // The column settings are taken from the saved JSON data, since the tab-separated tables hold
  // only names and values.
  const Json saved = Json::parse(slurp(data() / "reportfold_data.json"));
  // The raw strings need the delimiter j: texts such as "(bp)" end in a parenthesis followed by a
  // quote, which would close a plain raw string early. ngsbits has two entries, one per namespace.
  // goleft_indexcov, hostile and longranger have none, as they add no General Statistics columns.
  const std::pair<const char*, const char*> modules[] = {
      {"ataqv", R"j({
        "duplicate_fraction": {"title": "Dup Rate", "description": "Duplicate read fraction in peaks", "max": 1, "min": 0, "scale": "RdYlBu-rev", "format": "{:,.3f}"},
        "duplicate_fraction_not_in_peaks": {"title": "Dup Rate (non-peak)", "description": "Duplicate read fraction outside of peaks", "max": 1, "min": 0, "scale": "RdYlBu-rev", "format": "{:,.3f}", "hidden": true},
        "hqaa": {"title": "HQAA", "description": "Number of high-quality autosomal alignments", "min": 0, "scale": "Purples", "shared_key": "read_count", "hidden": true},
        "hqaa_mononucleosomal_count": {"title": "Mono-nuc", "description": "Number of high-quality autosomal alignments in mononucleosomal length range", "min": 0, "scale": "Greens", "shared_key": "read_count", "hidden": true},
        "hqaa_percent": {"title": "HQAA in peaks", "description": "Percentage of high-quality autosomal alignments overlapping peaks", "max": 100, "min": 0, "suffix": "%", "scale": "YlGn", "format": "{:,.1f}"},
        "hqaa_tf_count": {"title": "TF Footprint", "description": "Number of high-quality autosomal alignments in transcription factor footprint length range", "min": 0, "scale": "Oranges", "shared_key": "read_count", "hidden": true},
        "max_fraction_reads_from_single_autosome": {"title": "Max Chr%", "description": "Maximum fraction of reads from a single autosome", "min": 0, "max": 1, "scale": "RdYlBu-rev", "format": "{:,.3f}", "hidden": true},
        "mean_mapq": {"title": "Mean MAPQ", "description": "Mean mapping quality score", "min": 0, "max": 60, "scale": "YlOrRd", "format": "{:,.1f}", "hidden": true},
        "median_mapq": {"title": "Median MAPQ", "description": "Median mapping quality score", "min": 0, "max": 60, "scale": "YlOrRd", "format": "{:,.1f}", "hidden": true},
        "total_reads": {"title": "Total Reads", "description": "Total number of paired reads", "min": 0, "scale": "Blues", "shared_key": "read_count", "hidden": true},
        "tss_enrichment": {"title": "TSS Enrichment", "description": "Transcription start site enrichment score", "min": 0, "scale": "YlOrRd", "format": "{:,.2f}"}})j"},
      {"ngsbits", R"j({
        "Q30 base %": {"title": "Q30", "suffix": "%", "format": "{:,.2f}", "max": 100, "scale": "Oranges", "placement": 60},
        "bases sequenced": {"title": "Bases", "format": "{:,.2f}", "shared_key": "base_count", "scale": "Blues", "placement": 30},
        "cluster count": {"title": "Clusters", "format": "{:,.2f}", "shared_key": "read_count", "scale": "Purples", "placement": 20},
        "read count": {"title": "Reads", "format": "{:,.2f}", "shared_key": "read_count", "scale": "Purples", "placement": 10},
        "read length": {"title": "Read length", "suffix": "bp", "format": "{:,.0f}", "scale": "Greens", "placement": 70}})j"},
      {"ngsbits: ngsbits", R"j({
        "gender": {"title": "Predicted Gender", "description": "The predicted gender based on chromosome read ratios.", "namespace": "ngsbits: ngsbits", "scale": false},
        "ratio_chry_chrx": {"title": "ChrY/ChrX Ratio", "description": "The ratio of reads mapped to ChrY vs ChrX.", "namespace": "ngsbits: ngsbits", "min": 0, "format": "{:.4f}", "scale": "Purples", "hidden": true},
        "reads_chrx": {"title": "Reads on ChrX", "description": "The number of reads mapped to the X chromosome.", "namespace": "ngsbits: ngsbits", "min": 0, "scale": "Reds", "format": "{:,.0f}", "hidden": true},
        "reads_chry": {"title": "Reads on ChrY", "description": "The number of reads mapped to the Y chromosome.", "namespace": "ngsbits: ngsbits", "min": 0, "scale": "Blues", "format": "{:,.0f}", "hidden": true}})j"},
      {"xenium", R"j({
        "adjusted_neg_ctrl_probe_rate": {"title": "Neg Ctrl Rate", "description": "Adjusted negative control probe rate", "scale": "OrRd-rev", "format": "{:.2f}", "hidden": true},
        "fraction_transcripts_assigned": {"title": "Transcripts Assigned", "description": "Fraction of transcripts assigned to cells", "scale": "Greens", "format": "{:.1%}", "min": 0, "max": 1},
        "median_genes_per_cell": {"title": "Genes/Cell", "description": "Median genes per cell", "scale": "Purples", "format": "{:,.0f}"},
        "median_transcripts_per_cell": {"title": "Transcripts/Cell", "description": "Median transcripts per cell", "scale": "Purples", "format": "{:,.0f}", "hidden": true},
        "num_cells_detected": {"title": "Cells", "description": "Number of cells detected", "scale": "Blues", "format": "{:,.0f}"},
        "total_transcripts": {"title": "Total Transcripts", "description": "Total number of transcripts detected", "scale": "Greens", "format": "{:,.0f}", "shared_key": "read_count"}})j"},
      {"ngsderive", R"j({
        "Predicted": {"title": "Strandedness", "description": "Predicted strandedness from ngsderive", "scale": false},
        "Confidence": {"title": "Instrument: Confidence", "description": "Level of confidence (low, medium, high) that the predicted instrument is correct.", "hidden": true},
        "Instrument": {"title": "Predicted Instrument", "description": "Predicted instrument from ngsderive"},
        "ConsensusReadLength": {"title": "Read Length (bp)", "description": "Predicted read length from ngsderive.", "format": "{:,d}"},
        "MajorityPctDetected": {"title": "Read Length: % Supporting", "description": "Percentage of reads which were measured at the predicted read length.", "min": 0, "max": 100, "suffix": "%", "hidden": true},
        "Evidence": {"title": "Encoding: Evidence", "description": "Observed ASCII value ranges in PHRED score encoding", "hidden": true},
        "ProbableEncoding": {"title": "Probable Encoding", "description": "Predicted PHRED score encoding from ngsderive"},
        "complete_novel_junctions": {"title": "Novel junctions", "description": "Number of completely novel junctions found by ngsderive", "format": "{:,d}"},
        "known_junctions": {"title": "Known junctions", "description": "Number of annotated junctions found by ngsderive", "format": "{:,d}"},
        "partial_novel_junctions": {"title": "Partially novel junctions", "description": "Number of partially annotated junctions found by ngsderive", "format": "{:,d}"},
        "total_junctions": {"title": "Total junctions", "description": "Total number of junctions found by ngsderive", "hidden": true, "format": "{:,d}"}})j"},
      {"purple", R"j({
        "ploidy": {"title": "Ploidy", "description": "Average ploidy of the tumor sample after adjusting for purity", "scale": "RdYlGn", "min": 0},
        "purity": {"title": "Purity", "description": "Purity of tumor in the sample", "scale": "RdYlGn", "min": 0, "max": 100, "suffix": "%"}})j"},
      {"conpair", R"j({
        "concordance_concordance": {"title": "Concordance", "max": 100, "min": 0, "suffix": "%", "format": "{:,.2f}", "scale": "RdYlGn"},
        "contamination_normal": {"title": "N Contamination", "description": "Normal sample contamination level", "max": 100, "min": 0, "suffix": "%", "format": "{:,.3f}", "scale": "RdYlBu-rev"},
        "contamination_tumor": {"title": "T Contamination", "description": "Tumor sample contamination level", "max": 100, "min": 0, "suffix": "%", "format": "{:,.3f}", "scale": "RdYlBu-rev"}})j"},
      {"rna_seqc", R"j({
        "Expression Profiling Efficiency": {"title": "% Expression Efficiency", "description": "Ratio of exonic reads to total reads", "max": 100, "min": 0, "suffix": "%", "scale": "YlGn"},
        "Genes Detected": {"title": "# Genes", "description": "Number of genes detected with at least 5 reads", "min": 0, "scale": "Blues", "format": "{:,.0f}"},
        "Mapping Rate": {"title": "% Mapping", "description": "Percentage of reads mapped to the reference", "max": 100, "min": 0, "suffix": "%", "scale": "RdYlGn", "hidden": true},
        "rRNA rate": {"title": "% rRNA Alignment", "description": "Ribosomal RNA reads per total reads", "max": 100, "min": 0, "suffix": "%", "scale": "Reds"}})j"},
      {"gopeaks", R"j({
        "peak_counts": {"title": "Peak Counts", "description": "Number of peaks per sample", "min": 0, "scale": "YlGnBu", "format": "{:,.0f}"}})j"},
      {"homer", R"j({
        "approximate_ip_efficiency": {"title": "% Efficiency", "description": "Approximate IP efficiency", "min": 0, "max": 100, "suffix": "%", "scale": "RdYlGn"},
        "expected_tags_per_peak": {"title": "Tags/Peak", "description": "Expected tags per peak", "min": 0, "format": "{:,.0f}", "scale": "PuRd"},
        "total_peaks": {"title": "Total Peaks", "min": 0, "format": "{:,.0f}", "scale": "GnBu"},
        "TagsPerPosition": {"title": "Avg Tags/Pos", "description": "Average Tags Per Position", "format": "{:,.2f}"},
        "TotalPositions": {"title": "Total Pos", "description": "Number of Total Di-Tags Passed Through HOMER", "format": "{:,.0f}"},
        "UniqPositions": {"title": "Uniq Pos", "description": "Number of Unique Di-Tags Passed Through HOMER", "format": "{:,.0f}"},
        "averageFragmentGCcontent": {"title": "GC content", "description": "Average Fragment GC content", "max": 1, "min": 0, "format": "{:,.2f}"},
        "averageTagLength": {"title": "TagLength", "description": "Average Tag Length", "format": "{:,.0f}"},
        "fragmentLengthEstimate": {"title": "Fragment Length", "description": "Estimate of Fragment Length", "format": "{:,.0f}"},
        "peakSizeEstimate": {"title": "Peak Size", "description": "Estimate of Peak Size", "format": "{:,.0f}"},
        "tagsPerBP": {"title": "tagsPerBP", "description": "Average tags per basepair", "format": "{:,.3f}"}})j"},
      {"hicexplorer", R"j({
        "Hi-c contacts": {"title": "% Used pairs", "max": 100, "min": 0, "suffix": "%"},
        "Mapped": {"title": "% Mapped", "max": 100, "min": 0, "scale": "RdYlGn", "suffix": "%"},
        "Max rest. site distance": {"title": "Max RE dist", "description": "Max restriction site distance (bp)", "format": "{:.0f}", "suffix": " bp"},
        "Min rest. site distance": {"title": "Min RE dist", "description": "Minimum restriction site distance (bp)", "format": "{:.0f}", "suffix": " bp"},
        "Sequenced reads": {"title": "Pairs", "description": "Total number of read pairs", "shared_key": "read_count"}})j"},
      {"tophat", R"j({
        "aligned_not_multimapped_discordant": {"title": "Aligned", "description": "Aligned reads, not multimapped or discordant", "min": 0, "scale": "PuRd", "shared_key": "read_count"},
        "overall_aligned_percent": {"title": "% Aligned", "description": "overall read mapping rate", "max": 100, "min": 0, "suffix": "%", "scale": "YlGn"}})j"},
      {"cellranger", R"j({
        "estimated_number_of_cells": {"title": "Est. cells", "description": "Estimated number of cells", "min": 0, "scale": "YlGn"},
        "mean_reads_per_cell": {"title": "Mean reads/cell", "description": "Mean reads per cell", "min": 0, "scale": "Blues"},
        "median_genes_per_cell": {"title": "Median genes/cell", "description": "Median genes per cell", "min": 0, "scale": "PuRd"},
        "total_genes_detected": {"title": "Total genes", "description": "Total genes detected", "min": 0, "scale": "BuGn"}})j"},
      {"freyja", R"j({
        "Top_lineage_freyja": {"title": "Top lineage", "description": "The most abundant lineage in the sample", "scale": false},
        "Top_lineage_freyja_percentage": {"title": "Top lineage %", "description": "The percentage of the most abundant lineage in the sample", "max": 100, "min": 0, "scale": "Blues", "suffix": "%"}})j"},
      {"filtlong", R"j({
        "Bases kept": {"title": "Bases kept (K)", "description": "Bases kept (thousands)", "scale": "Purples", "shared_key": "read_count", "modify": 0.001, "hidden": true},
        "Target bases": {"title": "Target bases (K)", "description": "Keep only the best reads up to this many total bases (thousands)", "scale": "Greens", "shared_key": "read_count", "modify": 0.001}})j"},
  };
  // A new General Statistics column, or a change to a title, range or format, has to be entered in
  // the list above as well.
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // Each entry gives a section's anchor, its heading and its description as HTML. The hostile text
  // ends with the index name from that module's fixture, so it depends on the staged data and not
  // only on the module's code.
  module_test::expect_text_sections(
      page,
      {{"hostile-reads", "Read Filtering",
        "<p>The number of reads after filtering (cleaned reads) vs. the number of removed host reads. Database "
        "index: human-t2t-hla</p>"},
       {"goleft_indexcov-roc", "Scaled coverage ROC plot",
        "<p>Coverage (ROC) plot that shows genome coverage at given (scaled) depth.</p>"},
       {"goleft_indexcov-bin", "Problem coverage bins",
        "<p>This plot identifies problematic samples using binned coverage distributions.</p>"},
       {"gopeaks_bargraph", "GoPeaks", "<p>Number of peaks called by GoPeaks.</p>"},
       {"homer-tag-directory-gc-content-section", "Per Sequence GC Content",
        "<p>This plot shows the distribution of GC content.</p>"},
       {"longranger-alignment", "Alignment",
        "<p>Long Ranger alignment against the reference genome. To be marked as PCR duplicates, reads must have the "
        "same mapping extents on the genome and the same 10x barcode.</p>"},
       {"hicexplorer_categorization_of_considered_reads", "Mapping statistics",
        "<p>This shows how the sequenced read pairs were mapped and those filtered due to mapping problems.</p>"},
       {"hicexplorer_pairs_categorized", "Read filtering",
        "<p>This figure contains the number of reads that were finally used to build the Hi-C matrix along with the "
        "reads that where filtered out.</p>"},
       {"hicexplorer_contact_distance", "Contact distance",
        "<p>This figure contains information about the distance and location of the valid pairs used.</p>"},
       {"hicexplorer_read_orientation", "Read orientation",
        "<p>This figure contains information about the orientation of the read pairs.</p>"}});
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_b_test
