// The whole program on each group E module's fixtures (made by the tools themselves, see
// data/group_e/make_fixtures.sh): the data folder's General Statistics, raw data and sources hold
// the fixtures' values, and damaged files are skipped (release pass only: the readers are covered
// by group_e_test.cpp in both passes).

#include <algorithm>

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// ORVAN_TEST_DIR is a macro set outside this file. The folder below it is input only: tests copy
// from it into their own working folder and write the cut or broken variants there, so the
// fixtures stay the same for every test.
const fs::path kGroupEFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_e";

// Adds one staging step to the shared fixture and no state of its own. Each test fills
// here.path/data, may write a reportfold_config.yaml beside it, runs the program with here.path as
// its second argument and then reads the results below here.path/out. Staging, config and damaged
// files must all be in place before the run, because the program is started only once per test.
class GroupERuns : public GroupCTest {
 protected:
  // Takes the name of a folder under the group E fixtures. The folder's contents land directly in
  // data, without a level for the module, so cutadapt's sampleA.log becomes data/sampleA.log. The
  // paths the tests read back and extend depend on that layout.
  void stage_e(const std::string& module) {
    // The target has to exist before the copy: fs::copy then puts the source folder's entries into
    // it. Calling this again for an existing folder does no harm.
    fs::create_directories(here.path / "data");
    // With recursive alone, fs::copy throws when a target file already exists. Two modules that
    // share a file name, as cutadapt and kallisto do with sampleA.log, can therefore not both be
    // staged this way in one test.
    fs::copy(kGroupEFixtures / module, here.path / "data", fs::copy_options::recursive);
  }
};

// Runs text logs and a JSON report together, with one cut file of each kind. Three samples must
// come out of five inputs, and the two cut ones must leave no trace in the tables or the sources.
TEST_F(GroupERuns, Cutadapt) {
  // The config below lists two patterns under one key, one by contents for the text logs and one
  // by file name for the JSON, so both kinds are found in the same run.
  stage_e("cutadapt");
  // JSON reports hold no text the built-in pattern looks for: the user's pattern adds them.
  here.write("reportfold_config.yaml",
             "sp:\n  cutadapt:\n    - contents: \"This is cutadapt\"\n      shared: true\n"
             "    - fn: \"*.cutadapt.json\"\n");
  // The marker used for the cut, "Command line", must stay in this fixture. If find gave npos,
  // substr(0, npos) would copy the whole log and the damaged case would turn into a second good
  // one. The same holds for the other tests that cut at a found text.
  const std::string log = slurp(here.path / "data/sampleA.log");
  // Cut before the sample line: nothing is read from it.
  here.write("data/cut/early.log", log.substr(0, log.find("Command line")));
  // Half of a JSON object can't be parsed, since its closing brace is gone. The copy is named
  // sampleD so that a sample read from it by mistake would show up as a fourth row instead of
  // merging with sampleC.
  const std::string json = slurp(here.path / "data/sampleC.cutadapt.json");
  here.write("data/cut/sampleD.cutadapt.json", json.substr(0, json.size() / 2));
  // Both paths are relative and are meant from here.path, which is why the results are looked up
  // in here.path/out further down.
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  // ASSERT and not EXPECT: after a failed run the output files may not exist, and the checks below
  // would only bury the cause. The program's error text is printed with the failure.
  ASSERT_EQ(ran.code, 0) << ran.err;
  // With only the data and output folders given, the count message is expected to be absent from
  // the error stream. The other tests hold their own modules to the same rule.
  EXPECT_EQ(ran.err.find("Found 3 cutadapt reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  // Rows are keyed by sample and cells by column. Column names here carry the module's name and a
  // hyphen in front, as in cutadapt-percent_trimmed, while the module's own raw table uses the
  // bare key.
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // The size check matters as much as the cells: the expected cells name three samples, so a
  // fourth row could only come from something that should have been skipped.
  ASSERT_EQ(gs.size(), 3u);
  // (200,000 - 154,198) / 200,000 bases of the single reads; (400,000 - 303,446) / 400,000 of the pairs.
  module_test::expect_cells(gs, {{"sampleA_R1", "cutadapt-percent_trimmed", "22.901"},
                                 {"sampleC", "cutadapt-percent_trimmed", "22.901"},
                                 {"sampleB_R1", "cutadapt-percent_trimmed", "24.1385"}});
  // The raw table holds what was read from each report. The numbers fit together: of sampleA's
  // 2,000 reads 277 were too short, which leaves the 1,723 written. Single-end samples use the r_
  // keys and the paired sample the pairs_ keys, so the columns differ by sample.
  auto raw_table = read_table(data / "reportfold_cutadapt.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  module_test::expect_cells(raw_table, {{"sampleA_R1", "r_processed", "2000"},
                                        {"sampleA_R1", "r_too_short", "277"},
                                        {"sampleA_R1", "r_written", "1723"},
                                        {"sampleA_R1", "cutadapt_version", "4.2"},
                                        {"sampleB_R1", "pairs_processed", "2000"},
                                        {"sampleB_R1", "pairs_too_short", "278"},
                                        {"sampleB_R1", "r1_with_adapters", "761"},
                                        {"sampleC", "r_written", "1723"},
                                        {"sampleC", "quality_trimmed", "2764"}});
  // The sources tell which files gave data. Searching for both cut files by name catches a reader
  // that records its file before it has read anything useful, which the table sizes alone would
  // not show. The check that sampleC is listed proves that the file does hold entries.
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("early.log"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("sampleD"), std::string::npos) << sources;
  EXPECT_NE(sources.find("sampleC.cutadapt.json"), std::string::npos) << sources;
  // A plain text search for the version sampleA's log gives, so it doesn't check which row or
  // column the version stands in.
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("4.2"), std::string::npos);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // The JSON report's lengths give the 3' plot; the text reports add only its section.
  for (const char* anchor : {"cutadapt_filtered_reads_plot", "cutadapt_trimmed_sequences_3"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
  // The page draws the plot from the plot data, which the data file holds too.
  const Json plots = Json::parse(slurp(data / "reportfold_data.json"))["report_plot_data"];
  // This has to stop the test if the plot is absent, because the next lines index into it and
  // plots is const, so a lookup can't create the entry.
  ASSERT_TRUE(plots.contains("cutadapt_trimmed_sequences_3"));
  const Json& lengths = plots["cutadapt_trimmed_sequences_3"];
  EXPECT_EQ(lengths["plot_type"], "bar_graph");
  // Looks through the datasets for the one named "14 bp" and asks whether any of its values is 11.
  // The flag stays false both when no dataset has that name and when the value isn't there, so the
  // failure message prints the whole plot to tell the two apart.
  bool found = false;
  for (const Json& set : lengths["datasets"])
    if (set["name"] == "14 bp")
      found = std::find(set["data"].begin(), set["data"].end(), Json(11.0)) != set["data"].end();
  EXPECT_TRUE(found) << lengths.dump();
}

// Covers both report families of the module in one run: sample1 and sample2 are alignment reports
// and liver is an RNA-seq one. Each family also gets one file that must not become a sample.
TEST_F(GroupERuns, Qualimap) {
  // The pattern written below is for the HTML reports alone; the text results need no entry in the
  // config.
  stage_e("qualimap");
  // HTML reports are found only through the user's pattern.
  here.write("reportfold_config.yaml", "sp:\n  qualimap/bamqc/html:\n    fn: \"qualimapReport.html\"\n");
  // The cut keeps the start of the file but not the line that names the BAM file, so the reader
  // has no sample to give the values to. The copy keeps the file name genome_results.txt and a
  // bamqc folder, as the original has, so that it is still picked up.
  const std::string genome = slurp(here.path / "data/sample1/bamqc/genome_results.txt");
  // Cut before the input section's "bam file" line: logged and skipped.
  here.write("data/cut/bamqc/genome_results.txt", genome.substr(0, genome.find("bam file")));
  // A sample name but no number at all: no RNA-seq sample.
  here.write("data/none/rnaseq/rnaseq_qc_results.txt", ">>>>>>> Input\n    bam file = none.bam\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 qualimap reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // All three samples share this one table, although their columns come from different reports.
  // Sample1 has alignment columns such as mean_coverage, and liver has only RNA-seq ones checked
  // here, such as 5_3_bias.
  module_test::expect_cells(gs, {{"sample1", "qualimap-total_reads", "1000000"},
                                 {"sample1", "qualimap-percentage_aligned", "95.0"},
                                 {"sample1", "qualimap-percentage_aligned_on_target", "80.0"},
                                 {"sample1", "qualimap-mean_coverage", "28.5"},
                                 {"sample1", "qualimap-duplication_rate", "12.5"},
                                 {"sample1", "qualimap-median_insert_size", "300.0"},
                                 {"sample2", "qualimap-percentage_aligned", "75.0"},
                                 {"liver", "qualimap-reads_aligned", "1000"},
                                 {"liver", "qualimap-reads_aligned_exonic", "678"},
                                 {"liver", "qualimap-5_3_bias", "1.02"}});
  // The file under data/none names its sample through none.bam, so a reader that made a sample as
  // soon as it had a name would add this row.
  EXPECT_FALSE(gs.count("none"));
  auto bamqc = read_table(data / "reportfold_qualimap_bamqc_genome_results.txt");
  // Two rows, sample1 and sample2: the cut copy of sample1's results adds none.
  ASSERT_EQ(bamqc.size(), 2u);
  module_test::expect_cells(bamqc, {{"sample1", "ns", "1234"},
                                    {"sample1", "gc_percentage", "45.2"},
                                    {"sample1", "mean_insert_size", "312.5"},
                                    {"sample1", "regions_size", "1000000"}});
  // This file name has no reportfold_ prefix, unlike the BamQC table above. The same goes for
  // seqfu_stats.txt, ganon.txt and preseq.txt in other tests, so the names can't be built by one
  // rule.
  auto rnaseq = read_table(data / "qualimap_rnaseq_genome_results.txt");
  ASSERT_EQ(rnaseq.size(), 1u);
  module_test::expect_cells(rnaseq,
                            {{"liver", "ssp_estimation", "0.02"}, {"liver", "reads_aligned_overlapping_exon", "12"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  // The search is by folder, since the skipped files have the same names as good ones:
  // genome_results.txt alone would not tell the cut copy from sample1's.
  EXPECT_EQ(local(sources).find("cut/"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("none/"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("2.2.2"), std::string::npos);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"qualimap-coverage-histogram", "qualimap-gc-distribution", "qualimap-reads-genomic-origin",
                             "qualimap-genome-fraction-coverage"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

// Checks that rows are judged one at a time. A table with a bad row still gives its good ones,
// while a table with the wrong header gives nothing at all.
TEST_F(GroupERuns, Seqfu) {
  stage_e("seqfu");
  // The tables are found only through the user's pattern.
  here.write("reportfold_config.yaml", "sp:\n  seqfu/stats:\n    fn: \"*.tsv\"\n");
  // rfind takes the last "\t180000" in the table, which puts the cut in the second row, after some
  // of its fields. A cut at an earlier match could hit the first row and leave nothing to keep.
  const std::string table = slurp(here.path / "data/run1/stats.tsv");
  // Cut inside the second row: that row has too few fields and is skipped, the first is kept.
  here.write("data/cut/stats.tsv", table.substr(0, table.rfind("\t180000")));
  // The name ends in .tsv, so the pattern finds it, but the header has just two columns. Its row
  // z.fq must not become a sample.
  here.write("data/bad/other.tsv", "Sample\t#Seq\nz.fq\t9\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 seqfu stats reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // The samples are sampleA_R1, sampleB_R1 and contigs. The row kept from the cut table is a copy
  // of one already in run1's table, so it adds no fourth sample.
  ASSERT_EQ(gs.size(), 3u);
  module_test::expect_cells(gs, {{"sampleA_R1", "seqfu-#Seq", "2000.0"},
                                 {"sampleB_R1", "seqfu-auN", "125.431"},
                                 {"sampleB_R1", "seqfu-Min", "35.0"},
                                 {"contigs", "seqfu-%GC", "0.52"},  // "-" rows take the found file's name
                                 {"contigs", "seqfu-Total bp", "500000.0"}});
  auto raw_table = read_table(data / "seqfu_stats.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  // The %GC cell of sampleA_R1 is empty because its table has no value for it. The column is there
  // all the same, brought by the contigs table, where the value is 0.52.
  module_test::expect_cells(raw_table, {{"sampleB_R1", "N90", "90.0"}, {"sampleA_R1", "%GC", ""}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  // Only other.tsv may be checked for absence. The cut table did give a row, so a check for the
  // cut folder would not follow from what this test sets up.
  EXPECT_EQ(local(sources).find("other.tsv"), std::string::npos) << sources;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* id : {"seqfu-stats-lengths-barplot", "seqfu-stats-counts-barplot"})
    EXPECT_NE(page.find(id), std::string::npos) << id;
}

// Each sample folder holds several documents that are read separately, so the damaged sample gets
// two broken ones, each cut in a different way.
TEST_F(GroupERuns, Salmon) {
  stage_e("salmon");
  // Cutting just before the "num_mapped" key leaves an object that is never closed. The fields
  // before the cut are whole, yet none of them may be used, as a document that doesn't parse gives
  // no values.
  const std::string meta = slurp(here.path / "data/sampleA/aux_info/meta_info.json");
  // A cut meta-information document and a broken library-format one: skipped.
  here.write("data/sampleC/aux_info/meta_info.json", meta.substr(0, meta.find("\"num_mapped\"")));
  // Here the key is complete but its value and the closing brace are gone. With both documents
  // broken, sampleC has nothing left that could bring it into a table.
  here.write("data/sampleC/lib_format_counts.json", "{\"compatible_fragment_ratio\": ");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 salmon meta reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"sampleA", "salmon-num_mapped", "3000.0"},
                                 {"sampleB", "salmon-num_mapped", "1500.0"},
                                 {"sampleA", "salmon-percent_mapped", "100.0"},
                                 {"sampleA", "salmon-library_types", "IU"},
                                 {"sampleB", "salmon-compatible_fragment_ratio", "1.0"},
                                 {"sampleB", "salmon-strand_mapping_bias", "1.0"}});
  auto raw_table = read_table(data / "reportfold_salmon.txt");
  // Both readers feed one row per sample, and sampleC must be absent from the raw table as well as
  // from General Statistics.
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(raw_table,
                            {{"sampleA", "salmon_version", "1.10.1"}, {"sampleB", "num_processed", "1500.0"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("sampleC"), std::string::npos) << sources;
  // The fragment length file is a source of its own beside the JSON documents, so the list must
  // name it too.
  EXPECT_NE(sources.find("flenDist.txt"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("1.10.1"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("Fragment Length Distribution"), std::string::npos);
}

// Pairs two good logs with one that breaks off early and one that isn't a ganon log at all. Both
// bad ones match the file pattern, so it is the reader that has to turn them down.
TEST_F(GroupERuns, Ganon) {
  stage_e("ganon");
  // Logs are found only through the user's pattern.
  here.write("reportfold_config.yaml", "sp:\n  ganon:\n    fn: \"*.log\"\n");
  // The text "ganon-classify" marks where the counts begin in the fixture; what stands before it
  // is enough to name the sample but gives no number.
  const std::string log = slurp(here.path / "data/runA/classify.log");
  // Cut before the counts: no sample, but its naming line recorded a source.
  here.write("data/runC/classify.log", log.substr(0, log.find("ganon-classify")));
  // The pattern goes by name only, so this file reaches the reader in spite of its control
  // characters. The space after \x02 ends the escape, which would otherwise take in any hex digits
  // that follow.
  here.write("data/runD/classify.log", "\x01\x02 not a log\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 ganon reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // Only the table sizes show that runC was dropped. A check that it is absent from the sources,
  // as other tests have, would fail here, because a source is recorded once the naming line is
  // read.
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"sampleA", "ganon-reads_processed", "250000"},
                                 {"sampleA", "ganon-reads_classified_pc", "96.00"},
                                 {"sampleA", "ganon-match_to_read", "1.33"},
                                 {"sampleA", "ganon-taxonomic_entries_reported", "120"},
                                 {"sampleB", "ganon-reads_unclassified_pc", "50.00"}});
  // The raw table keeps counts that General Statistics doesn't show, such as the taxonomic entries
  // retained: 100 for sampleA against the 120 reported above.
  auto raw_table = read_table(data / "ganon.txt");
  module_test::expect_cells(raw_table, {{"sampleA", "taxonomic_entries_retained", "100"},
                                        {"sampleA", "mbp_processed", "37.5"},
                                        {"sampleB", "taxonomic_entries_retained", "7"}});
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("2.1.0"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("ganon-stats-section"), std::string::npos);
}

// Sets a log with a half written number against one that simply has fewer values. The first gives
// no sample, the second gives a sample with an empty cell.
TEST_F(GroupERuns, Umicollapse) {
  stage_e("umicollapse");
  // The fixture logs are found by file name through this pattern, and so is the cut one, which
  // means that sampleC does reach the reader.
  here.write("reportfold_config.yaml", "sp:\n  umicollapse:\n    fn: \"*.log\"\n");
  // Cut inside the first count: nothing parses, so no sample.
  here.write("data/sampleC/umicollapse.log", "Reads processed: 10,");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 UMIcollapse reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // SampleB counts as a sample with only its processed reads known. Its collapsed_reads cell stays
  // empty and must not be filled with 0, which would read as a measured value.
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"sampleA", "umicollapse-reads_processed", "1000000"},
                                 {"sampleA", "umicollapse-collapsed_reads", "750000"},
                                 {"sampleB", "umicollapse-reads_processed", "2000"},
                                 {"sampleB", "umicollapse-collapsed_reads", ""}});
  auto raw_table = read_table(data / "reportfold_umicollapse.txt");
  EXPECT_EQ(raw_table["sampleA"]["collapsed_reads"], "750000");
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("sampleC"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("umicollapse-stats"), std::string::npos);
}

// Uses YAML summaries, where damage in one place spoils the whole document. Everything before the
// cut is well formed, and flowcellC must still give no row.
TEST_F(GroupERuns, Minionqc) {
  stage_e("minionqc");
  // The + 3 keeps the first three characters of the key, '>2, so the opening quote is never
  // closed. The key must stay in the fixture: with npos the sum would wrap round to 2 and only two
  // characters would be written.
  const std::string summary = slurp(here.path / "data/flowcellA/summary.yaml");
  // Cut inside a nested mapping's quoted key: the reader fails, the file is skipped.
  here.write("data/flowcellC/summary.yaml", summary.substr(0, summary.find("'>20kb'") + 3));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 minionqc reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"flowcellA", "minionqc-total.reads", "12000"},
                                 {"flowcellA", "minionqc-total.gigabases", "0.0845"},
                                 {"flowcellA", "minionqc-median.q", "10.1"},
                                 {"flowcellB", "minionqc-N50.length", "5400"}});
  auto raw_table = read_table(data / "reportfold_minionqc.txt");
  // The key "reads >10kb" comes from a nested mapping that was flattened into the sample's row,
  // with the read length limit as part of the column name.
  module_test::expect_cells(raw_table, {{"flowcellA", "reads >10kb", "2100"}, {"flowcellA", "max.length", "61234"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("flowcellC"), std::string::npos);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // Both thresholds appear once, one from each flow cell's summary. The expected text has &gt;
  // because the page holds the sign escaped for HTML.
  EXPECT_NE(page.find("Quality threshold used: Q&gt;=7, Q&gt;=10."), std::string::npos);
}

// The table read back has one row per library and one column per point of its curve, so a point
// that only some libraries have leaves empty cells in the other rows.
TEST_F(GroupERuns, Preseq) {
  stage_e("preseq");
  // "3000000.0" has 9 characters, so + 10 keeps the first value of that row and the one character
  // after it. The expected count is then missing, and the rows for 1,000,000 and 2,000,000 reads
  // stay whole. If the text were not found, npos + 10 would wrap round to 9.
  const std::string table = slurp(here.path / "data/libA/lc_extrap.txt");
  // Cut inside a row: the half row is skipped, the rows before it stay.
  here.write("data/libC/lc_extrap.txt", table.substr(0, table.find("3000000.0") + 10));
  // Found by its contents, but a comment comes before the header: logged and skipped.
  here.write("data/libD/lc_extrap.txt", "# estimates\nTOTAL_READS\tEXPECTED_DISTINCT\n1\t1\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 preseq reports"), std::string::npos) << ran.err;
  // A wrong first line is reported, unlike the count message above, and the warning quotes the
  // line it met so that the user can find the file.
  EXPECT_NE(ran.err.find("first line does not look like preseq output: # estimates"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto raw_table = read_table(data / "preseq.txt");
  // The rows are libA, libB and libC. LibC stays although its file is cut, since its earlier rows
  // are good, while libD is refused as a whole.
  ASSERT_EQ(raw_table.size(), 3u);
  // Every point of libA's curve, none of libB's.
  EXPECT_EQ(std::count_if(raw_table["libA"].begin(), raw_table["libA"].end(),
                          [](const auto& cell) { return !cell.second.empty(); }),
            25);
  // The libraries don't have the same points: 500000 is a column that libA has no value for, so
  // its cell must be empty and not estimated from its neighbours. LibC's 2,000,000 point equals
  // the value in libA's table, which it was cut from.
  module_test::expect_cells(raw_table, {{"libA", "500000", ""},
                                        {"libA", "1000000", "940024.8"},
                                        {"libA", "24000000", "7601703.5"},
                                        {"libB", "2000000", "1650000.0"},
                                        {"libC", "2000000", "1769593.7"},
                                        {"libC", "3000000", ""}});  // cut after its first value
  // Only preseq is staged here and it adds no General Statistics columns, so the table isn't
  // written at all. That is also why preseq is not in the module list of the columns test.
  EXPECT_FALSE(fs::exists(data / "reportfold_general_stats.txt"));
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("libD"), std::string::npos) << sources;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(page.find("preseq_yield"), std::string::npos);
  EXPECT_NE(page.find("Library Complexity"), std::string::npos);
}

// A log is read as a block that runs from the line naming the read file to the abundance step. The
// cut log never reaches the end of its block, while the one with unreadable counts does.
TEST_F(GroupERuns, Kallisto) {
  stage_e("kallisto");
  // The search text must match the log's own spacing inside the brackets. It marks the line that
  // closes the block, so everything before it, counts included, is still in the cut copy.
  const std::string log = slurp(here.path / "data/sampleA.log");
  // Cut before the abundance step: the block never ends, so no sample and no source.
  here.write("data/cut/sampleC.log", log.substr(0, log.find("[   em]")));
  // Counts that are no numbers read as 0.
  here.write("data/bad/sampleD.log",
             "[quant] will process file 1: sampleD.fq\n[quant] finding pseudoalignments for the reads ... done\n"
             "[quant] processed ,, reads, , reads pseudoaligned\n[   em] quantifying the abundances ... done\n");
  // Four logs go in and three samples are expected, since only sampleC never finishes its block.
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 kallisto reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // Samples are named after the read file and not the log: sampleA.log gives sampleA_1, and
  // sampleD.fq gives sampleD. For sampleD both counts read as 0, and the percentage of 0 reads out
  // of 0 must come out as 0.0 and not as an invalid number.
  ASSERT_EQ(gs.size(), 3u);
  module_test::expect_cells(gs, {{"sampleA_1", "kallisto-percent_aligned", "100.0"},
                                 {"sampleA_1", "kallisto-fragment_length", "299.707"},
                                 {"sampleA_1", "kallisto-pseudoaligned_reads", "3000.0"},
                                 {"sampleB_1", "kallisto-pseudoaligned_reads", "1475.0"},
                                 {"sampleB_1", "kallisto-fragment_length", ""},  // single reads: the length was given
                                 {"sampleD", "kallisto-percent_aligned", "0.0"}});
  auto raw_table = read_table(data / "reportfold_kallisto.txt");
  // not_pseudoaligned_reads is the difference of the two counts: 1,500 - 1,475 = 25 for sampleB_1.
  module_test::expect_cells(raw_table,
                            {{"sampleB_1", "total_reads", "1500.0"}, {"sampleB_1", "not_pseudoaligned_reads", "25.0"}});
  // Sources are listed by log file, so sampleB.log is looked for here although its sample is
  // called sampleB_1.
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("sampleC"), std::string::npos) << sources;
  EXPECT_NE(sources.find("sampleB.log"), std::string::npos) << sources;
}

// Has two whole reports that get their sample names in different ways, and one that breaks off
// before any value was read.
TEST_F(GroupERuns, Snpsplit) {
  stage_e("snpsplit");
  // The text before "SNP annotation" still identifies the file as a report, which is what makes it
  // a test of the reader and not of the search. The copy is called cut.txt so that the sources can
  // be searched for that name.
  const std::string report = slurp(here.path / "data/mouse1/mouse1.SNPsplit_report.txt");
  // Cut after the output line: found, but no value, so no sample and no source.
  here.write("data/mouse3/cut.txt", report.substr(0, report.find("SNP annotation")));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 SNPsplit reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // Rows for mouse1 and mouse2 only; a reader that made a sample from the file's header would add
  // a third.
  ASSERT_EQ(gs.size(), 2u);
  // The input file names the first report, the folder the second.
  module_test::expect_cells(gs, {{"mouse1", "snpsplit-tagging_SNP_annotation", "all_SNPs_CAST_EiJ_GRCm38.txt.gz"},
                                 {"mouse2", "snpsplit-tagging_SNP_annotation", "all_SNPs_CAST_EiJ_GRCm38.txt.gz"}});
  auto raw_table = read_table(data / "reportfold_snpsplit.txt");
  // A count of 0 in the report, as for mouse1's unaligned reads, must be kept as 0. It is a value
  // that was read and differs from an empty cell.
  module_test::expect_cells(raw_table, {{"mouse1", "tagging_g1", "148200"},
                                        {"mouse1", "tagging_g2", "146100"},
                                        {"mouse1", "tagging_unassignable", "1201500"},
                                        {"mouse1", "tagging_bizarre", "300"},
                                        {"mouse1", "tagging_unaligned", "0"},
                                        {"mouse2", "tagging_unaligned", "25"},
                                        {"mouse2", "tagging_bizarre", "475"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("cut.txt"), std::string::npos);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(page.find("id=\"SNPsplit\""), std::string::npos);
  EXPECT_NE(page.find("snpsplit-stats"), std::string::npos);
}

// Each module's General Statistics columns as the page gets them (titles, descriptions, ranges,
// formats, suffixes, shared keys, hidden columns and colour scales, each of its kind and in the
// module's order), and its sections that carry a heading and a description only.
TEST_F(GroupERuns, ColumnsAndTextSectionsAsTheModulesGiveThem) {
  // Each module gets its own folder below data, because some fixtures share file names. The helper
  // used by the other tests would put them all in one folder, where the second copy of a name
  // fails.
  for (const char* module :
       {"cutadapt", "qualimap", "seqfu", "salmon", "ganon", "umicollapse", "minionqc", "kallisto", "snpsplit"})
    module_test::stage_from(kGroupEFixtures, module, here.path / "data" / module);
  // The ganon and umicollapse patterns give full file names here instead of "*.log". With all
  // modules staged together, "*.log" would also match the logs of cutadapt and kallisto.
  here.write("reportfold_config.yaml",
             "sp:\n  cutadapt:\n    - contents: \"This is cutadapt\"\n      shared: true\n"
             "    - fn: \"*.cutadapt.json\"\n  seqfu/stats:\n    fn: \"*.tsv\"\n  ganon:\n    fn: \"classify.log\"\n"
             "  umicollapse:\n    fn: \"umicollapse.log\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // The column settings are read from the saved data and not from the page, where they would have
  // to be picked out of the markup.
  const Json saved = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  // Pairs of a module name and the JSON text of its columns. The raw strings use the delimiter j
  // because some descriptions end in a bracket and a quote, as in "Mapped reads (millions)", which
  // would close a plain raw string too early.
  const std::pair<const char*, const char*> modules[] = {
      {"cutadapt", R"j({
        "percent_trimmed": {"title": "Trimmed bases", "description": "% total base pairs trimmed", "max": 100,
                            "min": 0, "suffix": "%", "scale": "RdYlBu-rev"}})j"},
      // The alignment and the RNA-seq columns.
      {"qualimap", R"j({
        "duplication_rate": {"title": "Dup rate", "description": "Duplication rate", "suffix": "%",
                             "scale": "RdYlGn"},
        "general_error_rate": {"title": "Error rate", "description": "Alignment error rate", "max": 100, "min": 0,
                               "suffix": "%", "scale": "OrRd", "format": "{0:.2f}", "hidden": true},
        "mapped_reads": {"title": "Aligned", "description": "Number of mapped reads", "scale": "RdYlGn",
                         "shared_key": "read_count", "hidden": true},
        "mean_coverage": {"title": "Mean cov", "description": "Mean coverage", "min": 0, "suffix": "X",
                          "scale": "BuPu"},
        "median_insert_size": {"title": "Ins. size", "description": "Median insert size", "min": 0,
                               "scale": "PuOr", "format": "{:,.0f}"},
        "percentage_aligned": {"title": "% Aligned", "description": "% mapped reads", "max": 100, "min": 0,
                               "suffix": "%", "scale": "YlGn"},
        "percentage_aligned_on_target": {"title": "% On target", "description": "% mapped reads on target region",
                                         "max": 100, "min": 0, "suffix": "%", "scale": "YlGn"},
        "total_reads": {"title": "Total reads", "description": "Number of reads", "scale": "Blues",
                        "shared_key": "read_count", "hidden": true},
        "5_3_bias": {"title": "5'-3' bias", "format": "{:,.2f}"},
        "reads_aligned": {"title": "Aligned", "description": "Reads Aligned", "min": 0, "scale": "RdBu",
                          "shared_key": "read_count"},
        "reads_aligned_exonic": {"title": "Exonic", "description": "Reads aligned to exonic regions", "min": 0,
                                 "scale": "PuBu", "shared_key": "read_count", "hidden": true},
        "reads_aligned_intergenic": {"title": "Intergenic", "description": "Reads aligned to intergenic regions",
                                     "min": 0, "scale": "PuBu", "shared_key": "read_count", "hidden": true},
        "reads_aligned_intronic": {"title": "Intronic", "description": "Reads aligned to intronic regions",
                                   "min": 0, "scale": "PuBu", "shared_key": "read_count", "hidden": true}})j"},
      // A table with a GC column brings the GC column.
      {"seqfu", R"j({
        "#Seq": {"title": "Seqs", "description": "Number of sequences", "shared_key": "read_count",
                 "scale": "Oranges"},
        "Total bp": {"title": "Bases", "description": "Number of bases", "shared_key": "base_count",
                     "scale": "Purples"},
        "Avg": {"title": "Mean len", "description": "Average sequence length", "format": "{:,.0f}",
                "scale": "Greens", "suffix": "bp"},
        "N50": {"title": "N50 len", "description": "50% of the sequences are longer than this size",
                "format": "{:,.0f}", "scale": "Blues", "suffix": "bp", "hidden": true},
        "N75": {"title": "N75 len", "description": "75% of the sequences are longer than this size",
                "format": "{:,.0f}", "scale": "Blues", "suffix": "bp", "hidden": true},
        "N90": {"title": "N90 len", "description": "90% of the sequences are longer than this size",
                "format": "{:,.0f}", "scale": "Blues", "suffix": "bp", "hidden": true},
        "auN": {"title": "auN len", "description": "Area under the Nx curve", "format": "{:,.0f}",
                "scale": "Blues", "suffix": "bp", "hidden": true},
        "Min": {"title": "Min len", "description": "Length of the shortest sequence", "format": "{:,.0f}",
                "scale": "RdYlGn", "suffix": "bp", "hidden": true},
        "Max": {"title": "Max len", "description": "Length of the longest sequence", "format": "{:,.0f}",
                "scale": "RdYlGn", "suffix": "bp", "hidden": true},
        "%GC": {"title": "%GC", "description": "GC content in sequences", "format": "{:.1%}", "scale": "Oranges",
                "min": 0, "max": 1}})j"},
      // Both runs name one library type: its column starts hidden.
      {"salmon", R"j({
        "percent_mapped": {"title": "% Aligned", "description": "% Mapped reads", "max": 100, "min": 0,
                           "suffix": "%", "scale": "YlGn"},
        "num_mapped": {"title": "M Aligned", "description": "Mapped reads (millions)", "min": 0, "scale": "PuRd",
                       "shared_key": "read_count"},
        "library_types": {"title": "Library types", "description": "Library types", "scale": false,
                          "hidden": true},
        "compatible_fragment_ratio": {"title": "CFR", "description": "Compatible fragment ratio", "min": 0.0,
                                      "max": 100.0, "suffix": "%", "scale": "YlGn"},
        "strand_mapping_bias": {"title": "M Bias", "description": "Strand mapping bias", "scale": "BuGn",
                                "max": 1.0}})j"},
      {"ganon", R"j({
        "reads_processed": {"title": "Processed", "description": "Number of reads processed by ganon",
                            "scale": "Greens", "shared_key": "read_count", "hidden": true},
        "reads_classified_pc": {"title": "Classified",
                                "description": "Percent of processed reads taxonomically classified",
                                "scale": "RdYlGn", "suffix": "%", "hidden": true},
        "unique_matches_pc": {"title": "Unique matches", "description": "Percent of reads with unique matches",
                              "scale": "RdYlGn", "suffix": "%", "hidden": true},
        "multiple_matches_pc": {"title": "Multiple matches", "description": "Percent of reads with multiple matches",
                                "scale": "RdYlGn", "suffix": "%", "hidden": true},
        "match_to_read": {"title": "Avg matches per read", "description": "Average number matches for each read",
                          "scale": "Blues", "hidden": true},
        "reads_unclassified_pc": {"title": "Unclassified",
            "description": "Percent of processed reads without any taxonomic classification", "scale": "RdYlGn",
            "suffix": "%", "hidden": true},
        "taxonomic_entries_reported": {"title": "Taxa identified",
                                       "description": "Number of taxonomic entries in ganon report",
                                       "scale": "Greens"}})j"},
      {"umicollapse", R"j({"collapsed_reads": {}, "reads_processed": {}})j"},
      {"minionqc", R"j({
        "total.reads": {"title": "Total reads", "description": "Total number of reads", "format": "{:,.0f}",
                        "scale": "Greys"},
        "total.gigabases": {"title": "Total bases (GB)", "description": "Total bases", "format": "{:,.2f}",
                            "scale": "Blues"},
        "N50.length": {"title": "Reads N50", "description": "Minimum read length needed to cover 50% of all reads",
                       "format": "{:,.0f}", "scale": "Purples"},
        "mean.q": {"title": "Mean Q score", "description": "Mean quality of reads", "min": 0, "max": 15,
                   "format": "{:,.1f}", "hidden": true, "scale": "Greens"},
        "median.q": {"title": "Median Q score", "description": "Median quality of reads", "min": 0, "max": 15,
                     "format": "{:,.1f}", "scale": "Greens"},
        "mean.length": {"title": "Mean length (bp)", "description": "Mean read length", "format": "{:,.0f}",
                        "hidden": true, "scale": "Blues"},
        "median.length": {"title": "Median length (bp)", "description": "Median read length", "format": "{:,.0f}",
                          "scale": "Blues"}})j"},
      {"kallisto", R"j({
        "fragment_length": {"title": "Frag Length", "description": "Estimated average fragment length", "min": 0,
                            "suffix": "bp", "scale": "RdYlGn"},
        "percent_aligned": {"title": "% Aligned", "description": "% processed reads that were pseudoaligned",
                            "max": 100, "min": 0, "suffix": "%", "scale": "YlGn"},
        "pseudoaligned_reads": {"title": "M Aligned", "description": "Pseudoaligned reads (millions)", "min": 0,
                                "scale": "PuRd", "shared_key": "read_count"}})j"},
      // Two columns the text report never fills are declared all the same.
      {"snpsplit", R"j({
        "tagging_SNP_annotation": {"title": "SNP annotation",
                                   "description": "Annotation file used for differentiating genomes",
                                   "scale": false, "hidden": true},
        "tagging_percent_N_was_known_SNP": {"title": "% Ns known SNP",
            "description": "Percentage of detected SNPs in the sample that were also present in the annotation",
            "scale": "RdYlGn", "format": "{:,.2f}", "max": 100, "min": 0, "suffix": "%"},
        "tagging_SNPs_stored": {"title": "SNPs stored", "description": "Total number of SNPs used for the analysis",
                                "scale": "PRGn", "format": "{:,.0f}", "hidden": true}})j"},
  };
  // Each module is checked on its own against the one saved document, so its place in this list
  // has no effect on the result.
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // Each entry gives a section's anchor, its heading and its description as HTML. An empty
  // description stands for a section with a heading alone. The order of the entries matters, as it
  // follows the order of the modules on the page.
  module_test::expect_text_sections(
      page,
      // The modules no order names run first, then those the order names, in its order.
      {{"ganon-stats-section", "Classify stats", "<p>Summary of Ganon (classify) statistics</p>"},
       {"qualimap-coverage-histogram", "Coverage histogram",
        "<p>Distribution of the number of locations in the reference genome with a given depth of coverage.</p>"},
       {"qualimap-cumulative-genome-fraction-coverage", "Cumulative genome coverage",
        "<p>Percentage of the reference genome with at least the given depth of coverage.</p>"},
       {"qualimap-insert-size-histogram", "Insert size histogram",
        "<p>Distribution of estimated insert sizes of mapped reads.</p>"},
       {"qualimap-gc-distribution", "GC content distribution", "<p>GC content distribution of mapped reads.</p>"},
       {"qualimap-reads-genomic-origin", "Genomic origin of reads",
        "<p>Classification of mapped reads as originating in exonic, intronic or intergenic regions. These can be "
        "displayed as either the number or percentage of mapped reads.</p>"},
       {"qualimap-genome-fraction-coverage", "Gene Coverage Profile",
        "<p>Mean distribution of coverage depth across the length of all mapped transcripts.</p>"},
       {"salmon_plot", "Fragment Length Distribution", "<p>Fragment length distribution estimated by Salmon.</p>"},
       {"minionqc-stats-qAll", "Stats: All reads", ""},
       // The thresholds of both flow cells' summaries, in the order they were met.
       {"minionqc-stats-qFilt", "Stats: Quality filtered reads",
        "<p>MinIONQC statistics for quality filtered reads. Quality threshold used: Q&gt;=7, Q&gt;=10.</p>"},
       {"minionqc-read-length-output", "Read length output", ""}});
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
