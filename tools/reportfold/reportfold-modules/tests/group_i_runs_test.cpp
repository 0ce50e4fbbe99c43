// The whole program on each group I module's fixtures, checked in the data folder's tables.

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// One folder per module lies below this path, named as the module is, which is what lets stage_i
// and the last test reach a fixture by the module's name alone.
const fs::path kGroupIFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_i";

// Each test starts from the working folder held in `here`. The program is run with that folder as
// its second argument, so the relative "data" and "out" in its arguments are taken from there, and
// a reportfold_config.yaml written beside them takes part in the run.
class GroupIRuns : public GroupCTest {
 protected:
  // Copies what is inside the module's folder, not the folder itself, so a fixture lands at
  // data/lib1/... with no module level in between. The paths the tests read back and cut depend on
  // this. The copy is given no overwrite option and throws when a file is already there, so call
  // it before writing extra inputs and not for two modules that share a relative path.
  void stage_i(const std::string& module) {
    // With the target folder already in place, fs::copy merges the fixture's contents into it.
    fs::create_directories(here.path / "data");
    fs::copy(kGroupIFixtures / module, here.path / "data", fs::copy_options::recursive);
  }
};

// Two cuts of one good log mark the border between nothing and a sample: without the count's label
// the log gives no row, while a count that has only its first digit still gives one.
TEST_F(GroupIRuns, Sortmerna) {
  stage_i("sortmerna");
  // The damaged inputs are cut from a good fixture, here and in most tests below, so they keep its
  // real header. The marker searched for must stay in the fixture: substr takes npos as "to the
  // end" and would write the log uncut, and npos plus an offset wraps round to a small number.
  const std::string whole = slurp(here.path / "data/lib1/sortmerna.log");
  // Cut before its counts: found by its header, but no sample and no source.
  here.write("data/lib3/sortmerna.log", whole.substr(0, whole.find("Total reads:")));
  // The label is 12 characters long, so 14 keeps the blank after it and the first digit of lib1's
  // 20000. The log ends before any aligned count, which is why lib4 has a total of 2 and an empty
  // aligned cell below.
  here.write("data/lib4/sortmerna.log", whole.substr(0, whole.find("Total reads:") + 14));  // "Total reads: 2"
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // The run has to stay silent about what it found. The number in the text is the number of
  // samples this input really gives (lib1, lib2 and lib4), so change the two together when a
  // fixture is added, or the check no longer looks for the line that would be printed.
  EXPECT_EQ(ran.err.find("Found 3 SortMeRNA reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  // The general statistics table is read by sample and then by column, each column name being the
  // module's id, a dash and the module's own key. The module's own table, read further down, has
  // the bare keys.
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // The size is checked before any cell is read, because looking up a key with [] adds it to the
  // table and would change the count. ASSERT ends the test here, so a wrong set of samples does
  // not go on to a string of cell failures.
  ASSERT_EQ(stats.size(), 3u);
  module_test::expect_cells(stats, {{"lib1", "sortmerna-total_reads", "20000"},
                                    {"lib1", "sortmerna-aligned", "1800"},
                                    {"lib2", "sortmerna-total_reads", "5000"},  // Windows line endings
                                    {"lib2", "sortmerna-aligned", "250"},
                                    {"lib4", "sortmerna-total_reads", "2"},
                                    {"lib4", "sortmerna-aligned", ""}});
  // Whether this table's file name starts with "reportfold_" depends on the module: sortmerna,
  // nanoq, sourmash, xenome and leehom have the prefix, while bbduk.txt, flash.txt and the others
  // do not.
  auto raw_table = read_table(data / "reportfold_sortmerna.txt");
  EXPECT_EQ(raw_table["lib1"]["aligned"], "1800");
  // count() is used because [] would create the very row whose absence is being checked.
  EXPECT_FALSE(raw_table.count("lib3"));
  // Absence is looked for in the text that local() returns, while the tests that expect a source
  // to be listed search the file as it was read. Keep to this split when adding a check.
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("lib3"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("sortmerna-stats"), std::string::npos);
}

// The samples come out as sampleA_R1 and sampleB although the logs lie in run1 and run2, so the
// names are not those of the folders. The cut log must leave no trace in either table or in the
// sources.
TEST_F(GroupIRuns, Bbduk) {
  stage_i("bbduk");
  // The cut below keeps "200" of "200000 reads". Unlike SortMeRNA's total, a number that has lost
  // the word after it is not taken as a count, so run3 gives no sample at all.
  const std::string whole = slurp(here.path / "data/run1/bbduk.log");
  // Cut inside its totals line: found by its header, but no sample and no source.
  here.write("data/run3/bbduk.log", whole.substr(0, whole.find("200000 reads") + 3));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 bbduk reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // Percentages and counts of one kind stand side by side as separate columns, told apart only by
  // the ending " percent". For sampleA_R1, 0.2 percent of the 200000 input reads is 400 reads.
  module_test::expect_cells(stats, {{"sampleA_R1", "bbduk-Total Removed bases percent", "1.19"},
                                    {"sampleA_R1", "bbduk-Total Removed reads percent", "0.2"},
                                    {"sampleA_R1", "bbduk-Input reads", "200000"},
                                    {"sampleB", "bbduk-Total Removed reads", "35"},
                                    {"sampleB", "bbduk-Total Removed bases", "5250"}});
  auto raw_table = read_table(data / "bbduk.txt");
  ASSERT_EQ(raw_table.size(), 2u);  // the second run in run2's log does not count
  module_test::expect_cells(raw_table, {{"sampleA_R1", "KTrimmed reads", "8000"},
                                        {"sampleA_R1", "Result bases", "29644100"},
                                        {"sampleB", "Low entropy discards bases percent", "0.2"},
                                        {"sampleB", "Input bases", "750000"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("run3"), std::string::npos);
  const std::string versions = slurp(data / "reportfold_software_versions.txt");
  // The versions of both logs share one line, the higher one first, with a tab after the name.
  // Searching for the whole string checks the joining and the order as well as the two numbers.
  EXPECT_NE(versions.find("BBDuk\t39.01, 38.90"), std::string::npos) << versions;
}

// Besides a log cut short, this one feeds the program bytes that are not text; neither may stop
// the run or add a row.
TEST_F(GroupIRuns, Bowtie1) {
  stage_i("bowtie1");
  // Cut inside its first count: found by its header, but no number follows.
  here.write("data/libD/bowtie.log", "# reads processed:");
  // The marker is in the file, but control bytes stand before it and two bytes that are not valid
  // UTF-8 follow it. A hex escape in C++ takes every hex digit that follows, so "\x02" can stand
  // directly before "#" but could not stand before a letter from a to f.
  here.write("data/libE/bowtie.log", "\x01\x02# reads processed: \xff\xfe");  // not text
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 bowtie1 reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // The three are sampleA, sampleC and libB. This size is also what shows that libE gave nothing,
  // since only libD is looked for in the sources below.
  ASSERT_EQ(stats.size(), 3u);
  // The module keeps its counts as floating point numbers, so they are written "9000.0" and not
  // "9000". The cells are compared as text, and the ".0" has to be part of the expected value.
  module_test::expect_cells(stats, {{"sampleA", "bowtie1-reads_aligned", "9000.0"},
                                    {"sampleA", "bowtie1-reads_aligned_percentage", "90.0"},
                                    {"sampleC", "bowtie1-reads_aligned_percentage", "75.0"},
                                    {"libB", "bowtie1-reads_aligned", "2000.0"}});  // Windows line endings, no end line
  auto raw_table = read_table(data / "bowtie1.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  module_test::expect_cells(raw_table, {{"sampleA", "multimapped", "200.0"},
                                        {"sampleC", "not_aligned", "1000.0"},
                                        {"libB", "reads_processed", "2500.0"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("libD"), std::string::npos);
}

// Each sample is spread over a summary file and a distribution file, and its name is the file name
// up to ".mosdepth". S1 checks the figures for the whole genome, S2 those for target regions, and
// S3 has both of its files cut so that neither can make a row.
TEST_F(GroupIRuns, Mosdepth) {
  stage_i("mosdepth");
  const std::string whole = slurp(here.path / "data/S1.mosdepth.summary.txt");
  // Five characters of "total" and four more are kept, so the line breaks off near its start,
  // before it has all its columns.
  here.write("data/S3.mosdepth.summary.txt", whole.substr(0, whole.find("total") + 9));  // cut in its total line
  here.write("data/S3.mosdepth.global.dist.txt", "total\t0\t");                          // cut before a fraction
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 mosdepth reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // Adds the module's prefix and reads the cell as a number. std::stod throws on an empty string,
  // so an empty or absent cell fails the test instead of passing as 0. The lambda holds the table
  // by reference and looks cells up with [], so it must not be used before the size check.
  auto num = [&](const char* s, const char* col) { return std::stod(stats[s][std::string("mosdepth-") + col]); };
  // S1 genome-wide: 0.95 at 1X, 0.6 at 5X, 0.05 at 10X, the last level 11.
  EXPECT_NEAR(num("S1", "1_x_pc"), 95.0, 1e-9);
  // A fraction from the file is turned into a percentage, 0.6 into 60, and that product need not
  // be the exact double, hence the small tolerance. The whole numbers below are compared exactly.
  EXPECT_NEAR(num("S1", "5_x_pc"), 60.0, 1e-9);
  EXPECT_NEAR(num("S1", "10_x_pc"), 5.0, 1e-9);
  // A depth above the last level in the file is an exact 0, not an empty cell: S1 ends at 11X, so
  // nothing reaches 30X.
  EXPECT_EQ(num("S1", "30_x_pc"), 0.0);
  // The median is a depth that at least half of the bases still reach: 0.6 of S1 reaches 5X but
  // only 0.05 reaches 10X. In the same way S2's median is 31, where its share is still 62 percent.
  EXPECT_EQ(num("S1", "median_coverage"), 5.0);
  EXPECT_EQ(num("S1", "mean_coverage"), 4.0);
  // S2: the target-region line and distribution.
  EXPECT_EQ(num("S2", "mean_coverage"), 10.0);
  EXPECT_EQ(num("S2", "min_coverage"), 1.0);
  EXPECT_NEAR(num("S2", "30_x_pc"), 90.0, 1e-9);
  EXPECT_EQ(num("S2", "median_coverage"), 31.0);
  // The distribution is saved with one row per sample and one column per depth, the depth being a
  // text key such as "31". Its values are percentages too: S1's last level, 11X, stands at 1.0.
  auto dist = read_table(data / "mosdepth_cumcov_dist.txt");
  ASSERT_EQ(dist.size(), 2u);
  EXPECT_NEAR(std::stod(dist["S2"]["31"]), 62.0, 1e-9);
  EXPECT_NEAR(std::stod(dist["S1"]["11"]), 1.0, 1e-9);
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("S3"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("mosdepth-cumcoverage-dist"), std::string::npos);
}

// The rows are called libX_R1 and libY_R1, not merge after the folder of the first log. The cut
// log keeps its opening lines, but without the closing block of counts it is neither a sample nor
// a source.
TEST_F(GroupIRuns, Flash) {
  stage_i("flash");
  const std::string whole = slurp(here.path / "data/merge/flash.log");
  here.write("data/cut/flash.log", whole.substr(0, whole.find("Combined pairs")));  // cut before the block's end
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 flash log reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // The share is of all pairs: 8850 of 10000 is 88.5. It is not taken from the 9900 pairs left
  // once the 100 discarded ones are gone, which would give about 89.4.
  module_test::expect_cells(stats, {{"libX_R1", "flash-combopairs", "8850"},
                                    {"libX_R1", "flash-perccombo", "88.5"},
                                    {"libY_R1", "flash-perccombo", "75.0"}});
  auto raw_table = read_table(data / "flash.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(raw_table, {{"libX_R1", "totalpairs", "10000"},
                                        {"libX_R1", "discardpairs", "100"},
                                        {"libX_R1", "inniepairs", "7965"},
                                        {"libY_R1", "uncombopairs", "500"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("cut"), std::string::npos);
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("FLASh\t1.2.11"), std::string::npos);
}

// One report becomes several rows, keyed by whatever a finding is about: a sample in a lane, a
// lane, a lane and read, a lane without yield, or an index sequence. Findings with the same key
// share a row.
TEST_F(GroupIRuns, Checkqc) {
  stage_i("checkqc");
  const std::string whole = slurp(here.path / "data/run1/checkqc_report.json");
  // Cutting in the middle of the document leaves JSON that cannot be parsed, not merely a report
  // with fewer findings.
  here.write("data/run2/checkqc_report.json", whole.substr(0, whole.find("Q30Handler")));  // cut
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 5 checkqc reports"), std::string::npos) << ran.err;
  // A broken JSON report is the one damaged input in these tests that must be named in ran.err. It
  // is still no failure of the run, whose exit code stays 0.
  EXPECT_NE(ran.err.find("Could not parse CheckQC JSON"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto rows = read_table(data / "checkqc.txt");
  // These are the five keys looked up below. Rows are counted here, not files, and the cut run2
  // report adds none, not even for the findings that come before the cut.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows["Sample_7 - Lane 1"]["handler"], "ReadsPerSampleHandler");
  // Numbers are compared by value through std::stod, so the test does not depend on whether a
  // figure is written as 1.5 or with more digits, or 30000000 with or without a decimal point.
  EXPECT_EQ(std::stod(rows["Sample_7 - Lane 1"]["missing_warning"]), 1.5);
  // Lane 2: the cluster check's error and the undetermined check's warning in one row.
  EXPECT_EQ(rows["2"]["handler"], "UndeterminedPercentageHandler");
  // Merging overwrites only the keys both findings have. The handler is therefore the undetermined
  // check's, while the missing_error left by the cluster check stays beside the other's
  // missing_warning.
  EXPECT_EQ(std::stod(rows["2"]["missing_error"]), 30000000.0);
  EXPECT_NEAR(std::stod(rows["2"]["missing_warning"]), 1.3, 1e-9);
  EXPECT_EQ(std::stod(rows["1 - R2"]["missing_warning"]), 7.5);
  EXPECT_EQ(std::stod(rows["1 - R2"]["missing_error"]), 0.5);
  EXPECT_EQ(rows["3_zero_yield"]["lane"], "3");
  EXPECT_EQ(std::stod(rows["ACGT+TTGG"]["lane_5_overrep"]), 12.3);
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // Here the two cells are compared as text on purpose: the general statistics must carry over the
  // module's value unchanged, whatever its notation.
  EXPECT_EQ(stats["ACGT+TTGG"]["checkqc-lane_5_overrep"], rows["ACGT+TTGG"]["lane_5_overrep"]);
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("run2"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("checkqc-stats"), std::string::npos);
}

// BISCUIT writes one small file per kind of table, and a row is named after the file without its
// extension. A sample's tables are therefore not joined: brain has one row for its mapping
// qualities and another for its duplicates.
TEST_F(GroupIRuns, Biscuit) {
  stage_i("biscuit");
  const std::string dup = slurp(here.path / "data/qc/brain_dup_report.txt");
  // What remains is the header and the figures for all reads. That is not enough for a row:
  // without the Q40 figures the file is dropped whole, and not even the overall duplicate rate is
  // kept.
  here.write("data/qc/cut_dup_report.txt", dup.substr(0, dup.find("Number of q40-reads")));    // three lines
  here.write("data/qc/cut_mapq_table.txt", "BISCUITqc Mapping Quality Table\nMapQ\tCount\n");  // no rows
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 biscuit samples"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // The three rows are brain_mapq_table, liver_mapq_table and brain_dup_report, which is why there
  // are more rows here than samples.
  ASSERT_EQ(stats.size(), 3u);
  // 900 of 1000 reads aligned; 150 of 1000 duplicates, 40 of 800 at Q40.
  EXPECT_EQ(std::stod(stats["brain_mapq_table"]["biscuit-aligned"]), 90.0);
  EXPECT_EQ(std::stod(stats["liver_mapq_table"]["biscuit-aligned"]), 75.0);
  EXPECT_EQ(std::stod(stats["brain_dup_report"]["biscuit-dup_all"]), 15.0);
  // The Q40 rate has its own base: 40 of the 800 Q40 reads is 5 percent, where 40 of all 1000
  // reads would be 4.
  EXPECT_EQ(std::stod(stats["brain_dup_report"]["biscuit-dup_q40"]), 5.0);
  const std::string sources = slurp(data / "reportfold_sources.txt");
  // These kinds have no column in the general statistics, so the sources list is where the test
  // sees that they were read.
  for (const char* kind : {"strand_table", "isize_table", "covdist_all_base_table", "totalBaseConversionRate"})
    EXPECT_NE(sources.find(std::string("brain_") + kind), std::string::npos) << kind;
  EXPECT_EQ(local(sources).find("cut_"), std::string::npos);
}

// libA has a mapped count and libB has none, so only libA can have a figure for mapped reads after
// deduplication. libC is cut inside its JSON and must leave nothing behind.
TEST_F(GroupIRuns, Dedup) {
  stage_i("dedup");
  const std::string whole = slurp(here.path / "data/libA/libA.dedup.json");
  here.write("data/libC/libC.dedup.json", whole.substr(0, whole.find("\"metrics\"")));  // cut
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 dedup reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // The table holds the values before any display factor. The column's settings, checked in the
  // last test, multiply the rate by 100 and the counts by 0.001, yet here the rate is 0.1 and not
  // 10, and the count 800.0 and not 0.8. For libB, 500 removed of 4500 + 500 reads gives that 0.1.
  module_test::expect_cells(stats, {{"libA", "dedup-mapped_after_dedup", "800.0"},  // 900 mapped less 100 removed
                                    {"libA", "dedup-reads_removed", "100.0"},
                                    {"libB", "dedup-mapped_after_dedup", ""},
                                    {"libB", "dedup-clusterfactor", "1.25"},
                                    {"libB", "dedup-dup_rate", "0.1"}});
  auto raw_table = read_table(data / "dedup.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(
      raw_table,
      {{"libB", "not_removed", "4500.0"}, {"libB", "reads_removed", "500.0"}, {"libA", "total_reads", "1000.0"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("libC"), std::string::npos);
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("DeDup\t0.12.8"), std::string::npos);
}

// The files have plain names such as run1.txt, so the test names them to the program through a
// search pattern of its own.
TEST_F(GroupIRuns, Nanoq) {
  stage_i("nanoq");
  // The pattern goes under "sp", then the module's id, then "fn" for the file name. It must be
  // written before the run. run3.txt fits "run*.txt" as well, so it is offered to the module, and
  // it is the missing number that keeps it out of the tables.
  here.write("reportfold_config.yaml", "sp:\n  nanoq:\n    fn: \"run*.txt\"\n");
  const std::string whole = slurp(here.path / "data/run1.txt");
  // The label itself is 16 characters long, so the file ends right after the colon.
  here.write("data/run3.txt", whole.substr(0, whole.find("Number of reads:") + 16));  // cut before a number
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 nanoq reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"run1", "nanoq-Number of reads", "4000"},
                                    {"run1", "nanoq-N50 read length", "8200"},
                                    {"run2", "nanoq-N50 read length", "950.5"}});  // Windows line endings
  auto raw_table = read_table(data / "reportfold_nanoq.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  // The keys are the report's own wording, blanks and ">" included, and each threshold is a column
  // of its own. run2 has no usable number of bases, and its cell is left empty, not set to 0.
  module_test::expect_cells(raw_table, {{"run1", "Mean read quality", "11.25"},
                                        {"run1", "Reads > 1000bp", "3500"},
                                        {"run1", "Reads > Q10", "2600"},
                                        {"run2", "Number of bases", ""}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("run3"), std::string::npos);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* id : {"nanoq_table", "nanoq_plot_quality", "nanoq_plot_length"})
    EXPECT_NE(page.find(id), std::string::npos) << id;
  EXPECT_NE(page.find("Median Qual"), std::string::npos);  // the summary table's own column titles
}

// As with SortMeRNA, a count cut after its first digit is still read as a count. gut3 therefore is
// a sample with a total of 2 and appears in the general statistics beside the two whole logs.
TEST_F(GroupIRuns, Motus) {
  stage_i("motus");
  const std::string whole = slurp(here.path / "data/gut1/motus.log");
  // The label is 22 characters long; 24 adds the blank after it and the first digit of gut1's
  // 2000000.
  here.write("data/gut3/motus.log", whole.substr(0, whole.find("Total number of reads:") + 24));  // cut in a count
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 motus reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  module_test::expect_cells(stats, {{"gut1", "motus-Total number of reads", "2000000"},
                                    {"gut1", "motus-Number of reads after filtering", "1500000"},
                                    {"gut1", "motus-Number of ext-mOTUs", "12"},
                                    {"gut2", "motus-Number of ref-mOTUs", "8"},      // Windows line endings
                                    {"gut3", "motus-Total number of reads", "2"}});  // only the digit before the cut
  auto raw_table = read_table(data / "motus.txt");
  // The discarded reads are worked out as the total less the filtered reads: 2000000 - 1500000 =
  // 500000 for gut1. For gut2, 300000 discarded reads and 25 percent kept fit a total of 400000.
  module_test::expect_cells(raw_table, {{"gut1", "Discarded reads", "500000"},
                                        {"gut2", "Discarded reads", "300000"},
                                        {"gut2", "Percent reads after filtering", "25.0"}});
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* id : {"motus-filtering", "motus-mapping", "motus-identification"})
    EXPECT_NE(page.find(id), std::string::npos) << id;
}

// The filtered share that is no finite number is stored as null, and the discarded reads are the
// 64-bit difference, wrapping round past the range rather than stopping at its ends.
TEST_F(GroupIRuns, MotusNumbersAtTheirLimits) {
  // The program finds a mOTUs log by its contents, so every handmade log has to begin with this
  // line. The folder that holds the log gives the sample its name: low, high and plain.
  const std::string header = "Reads are aligned (by BWA) to marker gene sequences in the reference database\n";
  // The lowest 64-bit value less 5 falls off the bottom of the range and comes back at the top:
  // 9223372036854775807 - 4 = 9223372036854775803.
  here.write("data/low/motus.log", header +
                                       "Total number of reads: -9223372036854775808\n"
                                       "Number of reads after filtering: 5 (inf%)\n");
  // Taking away -1 adds 1 to the highest value, which wraps round to the lowest. With no line end
  // after it, the last line must still be read to its closing bracket.
  here.write("data/high/motus.log", header +
                                        "Total number of reads: 9223372036854775807\n"
                                        "Number of reads after filtering: -1 (nan%)");  // no final line end
  // A log without a total counts it as 0, so the discarded reads become 0 - 800 = -800.
  here.write("data/plain/motus.log", header + "Number of reads after filtering: 800 (80.00%)\r\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  auto raw_table = read_table(here.path / "out/reportfold_data/motus.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  // A null is written to the table as "None", which is not the same as the empty cell of a key
  // that a sample does not have.
  module_test::expect_cells(raw_table, {{"low", "Percent reads after filtering", "None"},
                                        {"low", "Discarded reads", "9223372036854775803"},
                                        {"high", "Percent reads after filtering", "None"},
                                        {"high", "Discarded reads", "-9223372036854775808"},
                                        {"plain", "Percent reads after filtering", "80.0"},
                                        {"plain", "Discarded reads", "-800"}});
}

// Two runs over the same data folder, first without and then with a search pattern. Their order
// matters: the config file lies in the working folder, so once it is written every later run picks
// it up.
TEST_F(GroupIRuns, Sourmash) {
  stage_i("sourmash");
  here.write("data/sig3/summary.txt", "total hashes:");  // cut before its number
  // Found only through a user pattern.
  const Ran without = run_reportfold({"data", "--outdir", "plain"}, here.path);
  ASSERT_EQ(without.code, 0) << without.err;
  EXPECT_EQ(without.err.find("Sourmash reports"), std::string::npos) << without.err;
  here.write("reportfold_config.yaml", "sp:\n  sourmash:\n    fn: \"summary.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 Sourmash reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto raw_table = read_table(data / "reportfold_sourmash.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  // The samples are named after the folders, since each of the files is called summary.txt. sig3
  // fits the pattern too, but its label has no number behind it and gives no row.
  module_test::expect_cells(
      raw_table, {{"sig1", "total_hashes", "5000"}, {"sig1", "sketch_size", "1000"}, {"sig2", "total_hashes", "7321"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("sig3"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("sourmash-stats"), std::string::npos);
}

// The filters named in the file become the columns, next to the fixed no_match and multi_match.
// Which columns there are therefore depends on the data, and a filter that one lane lacks leaves
// an empty cell, as phiX does for lane2.
TEST_F(GroupIRuns, Biobloomtools) {
  stage_i("biobloomtools");
  const std::string whole = slurp(here.path / "data/lane1_summary.tsv");
  // Kept are the whole header line, its line break and five characters of the next line. The
  // header alone is enough to find the file, but a row without fields gives no count and so no
  // sample.
  here.write("data/lane3_summary.tsv", whole.substr(0, whole.find('\n') + 6));  // cut inside the first filter id
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 biobloomtools reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"lane1", "biobloomtools-human", "1500"},
                                    {"lane1", "biobloomtools-no_match", "8200"},
                                    {"lane2", "biobloomtools-human", "42"},
                                    {"lane2", "biobloomtools-phiX", ""}});
  auto raw_table = read_table(data / "biobloomtools.txt");
  EXPECT_EQ(raw_table["lane1"]["multi_match"], "20");
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("lane3"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("biobloomtools-stats"), std::string::npos);
}

// A column name the header holds twice keeps the later field that reads as a number; a field
// with a blank around it is no number.
TEST_F(GroupIRuns, BiobloomtoolsRepeatedColumnKeepsItsLaterField) {
  // "hits" is both the second and the eighth column. For human, 10 is replaced by the later 20.
  // For mouse the later field is NA, so 30 stays. For rat the only field is " 40", which the
  // leading blank keeps from being a number, and the row ends before the eighth column, so rat
  // gets no value at all.
  here.write("data/twice_summary.tsv",
             "filter_id\thits\tmisses\tshared\trate_hit\trate_miss\trate_shared\thits\n"
             "human\t10\t0\t0\t0\t0\t0\t20\n"
             "mouse\t30\t0\t0\t0\t0\t0\tNA\n"
             "rat\t 40\t0\t0\t0\t0\t0\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  auto raw_table = read_table(here.path / "out/reportfold_data/biobloomtools.txt");
  // The one sample is "twice": the ending "_summary.tsv" is not part of the name.
  ASSERT_EQ(raw_table.size(), 1u);
  module_test::expect_cells(raw_table, {{"twice", "human", "20"}, {"twice", "mouse", "30"}});
  // The row for rat must leave no key behind, not even one with an empty value, so the key is
  // counted and not read.
  EXPECT_FALSE(raw_table["twice"].count("rat"));
}

// pdx1 checks a plain log and pdx2 one with Windows line endings, whose carriage return must not
// become part of a number.
TEST_F(GroupIRuns, Xenome) {
  stage_i("xenome");
  const std::string whole = slurp(here.path / "data/pdx1/xenome_summary.txt");
  // The label with its colon is 12 characters long, so nothing at all follows it. An absent number
  // gives no sample, where a single digit would have been read as a count by some of the modules
  // above.
  here.write("data/pdx3/xenome_summary.txt", whole.substr(0, whole.find("total_reads:") + 12));  // cut before a count
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 Xenome reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"pdx1", "xenome-total_reads", "10000"},
                                    {"pdx1", "xenome-graft_reads", "3500"},
                                    {"pdx2", "xenome-host_reads", "200"}});  // Windows line endings
  auto raw_table = read_table(data / "reportfold_xenome.txt");
  EXPECT_EQ(raw_table["pdx2"]["ambiguous_reads"], "100");
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("pdx3"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("xenome-stats"), std::string::npos);
}

// One summary file holds a row per sample, so both samples come from the single file in batch and
// take their names from its first column, not from the folder.
TEST_F(GroupIRuns, Disambiguate) {
  stage_i("disambiguate");
  const std::string whole = slurp(here.path / "data/batch/disambiguate_summary.txt");
  // Five characters of the name, the tab and four digits are kept: "PDX_1" and "7500". The two
  // other counts the row needs are gone.
  here.write("data/cut/disambiguate_summary.txt", whole.substr(0, whole.find("PDX_1") + 10));  // a row of two fields
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 disambiguate reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // The cut row bears the name of a good one, so this size alone would not tell whether it was
  // used. The check of the sources at the end does that.
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(std::stod(stats["PDX_1"]["disambiguate-species_a"]), 75.0);  // 7500 of 10000 pairs
  EXPECT_EQ(std::stod(stats["PDX_2"]["disambiguate-species_a"]), 30.0);
  auto raw_table = read_table(data / "disambiguate.txt");
  // The general statistics give the share of species A and this table the counts behind it.
  // PDX_2's total of 1000 and its share of 30 percent stand for 300 pairs.
  module_test::expect_cells(raw_table, {{"PDX_1", "species_a", "7500"}, {"PDX_2", "total", "1000"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("cut"), std::string::npos);
}

// The total is the 64-bit sum of the three counts, wrapping round past the range; a sample
// without a positive total has no share of species A.
TEST_F(GroupIRuns, DisambiguateTotalWrapsRound) {
  // For "big", 9223372036854775807 + 1 + 0 wraps round to the lowest 64-bit value. For "even" the
  // total is 1000 + 100 + 10 = 1110, and its row must be read although no line end follows it.
  here.write("data/edge/disambiguate_summary.txt",
             "sample\tunique species A pairs\tunique species B pairs\tambiguous pairs\n"
             "big\t9223372036854775807\t1\t0\n"
             "even\t1000\t100\t10");  // no final line end
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto raw_table = read_table(data / "disambiguate.txt");
  module_test::expect_cells(raw_table, {{"big", "total", "-9223372036854775808"}, {"even", "total", "1110"}});
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // The wrapped total is negative, so no share is worked out. The cell is compared as text because
  // std::stod would throw on the empty string.
  EXPECT_EQ(stats["big"]["disambiguate-species_a"], "");
  // 1000 of 1110 is 90.0901 percent, a value that does not end, so it is compared within 0.01.
  EXPECT_NEAR(std::stod(stats["even"]["disambiguate-species_a"]), 90.09, 0.01);
}

// A sample and a source are decided apart here: a log without its end still gives its counts, but
// only a log read to its end is listed as a source. The sample's name comes from the read file
// named in the log, which is why the cut copy has to be given another name.
TEST_F(GroupIRuns, Flexbar) {
  stage_i("flexbar");
  const std::string whole = slurp(here.path / "data/libA/flexbar.log");
  // Cut before its end: the counts so far still make a sample (libB), but no source.
  std::string cut = whole.substr(0, whole.find("Processed bases:"));
  const std::size_t read_file = cut.find("libA_R1.fastq.gz");
  // Four characters are put in place of four, which turns libA_R1.fastq.gz into libB_R1.fastq.gz
  // in the copy. Without this both logs would give the sample libA_R1 and only one row would
  // remain. replace() throws if the name was not found, so a changed fixture shows itself here.
  cut.replace(read_file, 4, "libB");
  here.write("data/libB/flexbar.log", cut);
  here.write("data/libC/flexbar.log", whole.substr(0, whole.find("Read file:")));  // no counts: nothing
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 flexbar reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(std::stod(stats["libA_R1"]["flexbar-removed_bases_pct"]), 12.0);  // 120000 of 1000000 bases
  // The log ends before its base counts, so there is no total to divide by. The share is then 0
  // and not an empty cell.
  EXPECT_EQ(std::stod(stats["libB_R1"]["flexbar-removed_bases_pct"]), 0.0);
  auto raw_table = read_table(data / "flexbar.txt");
  // 10000 processed less 9500 remaining reads are the 500 discarded ones, which libB_R1 has too
  // because its copy keeps the read counts. Removed bases are held as a floating point number and
  // written with ".0", unlike the reads.
  module_test::expect_cells(raw_table, {{"libA_R1", "processed_reads", "10000"},
                                        {"libA_R1", "remaining_reads", "9500"},
                                        {"libA_R1", "removed_bases", "120000.0"},
                                        {"libB_R1", "discarded_reads_overall", "500"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_NE(sources.find("libA/flexbar.log"), std::string::npos);
  EXPECT_EQ(local(sources).find("libB"), std::string::npos);
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("3.5.0"), std::string::npos);
}

// anc1 is the full log. anc2 shows that a value the log does not have, such as "kept", leaves an
// empty cell in the module's table without costing the sample its other counts.
TEST_F(GroupIRuns, Leehom) {
  stage_i("leehom");
  const std::string whole = slurp(here.path / "data/anc1/leehom.log");
  // The phrase that the file is found by is written in front, because the first 12 characters of
  // the log are too few to hold it along with a count.
  here.write("data/anc3/leehom.log", "Adapter dimers/chimeras\n" + whole.substr(0, 12));  // found, no count
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 leehom reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"anc1", "leehom-merged_trimming", "20000"},
                                    {"anc1", "leehom-merged_overlap", "50000"},
                                    {"anc2", "leehom-merged_overlap", "3000"}});  // Windows line endings
  auto raw_table = read_table(data / "reportfold_leehom.txt");
  module_test::expect_cells(
      raw_table,
      {{"anc1", "total", "100000"}, {"anc1", "failed_key", "500"}, {"anc2", "total", "4000"}, {"anc2", "kept", ""}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("anc3"), std::string::npos);
}

// A sample is named by the output file where the log names one, and otherwise by the query file.
// The folders run1 and run2 have no part in it.
TEST_F(GroupIRuns, Protscan) {
  stage_i("protscan");
  const std::string whole = slurp(here.path / "data/run1/protscan.log");
  // The text ends one character before the phrase, so the words that mark the count are gone. The
  // log still names the same sample as run1, so a size of 2 would not show that it had been read;
  // the check for run3 in the sources does.
  here.write("data/run3/protscan.log", whole.substr(0, whole.find("queries aligned") - 1));  // cut before it
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 PROTSCAN reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"sampleA", "protscan-queries_aligned", "1234"},   // named by the output
                                    {"reads_B", "protscan-queries_aligned", "560"}});  // named by the query
  auto raw_table = read_table(data / "protscan.txt");
  EXPECT_EQ(raw_table.size(), 2u);
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("run3"), std::string::npos);
  EXPECT_NE(sources.find("/protscan.log"), std::string::npos);  // both logs under the one file name
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("2.1.8.162"), std::string::npos);
  // The aligner is our own program, with no publication to cite.
  EXPECT_EQ(slurp(data / "reportfold_citations.txt").find("# protscan"), std::string::npos);
  EXPECT_EQ(slurp(here.path / "out/reportfold_report.html").find("module-doi"), std::string::npos);
}

// Two kinds of file feed this module: run files, which describe a pipeline, and logs, which list
// the commands of its jobs. Each kind has a table of its own, and the run file's name keeps its
// ".run" in the row.
TEST_F(GroupIRuns, Clusterflow) {
  stage_i("clusterflow");
  here.write("data/chip/cut_clusterFlow.txt", "Module: align\nJob ID: cf_cut_1_al");  // no marker: nothing
  // Two run files of one name in two folders, each with part of the statistics: one entry of
  // both, nothing replaced.
  here.write("data/one/sample2.run", "Cluster Flow Run File\nPipeline: rnaseq\n");
  // It has the id and the start but no name, while the file in data/one has only the name. The
  // joined row for sample2.run is complete only if both files were read and neither pushed the
  // other out.
  here.write("data/two/sample2.run", "Cluster Flow Run File\nPipeline ID: cf_rna_1\nCreated at 11:00, 1-1-2027\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // The notice about one sample taking the place of another must not appear, since files of one
  // name are joined here.
  EXPECT_EQ(ran.err.find(" is replaced by "), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found clusterflow reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto runfiles = read_table(data / "clusterflow_runfiles.txt");
  ASSERT_EQ(runfiles.size(), 3u);
  // The third row comes from the log and has the log's name without ".txt". Its pipeline id is
  // "cf_chip", without the number at the end, whereas sample1.run gives the id in full.
  module_test::expect_cells(runfiles, {{"sample2.run", "pipeline_name", "rnaseq"},
                                       {"sample2.run", "pipeline_id", "cf_rna_1"},
                                       {"sample2.run", "pipeline_start", "11:00, 1-1-2027"},
                                       {"sample1.run", "pipeline_name", "chipseq_align"},
                                       {"sample1.run", "pipeline_id", "cf_chip_1690000000"},
                                       {"sample1.run", "pipeline_start", "10:00, 19-12-2026"},
                                       {"cf_chip_1690000000_clusterFlow", "pipeline_id", "cf_chip"}});
  auto commands = read_table(data / "clusterflow_commands.txt");
  ASSERT_EQ(commands.size(), 1u);
  // The table has the single row "commands" and one column per pipeline id, with all of that
  // pipeline's commands in one cell. The checks therefore look for parts of the text and print the
  // whole of it when one is not found.
  const std::string listed = commands["commands"]["cf_chip_1690000000"];
  EXPECT_NE(listed.find(" sort sample1.sam"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" readqc sample1.fq.gz"), std::string::npos) << listed;
  auto stats = read_table(data / "reportfold_general_stats.txt");
  EXPECT_EQ(stats["sample1.run"]["clusterflow-pipeline_name"], "chipseq_align");
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("cut_"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("clusterflow-stats"), std::string::npos);
}

// Runs every module at once and compares the settings of their general statistics columns with a
// written list. A module must stand both in the names staged first and in the list further down,
// since one that is not staged has no columns to compare.
TEST_F(GroupIRuns, ColumnsAndTextSectionsAsTheModulesGiveThem) {
  for (const char* module :
       {"sortmerna", "bbduk", "bowtie1", "mosdepth", "flash", "checkqc", "biscuit", "dedup", "nanoq", "motus",
        "sourmash", "biobloomtools", "xenome", "disambiguate", "flexbar", "leehom", "protscan", "clusterflow"})
    module_test::stage_from(kGroupIFixtures, module, here.path / "data" / module);
  // Both modules that need a user pattern get it in one file. The patterns hold for all the staged
  // data, so a new fixture for another module should not be called run*.txt or summary.txt.
  here.write("reportfold_config.yaml", "sp:\n  nanoq:\n    fn: \"run*.txt\"\n  sourmash:\n    fn: \"summary.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // The settings are read from the saved JSON data, because the text tables hold only the values
  // and not titles, scales or display factors.
  const Json saved = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  const std::pair<const char*, const char*> modules[] = {
      // No headers of its own: the two named columns with the defaults.
      {"sortmerna", R"j({"aligned": {"description": "aligned"}, "total_reads": {"description": "total_reads"}})j"},
      {"bbduk", R"j({
        "Total Removed bases percent": {"title": "Bases Removed (%)",
                                        "description": "Percentage of bases removed after filtering",
                                        "scale": "YlOrBr", "max": 100},
        "Total Removed bases": {"title": "Bases Removed", "description": "Total Bases removed", "scale": "Reds",
                                "shared_key": "base_count", "hidden": true},
        "Total Removed reads percent": {"title": "Reads Removed (%)",
                                        "description": "Percentage of reads removed after filtering",
                                        "scale": "OrRd", "max": 100},
        "Total Removed reads": {"title": "Reads Removed", "description": "Total Reads removed", "scale": "Reds",
                                "shared_key": "read_count", "hidden": true},
        "Input reads": {"title": "Total Input Reads", "description": "Total number of input reads to BBDuk",
                        "scale": "Greens", "shared_key": "read_count", "hidden": true}})j"},
      {"bowtie1", R"j({
        "reads_aligned_percentage": {"title": "% Aligned",
                                     "description": "% reads with at least one reported alignment", "max": 100,
                                     "min": 0, "suffix": "%", "scale": "YlGn"},
        "reads_aligned": {"title": "Aligned", "description": "reads with at least one reported alignment",
                          "min": 0, "scale": "PuRd", "shared_key": "read_count"}})j"},
      {"mosdepth", R"j({
        "10_x_pc": {"title": "\u2265 10X", "description": "Fraction of genome with at least 10X coverage",
                    "max": 100, "min": 0, "suffix": "%", "scale": "RdYlGn", "hidden": true},
        "1_x_pc": {"title": "\u2265 1X", "description": "Fraction of genome with at least 1X coverage", "max": 100,
                   "min": 0, "suffix": "%", "scale": "RdYlGn", "hidden": true},
        "30_x_pc": {"title": "\u2265 30X", "description": "Fraction of genome with at least 30X coverage",
                    "max": 100, "min": 0, "suffix": "%", "scale": "RdYlGn", "hidden": false},
        "50_x_pc": {"title": "\u2265 50X", "description": "Fraction of genome with at least 50X coverage",
                    "max": 100, "min": 0, "suffix": "%", "scale": "RdYlGn", "hidden": true},
        "5_x_pc": {"title": "\u2265 5X", "description": "Fraction of genome with at least 5X coverage", "max": 100,
                   "min": 0, "suffix": "%", "scale": "RdYlGn", "hidden": true},
        "max_coverage": {"title": "Max Cov.", "description": "Maximum coverage", "min": 0, "suffix": "X",
                         "scale": "BuPu", "hidden": true},
        "mean_coverage": {"title": "Mean Cov.", "description": "Mean coverage", "min": 0, "suffix": "X",
                          "scale": "BuPu"},
        "median_coverage": {"title": "Median", "description": "Median coverage", "min": 0, "suffix": "X",
                            "scale": "BuPu"},
        "min_coverage": {"title": "Min Cov.", "description": "Minimum coverage", "min": 0, "suffix": "X",
                         "scale": "BuPu", "hidden": true}})j"},
      {"flash", R"j({
        "combopairs": {"title": "Combined pairs", "description": "Num read pairs combined",
                       "shared_key": "read_count", "hidden": true, "scale": false},
        "perccombo": {"title": "% Combined", "description": "% read pairs combined", "max": 100, "min": 0,
                      "suffix": "%", "scale": "PiYG"}})j"},
      // No headers: one default column per key its findings give.
      {"checkqc", R"j({"handler": {}, "lane": {}, "lane_5_overrep": {}, "lane_pf": {}, "missing_error": {},
                      "missing_warning": {}, "percent_q30": {}, "phix": {}, "read_num": {}, "threshold": {}})j"},
      {"biscuit", R"j({
        "aligned": {"title": "% Aligned", "description": "Percentage of Reads Aligned", "min": 0, "max": 100,
                    "scale": "YlGn", "suffix": "%"},
        "dup_q40": {"title": "Dup. % for Q40 Reads", "description": "Percentage of Duplicate Reads with MAPQ >= 40",
                    "min": 0, "max": 100, "scale": "Reds", "suffix": "%", "hidden": true},
        "dup_all": {"title": "Dup. % for All Reads", "description": "Percentage of Duplicate Reads", "min": 0,
                    "max": 100, "scale": "Reds", "suffix": "%"}})j"},
      {"dedup", R"j({
        "dup_rate": {"title": "Duplication Rate",
                     "description": "Percentage of reads categorised as a technical duplicate", "min": 0,
                     "max": 100, "suffix": "%", "scale": "OrRd", "format": "{:,.0f}", "modify": 100.0},
        "clusterfactor": {"title": "ClusterFactor",
                          "description":
                              "CF~1 means high library complexity. Large CF means not worth sequencing deeper.",
                          "min": 1, "max": 100, "scale": "OrRd", "format": "{:,.2f}"},
        "reads_removed": {"title": "K Reads Removed",
                          "description": "Non-unique reads removed after deduplication (thousands)",
                          "modify": 0.001, "shared_key": "read_count", "min": 0, "hidden": true},
        "mapped_after_dedup": {"title": "K Post-DeDup Mapped Reads",
                               "description": "Unique mapping reads after deduplication (thousands)",
                               "modify": 0.001, "shared_key": "read_count", "min": 0}})j"},
      {"nanoq", R"j({
        "N50 read length": {"title": "Read N50", "description": "N50 read length", "scale": "Blues",
                            "suffix": "bp", "format": "{:,.0f}", "hidden": false},
        "Number of reads": {"title": "Reads", "description": "Number of reads", "scale": "Greens",
                            "shared_key": "read_count", "hidden": false}})j"},
      {"motus", R"j({
        "Total number of reads": {"title": "Total Input Reads (M)",
                                  "description": "Total number of input reads to mOTUs (millions)",
                                  "scale": "Greens", "shared_key": "read_count", "modify": 0.000001},
        "Number of reads after filtering": {"title": "Total Mapped Reads (M)",
                                            "description": "Total number of reads after mapping (millions)",
                                            "scale": "Greens", "shared_key": "read_count", "modify": 0.000001},
        "Total number of inserts": {"title": "Total Mapped Inserts (M)",
                                    "description": "Total number of inserts mapped to a MGC (millions)",
                                    "scale": "Purples", "shared_key": "read_count", "modify": 0.000001},
        "Unique mappers": {"title": "Unique Mapped Inserts (M)",
                           "description": "Total number of inserts mapped to a single MGC (millions)",
                           "scale": "Greens", "shared_key": "read_count", "modify": 0.000001, "hidden": true},
        "Multiple mappers": {"title": "Multi-mapped Inserts (M)",
                             "description": "Total number of inserts mapped to multiple MGCs (millions)",
                             "scale": "Purples", "shared_key": "read_count", "modify": 0.000001, "hidden": true},
        "Ignored multiple mapper without unique hit": {
            "title": "Ignored Multi-mapped Inserts (M)",
            "description": "Total number of ignored multi-MGC mapped reads (millions)", "scale": "Greens",
            "shared_key": "read_count", "modify": 0.000001, "hidden": true},
        "Number of ref-mOTUs": {"title": "Total ref-mOTUs", "description": "Total known species mOTUs found",
                                "scale": "Purples", "shared_key": "mOTUs", "format": "{:,.0f}"},
        "Number of meta-mOTUs": {"title": "Total meta-mOTUs",
                                 "description": "Total number of unknown metagenome-derived mOTUs found",
                                 "scale": "Greens", "shared_key": "mOTUs", "format": "{:,.0f}"},
        "Number of ext-mOTUs": {"title": "Total ext-mOTUs",
                                "description": "Total number of unknown MAG-derived mOTUs found",
                                "scale": "Purples", "shared_key": "mOTUs", "format": "{:,.0f}"}})j"},
      {"sourmash", R"j({
        "% Unclassified": {"title": "% Unclassified", "description": "Percentage of sample that was unclassified",
                           "suffix": "%", "max": 100, "scale": "OrRd"},
        "% Top 5": {"title": "% Top 5 Genomes",
                    "description": "Percentage of sample that was classified as one of the top 5 genomes",
                    "suffix": "%", "max": 100, "scale": "PuBu"}})j"},
      {"biobloomtools", R"j({"human": {}, "multi_match": {}, "no_match": {}, "phiX": {}})j"},
      {"xenome", R"j({"ambiguous_reads": {}, "graft_reads": {}, "host_reads": {}, "total_reads": {}})j"},
      {"disambiguate", R"j({
        "species_a": {"title": "% Species a", "description": "Percentage of reads mapping to species a",
                      "max": 100, "min": 0, "suffix": "%", "scale": "YlGn"}})j"},
      {"flexbar", R"j({
        "removed_bases_pct": {"title": "% bp Trimmed", "description": "% Total Base Pairs removed", "max": 100,
                              "min": 0, "suffix": "%", "scale": "YlOrRd"}})j"},
      {"leehom", R"j({
        "merged_trimming": {"title": "Merged (Trimming)", "description": "Merged clusters from trimming", "min": 0,
                            "scale": "PuRd", "shared_key": "read_count"},
        "merged_overlap": {"title": "Merged (Overlap)", "description": "Merged clusters from overlapping reads",
                           "min": 0, "scale": "PuRd", "shared_key": "read_count"}})j"},
      {"protscan", R"j({
        "queries_aligned": {"title": "Queries aligned", "description": "number of queries aligned",
                            "scale": "YlGn", "format": "{:,.0f}"}})j"},
      // The run files' pipeline record per sample, with no headers of its own.
      {"clusterflow", R"j({"pipeline_id": {}, "pipeline_name": {}, "pipeline_start": {}})j"},
  };
  // Every pair is checked against the one saved document, so a failure concerns a single module
  // and the others are still compared.
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
