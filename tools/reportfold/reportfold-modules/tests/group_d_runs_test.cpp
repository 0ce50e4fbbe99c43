// The whole program on each group D module's fixtures (made by the tools themselves, see
// data/group_d/make_fixtures.sh): the data folder's General Statistics, raw data and sources hold
// the fixtures' values, and damaged files are skipped (release pass only: the readers are covered
// by group_d_test.cpp in both passes).

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// The path starts at a macro the build has to define as a string. The tests copy from this folder
// or read it, and change only their copies under `here.path`.
const fs::path kGroupDFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_d";

// The tests share one order of work: stage the good fixtures, write damaged or altered files
// beside them, run the program once with `here.path` as its folder, then read back the tables,
// sources, versions and page under `out`. Files must be in place before the run, and the relative
// names `data` and `out` passed to it are the folders read back afterwards.
class GroupDRuns : public GroupCTest {
 protected:
  // Puts one module's fixtures directly into the shared `data` folder, without a folder named
  // after the module. It can be called for several modules in one test, as long as their file
  // names do not collide.
  void stage_d(const std::string& module) {
    // An existing folder is no error here, which lets a second call in the same test add to the
    // first.
    fs::create_directories(here.path / "data");
    // Since the target folder already exists, the contents of the module folder are merged into
    // it. No overwrite option is given, so a file already there makes the copy throw: stage first,
    // then write the test's own files.
    fs::copy(kGroupDFixtures / module, here.path / "data", fs::copy_options::recursive);
  }
};

// Two good samples, A and B, are joined by three made ones: C is a cut copy of B's statistics, D a
// flag report without usable counts, and E a copy of B with another error rate. The expected
// values for C are therefore B's own.
TEST_F(GroupDRuns, Samtools) {
  stage_d("samtools");
  // This text is the base for both sampleC and sampleE. The line searched for in the cut has to
  // stay in the fixture: if `find` gave `npos`, `substr` would keep the whole text and sampleC
  // would not be cut at all.
  const std::string stats = slurp(here.path / "data/sampleB.stats");
  // Cut inside the summary block: the values before the cut are kept.
  here.write("data/cut/sampleC.stats", stats.substr(0, stats.find("SN\treads unmapped")));
  // The flag statistics' marker line, but no count that reads: nothing of it is kept.
  here.write("data/bad/sampleD.flagstat", "x + 0 in total (QC-passed reads + QC-failed reads)\nmapped\n");
  // The error rate is a fraction: 2.1e-03 shows as 0.21 %.
  std::string erring = stats;
  // The whole line with its tab is matched, so the replacement cannot hit another zero in the
  // file. If the fixture stops containing it, `replace` throws on the `npos` position and the test
  // stops instead of running on unchanged text.
  const std::string zero = "SN\terror rate:\t0.000000e+00";
  erring.replace(erring.find(zero), zero.size(), "SN\terror rate:\t2.123456e-03");
  here.write("data/err/sampleE.stats", erring);
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  // A fatal check, since everything below reads files that a failed run may not have written. The
  // error text is printed with the failure.
  ASSERT_EQ(ran.code, 0) << ran.err;
  // The check passes when `find` returns `npos`, that is, when this count line does not occur in
  // the error output. The checks on other "Found" lines in these tests read the same way.
  EXPECT_EQ(ran.err.find("Found 2 samtools flagstat reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found 4 samtools stats reports"), std::string::npos) << ran.err;
  {
    const std::string html = slurp(here.path / "out/reportfold_report.html");
    // The page is searched from sampleE's row marker to the next `</tr>`, so the same percentage
    // in another sample's row cannot satisfy the check. The row must be found first, because
    // `substr` throws when its start is `npos`.
    const std::size_t row = html.find("data-original-sn=\"sampleE\"");
    ASSERT_NE(row, std::string::npos);
    EXPECT_NE(html.substr(row, html.find("</tr>", row) - row).find(">0.21%</span>"), std::string::npos);
  }
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // Both report kinds feed one row per sample: sampleA has 300.0 and 290.0 from the statistics and
  // 290 from the flag report. The cells are given as text, so the decimal part belongs to the
  // expectation. sampleC's 174.0 was read before its cut.
  module_test::expect_cells(gs, {{"sampleA", "samtools-raw_total_sequences", "300.0"},
                                 {"sampleA", "samtools-reads_mapped", "290.0"},
                                 {"sampleA", "samtools-error_rate", "0.0"},
                                 {"sampleA", "samtools-mapped_passed", "290"},
                                 {"sampleB", "samtools-raw_total_sequences", "180.0"},
                                 {"sampleC", "samtools-reads_mapped", "174.0"}});
  EXPECT_FALSE(gs.count("sampleD"));
  auto flag = read_table(data / "reportfold_samtools_flagstat.txt");
  // The rows are sampleA and sampleB. The flag report of sampleD must not leave even an empty row.
  ASSERT_EQ(flag.size(), 2u);
  module_test::expect_cells(flag, {{"sampleA", "flagstat_total", "300"},
                                   {"sampleA", "duplicates_passed", "12"},
                                   {"sampleA", "properly_paired_passed_pct", "93.33"},
                                   {"sampleA", "singletons_passed", "10"},
                                   {"sampleB", "read1_passed", "90"}});
  auto st = read_table(data / "reportfold_samtools_stats.txt");
  // The four rows are A, B, the cut C and the altered E.
  ASSERT_EQ(st.size(), 4u);
  // The percentage is worked out against the sample's total: 30 of 300 reads is 10.0. An empty
  // expected cell stands for a value the sample does not have, here the one behind sampleC's cut.
  module_test::expect_cells(st, {{"sampleE", "error_rate", "0.002123456"},  // the data keeps the fraction
                                 {"sampleA", "reads_MQ0", "30.0"},
                                 {"sampleA", "reads_MQ0_percent", "10.0"},
                                 {"sampleA", "insert_size_average", "300.0"},
                                 {"sampleC", "reads_unmapped", ""}});  // after the cut
  // A file that gave nothing, such as sampleD's, is not listed as a source, while a file read in
  // part, such as sampleC's, is.
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("sampleD"), std::string::npos) << sources;
  EXPECT_NE(sources.find("sampleC.stats"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("1.16.1"), std::string::npos);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"samtools-flagstat", "samtools-stats", "samtools-stats-insert-size"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

// Two good samples share the run with a summary whose header names two samples but whose only row
// holds one count. Neither sampleE nor sampleF may come out of it, not even with the 5 that could
// be read.
TEST_F(GroupDRuns, Featurecounts) {
  stage_d("featurecounts");
  here.write("data/cut/more.txt.summary", "Status\tsampleE.bam\tsampleF.bam\nAssigned\t5");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 featurecounts reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // Exactly sampleA and sampleB: a row for sampleE or sampleF would make this three or four.
  ASSERT_EQ(gs.size(), 2u);
  // sampleA has 185 assigned of 300 in total, and 185 / 300 x 100 is 61.666..., which the table
  // keeps with all its digits instead of a rounded share.
  module_test::expect_cells(gs, {{"sampleA", "featurecounts-Assigned", "185"},
                                 {"sampleA", "featurecounts-percent_assigned", "61.66666666666667"},
                                 {"sampleB", "featurecounts-Assigned", "100"}});
  auto raw_table = read_table(data / "featurecounts.txt");
  module_test::expect_cells(
      raw_table,
      {{"sampleA", "Total", "300"}, {"sampleB", "Unassigned_NoFeatures", "74"}, {"sampleB", "Total", "180"}});
  // The short row rejects the whole file, so it is missing from the sources too.
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("more.txt.summary"), std::string::npos);
}

// Checks that the alignment, deduplication and extraction reports of a sample meet in one row,
// that a deduplication report cut short still counts, and that a file with a matching name but
// foreign content is passed over.
TEST_F(GroupDRuns, Bismark) {
  stage_d("bismark");
  // sample1's report also serves as the text for sample2, which is why both expect 20.0 percent
  // duplicates. The file name, not the text, has to tell the two samples apart.
  const std::string dedup = slurp(here.path / "data/s1/sample1_bismark_bt2_pe.deduplication_report.txt");
  // Cut before the leftover count: what was read is kept.
  here.write("data/s2/sample2_bismark_bt2_se.deduplication_report.txt", dedup.substr(0, dedup.find("Total count")));
  // The name looks like an alignment report, but the content has control bytes and 0xff, a byte
  // that never occurs in UTF-8. The run must still end with code 0 and give no sample3.
  here.write("data/s3/sample3_bismark_bt2_SE_report.txt", "\x01\x02 not a report \xff\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // Two alignment, two deduplication and one extraction report, six M-bias series.
  EXPECT_EQ(ran.err.find("Found 11 bismark reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // sample2's duplicate percentage is expected although its report is cut, so the percentage
  // stands before the cut and does not depend on the leftover count.
  module_test::expect_cells(gs, {{"sample1", "bismark-percent_aligned", "75.0"},
                                 {"sample1", "bismark-percent_cpg_meth", "80.0"},
                                 {"sample1", "bismark-percent_chh_meth", "0.8"},
                                 {"sample1", "bismark-dup_reads_percent", "20.0"},
                                 {"sample2", "bismark-percent_aligned", "75.0"},
                                 {"sample2", "bismark-dup_reads_percent", "20.0"}});
  EXPECT_FALSE(gs.count("sample3"));
  auto align = read_table(data / "bismark_alignment.txt");
  // The two rows are sample1 and sample2. The unreadable sample3 report adds none.
  ASSERT_EQ(align.size(), 2u);
  module_test::expect_cells(
      align,
      {{"sample1", "aligned_reads", "7500.0"}, {"sample2", "strand_ob", "1500.0"}, {"sample1", "version", "0.22.3"}});
  auto dd = read_table(data / "bismark_dedup.txt");
  // The duplicate count was read before the cut and the leftover count was not. That cell stays
  // empty: it is neither 0 nor worked out from the other numbers.
  module_test::expect_cells(dd, {{"sample2", "dup_reads", "1500.0"}, {"sample2", "dedup_reads", ""}});
  // An extraction report is among the inputs, yet no table file of this name may be written.
  EXPECT_FALSE(fs::exists(data / "bismark_methextract.txt"));
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("sample3"), std::string::npos) << sources;
  // Files other than the main reports, the M-bias and nucleotide statistics, have to be listed as
  // sources as well.
  EXPECT_NE(sources.find("M-bias.txt"), std::string::npos) << sources;
  EXPECT_NE(sources.find("nucleotide_stats.txt"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("0.22.3"), std::string::npos);
}

// Many kinds of output describe the same two samples, chip1 and input1, and their values have to
// join in one row each. The two damaged files must not add a third sample.
TEST_F(GroupDRuns, Deeptools) {
  stage_d("deeptools");
  // A table cut inside its first row, and a summary whose row is not numbers.
  here.write("cut/frag_table.txt", slurp(kGroupDFixtures / "deeptools/frag_table.txt").substr(0, 420));
  // The header is complete and the row has the right number of fields, so only the failed number
  // conversion can reject it. The sample would be called "bad" if it were kept.
  here.write("data/bad/coverage_stdout.txt",
             "sample\tmean\tstd\tmin\t25%\t50%\t75%\tmax\nbad.bam\ta\tb\tc\td\te\tf\tg\n");
  // The cut table was first written outside `data`, where the search does not look, and is brought
  // in here. Without options `fs::copy` takes the files directly in a folder but not its
  // subfolders, which is enough for one file.
  fs::copy(here.path / "cut", here.path / "data/cut");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 total deepTools samples"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // Each column name carries the module's prefix before the original name, spaces and dots
  // included. input1 also has a column named after the other sample, `corr_chip1`, holding its
  // correlation of 0.85 with chip1.
  module_test::expect_cells(gs, {{"chip1", "deeptools-Frag. Len. Mean", "254"},
                                 {"chip1", "deeptools-mean", "12.5"},
                                 {"chip1", "deeptools-M_Entries", "2.0"},
                                 {"chip1", "deeptools-pct_Aligned", "95.0"},
                                 {"chip1", "deeptools-peaks_count", "1250"},
                                 {"chip1", "deeptools-JS Distance", "25.0"},
                                 {"input1", "deeptools-corr_chip1", "0.85"},
                                 {"input1", "deeptools-PC1", "0.7071"}});
  EXPECT_FALSE(gs.count("bad"));
  auto raw_table = read_table(data / "deeptools.txt");
  // The tables are indexed by sample name below, so the number of rows is settled first. A cut
  // table that produced a sample of its own would show up here.
  ASSERT_EQ(raw_table.size(), 2u);
  // Position 1, not 0: the cell is a list of lists, so one outer bracket comes before the first
  // pair, and that pair must start with 1.0.
  EXPECT_EQ(raw_table["input1"]["coverage_dist"].find("[1.0,"), 1u) << raw_table["input1"]["coverage_dist"];
  EXPECT_NE(raw_table["chip1"]["frag_size_dist"].find("[300, 60]"), std::string::npos)
      << raw_table["chip1"]["frag_size_dist"];
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("bad/coverage_stdout"), std::string::npos) << sources;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("deeptools-stats"), std::string::npos);
}

// Covers samples with one report each, a report cut inside a field name, and one sample whose
// fields are spread over two folders. The header line names the sample, which is how runD and runE
// both become sampleD.
TEST_F(GroupDRuns, Qorts) {
  stage_d("qorts");
  // Cut inside a field name: the lines before it are kept.
  here.write("data/runC/qc/QC.summary.txt", "FIELD\tsampleC\nBENCHMARK_MinutesOnSamIteration\t1\nGenes_To");
  // Two folders of one sample, each with part of its fields: one record of both, nothing replaced
  // (the second's benchmark line, which the search looks for, has a name of its own).
  here.write("data/runD/qc/QC.summary.txt", "FIELD\tsampleD\nBENCHMARK_MinutesOnSamIteration\t1\nGenes_Total\t200\n");
  // The field name still contains the benchmark text but ends in `_x`, so it is a different key
  // from runD's. With the same key the two folders would state one field twice, and the absence of
  // "replaced" below would no longer be a fair expectation.
  here.write("data/runE/qc/QC.summary.txt", "FIELD\tsampleD\nGenes_WithNonzeroCounts\t30\nBENCHMARK_MinutesOnSamIteration_x\t1\n");
  // The configuration file lies in the folder the program runs in and gives the search pattern for
  // the log by its exact file name.
  here.write("reportfold_config.yaml", "sp:\n  qorts/log:\n    fn: \"QC.log\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // Five samples are expected, A, B, S, C and D, out of six summaries' worth of folders at least:
  // sampleD's two folders make one.
  EXPECT_EQ(ran.err.find("Found 5 QoRTs reports"), std::string::npos) << ran.err;
  // No message about a replaced sample may appear, since runD and runE complement each other.
  EXPECT_EQ(ran.err.find("replaced"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // sampleD's 15.0 needs both folders: 30 genes with counts from runE over 200 in total from runD,
  // times 100. sampleC lost its gene fields to the cut, so its percentage is empty rather than 0.
  module_test::expect_cells(gs, {{"sampleA", "qorts-Genes_PercentWithNonzeroCounts", "75.0"},
                                 {"sampleB", "qorts-Genes_PercentWithNonzeroCounts", "60.0"},
                                 {"sampleA", "qorts-NumberOfChromosomesCovered", "24.0"},
                                 {"sampleS", "qorts-Genes_PercentWithNonzeroCounts", "25.0"},
                                 {"sampleC", "qorts-Genes_PercentWithNonzeroCounts", ""},
                                 {"sampleD", "qorts-Genes_PercentWithNonzeroCounts", "15.0"}});
  auto raw_table = read_table(data / "reportfold_qorts.txt");
  // sampleC's benchmark value proves that the lines before the cut were kept. Whole numbers come
  // back as floats here: the 200 written to runD reads 200.0.
  module_test::expect_cells(raw_table, {{"sampleA", "BENCHMARK_MinutesOnSamIteration", "1.5"},
                                        {"sampleS", "BENCHMARK_MinutesOnSamIteration", "0.97"},
                                        {"sampleB", "ReadPairs_UniqueGene", "90000.0"},
                                        {"sampleC", "BENCHMARK_MinutesOnSamIteration", "1.0"},
                                        {"sampleD", "Genes_Total", "200.0"},
                                        {"sampleD", "Genes_WithNonzeroCounts", "30.0"}});
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("1.3.6"), std::string::npos);
}

// Two good libraries, libA and libB, stand beside libC, a copy of libA's log with its end missing.
// Unlike cut reports that are kept in part elsewhere, this one has to be dropped as a whole.
TEST_F(GroupDRuns, Hicstuff) {
  stage_d("hicstuff");
  // The log must be longer than 30 characters. `size()` is unsigned, so a shorter text would wrap
  // the length around and `substr` would keep all of it.
  const std::string log = slurp(here.path / "data/libA/libA.hicstuff_stats.txt");
  // Cut inside the dictionary: no statistics line, the file is skipped.
  here.write("data/libC/libC.hicstuff_stats.txt", log.substr(0, log.size() - 30));
  // The two kinds of file are told apart by their name endings alone, so the file written for libC
  // has to end in `.hicstuff_stats.txt` to be found at all.
  here.write("reportfold_config.yaml",
             "sp:\n  hicstuff/pipeline_stats:\n    fn: \"*.hicstuff_stats.txt\"\n"
             "  hicstuff/distancelaw:\n    fn: \"*_distance_law.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 hicstuff pipeline reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 hicstuff distance-law files"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // libB's 0.0 is a real value and not a gap: a library without PCR duplicates must still show its
  // share.
  module_test::expect_cells(gs, {{"libA", "hicstuff-total_read_pairs", "200.0"},
                                 {"libA", "hicstuff-pct_mapped", "90.0"},
                                 {"libA", "hicstuff-pct_pcr_dups", "10.0"},
                                 {"libA", "hicstuff-pct_final", "60.0"},
                                 {"libB", "hicstuff-pct_pcr_dups", "0.0"},
                                 {"libB", "hicstuff-pct_mapped", "75.0"}});
  auto raw_table = read_table(data / "reportfold_hicstuff.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(raw_table, {{"libA", "Loops", "10"}, {"libA", "version", "v3.2.1"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  // The skipped log may not be listed, while the distance-law files, which belong to a different
  // pattern, must be.
  EXPECT_EQ(local(sources).find("libC"), std::string::npos) << sources;
  EXPECT_NE(sources.find("libB_distance_law.txt"), std::string::npos) << sources;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"hicstuff-distance-law-ps", "hicstuff-distance-law-slope", "hicstuff-read-fate"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

// The third sample, chipC, is made from chipA's file by renaming it and cutting it before the
// control statistics and the peak table.
TEST_F(GroupDRuns, Macs2) {
  stage_d("macs2");
  std::string whole = slurp(here.path / "data/chipA_peaks.xls");
  // The text "name = chipA" is 12 characters long, and exactly those are replaced. The name inside
  // the file is changed along with the file name, so the copy cannot be taken for a second chipA.
  whole.replace(whole.find("name = chipA"), 12, "name = chipC");
  // Cut in the comment block: the statistics read so far and no peak.
  here.write("data/cut/chipC_peaks.xls", whole.substr(0, whole.find("# total fragments in control")));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 macs2 logs"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // A file without a peak table gives the count 0 and keeps its row. This differs from statistics
  // that were never read, which stay empty.
  module_test::expect_cells(gs, {{"chipA", "macs2-peak_count", "3"},
                                 {"chipA", "macs2-d", "254.0"},
                                 {"chipA", "macs2-treatment_redundant_rate", "0.05"},
                                 {"chipA", "macs2-control_redundant_rate", "0.03"},
                                 {"chipB", "macs2-peak_count", "1"},
                                 {"chipB", "macs2-d", "180.0"},
                                 {"chipC", "macs2-peak_count", "0"}});
  auto raw_table = read_table(data / "reportfold_macs.txt");
  // For chipC the fragment size of 254.0 stands before the cut and survives, while the control
  // total is the very line the cut removed.
  module_test::expect_cells(raw_table, {{"chipA", "treatment_fragments_after_filtering", "950000.0"},
                                        {"chipB", "treatment_max_duplicates", "2.0"},
                                        {"chipC", "control_fragments_total", ""},
                                        {"chipC", "fragment_size", "254.0"}});
  const std::string versions = slurp(data / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("2.2.7.1"), std::string::npos) << versions;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("macs2_filtered"), std::string::npos);
}

// All these files have the same name, so the samples are named after their folders: tumour, normal
// and cut. The cut file is a copy of tumour's text and still has to appear under its own name.
TEST_F(GroupDRuns, SnpEff) {
  stage_d("snpeff");
  const std::string whole = slurp(here.path / "data/tumour/snpEff_summary.csv");
  // Cut inside the value lines: the values before the cut are kept.
  here.write("data/cut/snpEff_summary.csv", whole.substr(0, whole.find("Change_rate")));
  // The version line is what marks the format, but no usable value follows it. Recognising the
  // file is not enough: it must give neither a row nor a source.
  here.write("data/bad/snpEff_summary.csv", "SnpEff_version , SnpEff 5.1d\nnot,numbers\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 SnpEff reports"), std::string::npos) << ran.err;
  {
    // The variants column is titled in millions: the page shows 1234567 variants as 1.23M.
    const std::string html = slurp(here.path / "out/reportfold_report.html");
    const std::size_t row = html.find("data-original-sn=\"tumour\"");
    ASSERT_NE(row, std::string::npos);
    // Taking just this sample's row matters here, since the cut copy has the same number of
    // variants and would show the same 1.23M.
    const std::string cells = html.substr(row, html.find("</tr>", row) - row);
    EXPECT_NE(cells.find(">1.23M</span>"), std::string::npos) << cells;
  }
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // The table keeps the full count of 1234567.0, and the scaling to millions applies to the page
  // alone. In the cut file the count comes before `Change_rate`, so the first is present and the
  // second empty.
  module_test::expect_cells(gs, {{"tumour", "snpeff-Change_rate", "2500.0"},
                                 {"tumour", "snpeff-Ts_Tv_ratio", "2.0"},
                                 {"tumour", "snpeff-Number_of_variants_before_filter", "1234567.0"},
                                 {"normal", "snpeff-Change_rate", "1.0"},
                                 {"normal", "snpeff-Ts_Tv_ratio", "1.75"},
                                 {"cut", "snpeff-Number_of_variants_before_filter", "1234567.0"},
                                 {"cut", "snpeff-Change_rate", ""}});
  EXPECT_FALSE(gs.count("bad"));
  auto raw_table = read_table(data / "reportfold_snpeff.txt");
  // The raw table holds more than the General Statistics columns, down to counts for single
  // effects such as missense variants.
  module_test::expect_cells(raw_table,
                            {{"tumour", "Transitions", "800000.0"}, {"tumour", "missense_variant", "5000.0"}});
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("5.1d"), std::string::npos);
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("bad/"), std::string::npos);
}

// Two modules run in one report to check that neither disturbs the other. Both fall back on the
// folder as found for a sample name, so those names contain `data/`.
TEST_F(GroupDRuns, SamblasterAndSickle) {
  stage_d("samblaster");
  stage_d("sickle");
  // A log cut before its counts line gives no sample.
  here.write("data/run3/samblaster.log", "samblaster: Version 0.1.26\nsamblaster: Opening S3.sam for read.\nsambl");
  // The trimmer's summary (its counts start on line 7: the embedded pattern reads ten lines) cut
  // after its kept line: the rest counts as 0.
  const std::string log = slurp(here.path / "data/pairs/sickle.log");
  // This keeps the paired count of 36 and drops the single records and everything discarded. The
  // result is a sample with 36 kept, not a skipped file.
  here.write("data/cut/sickle.log", log.substr(0, log.find("FastQ single records kept")));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 Samblaster reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 Sickle reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // One sample has a name of its own, S1, and the other goes by its folder. The log in run3
  // mentions S3 but has no counts, so S3 must not appear.
  module_test::expect_cells(gs, {{"S1", "samblaster-pct_dups", "12.0"}, {"data/run2", "samblaster-pct_dups", "5.0"}});
  EXPECT_FALSE(gs.count("S3"));
  auto raw_table = read_table(data / "reportfold_samblaster.txt");
  // This fits the 12.0 percent above: 8800 reads that are not duplicates are 88 percent of 10000.
  EXPECT_EQ(raw_table["S1"]["n_nondups"], "8800");
  auto sickle = read_table(data / "reportfold_sickle.txt");
  ASSERT_EQ(sickle.size(), 2u);
  // The run of the trimmer on the demo pairs: 36 paired and 1922 single records kept, 16120 and
  // 1922 discarded.
  const std::string pairs = "data/pairs";  // the folder as found
  // Paired and single records are added up: 36 + 1922 = 1958 kept and 16120 + 1922 = 18042
  // discarded, together 20000.
  EXPECT_EQ(sickle[pairs]["reads_total_kept"], "1958");
  EXPECT_EQ(sickle[pairs]["reads_total_discarded"], "18042");
  // The last digits come from binary floating point. The table writes the number in full, so
  // rounding it to 90.21 would change the output and fail here.
  EXPECT_EQ(sickle[pairs]["percentage_discarded"], "90.21000000000001");  // 18042 / 20000 x 100
  const std::string cut = "data/cut";
  EXPECT_EQ(sickle[cut]["reads_total_kept"], "36");
  // With nothing discarded the share is 0 of 36, written as 0.0 and not left empty.
  EXPECT_EQ(sickle[cut]["percentage_discarded"], "0.0");
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("0.1.26"), std::string::npos);
}

TEST_F(GroupDRuns, DragenReadlens) {
  stage_d("dragen_readlens");
  // Even the header is incomplete, so no length can be read from this file. It is nevertheless
  // expected among the sources below.
  here.write("data/S3.readlens_metrics.csv", "Metric group,Read,Met");  // cut inside its header
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 dragen_readlens reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  const std::string sources = slurp(data / "reportfold_sources.txt");
  // All three files must be listed, the cut one included, unlike in the tests where a damaged file
  // is left out of the sources.
  for (const char* name : {"S1.readlens_metrics.csv", "S2.readlens_metrics.csv", "S3.readlens_metrics.csv"})
    EXPECT_NE(sources.find(name), std::string::npos) << name;
  // The module adds no General Statistics column, so its name may not occur anywhere in that file.
  // Plain text is searched because there is no cell to look up.
  EXPECT_EQ(slurp(data / "reportfold_general_stats.txt").find("dragen"), std::string::npos);
}

// Samples in General Statistics are the libraries named inside the reports, while the raw table
// has one row per report. The two tables therefore have different row counts and different keys.
TEST_F(GroupDRuns, Anglerfish) {
  stage_d("anglerfish");
  const std::string whole = slurp(here.path / "data/runA/anglerfish_stats.json");
  // Stopping before this key leaves the braces open, so the text is not valid JSON. Nothing of it
  // can be used, not even the complete entries before the cut.
  here.write("data/runC/anglerfish_stats.json", whole.substr(0, whole.find("\"undetermined\"")));  // cut
  // Valid JSON with a version and nothing else. It is an accepted report with zero samples, in
  // contrast to runC.
  here.write("data/runD/anglerfish_stats.json", R"({"anglerfish_version": "0.6.1"})");             // no lists
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // Here the text must be present: a file that does not parse is reported on the error output with
  // its path, and the run still ends with code 0.
  EXPECT_NE(ran.err.find("Could not parse Anglerfish JSON: 'data/runC/anglerfish_stats.json'"), std::string::npos)
      << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 anglerfish reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  // The rows are the libraries the reports name, and the undetermined reads.
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // The rows are P1_lib1, P1_lib2, P2_lib1 and undetermined. runD names no library and adds none.
  ASSERT_EQ(gs.size(), 4u);
  // The shares follow from the read counts in a report: 1500 and 4500 reads make 6000, so the
  // libraries get 25.0 and 75.0, and 600 undetermined reads beside them give 10.0. A report's only
  // library has 100.0.
  module_test::expect_cells(gs, {{"P1_lib1", "anglerfish-#reads", "1500"},
                                 {"P1_lib1", "anglerfish-library", "25.0"},
                                 {"P1_lib2", "anglerfish-library", "75.0"},
                                 {"P1_lib2", "anglerfish-mean_read_len", "412.75"},
                                 {"P2_lib1", "anglerfish-std_read_len", "22.5"},
                                 {"P2_lib1", "anglerfish-library", "100.0"},
                                 {"undetermined", "anglerfish-library", "10.0"}});
  auto raw_table = read_table(data / "anglerfish.txt");
  ASSERT_EQ(raw_table.size(), 3u);  // a row per report
  // Keys ending in a number hold the values of one list element each, and the `_amount` keys hold
  // list lengths. For runD the missing lists count as 0 elements and 0.0 reads.
  module_test::expect_cells(raw_table,
                            {{"runA", "#reads_1", "4500.0"},
                             {"runA", "i5_reversed_1", "True"},
                             {"runA", "total_count", "600"},
                             {"runB", "undetermined_amount", "1"},  // its element without a count is not usable
                             {"runD", "sample_stats_amount", "0"},
                             {"runD", "total_read", "0.0"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("runC"), std::string::npos);
  const std::string versions = slurp(data / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("0.6.1"), std::string::npos) << versions;
  EXPECT_NE(versions.find("0.5.0"), std::string::npos) << versions;
}

// Besides the two good annotations there are three altered copies of the first: one ends after the
// header, one does not begin with the marker, and one ends halfway. Only the last still gives a
// sample.
TEST_F(GroupDRuns, Jcvi) {
  stage_d("jcvi");
  const std::string whole = slurp(here.path / "data/annotA/genome.stats.txt");
  here.write("data/annotC/genome.stats.txt", whole.substr(0, whole.find("-----")));  // cut after the header
  // One leading space is enough to keep the marker from being the first thing in the file,
  // although every statistic after it is intact.
  here.write("data/annotD/genome.stats.txt", " " + whole);                           // no "===" first
  here.write("data/annotE/genome.stats.txt", whole.substr(0, whole.find("Number of multi")));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 jcvi logs"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  // The rows are annotA, annotB and the shortened annotE.
  ASSERT_EQ(gs.size(), 3u);
  module_test::expect_cells(gs, {{"annotA", "jcvi-genes", "12345"},
                                 {"annotA", "jcvi-mean_gene_size", "1234.5"},
                                 {"annotA", "jcvi-transcripts", "13002"}});
  // The first line stating a statistic gives it.
  module_test::expect_cells(gs, {{"annotB", "jcvi-genes", "812"}, {"annotE", "jcvi-mean_gene_size", ""}});
  auto raw_table = read_table(data / "reportfold_jcvi.txt");
  // The share agrees with the counts: 1234 of 12345 genes is 10.0 percent when rounded to one
  // decimal.
  module_test::expect_cells(raw_table, {{"annotA", "genes_with_alt", "1234"},
                                        {"annotA", "genes_with_alt_percent", "10.0"},
                                        {"annotA", "multiexon_genes_percent", "72.9"},
                                        {"annotA", "mean_exons_size", "250"},
                                        {"annotA", "mean_exon_number", "4.87"},
                                        {"annotA", "transcripts_per_gene", "6"}});
  // A count with a separator before its share: the digits up to the separator, and no share.
  module_test::expect_cells(raw_table, {{"annotB", "genes_with_alt", "1"},
                                        {"annotB", "genes_with_alt_percent", ""},
                                        {"annotB", "multiexon_genes", "0"},
                                        {"annotE", "genes_with_alt", "1234"},
                                        {"annotE", "multiexon_genes", ""}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("annotC"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("annotD"), std::string::npos) << sources;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"jcvi-feature-counts", "jcvi-feature-lengths", "jcvi-features-per-gene", "jcvi-isoforms"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

// A sample's name joins the run folder and the name in the table, so fish1 of run1 and fish1 of
// run3 stay apart.
TEST_F(GroupDRuns, Stacks) {
  stage_d("stacks");
  const std::string whole = slurp(here.path / "data/run1/gstacks.log.distribs");
  // Five characters of "fish2" and the four after it are kept. The last line thus starts like a
  // valid row but lacks most of its columns.
  here.write("data/run3/gstacks.log.distribs", whole.substr(0, whole.find("fish2") + 9));  // cut inside a row
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 4 Stacks reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 4u);
  // The coverage cells are passed on as found: "NA" for a value that does not exist and "0" for a
  // zero must remain distinct.
  module_test::expect_cells(gs, {{"run1 | fish1", "stacks-n_loci", "4120.0"},
                                 {"run1 | fish1", "stacks-mean_cov_ns", "12.411"},
                                 {"run1 | fish2", "stacks-mean_cov_ns", "NA"},
                                 {"run2 | fish3", "stacks-mean_cov_ns", "0"},
                                 {"run3 | fish1", "stacks-n_used_fw_reads", "50231.0"}});
  auto raw_table = read_table(data / "reportfold_stacks.txt");
  ASSERT_EQ(raw_table.size(), 4u);  // the rows after the table's end are never read
  EXPECT_EQ(raw_table["run2 | fish3"]["mean_cov"], "5.0");
  // The row broken by the cut is dropped, while fish1, the complete row above it in the same file,
  // is kept.
  EXPECT_FALSE(raw_table.count("run3 | fish2"));
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("stacks-stats"), std::string::npos);
  // The populations logs and summaries alone are counted, and give no sample.
  fs::remove_all(here.path / "data/run1");
  fs::remove_all(here.path / "data/run2");
  fs::remove_all(here.path / "data/run3");
  // The second run writes to a folder of its own. In `out` the table from the first run would
  // still be lying there, and the check that none is written would mean nothing.
  const Ran only = run_reportfold({"data", "--outdir", "only"}, here.path);
  ASSERT_EQ(only.code, 0) << only.err;
  EXPECT_EQ(only.err.find("Stacks reports"), std::string::npos) << only.err;
  EXPECT_FALSE(fs::exists(here.path / "only/reportfold_data/reportfold_stacks.txt"));
}

// Each module's General Statistics columns as the page gets them (titles, descriptions, ranges,
// formats, suffixes and colour scales, each of its kind and in the module's order), and its sections
// that carry a heading and a description only.
TEST_F(GroupDRuns, ColumnsAndTextSectionsAsTheModulesGiveThem) {
  // Each module gets its own folder below `data`, unlike with `stage_d`, so files of the same name
  // from different modules cannot meet.
  for (const char* module : {"macs2", "snpeff", "samblaster", "sickle", "anglerfish", "jcvi", "stacks"})
    module_test::stage_from(kGroupDFixtures, module, here.path / "data" / module);
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const Json saved = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  // Each entry pairs a module with the JSON object its columns must match. The raw strings need
  // the delimiter `j`, because texts such as "(bp)" followed by a quote would end a plain raw
  // string early. The empty objects for stacks name the columns without stating any property.
  const std::pair<const char*, const char*> modules[] = {
      {"macs2", R"j({
        "control_redundant_rate": {"title": "Control Redundancy", "description": "Redundant rate in control",
                                   "max": 1, "min": 0, "format": "{:,.2f}", "scale": "RdYlBu-rev"},
        "d": {"title": "Fragment Length", "min": 0, "format": "{:,.0f}"},
        "peak_count": {"title": "Number of Peaks", "description": "Total number of peaks", "min": 0,
                       "format": "{:,.0f}"},
        "treatment_redundant_rate": {"title": "Treatment Redundancy", "description": "Redundant rate in treatment",
                                     "max": 1, "min": 0, "format": "{:,.2f}", "scale": "RdYlBu-rev"}})j"},
      // The variants column, titled in millions, shows the plain count scaled.
      {"snpeff", R"j({
        "Change_rate": {"title": "Change rate", "scale": "RdYlBu-rev", "min": 0, "format": "{:,.0f}"},
        "Ts_Tv_ratio": {"title": "Ts/Tv", "description": "Transitions / Transversions ratio", "format": "{:,.3f}"},
        "Number_of_variants_before_filter": {"title": "M Variants",
            "description": "Number of variants before filter (millions)", "scale": "PuRd", "min": 0,
            "format": "{:,.2f}", "suffix": "M", "modify": 0.000001}})j"},
      {"samblaster", R"j({
        "pct_dups": {"title": "% Dups", "description": "Percent Duplication", "max": 100, "min": 0, "suffix": "%",
                     "scale": "OrRd"}})j"},
      {"sickle", R"j({
        "percentage_discarded": {"title": "% Reads discarded", "description": "Percentage of reads discarded",
                                 "min": 0, "max": 100, "suffix": "%", "scale": "OrRd"},
        "reads_total_kept": {"title": "Reads kept", "description": "Number of reads kept", "scale": "BuGn"}})j"},
      {"anglerfish", R"j({
        "#reads": {"title": "# Reads", "description": "Total number of reads", "min": 0, "scale": "PuOr",
                   "format": "{:.0f}"},
        "library": {"title": "% Library", "description": "Fraction within library.", "max": 100, "min": 0,
                    "scale": "PuBu-rev", "suffix": " %"},
        "mean_read_len": {"title": "Read Length", "description": "Mean read length", "min": 0, "scale": "RdYlGn",
                          "suffix": " bp"},
        "std_read_len": {"title": "Length StdDev", "description": "Standard deviation of the read lengths",
                         "min": 0, "scale": "RdPu", "suffix": " bp"}})j"},
      {"jcvi", R"j({
        "genes": {"title": "Number of genes", "description": "Number of genes"},
        "mean_gene_size": {"title": "Mean gene length (bp)", "description": "Mean gene length"},
        "transcripts": {"title": "Number of transcripts", "description": "Number of transcripts"}})j"},
      {"stacks", R"j({"n_loci": {}, "n_used_fw_reads": {}, "mean_cov": {}, "mean_cov_ns": {}})j"},
  };
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // Each entry holds the anchor, the heading and the description as HTML. The description has to
  // be written as on the page, tags and punctuation included.
  module_test::expect_text_sections(
      page, {{"macs2_filtered", "Filtered Fragments", "<p>Filtered fragments for control and treatment samples.</p>"},
             {"jcvi-feature-counts", "Number of features",
              "<p>Total number of genes, transcripts and exons found in each dataset.</p>"},
             {"jcvi-feature-lengths", "Mean size of features",
              "<p>Mean size of all genes, transcripts and exons found in each dataset.</p>"},
             {"jcvi-features-per-gene", "Features per gene",
              "<p>Mean and maximum number of transcripts and exons per gene.</p>"},
             {"jcvi-isoforms", "Isoforms", "<p>Number of genes found to have multiple isoforms</p>"}});
}

// The trimmer's logs of two runs whose sample folders share a name: each is its own sample, named by
// the folder as found, and neither replaces the other.
TEST_F(GroupDRuns, SickleFoldersOfTwoRuns) {
  // Both logs lie in a folder called S1, so the last folder name alone could not separate them.
  // The counts differ on purpose: 10 + 2 and 20 + 2 show which log each row came from.
  here.write("data/runA/S1/sickle.log", "FastQ paired records kept: 10 (5 pairs)\nFastQ single records kept: 2\n");
  here.write("data/runB/S1/sickle.log", "FastQ paired records kept: 20 (10 pairs)\nFastQ single records kept: 2\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("replaced"), std::string::npos) << ran.err;
  auto sickle = read_table(here.path / "out/reportfold_data/reportfold_sickle.txt");
  // One row here would mean that the two runs had been taken for the same sample.
  ASSERT_EQ(sickle.size(), 2u);
  // The figure added up is the number of records, not the pairs in brackets: 10 + 2 = 12, where
  // counting pairs would give 7.
  EXPECT_EQ(sickle["data/runA/S1"]["reads_total_kept"], "12");
  EXPECT_EQ(sickle["data/runB/S1"]["reads_total_kept"], "22");
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
