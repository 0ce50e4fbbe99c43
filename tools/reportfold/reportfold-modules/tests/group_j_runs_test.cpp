// The whole program on each group J module's fixtures, checked in the data folder's tables; a
// truncated or malformed file of each format is skipped and the run still succeeds.

#include "group_j_support.hpp"

namespace orvan::reportfold::modules::group_j_test {
namespace {

// Each test here follows one order: stage a module's fixtures, add damaged files through
// here.write, run the program once, then read the tables, page or messages it left. Staging and
// writing must come before run(), as the checks look at that run's output. ASSERT is used on the
// exit code and on row counts because the lookups after them mean little once those have failed.
class GroupJRuns : public module_test::RunsTest {
 protected:
  GroupJRuns() : RunsTest(kGroupJFixtures) {}
};

using module_test::has;

// A piece of YAML, not a whole config: the two-space indent lets it sit under an "sp:" key, as the
// last test places it, and the newline at the end lets further entries be appended to it.
const char* const kMgikitPatterns =
    "  mgikit/mgi_sample_stats:\n    fn: \"*.mgikit.sample_stats\"\n"
    "  mgikit/mgi_general_info:\n    fn: \"*.mgikit.general\"\n"
    "  mgikit/mgi_sample_reads:\n    fn: \"*.mgikit.sample_reads\"\n"
    "  mgikit/mgi_undetermined_barcode:\n    fn: \"*.mgikit.undetermined_barcode\"\n"
    "  mgikit/mgi_ambiguous_barcode:\n    fn: \"*.mgikit.ambiguous_barcode\"\n";

// These five modules are the ones whose own tests hand search patterns to stage as a second
// argument. Here they are staged without any, so their fixture files lie in the data folder but
// nothing may claim them, and the run must still exit with 0.
TEST_F(GroupJRuns, KeysWithoutEmbeddedPatternsFindNothing) {
  for (const char* m : {"mgikit", "kestrune_cli", "ribodetector", "whatshap", "cells2stats"}) stage(m);
  const Ran ran = run();
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found ")) << ran.err;
}

TEST_F(GroupJRuns, Mgikit) {
  stage("mgikit", kMgikitPatterns);
  // A statistics file cut inside its first data line: no sample of its own.
  const std::string stats_file = whole("run1/FC01.L01.mgikit.sample_stats");
  // The searched text is 6 characters long, so + 8 keeps the sample name, its first number and two
  // characters more, and the line ends part-way through its columns. The text must stay in the
  // fixture: if find failed, npos + 8 would wrap round to 7 and the file would be cut in its first
  // few characters.
  here.write("data/cut/FC09.L01.mgikit.sample_stats", stats_file.substr(0, stats_file.find("S1\t200") + 8));
  // The other formats cut short: a lane block without its data line, a barcode without its count.
  here.write("data/cut/FC09.L01.mgikit.general", "General info\n#Lane statistics\tFC09\nLane\tReads\n");
  // Neither barcode is followed by a tab, a count or a newline, so a reader that takes the second
  // field of a line finds none there.
  here.write("data/cut/FC09.L03.mgikit.undetermined_barcode", "GGGGTTTT");
  here.write("data/cut/FC09.L03.mgikit.ambiguous_barcode", "TTTT");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 mgikit reports")) << ran.err;
  auto s = stats();
  // The two samples are S1 and S2 of the whole files. A row taken from one of the FC09 files would
  // show up here as a third.
  ASSERT_EQ(s.size(), 2u);
  const std::string q30 = "Yield \xE2\x89\xA5 Q30";
  module_test::expect_cells(s, {{"S1", "mgikit-Clusters", "200"}, {"S1", "mgikit-Yield", "2000.0"}});
  // 1700 of the 2000 bases is 85%, midway between the 90% of R1 and the 80% of R2 checked below,
  // so the three numbers agree with one another.
  EXPECT_EQ(s["S1"]["mgikit-" + q30], "1700.0");
  EXPECT_EQ(s["S1"]["mgikit-% R1 " + q30], "90.0");
  EXPECT_EQ(s["S1"]["mgikit-% R2 " + q30], "80.0");
  module_test::expect_cells(s, {{"S1", "mgikit-% Perfect Index", "75.0"}, {"S2", "mgikit-% Perfect Index", "100.0"}});
  // The module's own table names its columns without the "mgikit-" prefix that the general
  // statistics put before them, so the same value has a different key in each.
  auto raw = read_table(data() / "reportfold_mgikit_general.txt");
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw["S2"]["% R2 " + q30], "75.0");
  // The third read is expected as a plain 0.0, not as an empty cell. Cells are compared as text,
  // so "0" would fail as well.
  EXPECT_EQ(raw["S2"]["% R3 " + q30], "0.0");
  // Two lanes of sample reads: the lane sections, numbered in lane order.
  const std::string html = page();
  // The sample_reads anchors end in a number that starts at 1. With two lanes they stop at 2, and
  // the check for a missing anchor 3 below guards against an extra section.
  for (const char* anchor : {"mgikit-lane-statistics", "mgikit-first", "mgikit-second", "mgikit-lane-sample_reads-1",
                             "mgikit-lane-sample_reads-2", "mgikit-undetermined-barcode", "mgikit-ambiguous-barcode"})
    EXPECT_TRUE(has(html, anchor)) << anchor;
  EXPECT_TRUE(has(html, "Clusters by sample for lane: FC01-L02"));
  EXPECT_FALSE(has(html, "mgikit-lane-sample_reads-3"));
  // A statistics file with its header is a source even without a sample; the cut block is none.
  EXPECT_TRUE(has(sources(), "cut/FC09.L01.mgikit.sample_stats")) << sources();
  EXPECT_FALSE(has(local(sources()), "cut/FC09.L01.mgikit.general")) << sources();
}

TEST_F(GroupJRuns, Interop) {
  stage("interop");
  // A run summary cut before its table, and an index summary cut inside its header line.
  const std::string summary = whole("runA/summary.csv");
  // The cut must find "Read 1" in the fixture: if it did not, substr would be given npos and keep
  // the whole file, and runC would then appear as a good run and fail the checks below.
  here.write("data/runC/summary.csv", summary.substr(0, summary.find("Read 1")));
  const std::string index = whole("runB/index-summary.csv");
  // "Index Number" has 12 characters, so 28 more of the header line are kept after it. That is
  // enough for the piece to be read as a row, which the check on runD's summary below depends on.
  here.write("data/runD/index-summary.csv", index.substr(0, index.find("Index Number") + 40));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 interop reports")) << ran.err;
  // The file is read as plain text because its cells hold whole nested values printed as text. The
  // checks look for pieces of them, so the expected text has to match in spacing, quotes and key
  // order.
  const std::string runs = slurp(data() / "interop_runsummary.txt");
  EXPECT_TRUE(has(runs, "runA\t")) << runs;
  EXPECT_FALSE(has(runs, "runC")) << runs;  // its header line was cut
  // The piece stops right after 28.7 without a closing comma, so a value with more decimals, such
  // as 28.75, would pass too.
  EXPECT_TRUE(has(runs, "'Total': {'Yield': 28.7"));
  EXPECT_TRUE(has(runs, "'Lane 1 - Read 1': {'Tiles': 38, 'Density': '1014 +/- 67'"));
  // The blank after 0.064 and the one before 0.041 belong to the expected values, as splitting
  // "0.064 / 0.041" at the slash leaves them. Trimming the two parts would change the output and
  // fail here.
  EXPECT_TRUE(has(runs, "'Phased': '0.064 ', 'Prephased': ' 0.041', 'Cycles Error': 150"));
  EXPECT_FALSE(has(runs, "Called"));
  auto index_rows = read_table(data() / "interop_indexsummary.txt");
  // The rows are runB and the cut runD: unlike the cut run summary, a cut index summary still
  // gives a row.
  ASSERT_EQ(index_rows.size(), 2u);
  EXPECT_TRUE(has(index_rows["runB"]["details"], "'S2 - Lane 1': {'Project': 'P', 'Index 1 (I7)': 'GGGG'"));
  // The cut details header is read as a summary row, which replaces the lane's.
  EXPECT_TRUE(has(index_rows["runD"]["summary"], "'Lane 1': {'Total Reads': 'Index Number'"));
  // The details table's header was cut, so no details row follows it. The cell then holds an empty
  // map printed as {}, not an empty string.
  EXPECT_EQ(index_rows["runD"]["details"], "{}");
  EXPECT_FALSE(has(local(sources()), "runC"));
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "1.1.8"));
  for (const char* anchor : {"interop-runmetrics-summary", "interop-runmetrics-details", "interop-indexmetrics-summary",
                             "interop-indexmetrics-details"})
    EXPECT_TRUE(has(page(), anchor)) << anchor;
}

TEST_F(GroupJRuns, Bcftools) {
  stage("bcftools");
  // Cut before the set's ID line: found by its header, but no sample.
  const std::string stats_file = whole("vcf1/calls.stats.txt");
  // What is left still has the tool's heading but no set to file values under. If "ID\t0" were not
  // in the fixture, npos would keep the whole file and vcf2 would turn up among the sources, which
  // is checked at the end.
  here.write("data/vcf2/cut.stats.txt", stats_file.substr(0, stats_file.find("ID\t0")));
  // Three files of one set name: the first two each give part of its values, which are merged
  // and replace nothing; the third gives one of them again, which is told once.
  const std::string head = "# This file was produced by bcftools stats (1.16+htslib-1.16)\nID\t0\tparts.vcf\n";
  // All three files declare set 0 as parts.vcf, which is what makes them one sample, "parts". This
  // one gives the record count 5 that p3 later overrides with 7.
  here.write("data/p1/parts.stats.txt", head + "SN\t0\tnumber of records:\t5\nST\t0\tA>G\t2\n");
  // Gives the ratio that no other parts file has. Its A>G line repeats a key of p1 with another
  // value, 1 after 2, and still no message about p2 is expected.
  here.write("data/p2/parts.stats.txt", head + "TSTV\t0\t3\t1\t3.00\t3\t1\t3.00\nST\t0\tA>G\t1\n");
  // Repeats the record count, which causes the one message, and adds the SNP count. The result
  // depends on the files being read in the order p1, p2, p3.
  here.write("data/p3/parts.stats.txt", head + "SN\t0\tnumber of records:\t7\nSN\t0\tnumber of SNPs:\t4\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 bcftools reports")) << ran.err;
  // Gathers the replacement messages of the whole run from its error output, so that their number
  // can be checked as well as their text. A second message, for p2 or for another sample, fails
  // the count.
  std::vector<std::string> told;
  std::istringstream lines(ran.err);
  for (std::string line; std::getline(lines, line);)
    if (has(line, " is replaced by ")) told.push_back(line);
  ASSERT_EQ(told.size(), 1u) << ran.err;
  // The file named as replaced is p1, the one that gave the record count, and not p2, which was
  // read in between but has no such value.
  EXPECT_TRUE(has(told[0],
                  "Bcftools: sample \"parts\" of data/p1/parts.stats.txt is replaced by that of "
                  "data/p3/parts.stats.txt"))
      << told[0];
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // The merged row draws on two files: 7 records and 4 SNPs come from p3, while the ratio 3.0 is
  // still the one p2 gave. Replacing the whole sample with p3 would have lost the ratio.
  module_test::expect_cells(s, {{"parts", "bcftools-number_of_records", "7"},
                                {"parts", "bcftools-tstv", "3.0"},
                                {"parts", "bcftools-number_of_SNPs", "4"}});
  // The values the tool itself wrote for the hand-made calls: 8 records, 6 SNPs, 2 indels, 4/2.
  module_test::expect_cells(s, {{"calls", "bcftools-number_of_records", "8"},
                                {"calls", "bcftools-number_of_SNPs", "6"},
                                {"calls", "bcftools-number_of_indels", "2"},
                                {"calls", "bcftools-tstv", "2.0"}});
  auto raw = read_table(data() / "bcftools.txt");
  module_test::expect_cells(raw, {{"calls", "ts", "4"},
                                  {"calls", "substitution_type_A>G", "1"},
                                  {"calls", "qual_snp_30", "1"},
                                  {"calls", "indel_len_-1", "1"},
                                  {"calls", "depth_15", "12.5"}});
  // The per-sample line, read here on its own: genotype counts in fields 3 to 5, indels in 8.
  const std::string psc = stats_file.substr(stats_file.find("\nPSC\t") + 1);
  // Holds the first nine tab-separated fields, counted from 0, so f[3] to f[5] and f[8] are the
  // fields the comment above names. Text fields such as the leading PSC become 0 through atoll and
  // only keep the places right.
  std::vector<std::int64_t> f;
  // Each pass takes the text from start up to the next tab, and then start moves one past that
  // tab. tab is set in the body before the step reads it. psc runs to the end of the file, so a
  // line with fewer than nine fields would run on into the next one.
  for (std::size_t start = 0, tab; f.size() < 9; start = tab + 1) {
    tab = psc.find('\t', start);
    f.push_back(std::atoll(psc.substr(start, tab - start).c_str()));
  }
  // The expected number is worked out from the fixture itself, so a changed fixture file needs no
  // new constant here, as long as the line keeps its column order.
  EXPECT_EQ(raw["calls"]["nSNPs"], std::to_string(f[3] + f[4] + f[5]));
  EXPECT_EQ(raw["calls"]["nIndels"], std::to_string(f[8]));
  EXPECT_FALSE(has(local(sources()), "vcf2"));
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "1.16"));
}

TEST_F(GroupJRuns, KestruneCli) {
  stage("kestrune_cli", "  kestrune_cli:\n    fn: \"stats.txt\"\n");
  // The file name alone matches the pattern, so the file is found, but a label without a number
  // gives no value and proj3 must not become a sample.
  here.write("data/proj3/stats.txt", "Total runs:");  // cut before its number
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 Kestrune CLI reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // The cells are compared as text, which keeps three cases apart: 12.0 with a decimal point, a
  // rate of plain 0, and the empty cell of proj1, which has no cached tasks while proj2 has 10.
  module_test::expect_cells(s, {{"proj1", "kestrune_cli-total_runs", "12.0"},
                                {"proj1", "kestrune_cli-failed_tasks", "3.5"},
                                {"proj1", "kestrune_cli-rate", "0"},
                                {"proj1", "kestrune_cli-cached_tasks", ""},
                                {"proj2", "kestrune_cli-cached_tasks", "10.0"}});  // Windows line endings
  auto raw = read_table(data() / "reportfold_kestrunecli.txt");
  EXPECT_EQ(raw["proj2"]["total_runs"], "4.0");
  EXPECT_FALSE(has(local(sources()), "proj3"));
  EXPECT_TRUE(has(page(), "kestrune_cli-stats"));
}

TEST_F(GroupJRuns, Bamtools) {
  stage("bamtools");
  const std::string report = whole("lib1/bamtools_stats.txt");
  // "Total reads:" is 12 characters long, so the cut falls right after the colon.
  here.write("data/lib2/bamtools_stats.txt", report.substr(0, report.find("Total reads:") + 12));  // no number
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 bamtools stats reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 1u);
  // Both percentages are of the 5 total reads checked below: 80.0 stands for 4 mapped reads and
  // 20.0 for 1 duplicate.
  module_test::expect_cells(
      s, {{"lib1", "bamtools-mapped_reads_pct", "80.0"}, {"lib1", "bamtools-duplicates_pct", "20.0"}});
  auto raw = read_table(data() / "bamtools.txt");
  // The pair percentages have another base than the 5 reads: 2 proper pairs at 100.0 means they
  // are counted against 2 reads.
  module_test::expect_cells(
      raw, {{"lib1", "total_reads", "5.0"}, {"lib1", "both_mapped_pct", "100.0"}, {"lib1", "read_2", "1.0"}});
  // The tool writes a colon after the quoted proper-pairs label.
  module_test::expect_cells(raw, {{"lib1", "proper_pairs", "2.0"}, {"lib1", "proper_pairs_pct", "100.0"}});
  EXPECT_FALSE(has(local(sources()), "lib2"));
}

TEST_F(GroupJRuns, Ivar) {
  stage("ivar");
  const std::string log = whole("amp1/ivar.log");
  here.write("data/amp2/ivar.log", log.substr(0, log.find("Found 4")));  // cut before its counts
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 ivar reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 1u);
  // The mapped count is the base of the percentages below: 75% of 4 is the 3 in brackets. Taking
  // the first number of such a line would give 75 trimmed reads out of 4. The three counts below
  // add up to it as well, 3 + 1 + 0.
  EXPECT_EQ(s["amp1"]["ivar-mapped_reads"], "4");
  // This version writes whole percentages ("75% (3)"): the counts are the bracketed numbers.
  module_test::expect_cells(s, {{"amp1", "ivar-trimmed_reads", "3"},
                                {"amp1", "ivar-reads_outside_primer_region", "1"},
                                {"amp1", "ivar-reads_too_short_after_trimming", "0"}});
  auto primers = read_table(data() / "reportfold_ivar_primers.txt");
  // The two primers' counts, 2 and 1, add up to the 3 trimmed reads of the general statistics.
  module_test::expect_cells(primers, {{"amp1", "amp1_LEFT", "2"}, {"amp1", "amp1_RIGHT", "1"}});
  EXPECT_FALSE(has(local(sources()), "amp2"));
  EXPECT_TRUE(has(page(), "ivar-primers-heatmap"));
}

TEST_F(GroupJRuns, Gffcompare) {
  stage("gffcompare");
  const std::string report = whole("cmp/cmp.stats");
  std::size_t cut = 0;
  // After each pass cut is the index just behind a newline, so after five passes it is the length
  // of five whole lines, the last newline included. The file must have at least five: a failed
  // find gives npos + 1, which is 0, and the search would begin again at the top.
  for (int i = 0; i < 5; ++i) cut = report.find('\n', cut) + 1;
  here.write("data/short/short.stats", report.substr(0, cut));  // its first 5 lines
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 gffcompare reports")) << ran.err;
  auto s = stats();
  // The cut file is a sample here, unlike in most tests above: its five lines already give 80
  // query loci, and what they lack, such as ref_mRNA, is an empty cell. The novel list holds the
  // whole numbers of its line, with the percentage split at its point: 3 of 80 is 3.75%, rounded
  // to 3.8, and so gives 3 and 8.
  module_test::expect_cells(s, {{"cmp", "gffcompare-query_mRNA", "120"},
                                {"cmp", "gffcompare-query_multi_transcript_loci", "30"},
                                {"cmp", "gffcompare-super_loci", "75"},
                                {"cmp", "gffcompare-accuracy_Intron_chain_sensitivity", "70.2"},
                                {"cmp", "gffcompare-accuracy_Locus_sensitivity", "0.0"},  // a dash
                                {"cmp", "gffcompare-matching_loci", "60"},
                                {"cmp", "gffcompare-novel_Loci", "[3, 80, 3, 8]"},
                                {"short", "gffcompare-query_loci", "80"},
                                {"short", "gffcompare-ref_mRNA", ""}});
  auto raw = read_table(data() / "reportfold_gffcompare.txt");
  // The same form as the novel features: 10 of 500 is 2.0%, and the 2 and the 0 around the point
  // are two entries. The list therefore has four numbers, not three.
  EXPECT_EQ(raw["cmp"]["missed_Exons"], "[10, 500, 2, 0]");
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "0.12.6"));
  for (const char* anchor : {"gffcompare_accuracy", "gffcompare_novel", "gffcompare_missed"})
    EXPECT_TRUE(has(page(), anchor)) << anchor;
}

TEST_F(GroupJRuns, Ribodetector) {
  stage("ribodetector", "  ribodetector:\n    fn: \"ribodetector.log\"\n");
  here.write("data/libR3/ribodetector.log", "Total reads:");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 RiboDetector reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // libR2 shows two edge cases: the minus sign is kept, so -4 is not read as 4, and a total that
  // could not be read leaves an empty cell instead of 0 or a dropped sample.
  module_test::expect_cells(s, {{"libR1", "ribodetector-total_reads", "1000"},
                                {"libR1", "ribodetector-rrna_reads", "150"},
                                {"libR2", "ribodetector-rrna_reads", "-4"},
                                {"libR2", "ribodetector-total_reads", ""}});
  EXPECT_EQ(read_table(data() / "reportfold_ribodetector.txt")["libR1"]["total_reads"], "1000");
  EXPECT_TRUE(has(page(), "ribodetector-stats"));
}

TEST_F(GroupJRuns, Xengsort) {
  stage("xengsort");
  // The first line is complete, so the file still looks like the tool's output. It is the label
  // with nothing after it that must give no sample.
  here.write("data/pdx3/xengsort.log", "# Xengsort classify\nhost_reads:");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 Xengsort reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // A number of 21 digits does not fit in 64 bits, whose largest unsigned value has 20. The
  // expected cell is 0, so the value is neither cut to fewer digits nor left out.
  module_test::expect_cells(s, {{"pdx1", "xengsort-host_reads", "1000"},
                                {"pdx1", "xengsort-graft_reads", "2000"},
                                {"pdx1", "xengsort-unclassified_reads", "30"},
                                {"pdx2", "xengsort-host_reads", "5"},     // the last match, an unanchored name
                                {"pdx2", "xengsort-graft_reads", "0"}});  // 21 digits
  // A statistic without a value is an empty cell, which is not the same as the 0 that the
  // oversized graft count of this same sample gives.
  EXPECT_EQ(read_table(data() / "reportfold_xengsort.txt")["pdx2"]["unclassified_reads"], "");
  EXPECT_FALSE(has(local(sources()), "pdx3"));
}

TEST_F(GroupJRuns, Umitools) {
  stage("umitools");
  here.write("data/dedupC/dedup.log", "# UMI-tools version: 1.1.4\nInput Reads:");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 UMI-tools reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // The number for total_umis stands on the line after its label, so matching line by line would
  // lose the 42.
  module_test::expect_cells(s, {{"dedupA", "umitools-input_reads", "100"},
                                {"dedupA", "umitools-number_of_reads_out", "80"},
                                {"dedupA", "umitools-mean_number_of_unique_umis_per_position", "12"},
                                {"dedupA", "umitools-total_umis", "42"},  // its number on the next line
                                {"dedupB", "umitools-input_reads", "50"}});
  // Asks whether the column exists at all, since comparing its cell with an empty string could not
  // tell a blank cell from a missing column.
  EXPECT_FALSE(read_table(data() / "reportfold_umitools.txt")["dedupB"].count("negative"));
  EXPECT_TRUE(has(page(), "umitools-stats"));
}

TEST_F(GroupJRuns, Whatshap) {
  stage("whatshap", "  whatshap:\n    fn: \"stats.txt\"\n");
  // Text that ends at the colon: the label matches but there is no number to take, so phase3 adds
  // no row to the two checked below.
  here.write("data/phase3/stats.txt", "variants:");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 WhatsHap reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // For phase2 the count written as 1,000 must leave an empty cell. Reading the digits up to the
  // comma would report 1 variant, a wrong number that looks like a real one.
  module_test::expect_cells(s, {{"phase1", "whatshap-variants", "120"},  // the last variants line
                                {"phase1", "whatshap-phased_variants", "100"},
                                {"phase1", "whatshap-blocks", "7"},
                                {"phase2", "whatshap-blocks", "-3"},
                                {"phase2", "whatshap-variants", ""}});  // 1,000
  EXPECT_TRUE(has(page(), "whatshap-stats"));
}

TEST_F(GroupJRuns, Cells2stats) {
  stage("cells2stats", "  cells2stats:\n    fn: \"*.c2s.json\"\n");
  const std::string doc = whole("runs/a.c2s.json");
  // Half of the document lacks its closing brackets, so it cannot parse. The error is told by a
  // message and the run still ends with 0.
  here.write("data/runs/d.c2s.json", doc.substr(0, doc.size() / 2));  // truncated JSON
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 cells2stats reports")) << ran.err;
  EXPECT_TRUE(has(ran.err, "Could not parse cells2stats JSON: ")) << ran.err;
  auto raw = read_table(data() / "cells2stats.txt");
  ASSERT_EQ(raw.size(), 2u);
  ASSERT_TRUE(raw.count("R"));
  // The run found second is told apart by the last five bytes of its analysis id.
  const std::string first_id = raw["R"]["AnalysisID"];
  // Both runs are named R, and the test takes either order of finding them. If an-12345 came
  // first, it holds the row "R" and the other is "R 67890"; if an-67890 came first, the other is
  // "R 12345".
  const std::string other = first_id == "an-12345" ? "R 67890" : "R 12345";
  ASSERT_TRUE(raw.count(other));
  // Only the row's key gets the ending. The name column still holds the run's own name.
  EXPECT_EQ(raw[other]["RunName"], "R");
  // The count goes with the analysis id and not with the row name: an-12345 has 5000 cells and
  // an-67890 has 6000, whichever of them is listed as "R".
  const std::string cells = first_id == "an-12345" ? "5000" : "6000";
  EXPECT_EQ(stats()["R"]["cells2stats-CellCount"], cells);
  // Picks the row of an-67890, the run that has a Meta value, under whichever name it got. It
  // refers into raw and is const, so the cell is read with at, which throws if the column is
  // missing.
  const auto& with_meta = first_id == "an-67890" ? raw["R"] : raw[other];
  EXPECT_EQ(with_meta.at("Meta"), "{'k': 'v'}");
  EXPECT_FALSE(has(local(sources()), "d.c2s"));
  EXPECT_FALSE(has(local(sources()), "c.c2s"));  // a JSON array
  EXPECT_TRUE(has(page(), "cells2stats-stats"));
}

// ---- bcftools: the set field of a data line

// A set field that is no unsigned 64-bit number, one past the range included, is set 0: the line
// is filed under the first set, not dropped.
TEST_F(GroupJRuns, BcftoolsSetFieldBeyondRangeIsSetZero) {
  // set is put as it stands into the second field of an SN line, in a file whose sets are 0,
  // "first", and 1, "second".
  struct Case {
    const char* set;
    const char* records;  // the value the first set shows, "" for none
  };
  // The limit lies at 2^64 - 1, which is 18446744073709551615. That still counts as a set number,
  // so its line belongs to a set without an ID line and "first" shows nothing. One more no longer
  // fits, the set becomes 0 and "first" shows 7.
  const Case cases[] = {
      {"0", "7"},
      {"+0", "7"},
      {"x", "7"},
      {"18446744073709551615", ""},   // the largest: a set this file does not have
      {"18446744073709551616", "7"},  // one past it
      {"99999999999999999999999", "7"},
      {"1", ""},  // the second set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // A new folder for each case keeps the output of one run from being read as that of the next.
    module_test::TempFolder run_here;
    // The file name has no "stats" in it, so the heading line is what marks the file as bcftools
    // output.
    run_here.write("data/v/calls.txt", std::string("# This file was produced by bcftools stats (1.9+htslib-1.9)\n") +
                                           "ID\t0\tfirst\nID\t1\tsecond\nSN\t" + c.set + "\tnumber of records:\t7\n");
    const Ran ran = run_reportfold({"data", "--outdir", "out"}, run_here.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    auto s = read_table(run_here.path / "out/reportfold_data/reportfold_general_stats.txt");
    EXPECT_EQ(s["first"]["bcftools-number_of_records"], c.records);
  }
}

// ---- xengsort: the citation as the module gives it

// The DOI is kept behind the resolver's host name and a slash, without a scheme.
TEST_F(GroupJRuns, XengsortCitationBehindTheResolversHostName) {
  stage("xengsort");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  // Declared outside the loop so that the line the loop stopped at is still there for the check,
  // and is shown if it fails.
  std::string line;
  for (std::istringstream in(slurp(data() / "reportfold_citations.txt")); std::getline(in, line);)
    if (has(line, "# xengsort")) break;
  // Matching from the start of the line rules out a scheme before the host name, and the space at
  // the end makes sure that the identifier stops there.
  EXPECT_TRUE(line.starts_with("doi.org/10.4230/LIPIcs.WABI.2020.4 ")) << line;
}

TEST_F(GroupJRuns, ColumnsAndTextSectionsAsTheModulesGiveThem) {
  // All modules run together here, each in a folder of its own, so that files of the same name
  // from two modules do not overwrite one another.
  for (const char* module : {"mgikit", "interop", "bcftools", "kestrune_cli", "bamtools", "ivar", "gffcompare",
                             "ribodetector", "xengsort", "umitools", "whatshap", "cells2stats"})
    module_test::stage_from(kGroupJFixtures, module, here.path / "data" / module);
  // Both tools name their file so: the phasing statistics renamed to tell them apart.
  for (const char* phase : {"phase1", "phase2"})
    fs::rename(here.path / "data/whatshap" / phase / "stats.txt",
               here.path / "data/whatshap" / phase / "whatshap_stats.txt");
  // One config has to serve all of the modules at once. Its whatshap pattern uses the new file
  // name, so the renaming must be done before the run; with "stats.txt" in both entries the
  // kestrune_cli and whatshap files could not be told apart.
  here.write("reportfold_config.yaml", std::string("sp:\n") + kMgikitPatterns +
                                           "  kestrune_cli:\n    fn: \"stats.txt\"\n"
                                           "  ribodetector:\n    fn: \"ribodetector.log\"\n"
                                           "  whatshap:\n    fn: \"whatshap_stats.txt\"\n"
                                           "  cells2stats:\n    fn: \"*.c2s.json\"\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  const Json saved = Json::parse(slurp(data() / "reportfold_data.json"));
  const std::pair<const char*, const char*> modules[] = {
      {"mgikit", R"j({
        "Clusters": {"title": "Clusters", "description": "Total number of clusters for this sample",
                     "scale": "Blues", "shared_key": "read_count", "format": "{:,.2f}"},
        "Yield": {"title": "Yield", "description": "Total number of bases for this sample", "scale": "Greens",
                  "shared_key": "base_count", "format": "{:,.2f}"},
        "Yield \u2265 Q30": {"title": "Yield \u2265 Q30",
                             "description": "Number of bases with a Phred score of 30 or higher, passing filter",
                             "scale": "Greens", "shared_key": "base_count", "format": "{:,.2f}", "hidden": true},
        "% R1 Yield \u2265 Q30": {"title": "R1 Yield \u2265 Q30",
                                  "description": "Percent of bases in R1 with phred quality score \u2265 Q30",
                                  "scale": "Greens", "max": 100, "min": 0, "suffix": "%", "hidden": true},
        "% R2 Yield \u2265 Q30": {"title": "R2 Yield \u2265 Q30",
                                  "description": "Percent of bases in R2 with phred quality score \u2265 Q30",
                                  "scale": "Greens", "max": 100, "min": 0, "suffix": "%", "hidden": true},
        "% R3 Yield \u2265 Q30": {"title": "R3 Yield \u2265 Q30",
                                  "description": "Percent of bases in R3 with phred quality score \u2265 Q30",
                                  "scale": "Greens", "max": 100, "min": 0, "suffix": "%", "hidden": true},
        "% Perfect Index": {"title": "Perfect Index",
                            "description": "Percent of reads with perfect index (0 mismatches)", "scale": "Blues",
                            "max": 100, "min": 0, "suffix": "%"}})j"},
      {"bcftools", R"j({
        "number_of_records": {"title": "Vars", "description": "Variations total", "min": 0, "format": "{:,.0f}"},
        "tstv": {"title": "Ts/Tv", "description": "Variant SNP transition / transversion ratio", "min": 0,
                 "format": "{:,.2f}"},
        "number_of_SNPs": {"title": "SNP", "description": "Variation SNPs", "min": 0, "format": "{:,.0f}"},
        "number_of_indels": {"title": "Indel", "description": "Variation Insertions/Deletions", "min": 0,
                             "format": "{:,.0f}"}})j"},
      // No headers: one default column per statistic the files give.
      {"kestrune_cli", R"j({"cached_tasks": {}, "failed_tasks": {}, "rate": {}, "total_runs": {}})j"},
      {"bamtools", R"j({
        "duplicates_pct": {"title": "% Duplicates", "description": "% Duplicate Reads", "max": 100, "min": 0,
                           "suffix": "%", "scale": "OrRd"},
        "mapped_reads_pct": {"title": "% Mapped", "description": "% Mapped Reads", "max": 100, "min": 0,
                             "suffix": "%", "scale": "RdYlGn"}})j"},
      {"ivar", R"j({
        "reads_too_short_after_trimming": {"title": "Too short",
                                           "description": "Number of reads too short (<30bp) after primer trimming",
                                           "scale": "OrRd", "shared_key": "read_count"},
        "reads_outside_primer_region": {"title": "Outside primer",
                                        "description": "Number of reads outside the primer region",
                                        "scale": "YlOrBr", "shared_key": "read_count"},
        "trimmed_reads": {"title": "Primer trimmed",
                          "description": "Total number of reads where primer trimming was performed",
                          "scale": "Purples", "shared_key": "read_count"},
        "mapped_reads": {"title": "Mapped", "description": "Total number of mapped reads in iVar input",
                         "scale": "PuBu", "shared_key": "read_count"}})j"},
      {"gffcompare", R"j({
        "accuracy_Base_precision": {}, "accuracy_Base_sensitivity": {}, "accuracy_Exon_precision": {},
        "accuracy_Exon_sensitivity": {}, "accuracy_Intron_chain_precision": {},
        "accuracy_Intron_chain_sensitivity": {}, "accuracy_Intron_precision": {}, "accuracy_Intron_sensitivity": {},
        "accuracy_Locus_precision": {}, "accuracy_Locus_sensitivity": {}, "accuracy_Transcript_precision": {},
        "accuracy_Transcript_sensitivity": {}, "matching_intron_chains": {}, "matching_loci": {},
        "matching_transcripts": {}, "missed_Exons": {}, "missed_Introns": {}, "missed_Loci": {}, "novel_Exons": {},
        "novel_Introns": {}, "novel_Loci": {}, "query_loci": {}, "query_mRNA": {}, "query_multi_exon_transcripts": {},
        "query_multi_transcript_loci": {}, "ref_loci": {}, "ref_mRNA": {}, "ref_multi_exon_transcripts": {},
        "super_loci": {}})j"},
      {"ribodetector", R"j({"rrna_reads": {}, "total_reads": {}})j"},
      {"xengsort", R"j({"graft_reads": {}, "host_reads": {}, "unclassified_reads": {}})j"},
      {"umitools", R"j({"input_reads": {}, "mean_number_of_unique_umis_per_position": {}, "number_of_reads_out": {},
                       "total_umis": {}})j"},
      {"whatshap", R"j({"blocks": {}, "phased_variants": {}, "variants": {}})j"},
      {"cells2stats", R"j({"AnalysisID": {}, "AnalysisVersion": {}, "CellCount": {}, "Lanes": {}, "Meta": {},
                          "RunName": {}})j"},
  };
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
  // The interop sections carry no columns, plot or help text: a heading and a description only.
  module_test::expect_text_sections(
      page(),
      {{"gffcompare_accuracy", "Accuracy values",
        "<p>Displayed are the accuracy values precision and sensitivity for different levels of genomic "
        "features.</p>"},
       {"gffcompare_novel", "Novel features",
        "<p>Number of novel features, present in the query data but not found in the reference annotation.</p>"},
       {"gffcompare_missed", "Missing features",
        "<p>False negative features, found in the reference annotation but missed in the query data.</p>"},
       {"interop-runmetrics-summary", "Read Metrics Summary",
        "<p>Summary statistics for Total read count from each run.</p>"},
       {"interop-runmetrics-details", "Read Metrics per Lane", ""},
       {"interop-indexmetrics-summary", "Indexing QC Metrics summary", "<p>Summary metrics about each lane</p>"},
       {"interop-indexmetrics-details", "Indexing QC Metrics details", "<p>Detail Metrics about each lane</p>"}});
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_j_test
