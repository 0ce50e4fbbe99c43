// The whole program on each group C module's fixtures: the data folder's General Statistics, raw
// data and sources hold the fixtures' values, and damaged files are logged and skipped (release
// pass only: the readers are covered by group_c_test.cpp in both passes).

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// Adds nothing to GroupCTest but a suite name of its own. GoogleTest builds a new fixture object
// for each test, so tests pass nothing to one another through members. The tests share one shape:
// stage the module's files below here.path, add damaged ones beside them, run the program with
// here.path or a folder below it as working folder, then read back the tables and the page it
// wrote.
class GroupCRuns : public GroupCTest {};

// Checks two levels of grouping at once: the raw table has a row per run, lane and sample, the
// General Statistics a row per sample. Both damaged files must leave the row counts of the two
// tables as the good fixtures alone make them.
TEST_F(GroupCRuns, Bcl2fastq) {
  stage("bcl2fastq", here.path / "data");
  const std::string whole = slurp(here.path / "data/run1/Stats.json");
  // Half of a JSON text leaves its outer object unclosed, so this file matches as a statistics
  // document but fails to parse. It has to be reported by path, and the run must still end with
  // code 0.
  here.write("data/run3/Stats.json", whole.substr(0, whole.size() / 2));
  // Not a statistics document: the embedded pattern wants the demultiplexing results.
  here.write("data/run4/Stats.json", R"({"RunId": "RUN4", "ConversionResults": []})");
  // The data folder and the output folder are given relative to the working folder, which is why
  // the parse message below names 'data/run3/Stats.json' and not an absolute path.
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  // An ASSERT, not an EXPECT: after a failed run there may be no tables, and the checks below
  // would only add noise. The run's stderr is printed as the reason.
  ASSERT_EQ(ran.code, 0) << ran.err;
  // find() equal to npos means the text is absent, so the summary line must not be on stderr,
  // while the parse message checked next must be. The tests below use the same two forms: EQ with
  // npos for absent, NE for present.
  EXPECT_EQ(ran.err.find("Found 3 bcl2fastq lanes, 2 samples"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse bcl2fastq JSON: 'data/run3/Stats.json'"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // S1 has 600 clusters here but 400 in its RUN1 lane 1 row of the raw table: the sample's figure
  // goes beyond a single lane, and S1 has a lane 2 row as well.
  module_test::expect_cells(stats, {{"S1", "bcl2fastq-total", "600"},
                                    {"S1", "bcl2fastq-yieldQ30", "51000"},
                                    {"S1", "bcl2fastq-perfectPercent", "95.0"},
                                    {"S1", "bcl2fastq-percent_R1_Q30", "90.0"},
                                    {"S1", "bcl2fastq-R2_trimmed_bases", "330"},
                                    {"S2-tumour", "bcl2fastq-perfectPercent", "75.0"},
                                    {"S2-tumour", "bcl2fastq-percent_R2_Q30", "75.0"}});
  // Row names join run, lane and sample with " - ". Reads that belong to no sample get a row named
  // "undetermined" for their lane, and such rows appear here but not among the two General
  // Statistics samples.
  auto raw_table = read_table(data / "bcl2fastq.txt");
  EXPECT_EQ(raw_table.size(), 5u);
  module_test::expect_cells(raw_table, {{"RUN1 - L1 - S1", "total", "400"},
                                        {"RUN1 - L1 - S1", "mean_qscore", "34.0"},
                                        {"RUN1 - L2 - S1", "R1_trimmed_bases", "10"},
                                        {"RUN1 - L1 - undetermined", "yieldQ30", "7000"},
                                        {"RUN2 - L0 - undetermined", "total", "7"}});
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("Stats.json"), std::string::npos);
}

// Covers a reader that works line by line, so a file cut short still gives a sample. The three
// samples are tumourA, tumourB and the cut tumourD; tumourC must give neither a row nor a local
// source.
TEST_F(GroupCRuns, Theta2) {
  stage("theta2", here.path / "data");
  // Cut inside a line: what reads is kept, the rest dropped without a message.
  here.write("data/tumourD/tumourD.BEST.results", "purity\t0.61\nploidy\t");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 Theta2 reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  module_test::expect_cells(stats, {{"tumourA", "theta2-purity", "0.82"},
                                    {"tumourA", "theta2-ploidy", "2.0"},
                                    {"tumourB", "theta2-ploidy", "0"},
                                    {"tumourD", "theta2-purity", "0.61"}});
  auto raw_table = read_table(data / "reportfold_theta2.txt");
  EXPECT_EQ(raw_table["tumourA"]["nll"], "1530.25");
  // A column named "bad" must not get into the table, while tumourB's ploidy above is a plain "0":
  // a zero is a value to keep and is not treated as absent.
  EXPECT_FALSE(raw_table["tumourB"].count("bad"));
  // The whole source list is printed on failure, and is searched twice: through local() for the
  // sample that must be absent, and in full for the file that must be listed.
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("tumourC"), std::string::npos) << sources;
  EXPECT_NE(sources.find("tumourB.BEST.results"), std::string::npos) << sources;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("theta2-stats"), std::string::npos);
}

// Two runs over the same data folder, first with no configuration and then with a pattern for the
// module. The order matters: the configuration file is written to the working folder, so it must
// not exist yet when the first run starts.
TEST_F(GroupCRuns, Riker) {
  stage("riker", here.path / "data");
  // Without a pattern of the user's the module finds nothing.
  const Ran none = run_reportfold({"data", "--outdir", "none"}, here.path);
  EXPECT_EQ(none.err.find("Riker reports"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(here.path / "none/reportfold_data/reportfold_riker.txt"));
  // A whole "name: value" line reads even with no newline after it, so s3 is a sample with
  // total_reads 10 and no classified_reads.
  here.write("data/s3/riker_summary.txt", "total_reads: 10");  // cut before its second line
  // Cut inside the name, before any colon or value, so there is nothing to read and s4 must not
  // become a sample.
  here.write("data/s4/riker_summary.txt", "total_rea");
  // The key below "sp" is the module's search entry and "fn" the file name to match. With it in
  // place the second run finds the files that the first one passed over.
  here.write("reportfold_config.yaml", "sp:\n  riker:\n    fn: \"riker_summary.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 Riker reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  // An empty string is the expected text of a cell with no value. s2 has classified reads but no
  // total, so its row stays and only that one cell is blank.
  module_test::expect_cells(stats, {{"s1", "riker-total_reads", "1000"},
                                    {"s1", "riker-classified_reads", "750"},
                                    {"s2", "riker-classified_reads", "12"},
                                    {"s2", "riker-total_reads", ""},
                                    {"s3", "riker-total_reads", "10"}});
  auto raw_table = read_table(data / "reportfold_riker.txt");
  EXPECT_EQ(raw_table["s1"]["classified_reads"], "750");
  EXPECT_FALSE(raw_table.count("s4"));
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("riker-stats"), std::string::npos);
}

// Samples here are folders, not files: the several statistics files in a folder add to one row.
// The three rows are hic_a, hic_b and the cut hic_c.
TEST_F(GroupCRuns, Hicpro) {
  stage("hicpro", here.path / "data");
  // Cut inside its first statistic: the folder's sample stays, with the value as far as it goes.
  here.write("data/hic_c/hic_c_R1.mapstat", "total_R1\t10");
  // The second file of the same folder has a name without a value and adds nothing. The folder
  // still counts as a sample because its first file gave total_R1 as 10.
  here.write("data/hic_c/hic_c_R2.mapstat", "total_R");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 hicpro reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  // The duplicate figures hang together: 400 pairs remain after removal and the raw table has
  // 100.0 duplicates, which makes 500 valid pairs, and 100 / 500 is the 20.0 percent expected
  // here.
  module_test::expect_cells(stats, {{"hic_a", "hicpro-total_R1", "1000"},
                                    {"hic_a", "hicpro-percent_mapped_R1", "90.0"},
                                    {"hic_a", "hicpro-percent_mapped_R2", "88.0"},
                                    {"hic_a", "hicpro-paired_reads", "800"},
                                    {"hic_a", "hicpro-percent_duplicates", "20.0"},
                                    {"hic_a", "hicpro-valid_interaction_rmdup", "400"},
                                    {"hic_c", "hicpro-total_R1", "10"}});
  auto raw_table = read_table(data / "reportfold_hicpro.txt");
  // hic_b shows the raw table's edge values: text such as "n/a" is carried through as it stands,
  // and a count of 0 is written as "0" and not left blank.
  module_test::expect_cells(raw_table, {{"hic_a", "duplicates", "100.0"},
                                        {"hic_a", "Failed_To_Align_Read_R2", "120"},
                                        {"hic_b", "Valid_interaction_pairs", "600"},
                                        {"hic_b", "Cis_range", "n/a"},
                                        {"hic_b", "Failed_To_Align_Read_R1", "0"}});
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // Looks for the anchors of the four plots in the page. The anchor is printed on failure, since
  // the loop would otherwise not show which one was absent.
  for (const char* anchor : {"hicpro-mapping", "hicpro-pairing", "hicpro-filtering", "hicpro-rmdup"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

// A folder's files name their sample after the folder's last component as text, whichever way
// the folder was given: a "." component or a final slash names no folder of its own, and a byte
// that is not UTF-8 stands as the replacement character.
TEST_F(GroupCRuns, HicproSampleIsTheFoldersLastComponent) {
  // One way of naming the scanned folder: "made" is the folder created on disk, "folder" the
  // argument given to the program, and "sample" the row name that must come out.
  struct Case {
    const char* made;
    const char* folder;
    const char* sample;
  };
  // The last case has the single byte 0xFF, which cannot occur in UTF-8, and expects the three
  // bytes EF BF BD (U+FFFD) in its place. It needs a file system that takes such a byte in a name.
  // The hex escapes end where they should because the "n" after them is not a hex digit.
  const Case cases[] = {{"run", "run", "run"},      {"run", "run/.", "run"},  {"run", "run/", "run"},
                        {"run", "./run/./", "run"}, {"run", "run/./", "run"}, {"r\xffn", "r\xffn", "r\xef\xbf\xbdn"}};
  int n = 0;
  for (const Case& c : cases) {
    // Gives each case a parent folder of its own, case0 to case5. Four of the cases create a
    // folder with the same name "run" and all write to "out", so in one shared parent they would
    // overwrite each other's output.
    const std::string folder = "case" + std::to_string(n++);
    here.write(folder + "/" + c.made + "/x.mmapstat", "total_R1\t1000\nmapped_R1\t900\n");
    const fs::path cwd = here.path / folder;
    // The run starts inside the case's folder, so an argument such as "./run/./" is resolved there
    // and reaches the program exactly as written, with its dots and slashes not yet normalised.
    const Ran ran = run_reportfold({c.folder, "--outdir", "out"}, cwd);
    ASSERT_EQ(ran.code, 0) << c.folder << ran.err;
    auto raw_table = read_table(cwd / "out/reportfold_data/reportfold_hicpro.txt");
    // One row and no more: the folder must not be listed a second time under another spelling,
    // such as "." or an empty name.
    EXPECT_EQ(raw_table.size(), 1u) << c.folder;
    // The file has 900 mapped of 1000 reads, so 90.0 percent. Finding it under the expected name
    // shows that the row was named properly and that its values were read.
    module_test::expect_cells(raw_table, {{c.sample, "percent_mapped_R1", "90.0"}});
  }
}

// The samples expected are t1 and t2 only. Neither damaged file holds a value: one ends after its
// header, the other after a name and a tab.
TEST_F(GroupCRuns, Telseq) {
  stage("telseq", here.path / "data");
  here.write("data/t3/telseq.txt", "ReadGroup\tLibrary\tSample\n");  // the header alone
  here.write("data/t4/telseq.txt", "mean\t");                        // cut before its value
  // The pattern matches the damaged files as well as the good ones, so t3 and t4 do reach the
  // module and it is the module that has to drop them.
  here.write("reportfold_config.yaml", "sp:\n  telseq:\n    fn: \"telseq.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 TelSeq reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"t1", "telseq-telomere_length", "4.52"}, {"t2", "telseq-telomere_length", "3.1"}});
  auto raw_table = read_table(data / "reportfold_telseq.txt");
  EXPECT_EQ(raw_table["t1"]["telomere_length"], "4.52");
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("t4"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("telseq-stats"), std::string::npos);
}

// A cut JSON file is treated differently here from bcl2fastq: what was read before the cut is
// kept, so lib3 is a sample with some of its cells empty.
TEST_F(GroupCRuns, Qc3c) {
  stage("qc3C", here.path / "data");
  const std::string whole = slurp(here.path / "data/lib1/report.qc3C.json");
  // Cuts just before the n_reads key, so the seed ahead of it survives as 1234.0 and n_reads does
  // not. The marker must occur in the staged file: with no match find() gives npos, and substr(0,
  // npos) copies the whole text, uncut.
  here.write("data/lib3/cut.qc3C.json", whole.substr(0, whole.find("\"n_reads\": 3")));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 qc3C reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"lib1", "qc3C-n_reads", "312.0"},
                                    {"lib1", "qc3C-std", "0.02"},
                                    {"lib3", "qc3C-seed", "1234.0"},
                                    {"lib3", "qc3C-n_reads", ""}});
  auto raw_table = read_table(data / "reportfold_qc3C.txt");
  // A mean of zero must be written as "0", not as an empty cell, which would mean that the value
  // was never read.
  EXPECT_EQ(raw_table["lib1"]["mean"], "0");
  EXPECT_FALSE(raw_table.count("lib2"));
  // The version table separates name and version by a tab. Searching for both together ties the
  // number to this program and not to another row.
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("qc3C\t0.5"), std::string::npos)
      << slurp(data / "reportfold_software_versions.txt");
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("qc3C-stats"), std::string::npos);
}

// Four kinds of file, each with a search key and a table of its own, are joined by sample name.
// The first run has no configuration and may find only the statistics; the second has a pattern
// for each of the four. Both scan "data" alone, so the first run's output, which lies beside it,
// is not read by the second.
TEST_F(GroupCRuns, Humid) {
  stage("humid", here.path / "data");
  // The total alone is enough for a sample: h3 must appear in the General Statistics, with 0.0
  // unique reads.
  here.write("data/h3/stats.dat", "total: 3");  // cut before its other lines
  here.write("data/h4/stats.dat", "total: ");   // cut before its count: no sample
  // Only the first line has both a bin and a count, so h4 gets the value 2 under bin 1 and nothing
  // under bin 3. h4 thus has a row in the counts table while its statistics give it none.
  here.write("data/h4/counts.dat", "1 2\n3");   // its last line cut
  // Without the four keys' patterns the table's own entry finds the statistics, and only them.
  const Ran builtin = run_reportfold({"data", "--outdir", "builtin"}, here.path);
  ASSERT_EQ(builtin.code, 0) << builtin.err;
  EXPECT_EQ(builtin.err.find("Found 3 humid reports"), std::string::npos) << builtin.err;
  auto builtin_stats = read_table(here.path / "builtin/reportfold_data/reportfold_general_stats.txt");
  // The two columns agree with each other: 150 unique reads at 75.0 percent mean 200 processed
  // reads.
  module_test::expect_cells(builtin_stats, {{"h1", "humid-uniq", "150.0"}, {"h1", "humid-perc", "75.0"}});
  // counts.dat files are present in the folder, as the h4 one above, but without a pattern for
  // them no counts table may be written.
  EXPECT_FALSE(fs::exists(here.path / "builtin/reportfold_data/reportfold_humid_counts.txt"));
  here.write("reportfold_config.yaml",
             "sp:\n  humid/stats:\n    fn: \"stats.dat\"\n  humid/neighbours:\n    fn: \"neighbours.dat\"\n"
             "  humid/counts:\n    fn: \"counts.dat\"\n  humid/clusters:\n    fn: \"clusters.dat\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 humid reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // The samples are h1, h2 and h3. h4 has a counts file, but only statistics give a General
  // Statistics row.
  ASSERT_EQ(stats.size(), 3u);
  module_test::expect_cells(stats, {{"h1", "humid-uniq", "150.0"},
                                    {"h1", "humid-perc", "75.0"},
                                    {"h2", "humid-perc", "0.0"},
                                    {"h3", "humid-uniq", "0.0"}});
  auto raw_table = read_table(data / "reportfold_humid_stats.txt");
  // The filtered count of h2 is expected to be negative. It is written as it comes out, not raised
  // to zero.
  module_test::expect_cells(raw_table, {{"h1", "duplicates", "30"}, {"h2", "filtered", "-10"}});
  EXPECT_FALSE(raw_table.count("h4"));
  // In the neighbour, count and cluster tables the columns are the bin numbers themselves, so "1"
  // here is a column name and "20" the value under it.
  EXPECT_EQ(read_table(data / "reportfold_humid_neighbours.txt")["h1"]["1"], "20");
  auto counts = read_table(data / "reportfold_humid_counts.txt");
  module_test::expect_cells(counts, {{"h1", "3", "2"}, {"h4", "1", "2"}});
  EXPECT_EQ(read_table(data / "reportfold_humid_clusters.txt")["h1"]["2"], "15");
  // With the configuration in place each of the four kinds must have its own section in the page.
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor :
       {"humid-section", "humid-neighbour-section", "humid-count-section", "humid-cluster-section"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

// Another JSON reader that keeps what stands before a cut. q3 is a copy of q1 that ends early, so
// its total of 1000.0 reads must match q1's while its mean length stays empty.
TEST_F(GroupCRuns, Sequali) {
  stage("sequali", here.path / "data");
  const std::string whole = slurp(here.path / "data/q1/q1.json");
  // Ends the text right before the digits of the mean length, so its key is there but no value
  // follows. If "151.5" were not in the staged file, the copy would be whole, q3 would have the
  // value too, and the empty cell expected below would fail.
  here.write("data/q3/q3.json", whole.substr(0, whole.find("151.5")));  // cut inside the summary
  here.write("reportfold_config.yaml", "sp:\n  sequali:\n    fn: \"q*.json\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 Sequali reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  // The column name holds "sequali" twice: once as the module's prefix, put before the column with
  // a hyphen, and once as the start of the column's own name.
  module_test::expect_cells(stats, {{"q1", "sequali-sequali_total_reads", "1000.0"},
                                    {"q1", "sequali-sequali_gc_percentage", "41.25"},
                                    {"q1", "sequali-sequali_mean_sequence_length", "151.5"},
                                    {"q2", "sequali-sequali_gc_percentage", ""},
                                    {"q3", "sequali-sequali_total_reads", "1000.0"},
                                    {"q3", "sequali-sequali_mean_sequence_length", ""}});
  auto raw_table = read_table(data / "reportfold_sequali.txt");
  module_test::expect_cells(
      raw_table,
      {{"q1", "sequali_version", "0.12.0"}, {"q1", "maximum_length", "200.0"}, {"q2", "name", "reads_2.fastq.gz"}});
}

// Sample names here contain the folder, as in "data/p1". The total is a sum over known filters
// only, and a log in which no known filter is found gives no sample.
TEST_F(GroupCRuns, Prinseqplusplus) {
  stage("prinseqplusplus", here.path / "data");
  here.write("data/p3/p3.log", "8 reads removed by -min_qual_sc");  // cut inside the filter's name
  // The first line's filter name is cut and must not be counted, the second is whole. The total
  // for p4 is therefore 2.0; counting both lines would give 8.0.
  here.write("data/p4/p4.log", "6 reads removed by -lc_d\n2 reads removed by -min_len\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 PRINSEQ++ reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  module_test::expect_cells(stats, {{"data/p1", "prinseqplusplus-prinseqplusplus_total", "15.0"},
                                    {"data/p2", "prinseqplusplus-prinseqplusplus_total", "5.0"},
                                    {"data/p4", "prinseqplusplus-prinseqplusplus_total", "2.0"}});
  auto raw_table = read_table(data / "prinseqplusplus.txt");
  module_test::expect_cells(raw_table, {{"data/p1", "min_len", "12"}, {"data/p2", "ns_max_n", "5"}});
  EXPECT_FALSE(raw_table.count("data/p3"));
}

// Expected values are worked out from the staged histograms and not written down, so the fixtures
// can be made anew without touching this test, as long as the file names stay and the bins stay
// few digits long.
TEST_F(GroupCRuns, Jellyfish) {
  stage("jellyfish", here.path / "data");
  // The staged folder also holds the script that makes the fixtures. It is removed so that only
  // histogram files are left for the run to scan.
  fs::remove(here.path / "data/make_fixture.sh");
  const std::string whole = slurp(here.path / "data/sim_1/sim_1_jf.hist");
  // The marker starts with a newline, so it matches bin 3 at the start of a line and not the end
  // of a bin such as 13. Adding 3 keeps the newline, the "3" and the blank, and leaves out the
  // count.
  here.write("data/sim_3/sim_3_jf.hist", whole.substr(0, whole.find("\n3 ") + 3));  // cut after "3 "
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 jellyfish reports"), std::string::npos) << ran.err;
  auto raw_table = read_table(here.path / "out/reportfold_data/jellyfish.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  // Each bin's occurrences from the counter's own histogram; its last (overflow) bin left out.
  for (const char* sample : {"sim_1", "sim_2"}) {
    const std::string text = slurp(here.path / "data" / sample / (std::string(sample) + "_jf.hist"));
    std::istringstream in(text);
    std::vector<std::pair<long, long>> bins;
    long bin = 0, count = 0;
    while (in >> bin >> count) bins.emplace_back(bin, count);
    // Three bins or more are needed so that at least two are compared after the last one is set
    // aside. An empty or unreadable histogram would otherwise let the loop below pass without
    // checking anything.
    ASSERT_GT(bins.size(), 2u);
    // Written as i + 1 < size() and not i < size() - 1, because the size is unsigned and the
    // subtraction would wrap round on an empty list.
    for (std::size_t i = 0; i + 1 < bins.size(); ++i) {
      std::ostringstream want;
      // The plotted figure is bin times count: 50 k-mers seen twice are 100 occurrences. A stream
      // shows a double with six significant digits by default, so products up to 999999 come out
      // in full, and larger ones rounded or in exponent form.
      want << static_cast<double>(bins[i].first * bins[i].second);
      std::string w = want.str();
      // The stream writes a whole number without a decimal point, but the table has one: 100
      // becomes "100" and then "100.0". Text that already has a point or an exponent is left
      // alone.
      if (w.find_first_of(".e") == std::string::npos) w += ".0";
      EXPECT_EQ(raw_table[sample][std::to_string(bins[i].first)], w) << sample << " bin " << bins[i].first;
    }
    EXPECT_FALSE(raw_table[sample].count(std::to_string(bins.back().first)));
  }
  // The cut file: its last line, "3 " with no count, still leaves out bin 3.
  EXPECT_EQ(raw_table["sim_3"].count("2"), 1u);
  // The column for bin 3 exists because of the other samples; the cut one has an empty cell in it.
  EXPECT_EQ(raw_table["sim_3"]["3"], "");
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("jellyfish_kmer_plot"), std::string::npos);
}

// Each file is a table for one rank, and that rank is read from its unplaced line. The samples are
// sampleA and sampleB; the file cut before that line gives no rank and must be neither a sample
// nor a source.
TEST_F(GroupCRuns, Kaiju) {
  stage("kaiju", here.path / "data");
  const std::string whole = slurp(here.path / "data/k1/k1_species.tsv");
  // Keeps the rows ahead of the unplaced one. They are whole and readable, so the file is dropped
  // for its absent rank and not for a broken row.
  here.write("data/k3/k3_cut.tsv", whole.substr(0, whole.find("sampleA.fq\t10.0")));  // before its unplaced line
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 kaiju reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // sampleB shows 0 assigned although its species table has 90 reads for one species. These
  // columns count at a single rank, phylum for these fixtures, and the phylum table checked below
  // has just one sample in it.
  module_test::expect_cells(stats, {{"sampleA", "kaiju-assigned", "800"},
                                    {"sampleA", "kaiju-% Assigned", "80.0"},
                                    {"sampleA", "kaiju-% Unclassified", "20.0"},
                                    {"sampleB", "kaiju-assigned", "0"},
                                    {"sampleB", "kaiju-% Unclassified", "10.0"}});
  auto species = read_table(data / "reportfold_kaiju_species.txt");
  // A nested value is written into its cell as text in the form of a Python dictionary, with
  // single quotes, and is compared here as plain text.
  EXPECT_EQ(species["sampleA"]["unclassified"], "{'count': 200, 'percent': 20.0}");
  EXPECT_NE(species["sampleB"]["assigned"].find("'Klebsiella pneumoniae': {'count': 90"), std::string::npos);
  EXPECT_EQ(read_table(data / "reportfold_kaiju_phylum.txt").size(), 1u);
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("k3"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("kaiju-topfive"), std::string::npos);
}

// The rows expected are sd1, sd2 and the cut sd4. A cut inside a sample's object keeps the values
// read so far, while a file with no object in it gives no row at all.
TEST_F(GroupCRuns, Sexdeterrmine) {
  stage("sexdeterrmine", here.path / "data");
  const std::string whole = slurp(here.path / "data/sd1/sexdeterrmine.json");
  // Ends the text before the "XSnps" key. The autosomal count ahead of it is kept as 1000.0, and
  // the error rate, which is not reached, is an empty cell.
  here.write("data/sd4/sexdeterrmine.json", whole.substr(0, whole.find("\"XSnps\"")));  // cut inside a sample
  here.write("data/sd5/sexdeterrmine.json", "Traceback: no file\n");                    // no object at all
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 SexDetErrmine reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  // sd2's rate of 0 is written as "0" and sd4's unread one as an empty cell, so the two cases stay
  // apart in the table.
  module_test::expect_cells(stats, {{"sd1", "sexdeterrmine-RateErrX", "0.0312"},
                                    {"sd2", "sexdeterrmine-RateErrX", "0"},
                                    {"sd2", "sexdeterrmine-RateErrY", "0.01"},
                                    {"sd4", "sexdeterrmine-RateErrX", ""}});
  auto raw_table = read_table(data / "reportfold_sexdeter_metrics.txt");
  module_test::expect_cells(raw_table, {{"sd1", "NrX", "300.0"}, {"sd4", "Snps Autosomal", "1000.0"}});
  EXPECT_FALSE(raw_table.count("sd5"));
}

// The rows expected are pc1, pc2 and pc3. Two more files are found by the patterns but have
// nothing the reader can use, and must leave no row behind.
TEST_F(GroupCRuns, Pycoqc) {
  stage("pycoqc", here.path / "data");
  const std::string whole = slurp(here.path / "data/pc1/pc1_pycoqc.txt");
  here.write("data/pc3/pc3_pycoqc.txt", whole.substr(0, whole.find("Pass Reads:")));  // cut before the pass section
  // The section header is whole but the one name below it is cut before its colon, so the section
  // is empty and pc4 must not become a sample.
  here.write("data/pc4/pc4_pycoqc.txt", "pycoqc:\n  vers");
  // The program's own document form matches the table's pattern but holds no section header line.
  here.write("data/js/summary.json", "{\n  \"pycoqc\": {\n    \"version\": \"2.5.2\"\n  }\n}\n");
  // Two alternatives under one key: a file name, or a text found in a file's first lines. In
  // summary.json the text '"pycoqc":' stands on the second line, so a num_lines of 2 just reaches
  // it.
  here.write("reportfold_config.yaml",
             "sp:\n  pycoqc:\n    - fn: \"*_pycoqc.txt\"\n    - contents: '\"pycoqc\":'\n      num_lines: 2\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 pycoQC reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  module_test::expect_cells(stats, {{"data/pc1", "pycoqc-passed_reads", "9000.0"},
                                    {"data/pc1", "pycoqc-passed_median_read_length", "5200.0"},
                                    {"data/pc2", "pycoqc-passed_reads", "12.0"},
                                    {"data/pc3", "pycoqc-passed_reads", ""}});
  auto raw_table = read_table(data / "pycoqc.txt");
  // pc3 keeps the 10000.0 reads counted ahead of the cut, although its passed reads are empty in
  // the General Statistics.
  module_test::expect_cells(raw_table, {{"data/pc3", "reads_number", "10000.0"}, {"data/pc1", "version", "2.5.2"}});
  EXPECT_FALSE(raw_table.count("data/pc4"));
  EXPECT_FALSE(raw_table.count("data/js"));
}

// A sample is a folder of table files of several kinds, each recognised by itself. The samples are
// b1 and b2; b3 and b4 have a file each, but neither file has a usable row.
TEST_F(GroupCRuns, Bbmap) {
  stage("bbmap", here.path / "data");
  // Cut after the header: the table has no row, the file is dropped.
  here.write("data/b3/qchist.txt", "#Quality\tcount1\tfraction1\n");
  here.write("data/b4/stats.txt", "#Name\tReads\tReadsPct\nphi");  // a row cut to one field
  // Needed for the ecoli_assigned column, which comes from the bbsplit file. Only b2 has a value
  // there, so b1's cell is empty.
  here.write("reportfold_config.yaml", "sp:\n  bbmap/bbsplit:\n    fn: \"bbsplit_stats.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 bbmap reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"b1", "bbmap-pct_q30", "70.0"},
                                    {"b2", "bbmap-pct_q30", "50.0"},
                                    {"b2", "bbmap-ecoli_assigned", "850"},
                                    {"b1", "bbmap-ecoli_assigned", ""}});
  // Compares the whole file, final newline included, so a stray column or a row for b3 or b4 would
  // fail here.
  EXPECT_EQ(slurp(data / "bbmap.txt"), "Sample\nb1\nb2\n");  // a row per sample, no value columns
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_NE(sources.find("gchist.txt"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("b3"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("BBTools"), std::string::npos);
}

// The reader checks its own figures: unique and multimapped reads must add up to the alignable
// ones. A file that breaks this is reported and dropped, so only r1 and r2 remain.
TEST_F(GroupCRuns, Rsem) {
  stage("rsem", here.path / "data");
  // The first line promises 90 alignable reads, but the cut second line gives 70 + 2 = 72. The cut
  // number is still a valid one, so only the sum can show that the line is damaged.
  here.write("data/r3/r3.cnt", "10 90 0 100\n70 2");  // cut inside the unique and multi line
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 rsem reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Unique + Multimapping read counts != alignable reads! 'data/r3/r3.cnt'"), std::string::npos)
      << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats["r1"]["rsem-alignable_percent"], "90.0");
  auto raw_table = read_table(data / "reportfold_rsem.txt");
  module_test::expect_cells(raw_table, {{"r2", "Unique", "40"}, {"r2", "Total", "52"}});
  EXPECT_FALSE(raw_table.count("r3"));
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(page.find("rsem_mapped_reads"), std::string::npos);
  EXPECT_NE(page.find("rsem_multimapping"), std::string::npos);
}

// Reports name their sample after the BAM file in their header, not after the folder. This is why
// the table has a row "tumour" and none called "bd1" or "bd3" is looked for.
TEST_F(GroupCRuns, Bamdst) {
  stage("bamdst", here.path / "data");
  const std::string whole = slurp(here.path / "data/bd1/coverage.report");
  // "[Total] " is eight characters, so adding 10 ends the text at "[Total] Fr", inside a name and
  // before its value. The lines ahead of it, with the BAM file and the raw reads, stay whole.
  here.write("data/bd3/coverage.report", whole.substr(0, whole.find("[Total] Fraction") + 10));  // cut in a name
  here.write("data/bd4/coverage.report", "## Files : /data/n.bam\n");                            // headers only
  here.write("reportfold_config.yaml", "sp:\n  bamdst/coverage:\n    fn: \"coverage.report\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // bd3 names itself after the same BAM file as bd1: the later report wins.
  EXPECT_EQ(ran.err.find("Found 2 bamdst reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // Two rows from four reports: bd2, and the "tumour" shared by bd1 and bd3. bd4 names a BAM file,
  // n.bam, but has no values, so there must be no row "n".
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(
      stats, {{"bd2", "bamdst-[Target] Average depth", "40"}, {"bd2", "bamdst-[Target] Coverage (>0x)", "0.12"}});
  auto raw_table = read_table(data / "bamdst.txt");
  EXPECT_EQ(raw_table["bd2"]["[Target] Coverage (>0x)"], "0.12");
  EXPECT_FALSE(raw_table.count("n"));
  // Checked before the cell is read, so that an absent row is told apart from a wrong value.
  ASSERT_TRUE(raw_table.count("tumour"));
  // This value stands in both reports named "tumour", since the cut one is the beginning of the
  // whole one. It therefore holds whichever of the two is kept.
  EXPECT_EQ(raw_table["tumour"]["[Total] Raw Reads (All reads)"], "1000000");
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("1.0.9"), std::string::npos);
}

// Concordance rows need 19 fields. A shorter row is skipped with a message that gives the count
// and the row, and the rest of the file is still used.
TEST_F(GroupCRuns, Glimpse) {
  stage("glimpse", here.path / "data");
  const std::string whole = slurp(here.path / "data/g1/concordance.error.spl.txt");
  // "HG00096" is seven characters, and five more take in " 80 4". The row is left as "GCsV 0
  // HG00096 80 4", five fields, which is exactly what the message checked below must quote. A
  // change to the fixture's numbers changes that message too.
  here.write("data/g2/concordance.error.spl.txt", whole.substr(0, whole.find("HG00096") + 12));  // a row cut short
  // The star takes in both kinds of file, by sample (spl) and by frequency group (grp). Each kind
  // gets a section in the page, checked at the end.
  here.write("reportfold_config.yaml", "sp:\n  glimpse:\n    fn: \"concordance.error.*.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 err_spl + 1 err_grp glimpse reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Skipping line with 5 fields, expected 19: GCsV 0 HG00096 80 4\n"), std::string::npos)
      << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // HG00096 has its values although one of its rows was skipped: the whole file in g1 has a full
  // row for it, and the cut copy must not blank it. The name NA12878.bam keeps its extension.
  module_test::expect_cells(stats, {{"NA12878.bam", "glimpse-best_gt_rsquared", "0.9512"},
                                    {"HG00096", "glimpse-imputed_ds_rsquared", "0.9702"}});
  auto raw_table = read_table(data / "reportfold_glimpse_err_spl.txt");
  module_test::expect_cells(
      raw_table, {{"HG00096", "val_gt_RA", "40"}, {"NA12878.bam", "non_reference_discordance_rate_percent", "5.5"}});
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(page.find("glimpse-err-spl-table-section"), std::string::npos);
  EXPECT_NE(page.find("glimpse-err-grp-plot-section"), std::string::npos);
}

// A JSON reader that drops a damaged file as a whole. bu3 must appear neither in the table nor
// among the local sources.
TEST_F(GroupCRuns, Bustools) {
  stage("bustools", here.path / "data");
  const std::string whole = slurp(here.path / "data/bu1/inspect.json");
  // Half of the text leaves the object unclosed. Values stand before the cut, but none of them may
  // reach the table.
  here.write("data/bu3/inspect.json", whole.substr(0, whole.size() / 2));  // cut: skipped
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 bustools reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  module_test::expect_cells(
      stats, {{"bu1", "bustools-numRecords", "15000"}, {"bu1", "bustools-percentageReadsOnWhitelist", "95.0"}});
  auto raw_table = read_table(data / "bustools.txt");
  EXPECT_EQ(raw_table["bu1"]["numBarcodesOnWhitelist"], "1100");
  EXPECT_FALSE(raw_table.count("bu3"));
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("bu3"), std::string::npos);
}

// Expected counts are summed from the staged files, so this test does not depend on the fixtures'
// feature lines. Only the percentages and the special counters are written out.
TEST_F(GroupCRuns, Htseq) {
  stage("htseq", here.path / "data");
  fs::remove(here.path / "data/make_fixture.sh");
  const std::string whole = slurp(here.path / "data/sampleA/sampleA.counts.txt");
  // Cut inside the special counters: what reads counts. Cut before them: no sample.
  here.write("data/sampleC/sampleC.counts.txt", whole.substr(0, whole.find("__ambiguous") + 5));
  // Feature lines alone do not make a sample: without a single "__" counter the file must be
  // ignored, and sampleD must be absent from table and sources.
  here.write("data/sampleD/sampleD.counts.txt", whole.substr(0, whole.find("__no_feature")));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 htseq reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  // Each file's counts summed from the file itself: feature lines assigned, "__" lines not.
  auto sums = [&](const std::string& sample) {
    std::istringstream in(slurp(here.path / "data" / sample / (sample + ".counts.txt")));
    std::string name;
    long count = 0, assigned = 0, total = 0;
    // Reads name and count as a pair and stops at the first pair that is not whole. A line "geneA
    // 10" adds to both sums, while "__ambiguous 3" adds to the total only.
    while (in >> name >> count) {
      if (!name.starts_with("__")) assigned += count;
      total += count;
    }
    return std::pair{assigned, total};
  };
  auto stats = read_table(data / "reportfold_general_stats.txt");
  auto raw_table = read_table(data / "reportfold_htseq.txt");
  ASSERT_EQ(stats.size(), 3u);
  for (const char* sample : {"sampleA", "sampleB"}) {
    const auto [assigned, total] = sums(sample);
    // Makes sure that the fixture has reads in its special counters. If both sums were equal, the
    // checks below could not tell the assigned count from the total.
    ASSERT_GT(total, assigned);
    EXPECT_EQ(stats[sample]["htseq-assigned"], std::to_string(assigned)) << sample;
    EXPECT_EQ(raw_table[sample]["total_count"], std::to_string(total)) << sample;
  }
  // sampleC starts with the same feature lines as sampleA, and its 88 - 27 = 61 are the assigned
  // reads of both. 61 of sampleA's 120 are 50.83333333333333 percent, written with all the digits
  // of the double.
  module_test::expect_cells(stats, {{"sampleA", "htseq-percent_assigned", "50.83333333333333"},
                                    {"sampleB", "htseq-percent_assigned", "45.0"}});
  // The counters lose their leading "__" in the table. The total of a cut file is what could be
  // read, 61 + 27 = 88 for sampleC.
  module_test::expect_cells(raw_table, {{"sampleA", "alignment_not_unique", "9"},
                                        {"sampleC", "no_feature", "27"},
                                        {"sampleC", "ambiguous", ""},
                                        {"sampleC", "total_count", "88"}});
  EXPECT_FALSE(raw_table.count("sampleD"));
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("sampleD"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("htseq_assignment_plot"), std::string::npos);
}

// The columns are found by the header, which may be quoted or plain and need not be the same in
// each file. The rows expected are mtA, mtB, mtC and mtD; the file with only a header gives none.
TEST_F(GroupCRuns, Haplocheck) {
  stage("haplocheck", here.path / "data");
  here.write("data/run3/run3.haplocheck.txt", "\"Sample\"\t\"Contamination Status\"\n");  // the header alone
  // The row ends inside its second field. The sample name is whole and loses its "_haplocheck"
  // ending, the status stays as the cut "YE", and the fields not reached are empty.
  here.write("data/run4/run4.haplocheck.txt",
             "Sample\tContamination Status\tContamination Level\nmtD_haplocheck\tYE");  // cut inside a row
  // No embedded pattern: without the user's the module is never run.
  const Ran none = run_reportfold({"data", "--outdir", "none"}, here.path);
  EXPECT_EQ(none.err.find("haplocheck reports"), std::string::npos) << none.err;
  here.write("reportfold_config.yaml", "sp:\n  haplocheck:\n    fn: \"*.haplocheck.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 4 haplocheck reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 4u);
  // A contamination level need not be a number: "ND" and "None" are carried through as text. Only
  // a field that is not there gives an empty cell.
  module_test::expect_cells(stats, {{"mtA", "haplocheck-Contamination Status", "YES"},
                                    {"mtA", "haplocheck-Contamination Level", "0.012"},
                                    {"mtA", "haplocheck-Distance", "7.0"},
                                    {"mtB", "haplocheck-Contamination Level", "ND"},
                                    {"mtC", "haplocheck-Contamination Level", "None"},
                                    {"mtC", "haplocheck-Sample Coverage", "951.5"},
                                    {"mtD", "haplocheck-Contamination Status", "YE"},
                                    {"mtD", "haplocheck-Distance", ""}});
  auto raw_table = read_table(data / "reportfold_haplocheck.txt");
  module_test::expect_cells(raw_table, {{"mtA", "Overall Homoplasmies", "41.0"},
                                        {"mtC", "Overall Homoplasmies", ""}});  // a column of the other file only
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("run3"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("haplocheck-section"), std::string::npos);
}

// Two kinds of file meet here. Mapping metrics give rows in the tables, so S1, S2 and S4 have
// them; S3 and S5 have histograms and must show up only in the sources.
TEST_F(GroupCRuns, Dragen) {
  stage("dragen", here.path / "data");
  const std::string whole = slurp(here.path / "data/S1/S1.mapping_metrics.csv");
  // Cut inside the mapped reads' line: that line has too few fields, the lines before it read.
  here.write("data/S4/S4.mapping_metrics.csv", whole.substr(0, whole.find("Mapped reads,") + 6));
  // The header lines are whole and the only data row has a length of 0 with no count after the
  // comma, so the histogram holds no usable point.
  here.write("data/S5/S5.fragment_length_hist.csv", "#Sample: S5\nFragmentLength,Count\n0,");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 4 dragen samples"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  // The read group's line, after the summary's, gives the value.
  module_test::expect_cells(stats, {{"S1", "dragen-Mapped reads pct", "80.0"},
                                    {"S1", "dragen-Total input reads", "2000000"},
                                    {"S2", "dragen-Mapped reads pct", "98.5"},
                                    {"S4", "dragen-Mapped reads pct", ""}});
  auto raw_table = read_table(data / "dragen_map_metrics.txt");
  // Empty strings stand for metrics whose cell has no value. Decimal figures such as 245000000.5
  // are written in full, not rounded or put in exponent form.
  module_test::expect_cells(raw_table, {{"S1", "Q30 bases", "245000000.5"},
                                        {"S1", "Insert length: median", "310"},
                                        {"S1", "Insert length: mean", "312.4"},
                                        {"S1", "Mismatched bases R2 (excl. indels)", ""},
                                        {"S1", "Provided sex chromosome ploidy", ""},
                                        {"S4", "Unmapped reads", ""}});
  EXPECT_FALSE(raw_table.count("S3"));
  // Every file met is a source, the cut histogram's too.
  const std::string sources = slurp(data / "reportfold_sources.txt");
  for (const char* file : {"S3.fragment_length_hist.csv", "S5.fragment_length_hist.csv", "S4.mapping_metrics.csv"})
    EXPECT_NE(sources.find(file), std::string::npos) << file;
}

// Counts that cannot be read become 0 and not an empty cell. This differs from most readers above,
// where an unread value leaves the cell blank.
TEST_F(GroupCRuns, Snippy) {
  stage("snippy", here.path / "data");
  const std::string whole = slurp(here.path / "data/isolateA/snps.txt");
  // "Variant-INS" is eleven characters, so 13 takes in the separator and one digit. A cut number
  // is still a number: isolateC gets 2 insertions from it.
  here.write("data/isolateC/snps.txt", whole.substr(0, whole.find("Variant-INS") + 13));  // cut in a count
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 Snippy reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  // The total is read from its own line and not added up from the counts. isolateC has 2
  // insertions but was cut before the total, so its total is 0.
  module_test::expect_cells(stats, {{"data/isolateA", "snippy-VariantTotal", "126"},
                                    {"data/isolateB", "snippy-VariantTotal", "9"},
                                    {"data/isolateC", "snippy-VariantTotal", "0"}});
  auto raw_table = read_table(data / "reportfold_snippy.txt");
  module_test::expect_cells(raw_table,
                            {{"data/isolateA", "Variant-SNP", "120"}, {"data/isolateA", "Variant-COMPLEX", "1"}});
  // A thousands separator and a trailing blank do not read; an absent line is 0.
  module_test::expect_cells(raw_table, {{"data/isolateB", "Variant-SNP", "0"},
                                        {"data/isolateB", "Variant-INS", "0"},
                                        {"data/isolateB", "Variant-COMPLEX", "0"},
                                        {"data/isolateC", "Variant-INS", "2"}});
  // A kind of variant that does not occur in the files gets no column, unlike the zero counts
  // above, which fill columns that do exist.
  EXPECT_FALSE(raw_table["data/isolateA"].count("Variant-MNP"));
  // The fixtures come from two versions of the program, and both must be listed, not just the
  // first or the latest one met.
  const std::string versions = slurp(data / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("4.6.0"), std::string::npos) << versions;
  EXPECT_NE(versions.find("4.4.5"), std::string::npos) << versions;
}

// The count files and concordance rows split at runs of Unicode white space: a space beyond ASCII
// (two or three bytes) parts two tokens as a blank does, and none of its bytes starts the next one.
TEST_F(GroupCRuns, RsemAndGlimpseTokensAtSpacesBeyondAscii) {
  // The folder name also serves as the sample name in both file kinds, so one key finds a case's
  // row in each of the two tables.
  struct Case {
    const char* folder;
    const char* space;
  };
  const Case cases[] = {
      {"ascii", " "},                // the valid twin
      {"nbsp", "\xC2\xA0"},          // no-break space
      {"emspace", "\xE2\x80\x83"},   // em space
      {"ideo", "\xE3\x80\x80"},      // ideographic space
      {"mixed", "\t\xE2\x80\x83 "},  // a run of three
  };
  std::string glimpse = "#Genotype concordance by sample (SNPs)\n";
  for (const Case& c : cases) {
    const std::string sp = c.space;
    // With the spaces split properly the counts agree, 70 + 20 = 90 alignable, so no warning is
    // due, and 90 of 100 reads is 90.0 percent. The tested space stands once in each of the first
    // three lines, next to numbers that are checked below.
    here.write(std::string("data/") + c.folder + "/" + c.folder + ".cnt",
               "10" + sp + "90 0 100\n70 20" + sp + "5\n0" + sp + "10\n1 70");
    // The row has exactly the 19 fields required: three leading ones, ten whole numbers, four
    // rates and two r-squared values. If a tested space failed to split, there would be 18 and the
    // row would be skipped with a message. The cases share one file, so they are rows of one
    // table.
    glimpse += "GCsV 0" + sp + c.folder + " 1 2 3 4 5 6 7 8 9 10 1.0 2.0 3.0 4.0 0.5" + sp + "0.25\n";
  }
  here.write("data/gl/concordance.error.spl.txt", glimpse);
  here.write("reportfold_config.yaml", "sp:\n  glimpse:\n    fn: \"concordance.error.*.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Unique + Multimapping"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Skipping line"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto rsem = read_table(data / "reportfold_rsem.txt");
  auto spl = read_table(data / "reportfold_glimpse_err_spl.txt");
  // The sizes come from the case list, so a case that is dropped or whose name takes in a stray
  // byte shows up here, and a new case needs no change.
  EXPECT_EQ(rsem.size(), std::size(cases));
  EXPECT_EQ(spl.size(), std::size(cases));
  // The numbers checked stand right after a tested space, such as the 90, the 5 and the final
  // 0.25. A byte of the space left at the front of such a token would spoil the number.
  for (const Case& c : cases) {
    // Adds the case's name to the failures in this pass of the loop; the cell checks do not show
    // by themselves which space was being tested.
    SCOPED_TRACE(c.folder);
    module_test::expect_cells(rsem, {{c.folder, "Unalignable", "10"},
                                     {c.folder, "Alignable", "90"},
                                     {c.folder, "Uncertain", "5"},
                                     {c.folder, "alignable_percent", "90.0"}});
    module_test::expect_cells(spl, {{c.folder, "val_gt_RR", "1"}, {c.folder, "imputed_ds_rsquared", "0.25"}});
  }
}

// The rank is the last word of the unplaced line at Unicode white space: a no-break or em space
// before it parts it as a blank does.
TEST_F(GroupCRuns, KaijuRankAfterSpacesBeyondAscii) {
  // Each case has a rank of its own, which gives it a table of its own. The three files can
  // therefore share the sample "s" without overwriting one another.
  struct Case {
    const char* rank;
    const char* space;
  };
  const Case cases[] = {{"species", " "}, {"genus", "\xC2\xA0"}, {"family", "\xE2\x80\x83"}};
  // The tested space is put just before the rank and nowhere else. The words ahead of it are
  // parted by plain blanks, so only the last split can go wrong.
  for (const Case& c : cases)
    here.write(std::string("data/") + c.rank + "/" + c.rank + ".tsv",
               std::string("file\tpercent\treads\ttaxon_id\ttaxon_name\n") +
                   "s.fq\t90.0\t90\t573\tKlebsiella pneumoniae\n" +
                   "s.fq\t10.0\t10\tNA\tcannot be assigned to a (non-viral)" + c.space + c.rank + "\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    // The rank read from the file becomes part of the table's name. If the space did not split,
    // the name would hold more than the rank and this file would not exist, hence the ASSERT ahead
    // of reading it.
    const fs::path table = data / (std::string("reportfold_kaiju_") + c.rank + ".txt");
    ASSERT_TRUE(fs::exists(table));
    EXPECT_EQ(read_table(table)["s"]["cannot be assigned"], "{'count': 10, 'percent': 10.0}");
  }
}

// The rank of the General Statistics columns is the rank's name with every letter upper-cased,
// beyond ASCII too; its lower-case form finds the rank's counts again.
TEST_F(GroupCRuns, KaijuRankTitleUpperCasesEveryLetter) {
  // The rank is six letters, two of them beyond ASCII. The literal is split before "ce" because c
  // and e are hex digits and would otherwise be read as part of the escape \xA8.
  here.write("data/r.tsv", std::string("file\tpercent\treads\ttaxon_id\ttaxon_name\n") +
                               "s.fq\t90.0\t90\t573\tKlebsiella pneumoniae\n" +
                               "s.fq\t10.0\t10\tNA\tcannot be assigned to a (non-viral) \xC3\xA9sp\xC3\xA8"
                               "ce\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  // Both accented letters must be in upper case, C3 A9 to C3 89 and C3 A8 to C3 88, not just the
  // ASCII ones. This literal is split before "CE" for the same reason as the one above.
  EXPECT_NE(html.find("Percentage of reads assigned at \xC3\x89SP\xC3\x88"
                      "CE rank"),
            std::string::npos);
  auto gs = read_table(here.path / "out/reportfold_data/reportfold_general_stats.txt");
  // The 90 shows the way back: the upper-case title has to be lowered to the rank under which the
  // counts are stored. Lowering ASCII letters only would miss the accented ones and not find them.
  EXPECT_EQ(gs["s"]["kaiju-assigned"], "90");
}

// Every module of the group on its fixtures in one run: each one's General Statistics columns as
// the page gets them (titles, descriptions, ranges, formats, suffixes, shared keys, hidden columns
// and colour scales, each of its kind and in the module's order), its sections that carry a heading
// and a description only, the sections with a help text, and the introduction of each module that
// has a section.
TEST_F(GroupCRuns, ColumnsSectionsAndIntroductionsAsTheModulesGiveThem) {
  // Each module's files go into a folder of its own below "data", so files with the same name,
  // such as stats.txt, cannot replace one another.
  for (const char* module :
       {"bamdst", "bbmap",   "bcl2fastq",     "bustools", "dragen",          "glimpse", "haplocheck", "hicpro",
        "htseq",  "humid",   "jellyfish",     "kaiju",    "prinseqplusplus", "pycoqc",  "qc3C",       "riker",
        "rsem",   "sequali", "sexdeterrmine", "snippy",   "telseq",          "theta2"})
    stage(module, here.path / "data" / module);
  // Patterns for the modules and file kinds that need one from the user. They are tried on the
  // files of the whole group, so "q?.json" is kept narrow: a q, one more character and the
  // extension.
  here.write("reportfold_config.yaml",
             "sp:\n  riker:\n    fn: \"riker_summary.txt\"\n  telseq:\n    fn: \"telseq.txt\"\n"
             "  humid/stats:\n    fn: \"stats.dat\"\n  humid/neighbours:\n    fn: \"neighbours.dat\"\n"
             "  humid/counts:\n    fn: \"counts.dat\"\n  humid/clusters:\n    fn: \"clusters.dat\"\n"
             "  sequali:\n    fn: \"q?.json\"\n  bbmap/bbsplit:\n    fn: \"bbsplit_stats.txt\"\n"
             "  bamdst/coverage:\n    fn: \"coverage.report\"\n  glimpse:\n    fn: \"concordance.error.*.txt\"\n"
             "  haplocheck:\n    fn: \"*.haplocheck.txt\"\n  pycoqc:\n    fn: \"*_pycoqc.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // The column settings are checked in the saved JSON data, where they are separate fields, and
  // the sections and introductions further down in the page's HTML.
  const Json saved = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  // Each module's raw-data tables under their own names.
  for (const char* table : {"bamdst",
                            "bbmap",
                            "bcl2fastq",
                            "bustools",
                            "dragen_map_metrics",
                            "jellyfish",
                            "prinseqplusplus",
                            "pycoqc",
                            "reportfold_glimpse_err_spl",
                            "reportfold_haplocheck",
                            "reportfold_hicpro",
                            "reportfold_htseq",
                            "reportfold_humid_clusters",
                            "reportfold_humid_counts",
                            "reportfold_humid_neighbours",
                            "reportfold_humid_stats",
                            "reportfold_kaiju_phylum",
                            "reportfold_kaiju_species",
                            "reportfold_qc3C",
                            "reportfold_riker",
                            "reportfold_rsem",
                            "reportfold_sequali",
                            "reportfold_sexdeter_metrics",
                            "reportfold_snippy",
                            "reportfold_telseq",
                            "reportfold_theta2"})
    EXPECT_TRUE(fs::exists(here.path / "out/reportfold_data" / (std::string(table) + ".txt"))) << table;
  // The raw string ends at )j" and not at )", since descriptions such as "(0 mismatches)" put a
  // bracket right before a quote and would end a plain one too soon. The object is left open here;
  // the loop adds the columns of the reads and the brace comes last.
  std::string bcl2fastq = R"j({
    "total": {"title": "Clusters", "description": "Total number of reads for this sample as determined by bcl2fastq demultiplexing", "scale": "Blue", "shared_key": "read_count"},
    "yieldQ30": {"title": "Yield >= Q30", "description": "Number of bases with a Phred score of 30 or higher", "scale": "Greens", "shared_key": "base_count"},
    "perfectPercent": {"title": "Perfect index", "description": "Percent of reads with perfect index (0 mismatches)", "max": 100, "min": 0, "scale": "RdYlGn", "suffix": "%"})j";
  // Adds two columns each for R1 to R4: the percentage of bases at Q30 and the hidden count of
  // trimmed bases. Each entry begins with its own comma, so none is left over before the closing
  // brace.
  for (int i = 1; i <= 4; ++i) {
    const std::string r = "R" + std::to_string(i);
    bcl2fastq +=
        ",\n\"percent_" + r + "_Q30\": {\"title\": \"" + r +
        " yield >= Q30\", \"description\": \"Percent of bases in " + r +
        " with a Phred score of 30 or higher\", \"scale\": \"RdYlGn\", \"max\": 100, \"min\": 0, \"suffix\": \"%\"}";
    bcl2fastq += ",\n\"" + r + "_trimmed_bases\": {\"title\": \"Mb " + r +
                 " trimmed\", \"description\": \"Number of bases trimmed in " + r +
                 "\", \"scale\": \"RdYlBu\", \"hidden\": true}";
  }
  bcl2fastq += "}";
  // The columns expected of each module, as JSON text. The second member is a std::string because
  // the bcl2fastq entry is put together at run time. An entry such as "ploidy": {} names a column
  // without any settings.
  const std::pair<const char*, std::string> modules[] = {
      {"bcl2fastq", bcl2fastq},
      {"theta2", R"j({"nll": {}, "ploidy": {}, "purity": {}})j"},
      {"riker", R"j({"classified_reads": {}, "total_reads": {}})j"},
      {"hicpro", R"j({
        "mapped_R1": {"title": "Aligned [R1]", "description": "Total number of aligned reads [R1]", "min": 0, "scale": "RdYlBu", "shared_key": "read_count", "hidden": true},
        "mapped_R2": {"title": "Aligned [R2]", "description": "Total number of aligned reads [R2]", "min": 0, "scale": "RdYlBu", "shared_key": "read_count", "hidden": true},
        "paired_reads": {"title": "Reported Read Pairs", "description": "Total number of read pairs passing the mapping filters", "min": 0, "scale": "RdYlBu", "shared_key": "read_count"},
        "percent_duplicates": {"title": "% Duplicates", "description": "Percent of duplicated valid pairs (%)", "max": 100, "min": 0, "suffix": "%", "scale": "YlOrRd", "hidden": true},
        "percent_mapped_R1": {"title": "% Aligned [R1]", "description": "Percentage of aligned reads [R1] (%)", "max": 100, "min": 0, "suffix": "%", "scale": "YlGn", "hidden": true},
        "percent_mapped_R2": {"title": "% Aligned [R2]", "description": "Percentage of aligned reads [R2] (%)", "max": 100, "min": 0, "suffix": "%", "scale": "YlGn", "hidden": true},
        "percent_paired_reads": {"title": "% Reported", "description": "Percentage of paired reads (%) passing the mapping filters", "max": 100, "min": 0, "suffix": "%", "scale": "YlGn", "hidden": true},
        "percent_valid": {"title": "% Valid Pairs", "description": "Percentage of valid pairs over reported ones (%)", "max": 100, "min": 0, "suffix": "%", "scale": "YlGn", "hidden": true},
        "total_R1": {"title": "Total", "description": "Total Number of Read Pairs", "min": 0, "scale": "RdYlBu", "shared_key": "read_count"},
        "valid_interaction": {"title": "Valid Pairs", "description": "Number of valid pairs", "min": 0, "scale": "RdYlBu", "shared_key": "read_count", "hidden": true},
        "valid_interaction_rmdup": {"title": "Valid Pairs Unique", "description": "Number of valid pairs after duplicates removal", "min": 0, "scale": "RdYlBu", "shared_key": "read_count"}})j"},
      {"telseq", R"j({"telomere_length": {}})j"},
      {"qc3C", R"j({"max_reads": {}, "mean": {}, "n_reads": {}, "qc3C_version": {}, "seed": {}, "std": {}})j"},
      {"humid", R"j({
        "uniq": {"title": "Unique Reads", "description": "Reads remaining after deduplication", "shared_key": "read_count", "scale": "Blue"},
        "perc": {"title": "% Pass Dedup", "description": "% processed reads that passed deduplication", "suffix": "%", "min": 0, "max": 100, "scale": "RdBu"}})j"},
      {"sequali", R"j({
        "sequali_gc_percentage": {"title": "GC %", "description": "Average GC content %", "max": 100, "min": 0, "suffix": "%", "format": "{:.2f}", "scale": "PuOr"},
        "sequali_mean_sequence_length": {"title": "Mean length", "description": "Geometric mean of all lengths", "min": 0, "suffix": " bp", "format": "{:,.1f}", "scale": "Greens"},
        "sequali_total_reads": {"title": "Total reads", "description": "Total Sequences", "shared_key": "read_count", "scale": "Purples"}})j"},
      {"prinseqplusplus", R"j({
        "prinseqplusplus_total": {"title": "Filtered Reads", "description": "Sum of filtered reads", "scale": "Oranges", "shared_key": "read_count"}})j"},
      {"kaiju", R"j({
        "% Assigned": {"title": "% Reads assigned", "description": "Percentage of reads assigned at Phylum rank", "min": 0, "max": 100, "suffix": "%", "scale": "RdYlGn"},
        "assigned": {"title": "Reads assigned", "description": "Number of reads assigned at Phylum rank", "scale": "Blues"},
        "% Unclassified": {"title": "% Unclassified", "description": "Percentage of reads that were unclassified", "suffix": "%", "max": 100, "scale": "OrRd"}})j"},
      {"sexdeterrmine", R"j({
        "RateErrX": {"title": "Err Rate X", "description": "Rate of Error for Chr X", "scale": "OrRd", "hidden": true, "shared_key": "snp_err_rate"},
        "RateErrY": {"title": "Err Rate Y", "description": "Rate of Error for Chr Y", "scale": "OrRd", "hidden": true, "shared_key": "snp_err_rate"}})j"},
      {"pycoqc", R"j({
        "passed_median_read_length": {"title": "Read Length - Pass (bp)", "description": "Median Read Length - passing reads", "scale": "BuPu", "shared_key": "median_read_len", "format": "{:,.0f}"},
        "passed_reads": {"title": "Reads - Pass", "description": "Number of reads - passing reads", "scale": "BuGn", "shared_key": "long_read_count"}})j"},
      {"bbmap", R"j({
        "pct_q30": {"title": "% Q30 bases", "description": "BBMap qchist - Percentage of bases with phred quality score >= 30", "suffix": " %", "scale": "RdYlGn", "format": "{:,.2f}", "min": 0, "max": 100},
        "ecoli_assigned": {"title": "ecoli_assigned", "description": "Total reads assigned to ecoli_assigned", "scale": "Purples", "shared_key": "read_count"}})j"},
      {"rsem", R"j({
        "alignable_percent": {"title": "Alignable", "description": "% Alignable reads", "max": 100, "min": 0, "suffix": "%", "scale": "YlGn"}})j"},
      {"bamdst", R"j({
        "[Target] Average depth": {"title": "Avg depth", "description": "Average depth, on target", "min": 0, "suffix": "X", "scale": "BuPu"},
        "[Target] Coverage (>0x)": {"title": "Coverage (>0x)", "description": "Target coverage (>0x)", "min": 0, "suffix": "%", "format": "{:.2f}", "scale": "RdYlGn"}})j"},
      {"glimpse", R"j({
        "best_gt_rsquared": {"title": "Best genotype r<sup>2</sup>", "description": "Best genotype r<sup>2</sup>", "min": 0, "max": 1, "scale": "YlGn", "format": "{:,.4f}"},
        "imputed_ds_rsquared": {"title": "Imputed dosage r<sup>2</sup>", "description": "Imputed dosage r<sup>2</sup>", "min": 0, "max": 1, "scale": "YlGn", "format": "{:,.4f}"}})j"},
      {"bustools", R"j({
        "gtRecords": {"title": "2xdepth records", "description": "Estimated number of new records at 2x sequencing depth", "min": 0, "scale": "Oranges", "hidden": true},
        "meanReadsPerBarcode": {"title": "Mean reads per barcode", "scale": "BuGn", "min": 0, "hidden": true},
        "numBarcodes": {"title": "Barcodes", "description": "Number of distinct barcodes", "min": 0, "scale": "YlGn", "format": "{:,.0f}", "hidden": true},
        "numRecords": {"title": "Bus Records", "description": "The number of Bus Records", "scale": "BuGn", "min": 0, "shared_key": "read_count"},
        "numUMIs": {"title": "Distinct UMIs", "description": "Number of distinct Unique Molecular Identifiers (UMIs)", "scale": "Purples", "min": 0, "shared_key": "read_count"},
        "percentageReadsOnWhitelist": {"title": "% Whitelisted reads", "min": 0, "max": 100, "suffix": "%", "scale": "RdYlGn"}})j"},
      {"htseq", R"j({
        "percent_assigned": {"title": "% Assigned", "description": "% Assigned reads", "max": 100, "min": 0, "suffix": "%", "scale": "RdYlGn"},
        "assigned": {"title": "M Assigned", "description": "Assigned Reads (millions)", "min": 0, "scale": "PuBu", "shared_key": "read_count"}})j"},
      {"haplocheck", R"j({
        "Contamination Status": {"title": "Contamination Status", "description": "Indicates whether contamination was detected in the sample.", "scale": false},
        "Contamination Level": {"title": "Contamination Level", "description": "Estimated level of contamination (if applicable).", "min": 0, "scale": "Oranges", "format": "{:,.2f}", "hidden": true},
        "Distance": {"title": "Distance", "description": "Genomic distance value associated with contamination.", "min": 0, "scale": "Greens", "format": "{:,.0f}", "hidden": true},
        "Sample Coverage": {"title": "Sample Coverage", "description": "The total coverage of the sample sequence.", "min": 0, "scale": "Blues", "format": "{:,.0f}", "hidden": true}})j"},
      {"dragen", R"j({
        "Mapped reads pct": {"title": "% Mapped", "description": "% of reads mapped", "max": 100, "min": 0, "suffix": "%", "scale": "RdYlGn"},
        "Total input reads": {"title": "Total reads", "description": "Total number of input reads", "scale": "Greens", "shared_key": "read_count", "hidden": true}})j"},
      {"snippy", R"j({
        "VariantTotal": {"title": "# Variants", "description": "Total variants detected.", "scale": "BuPu", "format": "{:.0f}", "shared_key": "variant_count"}})j"},
  };
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // Each entry is an anchor, a heading and the description as HTML. The text is compared with the
  // page, so a changed word in a module must be changed here too.
  module_test::expect_text_sections(
      page,
      {{"glimpse-err-spl-table-section", "Genotype concordance by samples",
        "<p>Stats parsed from GLIMPSE2_concordance output, summarized across all samples.</p>"},
       {"glimpse-err-grp-plot-section", "Genotype concordance by allele frequency bin",
        "<p>Stats parsed from GLIMPSE2_concordance output, summarized across allele frequency bins.</p>"},
       {"haplocheck-section", "Haplocheck",
        "<p>Haplocheck detects in-sample contamination in mtDNA or WGS sequencing studies.</p>"},
       {"rsem_mapped_reads", "Mapped Reads", "<p>A breakdown of how all reads were aligned for each sample.</p>"},
       {"htseq_assignment_plot", "Count Assignments", "<p>Breakdown of HTSeq count assignments per sample.</p>"},
       {"hicpro-mapping", "Read Mapping", "<p>Alignment of reads in single-end mode.</p>"},
       {"hicpro-pairing", "Read Pairing", "<p>Pairing of single-end mapping.</p>"},
       {"hicpro-filtering", "Read Pair Filtering", "<p>Filtering of read pairs.</p>"},
       {"hicpro-rmdup", "Contact Statistics", "<p>Contacts statistics after duplicates removal.</p>"},
       {"humid-neighbour-section", "Neighbour statistics",
        "<p>Neighbour statistics per sample. For every unique read in the input data, this shows the number of "
        "neighbours in the graph.</p>"},
       {"humid-count-section", "Counts statistics",
        "<p>Count statistics per sample. This shows the number of times every read has been seen (reads must always "
        "match exactly to be counted here.)</p>"},
       {"humid-cluster-section", "Cluster statistics",
        "<p>Cluster statistics per sample. For every cluster in the trie, the number of reads that fall into this "
        "cluster are shown.</p>"}});
  // The sections with a help text: heading, help and description, each as the page writes it.
  struct Helped {
    const char* anchor;
    const char* name;
    const char* description;
    // Pieces and not the whole text, so a long help can be checked at the places that matter, with
    // other markup between them.
    std::vector<const char*> help;  // pieces of the help, in order
  };
  // Line breaks and indentation inside the pieces belong to the expected text, because the page
  // carries the module's own. Spelling has to stay as the module writes it for the same reason.
  const Helped helped[] = {
      {"rsem_multimapping",
       "Multimapping rates",
       "<p>A frequency histogram showing how many reads were aligned to n reference regions.</p>",
       {"<p>In an ideal world, every sequence reads would align uniquely to a single location in the\n"
        "                reference. However, due to factors such as repeititve sequences, short reads and sequencing "
        "errors,\n                reads can be align to the reference 0, 1 or more times. This plot shows the "
        "frequency "
        "of each factor\n                of multimapping. Good samples should have the majority of reads aligning "
        "once.</p>"}},
      {"jellyfish_kmer_plot",
       "K-mer plot",
       "<p>The K-mer plot lets you estimate library complexity and coverage from k-mer content.</p>",
       {"A possible way to assess the complexity of a library even in\nabsence of a reference sequence is to look at "
        "the "
        "kmer profile of the reads.",
        "dataset in exactly x-copies.</p>",
        "In an ideal world (no errors in sequencing, no bias, no  repeated regions)",
        "this plot should be as close as  possible to a gaussian distribution.",
        "heterozygous a second peak at half of the coverage can be expected.</p>"}},
      {"humid-section",
       "Duplication Summary",
       "<p>Duplication statistics per sample. Every read in the\ninput data has been assigned to one of the three "
       "categories\nshown here.</p>",
       {"<li><strong>Unique reads</strong> are the reads that are left over after deduplication.</li>",
        "<li><strong>Duplicate reads</strong> are the reads that were determined to be duplicates of the "
        "<strong>Unique reads</strong>.</li>",
        "<li><strong>Filtered reads</strong> were reads that could not be analysed, due to N nucleotides, or because "
        "the UMI or sequences were too short to use.</li>"}},
      {"kaiju-topfive",
       "Top taxa",
       "<p>The number of reads falling into the top 5 taxa across different ranks.</p>",
       {"To make this plot, the percentage of each sample assigned to a given taxa is summed across all samples.\n"
        "The counts for these top five taxa are then plotted for each of the taxa ranks found in logs.\n"
        "The unclassified count is always shown across all taxa ranks.\n"
        "The 'Cannot be assigned' count correspond to reads classified but not at this taxa rank.</p>",
        "shows the difference between the above total assingned read count and the sum of the read counts\n"
        "in the top 5 taxa shown. This should cover all taxa <em>not</em> in the top 5.</p>"}},
  };
  for (const Helped& h : helped) {
    // The " <button" after the name is part of the match: it marks a heading that has a help text
    // to open, so a section that lost its help fails here.
    const std::string heading = std::string("<h3 id=\"") + h.anchor + "\">" + h.name + " <button";
    const std::size_t start = page.find(heading);
    ASSERT_NE(start, std::string::npos) << heading;
    // Limits the search to this section, from its heading to its plot, so that a text found in a
    // later section does not count. Should no plot follow, substr() takes the rest of the page.
    const std::size_t end = page.find("<div class=\"rfz-section-plot\">", start);
    const std::string body = page.substr(start, end - start);
    const std::size_t help = body.find("<div class=\"rfz-helptext\"");
    ASSERT_NE(help, std::string::npos) << h.anchor;
    const std::size_t described = body.find(std::string("<div class=\"rfz-description\">") + h.description + "</div>");
    EXPECT_NE(described, std::string::npos) << h.anchor << body;
    // The search starts at the help block and moves on to each piece found, so the pieces must
    // come in the listed order, and all of them ahead of the description. A piece that is not
    // found leaves the position as it was, so the later ones are still checked.
    std::size_t at = help;
    for (const char* piece : h.help) {
      const std::size_t found = body.find(piece, at);
      EXPECT_TRUE(found != std::string::npos && found < described) << h.anchor << ": " << piece << "\n" << body;
      if (found != std::string::npos) at = found;
    }
  }
  // The introduction of each module with a section: its heading, its home page where it has one,
  // its info (closed by a full stop) and its publications.
  struct Intro {
    const char* anchor;
    const char* name;
    const char* href;  // "" for none
    const char* info;
    // The identifiers expected in the introduction. An empty list is a check as well: the
    // introduction may then have no publication link at all.
    std::vector<const char*> dois;
  };
  const Intro intros[] = {
      {"theta2",
       "THetA2",
       "https://",
       "<em>(Tumor Heterogeneity Analysis)</em> estimates tumour purity and clonal / subclonal copy number.",
       {"10.1093/bioinformatics/btu651", "10.1186/gb-2013-14-7-r80"}},
      {"riker", "Riker", "", "Metagenomic analysis framework.", {}},
      {"hicpro", "HiC-Pro", "https://", "Pipeline for Hi-C data processing.", {"10.1186/s13059-015-0831-x"}},
      {"telseq", "TelSeq", "", "Estimates telomere length from whole genome sequence data.", {}},
      {"qc3C",
       "qc3C",
       "https://",
       "Reference-free and BAM based quality control for Hi-C data.",
       {"10.1371/journal.pcbi.1008839"}},
      {"humid",
       "HUMID",
       "https://",
       "Reference-free tool to quickly remove duplicates from FastQ files, with or without UMIs.",
       {}},
      {"jellyfish", "Jellyfish", "https://", "Counting k-mers in DNA.", {"10.1093/bioinformatics/btr011"}},
      {"kaiju", "Kaiju", "https://", "Taxonomic classification for metagenomics.", {"10.1038/ncomms11257"}},
      {"rsem",
       "RSEM",
       "https://",
       "Estimates gene and isoform expression levels from RNA-Seq data.",
       {"10.1186/1471-2105-12-323"}},
      {"glimpse",
       "GLIMPSE",
       "https://",
       "Low-coverage whole genome sequencing imputation.",
       {"10.1101/2022.11.28.518213 "}},
      {"htseq",
       "HTSeq Count",
       "https://",
       "Part of the HTSeq package: counts reads covering specified genomic features.",
       {"10.1093/bioinformatics/btu638"}},
      {"haplocheck",
       "Haplocheck",
       "https://",
       "Detects in-sample contamination in mtDNA or WGS sequencing studies by analyzing the mitchondrial content.",
       {}},
  };
  for (const Intro& i : intros) {
    const std::string heading = std::string("<h2 id=\"") + i.anchor + "\">" + i.name + "</h2>";
    const std::size_t start = page.find(heading);
    ASSERT_NE(start, std::string::npos) << heading;
    // The introduction is the first paragraph after the heading, up to its closing tag. Links and
    // identifiers of the next module therefore cannot satisfy the checks below.
    const std::size_t end = page.find("</p>", page.find("<p>", start));
    const std::string intro = page.substr(start, end - start);
    // With a home page the paragraph must hold a link that starts with the given text. Without one
    // it must open with the bare name followed by the info, which shows that no link was put
    // around the name: "<p>Riker Metagenomic analysis framework."
    const std::string named = *i.href ? std::string("<a href=\"") + i.href : std::string("<p>") + i.name + " " + i.info;
    EXPECT_NE(intro.find(named), std::string::npos) << intro;
    // The blank in front makes sure that the info is set apart from what stands before it, be it
    // the plain name or the end of a link.
    EXPECT_NE(intro.find(std::string(" ") + i.info), std::string::npos) << intro;
    for (const char* doi : i.dois)
      EXPECT_NE(intro.find(std::string("data-doi=\"") + doi + "\""), std::string::npos) << intro;
    // Compares two truths: no identifier in the paragraph, and none in the list. A module with
    // publications must show at least one, and a module without them must show none.
    EXPECT_EQ(intro.find("data-doi=") == std::string::npos, i.dois.empty()) << intro;
  }
  // The comments shown after their module's introduction.
  for (const char* comment :
       {"qc3C allows researchers to assess the fraction of read-pairs within a Hi-C library that are a product of "
        "proximity ligation -- in effect the Hi-C signal strength.",
        "A k-mer is a substring of length k, and counting the occurrences of all such substrings \n           is a "
        "central step in many analyses of DNA sequence.",
        "The program `GLIMPSE2` is based on the GLIMPSE model and designed for reference panels containing\n"
        "            hundreds of thousands of reference samples, with a special focus on rare variants.\n        \n"
        "            The concordance rates values are displayed in a scatter plot, with the option to switch between\n"
        "            the different concordance metrics."})
    EXPECT_NE(page.find(comment), std::string::npos) << comment;
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
