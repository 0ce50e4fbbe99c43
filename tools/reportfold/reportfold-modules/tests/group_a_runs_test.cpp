// The whole program on each module's fixtures, with a user configuration that gives the module's
// search patterns: the data folder's General Statistics, raw data and sources hold the fixtures'
// values, and damaged files are logged and skipped (release pass only: the readers are covered by
// the module tests in both passes).

#include <algorithm>

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

// A test here puts files under here.path/data, runs the program with here.path as its working
// directory and reads back what it wrote to out. The module tests check the exit code fatally,
// since the tables mean nothing after a failed run. They also expect the "Found" count lines to be
// absent from the error stream; those are Info messages, which the section tests read from the log
// instead.
class GroupARuns : public GroupATest {};

// With the embedded patterns alone, a folder of the group's files feeds none of these modules.
TEST_F(GroupARuns, KeysWithoutEmbeddedPatternsFindNothing) {
  // The files are staged but no configuration is written, in contrast to the next test, so no
  // pattern leads to them.
  stage("checkatlas", here.path / "data");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  // Finding nothing is not an error: the program still ends with code 0.
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found "), std::string::npos) << ran.err;
  // The raw data file must not exist at all, not even as an empty table.
  EXPECT_FALSE(fs::exists(here.path / "out/reportfold_data/checkatlas.txt"));
}

TEST_F(GroupARuns, Checkatlas) {
  stage("checkatlas", here.path / "data");
  // A QC table with a value that is no number: the line is logged and dropped.
  here.write("data/atlasD.txt", "total_counts\tcellrank_total_counts\n12.5\t1\nlots\t2\n");
  // The pattern goes by file name, so atlasD.txt, written just above, is taken in along with the
  // fixtures.
  here.write("reportfold_config.yaml", "sp:\n  checkatlas:\n    fn: \"atlas*\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 checkatlas reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse total_counts on line 3: lots\t2"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  EXPECT_EQ(stats.size(), 3u);  // atlasC is a header alone
  module_test::expect_cells(stats, {{"atlasA", "checkatlas-NbCells", "2700"},
                                    {"atlasA", "checkatlas-AtlasFileType", "h5ad"},
                                    {"atlasB", "checkatlas-NbCells", "412"}});
  auto raw_table = read_table(data / "checkatlas.txt");
  // Checked before the [] lookups, which on a map would add an empty atlasA row and hide that it
  // was missing.
  ASSERT_TRUE(raw_table.count("atlasA"));
  EXPECT_EQ(raw_table["atlasA"]["NbGenes"], "32738");
  EXPECT_FALSE(raw_table["atlasA"].count("AtlasPath"));  // its cell is empty
  // Object values are written in their text form.
  EXPECT_NE(raw_table["atlasA"]["metric_leiden"].find("'silhouette': 0.312"), std::string::npos);
  // A QC column is folded into one cell of keyed values. For atlasD the good line leaves {'1':
  // 12.5}, and the dropped line must not add an entry.
  module_test::expect_cells(raw_table, {{"atlasA", "qc_n_genes_by_counts", "{'1': 1352.0, '2': 1129.0, '3': 779.0}"},
                                        {"atlasD", "qc_total_counts", "{'1': 12.5}"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  // A file with a header alone gives no values, so it must not be named as a source either.
  EXPECT_EQ(local(sources).find("atlasC"), std::string::npos) << sources;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("checkatlas-stats"), std::string::npos);
}

TEST_F(GroupARuns, Bases2fastq) {
  stage("bases2fastq", here.path / "data");
  const std::string whole = slurp(here.path / "data/run1/RunStats.json");
  // Half of the text ends inside the JSON, so the file fails as a whole. run3 must give no sample
  // and must not disturb the two good runs.
  here.write("data/run3/RunStats.json", whole.substr(0, whole.size() / 2));
  here.write("reportfold_config.yaml", "sp:\n  bases2fastq/run:\n    fn: \"RunStats.json\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 5 bases2fastq reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse bases2fastq JSON\n"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // These are the samples of RunA and RunB, undetermined rows included: S1, S2 and undetermined_L1
  // of the first, T1 and undetermined_L0 of the second.
  EXPECT_EQ(stats.size(), 5u);
  // Row names join the run part and the sample with two underscores, so equal sample names in
  // different runs stay apart. Zero is a value of its own: T1 shows 0 and not an empty cell.
  module_test::expect_cells(stats, {{"RunA-1a2b__S1", "bases2fastq-NumPolonies", "1200"},
                                    {"RunA-1a2b__S1", "bases2fastq-Yield", "360000"},
                                    {"RunA-1a2b__S2", "bases2fastq-MeanQuality", "36.0"},
                                    {"RunA-1a2b__undetermined_L1", "bases2fastq-Yield", "60000"},
                                    {"RunB-ff__T1", "bases2fastq-NumPolonies", "0"}});
  auto raw_table = read_table(data / "bases2fastq.txt");
  EXPECT_EQ(raw_table.size(), 5u);
  module_test::expect_cells(raw_table, {{"RunA-1a2b__undetermined_L1", "YieldQ30", "49000"},
                                        {"RunA-1a2b__S1", "RunName", "RunA"},
                                        {"RunB-ff__undetermined_L0", "NumberReads", "7"}});
  // RunA has an undetermined row for L1 but must have none for L2. count is used because [] would
  // add the row it looks for.
  EXPECT_FALSE(raw_table.count("RunA-1a2b__undetermined_L2"));
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("run3"), std::string::npos) << sources;
  // Sources are listed under the display name Bases2Fastq, while file and column names use the key
  // bases2fastq.
  EXPECT_NE(sources.find("Bases2Fastq\tall_sections\t"), std::string::npos) << sources;
}

TEST_F(GroupARuns, Gatk) {
  stage("gatk", here.path / "data");
  // Cut inside a title line, and inside the first row: tables with no row, skipped without a trace.
  here.write("data/cutD/cutD.recal.table", "#:GATKReport.v1.1:3\n#:GATKTab");
  // The header names two columns and the cut row has one cell, so the table is left without a row
  // and the file must stay out of the sources checked at the end.
  here.write("data/cutE/cutE.recal.table", "#:GATKTable:Arguments:x\nArgument\tValue\nbinary_tag");
  // One key takes a list of patterns here, since the module reads three kinds of report under the
  // single key gatk.
  here.write("reportfold_config.yaml",
             "sp:\n  gatk:\n    - fn: \"*.readCounts\"\n    - fn: \"*.eval.grp\"\n    - fn: \"*.recal.table\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 gatk reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // Checked ahead of the [] lookups, because looking up a missing sample would add an empty row.
  // The loop over recalC would then have no cells to compare and would pass, so this size is what
  // proves that the row exists.
  ASSERT_EQ(stats.size(), 3u);
  for (const auto& [column, cell] : stats["recalC"]) EXPECT_EQ(cell, "") << column;  // no column of its own
  // The table has the columns of the whole group of samples, so satA gets a blank cell under
  // known_titv, a figure that veB supplies.
  module_test::expect_cells(stats, {{"satA", "gatk-total_reads", "1000"},
                                    {"satA", "gatk-known_titv", ""},
                                    {"veB", "gatk-known_titv", "2.1"},
                                    {"veB", "gatk-novel_titv", "1.8"}});
  auto raw_table = read_table(data / "gatk.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  auto& sat = raw_table["satA"];
  EXPECT_EQ(sat["wt_total_reads"], "700");
  EXPECT_EQ(sat["variants_total_reads"], "180");
  EXPECT_EQ(sat["filtered_reads"], "70");
  EXPECT_EQ(sat["evaluated_base_calls"], "140000");
  auto& ve = raw_table["veB"];
  // The figures fit together: 900 known sites out of 1200 variants is the 75.0 expected as
  // comp_rate below.
  EXPECT_EQ(ve["eval_variants"], "1200");
  EXPECT_EQ(ve["known_sites"], "900");
  EXPECT_EQ(ve["snps"], "760");  // the known row comes last
  EXPECT_EQ(ve["titv_ratio"], "2.05");
  EXPECT_EQ(ve["comp_rate"], "75.0");
  auto& recal = raw_table["recalC"];
  // Keys join the table's title and the column name with an underscore, so a table of several rows
  // has room for one value per column.
  EXPECT_EQ(recal["Quality quantization map_Count"], "98102");
  EXPECT_EQ(recal["Recalibration argument collection values used in this run_Value"], "500");
  EXPECT_EQ(recal["Recalibration argument collection values used in this run_Argument"], "maximum_cycle_value");
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cutD"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cutE"), std::string::npos) << sources;  // its last row was cut short
}

TEST_F(GroupARuns, Odgi) {
  stage("odgi", here.path / "data");
  // The embedded patterns find the graphs' statistics; a cut one is logged and skipped.
  const std::string whole = slurp(here.path / "data/graphs/sample1.og.stats.yaml");
  // The cut falls six characters into the word and leaves in_nod, a key with no colon or value.
  // The fixture has to contain the word: if find returned npos, adding 6 would wrap round to 5 and
  // the file would hold five characters.
  here.write("data/graphs/cut.og.stats.yaml", whole.substr(0, whole.find("in_node_space") + 6));
  // A second kind of damage: the brace is opened and never closed, so the text is broken YAML from
  // its first line.
  here.write("data/graphs/bad.og.stats.yaml", "length: {1000\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 odgi reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse odgi YAML: "), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // The rows are sample1 and smooth; neither of the two damaged files may become a sample.
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"sample1", "odgi-length", "5000.0"},
                                    {"sample1", "odgi-pct_gc", "50.0"},
                                    {"sample1", "odgi-pct_n", "1.0"},
                                    {"smooth", "odgi-N", "0.0"}});
  // This file name has the prefix reportfold_, while checkatlas.txt and gatk.txt above do not.
  // Both forms are part of the output, so a path cannot be carried over from one test to another
  // without a look at the module.
  auto raw_table = read_table(data / "reportfold_odgi_stats.txt");
  // Whole numbers stand without decimals here, such as 15000, whereas the general table writes the
  // length as 5000.0. Expected cells are texts, so the two forms are not interchangeable.
  module_test::expect_cells(raw_table, {{"sample1", "sum_of_path_nodes_distances_nucleotides", "15000"},
                                        {"sample1", "sum_of_path_nodes_distances_in_node_space", "3.25"},
                                        {"sample1", "mean_links_length_num_links_considered", "355"},
                                        {"smooth", "sum_of_path_nodes_distances_num_penalties", "0"},
                                        {"smooth", "mean_links_length_in_nucleotide_space", "9.75"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut.og"), std::string::npos) << sources;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("odgi-stats"), std::string::npos);
}

TEST_F(GroupARuns, Fastqe) {
  stage("fastqe", here.path / "data");
  // The last row has two of its three columns and no line end. sampleC must drop out without
  // failing the run, which the count of two rows below confirms.
  here.write("data/cut.fastqe.tsv", "Filename\tStatistic\tQualities\nsampleC.fastq\tmean");
  here.write("reportfold_config.yaml", "sp:\n  fastqe:\n    fn: \"*.fastqe.tsv\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 fastqe reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // The emoji are spelled as UTF-8 bytes, so the test does not depend on the encoding of its own
  // source; they have to come through the program byte for byte.
  module_test::expect_cells(
      stats, {{"sampleA", "fastqe-mean", "\xF0\x9F\x98\x86"}, {"sampleB", "fastqe-min", "\xF0\x9F\x98\xA0"}});
  auto raw_table = read_table(data / "fastqe.txt");
  EXPECT_EQ(raw_table["sampleB"]["max"], "\xF0\x9F\x98\x8E");
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("fastqe-stats"), std::string::npos);
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("cut.fastqe"), std::string::npos);
}

TEST_F(GroupARuns, Gtdbtk) {
  stage("gtdbtk", here.path / "data");
  const std::string whole = slurp(here.path / "data/run.bac120.summary.tsv");
  // Keeps the header with its line end and the first 39 characters of the row after it. One tab
  // falls within them, which makes the 2 columns named in the message below; another length could
  // change that number.
  here.write("data/cut.ar53.summary.tsv", whole.substr(0, whole.find('\n') + 40));
  here.write("reportfold_config.yaml", "sp:\n  gtdbtk:\n    fn: \"*.summary.tsv\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 gtdbtk reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Skipping line with 2 columns instead of 20\n"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // rfind from position 0 matches at the very start or not at all, so this is a prefix test; the
  // ranks after the phylum are left open.
  EXPECT_EQ(stats["binA"]["gtdbtk-classification"].rfind("d__Bacteria;p__Pseudomonadota;", 0), 0u);
  EXPECT_NE(stats["binB"]["gtdbtk-classification"].find("g__Staphylococcus"), std::string::npos);
  auto raw_table = read_table(data / "reportfold_gtdbtk.txt");
  module_test::expect_cells(
      raw_table,
      {{"binA", "closest_genome_ani", "99.12"}, {"binB", "red_value", "0.97"}, {"binB", "msa_percent", "88.1"}});
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("gtdbtk-taxonomy"), std::string::npos);
}

TEST_F(GroupARuns, Isoseq) {
  stage("isoseq", here.path / "data");
  here.write("data/s3/s3.filter_summary.json", "{\n  \"num_reads_fl\": 9");  // cut: skipped
  // The module takes its three kinds of file under three keys, so each needs a pattern, and the
  // endings of the file names tell the kinds apart.
  here.write("reportfold_config.yaml",
             "sp:\n  isoseq/cluster-csv:\n    fn: \"*.cluster_report.csv\"\n  isoseq/refine-json:\n"
             "    fn: \"*.filter_summary.json\"\n  isoseq/refine-csv:\n    fn: \"*.report.csv\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 isoseq cluster reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 isoseq refine reports"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 isoseq refine csv reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  // s1 has 3 clusters of mean size 2.0, which makes 6 reads; 3 of them belong to transcript/0,
  // checked below.
  module_test::expect_cells(stats, {{"s1", "isoseq-n_cluster", "3"},
                                    {"s1", "isoseq-mean_cluster_size", "2.0"},
                                    {"s2", "isoseq-mean_cluster_size", "1.0"}});
  auto clusters = read_table(data / "reportfold_isoseq_cluster.txt");
  EXPECT_EQ(clusters["s1"]["transcript/0"], "3");
  auto refine = read_table(data / "reportfold_isoseq_refine_json.txt");
  EXPECT_EQ(refine["s1"]["num_reads_flnc"], "112");
  auto lengths = read_table(data / "reportfold_isoseq_refine_csv.txt");
  // Missing values are left out of a list and not padded: three reads give three insert lengths
  // but two poly(A) lengths. The same index in two lists therefore need not mean the same read.
  module_test::expect_cells(lengths, {{"s1", "polyAlen", "[25, 30]"},  // the third read has no poly(A) length
                                      {"s1", "insertlen", "[2104, 1890, 2250]"}});
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"isoseq-cluster-size-distribution", "insert-refine-stats", "insert-refine-stats-fivelen"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
  // s3 exists as the cut JSON file alone, so no trace of it may stand among the sources.
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("s3"), std::string::npos);
}

TEST_F(GroupARuns, Seqwho) {
  stage("seqwho", here.path / "data");
  // The text stops in the middle of a key inside the nested object. No runC row may come of it,
  // which the size check covers, and no source entry.
  here.write("data/runC/sampleC_seqwho.json", "{\n    \"sampleC.fq\": {\n        \"Ca");  // cut
  here.write("reportfold_config.yaml", "sp:\n  seqwho:\n    fn: \"*_seqwho.json\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 SeqWho reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"runA", "seqwho-predicted_species", "human"},
                                    {"runB", "seqwho-predicted_library", "ChIP-Seq"},
                                    {"runA", "seqwho-mle", "0.998"},
                                    {"runB", "seqwho-est_read_number", "98000.0"}});
  auto raw_table = read_table(data / "reportfold_seqwho.txt");
  // The inner quote marks belong to the expected value: encoding keeps them, whereas
  // predicted_species is shown as plain human.
  module_test::expect_cells(raw_table, {{"runA", "encoding", "\"Phred+33\""}, {"runA", "mean_quality", "35.2"}});
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("seqwho-stats"), std::string::npos);
  EXPECT_EQ(local(slurp(data / "reportfold_sources.txt")).find("runC"), std::string::npos);
}

// The value after "<key><separator>" on the fixture's line, as the tool wrote it.
std::string fixture_value(const std::string& text, const std::string& key) {
  // The line break in front ties the key to the start of a line, so a match in the middle of a
  // longer label does not count. For the same reason a key on the very first line of the text is
  // not found.
  const std::size_t at = text.find("\n" + key);
  if (at == std::string::npos) return "";
  // Skips the line break and the key itself. The next step keeps the rest of that line, or of the
  // text when no line break follows.
  std::string rest = text.substr(at + 1 + key.size());
  rest = rest.substr(0, rest.find('\n'));
  // Padding between key and value is dropped. With the key "Read length N50:" a line "Read length
  // N50:   1,234.0" gives "1,234.0"; a line with nothing after the key gives an empty string, just
  // as a missing key does.
  const std::size_t start = rest.find_first_not_of(" \t");
  return start == std::string::npos ? "" : rest.substr(start);
}

TEST_F(GroupARuns, Nanostat) {
  // The embedded patterns find both forms (the tool's own outputs on the demo long reads).
  stage("nanostat", here.path / "data");
  // There is no complete entry in this file, so it may give neither a sample nor a source; the
  // count of two rows and the last check on the sources cover this.
  here.write("data/cut/cut_NanoStats.txt", "General summary:\nMean read len");  // cut inside a key
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 nanostat reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  // The expected figures are read from the fixtures and not written out here, so the test follows
  // the fixtures' numbers as long as their line labels stay the same.
  const std::string low = slurp(kGroupAFixtures / "nanostat/low/long_reads_low_NanoStats.txt");
  const std::string high = slurp(kGroupAFixtures / "nanostat/high/long_reads_high_NanoStats.txt");
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 2u);
  std::string n50 = fixture_value(low, "Read length N50:");
  // stod stops at the first comma and would read 12,345 as 12, so the thousands separators have to
  // go first.
  n50.erase(std::remove(n50.begin(), n50.end(), ','), n50.end());
  // The ending _fastq marks the kind of data and is part of the column name. stod throws on an
  // empty text, so a missing cell fails the test instead of comparing as zero.
  EXPECT_DOUBLE_EQ(std::stod(stats["long_reads_low"]["nanostat-Read length N50_fastq"]), std::stod(n50));
  EXPECT_DOUBLE_EQ(std::stod(stats["long_reads_high"]["nanostat-Read length N50_fastq"]),
                   std::stod(fixture_value(high, "n50\t")));
  auto raw_table = read_table(data / "reportfold_nanostat.txt");
  EXPECT_DOUBLE_EQ(std::stod(raw_table["long_reads_high"]["Number of reads_fastq"]),
                   std::stod(fixture_value(high, "number_of_reads\t")));
  const std::string q7 = fixture_value(high, "Reads >Q7:\t");
  // The part before the first space is the count; without a space find gives npos and the whole
  // text is kept. This comparison is between texts, while the low file's count below is compared
  // as a number.
  EXPECT_EQ(raw_table["long_reads_high"][">Q7_fastq"], q7.substr(0, q7.find(' ')));
  const std::string low_q7 = fixture_value(low, ">Q7:\t");
  EXPECT_DOUBLE_EQ(std::stod(raw_table["long_reads_low"][">Q7_fastq"]), std::stod(low_q7.substr(0, low_q7.find(' '))));
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_NE(sources.find("NanoStat\tall_sections\tlong_reads_low\t"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cut"), std::string::npos) << sources;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"nanostat_fastq_stats", "nanostat_read_qualities"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

TEST_F(GroupARuns, Porechop) {
  // The tool's own log of the demo reads (no adapter found, so no count) and one that trimmed reads.
  stage("porechop", here.path / "data");
  // Both added logs have the same file name, so the samples are told apart by their folders, cut
  // and cut2.
  here.write("data/cut/porechop.log", "Looking for known adapter sets\nReads: 12");  // cut: "12" still reads
  // This log has no "Reads:" line, and its one count breaks off at a comma; cut2 must not become a
  // sample.
  here.write("data/cut2/porechop.log", "Looking for known adapter sets\nTrimmed reads: 3,");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 Porechop reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  // The rows are trimmed and cut. A log that yields no count gives no row, so the demo log is
  // absent although it is an undamaged file.
  ASSERT_EQ(stats.size(), 2u);
  module_test::expect_cells(stats, {{"trimmed", "porechop-reads", "1200"},
                                    {"trimmed", "porechop-trimmed_reads", "340"},
                                    {"cut", "porechop-reads", "12"}});
  auto raw_table = read_table(data / "reportfold_porechop.txt");
  EXPECT_FALSE(raw_table.count("demo"));
  EXPECT_FALSE(raw_table.count("cut2"));
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("porechop-stats"), std::string::npos);
}

TEST_F(GroupARuns, Nextclade) {
  stage("nextclade", here.path / "data");
  // The header has four fields, the last one empty because of the closing semicolon, and the row
  // stops after two. Such a row is dropped as a whole, even though its clade could be read.
  here.write("data/cut/nextclade.csv", "seqName;clade;qc.overallScore;\nsample_09;19A");  // row cut short
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 nextclade reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  module_test::expect_cells(
      stats, {{"sample_01", "nextclade-clade", "20A"}, {"sample_02", "nextclade-clade", "21K (Omicron)"}});
  auto raw_table = read_table(data / "reportfold_nextclade.txt");
  // Columns are looked up in lower case because the header names are stored that way:
  // qc.overallScore becomes qc.overallscore. sample_03 keeps its row although this cell is blank.
  module_test::expect_cells(raw_table, {{"sample_02", "totalmissing", "312.0"},
                                        {"sample_02", "qc.overallstatus", "mediocre"},
                                        {"sample_03", "qc.overallscore", ""}});
  EXPECT_FALSE(raw_table.count("sample_09"));
}

// Header names are lower-cased letter by letter, beyond the ASCII ones too.
TEST_F(GroupARuns, NextcladeHeaderNamesInLowerCase) {
  // Two names hold capitals beyond ASCII, which lower-casing of A to Z alone would leave as they
  // are. The closing semicolons add a column without a name, which must not upset the others.
  here.write("data/greek/nextclade.csv", "seqName;clade;\u0394Score;\u00c4NDERUNGEN;\ns1;20A;3;x;\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  auto raw_table = read_table(here.path / "out/reportfold_data/reportfold_nextclade.txt");
  // The 3 comes back as 3.0 because numeric cells are written as floating-point values; x stays as
  // text.
  module_test::expect_cells(raw_table, {{"s1", "\u03b4score", "3.0"}, {"s1", "\u00e4nderungen", "x"}});
}

TEST_F(GroupARuns, Supernova) {
  stage("supernova", here.path / "data");
  // Commas are dropped before the number is read, so 1,2 becomes 12. Nothing in the file shows
  // that digits are missing, and asmC therefore counts as a third sample.
  here.write("data/asmC/report.txt", "Number of input read pairs: 1,2");  // cut: "12" still reads
  here.write("reportfold_config.yaml", "sp:\n  supernova:\n    fn: \"*.txt\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 Supernova reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto stats = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 3u);
  // Counts of read pairs are written as whole numbers and lengths with a decimal part, so the
  // expected texts have to follow the column: 617283 but 4600000.0.
  module_test::expect_cells(stats, {{"asmA", "supernova-read_pairs", "617283"},
                                    {"asmA", "supernova-genome_length", "4600000.0"},
                                    {"asmA", "supernova-molecule_length", "48620.0"},  // the kb line is passed over
                                    {"asmB", "supernova-genome_length", "5200000.0"},
                                    {"asmC", "supernova-read_pairs", "12"}});
  // The table is a temporary that lives until the end of the statement, long enough for the
  // comparison; a reference to the cell kept beyond that would dangle.
  EXPECT_EQ(read_table(data / "reportfold_supernova.txt")["asmB"]["read_pairs"], "1000000");
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("supernova-stats"), std::string::npos);
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
