// The whole program on each group F module's fixtures (written from the tools' formats): the data
// folder's General Statistics, raw data and sources hold the fixtures' values, and damaged files
// are skipped (release pass only: the readers are covered by group_f_test.cpp in both
// passes).

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

const fs::path kGroupFFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_f";

class GroupFRuns : public GroupCTest {
 protected:
  void stage_f(const std::string& module) {
    fs::create_directories(here.path / "data");
    fs::copy(kGroupFFixtures / module, here.path / "data", fs::copy_options::recursive);
  }
};

TEST_F(GroupFRuns, Methurator) {
  stage_f("methurator");
  // The summaries have no built-in search pattern: the user's configuration gives one.
  here.write("reportfold_config.yaml", "sp:\n  methurator:\n    fn: \"*.methurator.yml\"\n");
  here.write("data/cut/cut.methurator.yml", "methurator_summary:\n  reads_summary:\n    - S9: [[0.5, 4");
  here.write("data/cut/none.methurator.yml", "other: 1\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 methurator samples"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("cut.methurator.yml': "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("No sample data found in data/cut/none.methurator.yml"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  module_test::expect_cells(gs, {{"S1", "methurator-saturation_pct", "87.5"},
                                 {"S1", "methurator-asymptote", "500.5"},
                                 {"S1", "methurator-total_cpgs", "420"},
                                 {"S1", "methurator-total_reads", "800"},
                                 {"S2", "methurator-total_reads", "900"},
                                 {"S2", "methurator-total_cpgs", "77"},
                                 {"S2", "methurator-saturation_pct", ""},  // a failed fit gives no saturation
                                 {"S3", "methurator-total_reads", ""}});
  auto raw_table = read_table(data / "methurator.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  module_test::expect_cells(
      raw_table,
      {{"S1", "min_coverage_used", "1"}, {"S2", "fit_success", "False"}, {"S2", "fit_error", "did not converge"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_NE(sources.find("rrbs.methurator.yml"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cut.methurator.yml"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("1.2.0"), std::string::npos);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"id=\"methurator_saturation\"", "id=\"methurator_saturation_pct\""})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

TEST_F(GroupFRuns, Adapterremoval) {
  stage_f("adapterremoval");
  const std::string paired = slurp(here.path / "data/paired/run.settings");
  here.write("data/cut/run.settings", paired.substr(0, paired.find("[Trimming statistics]")));
  here.write("data/other/run.settings", "Something else\n[Trimming statistics]\nA: 1\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 adapterremoval reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 3u);
  // 471 of 2,000 reads, 1,340 of 2,000 pairs aligned to the adapters; 1,237 of 4,000 reads collapsed.
  module_test::expect_cells(gs, {{"single", "adapterremoval-percent_aligned", "23.55"},
                                 {"paired", "adapterremoval-percent_aligned", "67.0"},
                                 {"collapsed", "adapterremoval-percent_collapsed", "30.925"},
                                 {"paired", "adapterremoval-percent_discarded", "0.0"}});
  auto raw_table = read_table(data / "adapterremoval.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  module_test::expect_cells(raw_table, {{"single", "retained", "2000"},
                                        {"paired", "reads_total", "4000"},
                                        {"paired", "aligned_total", "2680"},
                                        {"collapsed", "full-length_cp", "1235"},
                                        {"collapsed", "truncated_cp", "2"},
                                        {"collapsed", "paired_reads", "1526"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut/"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("other/"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("2.3.3"), std::string::npos);
}

TEST_F(GroupFRuns, Malt) {
  stage_f("malt");
  const std::string log = slurp(here.path / "data/run1.malt.log");
  here.write("data/cut/cut.malt.log", log.substr(0, log.find("+++++")));  // cut before its first block
  here.write("data/cut/binary.malt.log", std::string("MaltRun - Aligns sequences using MALT (MEGAN alignment "
                                                     "tool)\n+++++ Aligning file: z\xff.fq\n"));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 malt reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 3u);
  module_test::expect_cells(gs, {{"sampleA", "malt-Mappability", "80.0"},
                                 {"sampleA", "malt-Taxonomic assignment success", "25.0"},
                                 {"sampleA", "malt-Num. of queries", "1000"}});
  auto raw_table = read_table(data / "malt.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  module_test::expect_cells(raw_table, {{"sampleA", "Num. alignments", "1500"},
                                        {"sampleB", "Non mapped", "-20"},
                                        {"sampleC", "Assig. Taxonomy", "123"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_NE(sources.find("run2.malt.log"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cut.malt.log"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("binary.malt.log"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("0.6.1"), std::string::npos);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"id=\"malt-taxonomic-success\"", "Metagenomic Mappability"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

TEST_F(GroupFRuns, Hops) {
  stage_f("hops");
  const std::string json = slurp(here.path / "data/run2/heatmap_overview_Wevid.json");
  here.write("data/cut/heatmap_overview_Wevid.json", json.substr(0, json.size() / 2));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 hops samples"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto raw_table = read_table(data / "hops.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  module_test::expect_cells(
      raw_table, {{"S1", "Yersinia pestis", "3"}, {"S1", "Mycobacterium leprae", "0"}, {"S2", "Yersinia pestis", "2"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  // Both files are filed under the search's own name for them: the later one stands.
  EXPECT_NE(sources.find("run2/heatmap_overview_Wevid.json"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cut/"), std::string::npos) << sources;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"id=\"hops_heatmap\"", "Potential Candidates"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

TEST_F(GroupFRuns, Clipandmerge) {
  stage_f("clipandmerge");
  const std::string log = slurp(here.path / "data/run7/cm.log");
  here.write("data/cut/cm.log", log.substr(0, log.find("Number")));  // cut before its statistics
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 clipandmerge reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"run7", "clipandmerge-percentage", "80.0"},
                                 {"lib_A", "clipandmerge-percentage", ""}});  // written without a point
  auto raw_table = read_table(data / "clipandmerge.txt");
  module_test::expect_cells(raw_table, {{"run7", "merged_reads", "800.0"},
                                        {"lib_A", "usable_reads", "420.0"}});  // the value on the next line
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut/"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("1.7.8"), std::string::npos);
}

// The tools' patterns read white space and digits as Unicode has them: a no-break space is white
// space, and digits of another script match (the first match counts) but read as no number.
TEST_F(GroupFRuns, PatternClassesAreUnicode) {
  const std::string nbsp = "\xc2\xa0";
  const std::string arabic_800 = "\xd9\xa8\xd9\xa0\xd9\xa0";
  here.write("data/cm_space/cm.log", "ClipAndMerge (v. 1.7.8)\nNumber of usable reads in the output file(s):" + nbsp +
                                         "1000\nNumber of usable merged reads: 800\n");
  here.write("data/cm_digits/cm.log", "ClipAndMerge (v. 1.7.8)\nSampleID: lib_B\nNumber of usable merged reads: " +
                                          arabic_800 +
                                          "\nNumber of usable merged reads: 700\n"
                                          "Number of usable reads in the output file(s): 900\n");
  here.write("data/run.malt.log", "MaltRun - Aligns sequences using MALT (MEGAN alignment tool)\nVersion" + nbsp +
                                      "MALT (version 0.6.2, built 3 Jun 2023)\n+++++ Aligning file: /reads/m1.fq\n"
                                      "Num. of queries   10\nTotal reads        5\nNum. alignments    5\n");
  here.write("data/rh/summary.txt", "Aligning sequencing reads from file:\t/reads/rh1.fastq\nTotal reads:\t1200\n"
                                    "Successfully aligned reads:" + nbsp + "1000\t(83%)\n"
                                    "\tAligning (sense) to protein-coding genes:\t27%\n"
                                    "Aligning sequencing reads from file:\t/reads/rh2.fastq\n"
                                    "Successfully aligned reads:\t1000\t(83%)\n"
                                    "\tAligning (sense) to protein-coding genes:\t\xd9\xa5% then 3%\n"
                                    "Number of gene-pairs predicted to be part of the same operon:\t1\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto clipped = read_table(data / "clipandmerge.txt");
  module_test::expect_cells(clipped, {{"cm_space", "usable_reads", "1000.0"},  // after a no-break space
                                      {"cm_space", "merged_reads", "800.0"},
                                      {"lib_B", "merged_reads", ""},  // the first match, in other digits
                                      {"lib_B", "usable_reads", "900.0"}});
  auto rockhopper = read_table(data / "reportfold_rockhopper.txt");
  module_test::expect_cells(rockhopper, {{"rh1", "mRNA-sense", "270"},   // 27% of 1000
                                         {"rh2", "mRNA-sense", "0"}});  // its first share reads as 0
  const std::string versions = slurp(data / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("0.6.2"), std::string::npos) << versions;  // "Version", a no-break space, "MALT"
}

TEST_F(GroupFRuns, Rockhopper) {
  stage_f("rockhopper");
  const std::string summary = slurp(here.path / "data/run1/summary.txt");
  // Cut within its first block's percentages: the search still finds no operon line, so it is not read.
  here.write("data/cut/summary.txt", summary.substr(0, summary.find("ribosomal")));
  here.write("data/bare/summary.txt", "Number of gene-pairs predicted to be part of the same operon: 1\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 Rockhopper reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"wt_1", "rockhopper-mRNA-sense", "270"},
                                 {"wt_1", "rockhopper-rRNA-sense", "50"},
                                 {"mutant", "rockhopper-mRNA-antisense", "40"}});
  auto raw_table = read_table(data / "reportfold_rockhopper.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(raw_table, {{"wt_1", "unannotated", "500"}, {"wt_1", "unaligned", "320"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut/"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("bare/"), std::string::npos) << sources;
}

TEST_F(GroupFRuns, Checkm2) {
  stage_f("checkm2");
  here.write("reportfold_config.yaml", "sp:\n  checkm2:\n    fn: \"*quality_report.tsv\"\n");
  here.write("data/cut/quality_report.tsv", "Name\tCompleteness\n");            // no row
  here.write("data/bad/quality_report.tsv", "name\tCompleteness\nbin.9\t5\n");  // not its header
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 checkm2 reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"bin.1", "checkm2-Completeness", "97.5"},
                                 {"bin.1", "checkm2-Genome_Size", "4.0"},
                                 {"bin.2", "checkm2-Genome_Size", "2100000.0"}});
  auto raw_table = read_table(data / "checkm2.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(raw_table, {{"bin.1", "Completeness_Model_Used", "Neural Network (Specific Model)"},
                                        {"bin.2", "Completeness_Model_Used", "none"},
                                        {"bin.1", "Additional_Notes", ""}});  // a None cell is left out
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("bad/"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cut/"), std::string::npos) << sources;
}

TEST_F(GroupFRuns, Kat) {
  stage_f("kat");
  here.write("data/c.dist_analysis.json", "{\"main_dist\": {\"nb_peaks\": 3}}\n");
  here.write("data/cut.dist_analysis.json", "{\"k\": 27, \"nb_pe");
  here.write("data/none.dist_analysis.json", "{\"gc\": 5, \"coverage\": 7, \"main_dist\": {\"nb_peaks\": 3}}");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 3 kat reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto raw_table = read_table(data / "reportfold_kat.txt");
  ASSERT_EQ(raw_table.size(), 3u);
  module_test::expect_cells(raw_table, {{"a", "kmer_peaks", "2"},
                                        {"a", "mean_kmer_freq", "31.5"},
                                        {"a", "est_genome_size", "5000000"},
                                        {"a", "gc_peaks", "1"},
                                        {"b", "mean_kmer_freq", "12"},
                                        {"b", "gc_peaks", "0"},
                                        {"c", "kmer_peaks", "3"},
                                        {"c", "est_genome_size", "0"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut.dist"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("none.dist"), std::string::npos) << sources;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("id=\"kat-first\""), std::string::npos);
}

TEST_F(GroupFRuns, FastqScreen) {
  stage_f("fastq_screen");
  const std::string report = slurp(here.path / "data/sampleA/reads_screen.txt");
  here.write("data/cut/cut_screen.txt", report.substr(0, report.find("Human")));  // headers only
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 fastq_screen reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(
      gs, {{"sampleA", "fastq_screen-total_reads", "1000"}, {"sampleB", "fastq_screen-total_reads", "2000"}});
  auto raw_table = read_table(data / "fastq_screen.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  // 2.9 % of 1,000 reads hit no library: 28.999... in floating point, truncated; 45 % of 2,000: 900.
  EXPECT_NE(raw_table["sampleA"]["No hits"].find("'counts': {'one_hit_one_library': 28}"), std::string::npos)
      << raw_table["sampleA"]["No hits"];
  EXPECT_NE(raw_table["sampleB"]["No hits"].find("'counts': {'one_hit_one_library': 900}"), std::string::npos);
  EXPECT_NE(raw_table["sampleA"]["Klebsiella"].find("'one_hit_one_library': 90.0"), std::string::npos);
  EXPECT_NE(raw_table["sampleB"]["Mouse"].find("'bisulfite_percentages': {'original_top_strand': 25.0"),
            std::string::npos)
      << raw_table["sampleB"]["Mouse"];
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut_screen"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("0.15.3"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("id=\"fastq_screen-stats\""), std::string::npos);
}

TEST_F(GroupFRuns, Trimmomatic) {
  stage_f("trimmomatic");
  // Samples are named after the input reads, which the tool lists on the line after its first;
  // a first line with the inputs names the sample by them.
  std::string log = slurp(here.path / "data/single.trimmomatic.log");
  log.replace(log.find(" r1.fq r1.trimmed.fq"), 20, " single.fq single.trimmed.fq");
  here.write("data/single.trimmomatic.log", log);
  std::string named = log;
  named.replace(0, named.find("Quality encoding"), "TrimmomaticSE: -threads 1 in_reads.fq out.fq\n");
  here.write("data/named.trimmomatic.log", named);
  // Two runs of the same file name in two folders are two samples.
  const std::string pairs = slurp(here.path / "data/paired.trimmomatic.log");
  fs::remove(here.path / "data/paired.trimmomatic.log");
  for (const char* run : {"runA", "runB"}) {
    std::string own = pairs;
    own.replace(own.find(" r1.fq r2.fq"), 12, std::string(" ") + run + "_R1.fq " + run + "_R2.fq");
    here.write(std::string("data/") + run + "/trimmomatic.log", own);
  }
  here.write("data/cut.trimmomatic.log", log.substr(0, log.find("Input Reads")));
  here.write("data/bad.trimmomatic.log", "TrimmomaticSE: Started\nInput Reads: many Surviving: 1\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 4 trimmomatic logs"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("replaced"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 4u);
  module_test::expect_cells(gs, {{"single", "trimmomatic-dropped_pct", "6.25"},
                                 {"runA_R1", "trimmomatic-dropped_pct", "1.3"},
                                 {"runB_R1", "trimmomatic-dropped_pct", "1.3"},
                                 {"in_reads", "trimmomatic-dropped_pct", "6.25"}});
  auto raw_table = read_table(data / "reportfold_trimmomatic.txt");
  ASSERT_EQ(raw_table.size(), 4u);
  module_test::expect_cells(raw_table, {{"single", "input_reads", "2000"},
                                        {"single", "surviving", "1875"},
                                        {"runA_R1", "input_read_pairs", "2000"},
                                        {"runA_R1", "forward_only_surviving", "378"},
                                        {"runB_R1", "reverse_only_surviving_pct", "4.95"}});
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("Trimmomatic: Surviving Reads"), std::string::npos);
}

TEST_F(GroupFRuns, Skewer) {
  stage_f("skewer");
  const std::string log = slurp(here.path / "data/pairs/sk-trimmed.log");
  here.write("data/cut/sk-trimmed.log", log.substr(0, log.find(">> started")));  // version only
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 Skewer reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto raw_table = read_table(data / "reportfold_skewer.txt");
  ASSERT_EQ(raw_table.size(), 1u);
  // Named by the folder as the search found it, the path under the analysis folder included.
  ASSERT_TRUE(raw_table.count("data/pairs")) << raw_table.begin()->first;
  auto& pairs = raw_table["data/pairs"];
  EXPECT_EQ(pairs["r_short_filtered"], "136");
  EXPECT_EQ(pairs["r_empty_filtered"], "135");
  EXPECT_EQ(pairs["r_avail"], "1729");
  EXPECT_EQ(pairs["r_trimmed"], "510");
  EXPECT_EQ(pairs["r_untrimmed"], "1219");
  EXPECT_EQ(pairs["r_processed"], "2000");  // "2000 read pairs processed"
  EXPECT_EQ(pairs["pct_avail"], "86.45");   // 1,729 of 2,000
  auto gs = read_table(data / "reportfold_general_stats.txt");
  EXPECT_EQ(gs["data/pairs"]["skewer-pct_trimmed"].substr(0, 7), "29.4968");  // 510 of 1,729
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut/"), std::string::npos) << sources;
  EXPECT_NE(slurp(data / "reportfold_software_versions.txt").find("0.2.2"), std::string::npos);
}

TEST_F(GroupFRuns, Hicup) {
  stage_f("hicup");
  here.write("reportfold_config.yaml", "sp:\n  hicup/html:\n    fn: \"*.HiCUP_summary_report.html\"\n");
  here.write("data/HiCUP_summary_report_cut.txt", "File\tTotal_Reads_1\tTotal_Reads_2\n");
  here.write("data/HiCUP_summary_report_bad.txt", "file\tValid_Pairs\nlibZ\t5\n");
  here.write("data/HiCUP_summary_report_run9.tsv", "File\tValid_Pairs\nlibY\t5\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 hicup reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"libA_1_2", "hicup-Valid_Pairs", "6000.0"},
                                 {"libA_1_2", "hicup-Percentage_Uniques", "25.0"},  // 75 % unique: 25 % duplicates
                                 {"libA_1_2", "hicup-Percentage_Ditags_Passed_Through_HiCUP", "45.0"},
                                 {"libB", "hicup-Percentage_Valid", "87.5"},
                                 {"libB", "hicup-Percentage_Uniques", ""}});  // nan: no share
  auto raw_table = read_table(data / "reportfold_hicup.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(raw_table, {{"libA_1_2", "Percentage_Uniques", "75.0"},
                                        {"libA_1_2", "Duplicate_Read_Pairs", "1500.0"},
                                        {"libB", "Duplicate_Read_Pairs", "-1000.0"},  // Valid_Pairs "-" counts as 0
                                        {"libB", "Ditag_Type", "trans"}});
  const std::string versions = slurp(data / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("0.9.2"), std::string::npos) << versions;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor : {"id=\"hicup-truncating\"", "id=\"hicup-deduplication\""})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

TEST_F(GroupFRuns, Sompy) {
  stage_f("sompy");
  here.write("reportfold_config.yaml", "sp:\n  sompy:\n    fn: \"*.stats.csv\"\n");
  here.write("data/cut.stats.csv", ",type,total.truth,total.query,tp\n0,indels,40,38");  // row cut short
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 4 sompy reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto combined = read_table(data / "sompy_combined.txt");
  ASSERT_EQ(combined.size(), 2u);
  module_test::expect_cells(combined, {{"tumour1", "tp", "210.0"},      // the records row, the last of another type
                                       {"tumour2", "recall", "0.9"}});  // "SNVs" is no SNV type
  auto indel = read_table(data / "sompy_indel.txt");
  ASSERT_EQ(indel.size(), 1u);
  EXPECT_EQ(indel["tumour1"]["fn"], "10.0");
  auto snv = read_table(data / "sompy_snv.txt");
  ASSERT_EQ(snv.size(), 1u);
  module_test::expect_cells(snv, {{"tumour1", "precision", "0.947368421"}, {"tumour1", "total.truth", "200.0"}});
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut.stats"), std::string::npos) << sources;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  for (const char* anchor :
       {"id=\"sompy-sompy-combined-table\"", "id=\"sompy-sompy-indel-table\"", "id=\"sompy-sompy-snv-table\""})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
}

TEST_F(GroupFRuns, Afterqc) {
  stage_f("afterqc");
  const std::string report = slurp(here.path / "data/runA/reads.fq.json");
  here.write("data/cut/reads.fq.json", report.substr(0, report.find("total_bases")));
  here.write("data/none/reads.fq.json", "{\"allow_mismatch_in_poly\": 2}\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 afterqc reports"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse AfterQC JSON: 'data/cut/reads.fq.json'"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("AfterQC JSON did not have a 'summary' or 'afterqc_main_summary' key"), std::string::npos);
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"runA", "afterqc-pct_good_bases", "80.0"},
                                 {"runA", "afterqc-readlen", "150.0"},
                                 {"runB", "afterqc-pct_good_bases", "25.0"},
                                 {"runB", "afterqc-total_reads", "2000.0"}});
  auto raw_table = read_table(data / "afterqc.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  EXPECT_EQ(raw_table["runA"]["bad_reads_with_polyX"], "3.0");
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut/"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("none/"), std::string::npos) << sources;
}

TEST_F(GroupFRuns, Optitype) {
  stage_f("optitype");
  here.write("data/cut_result.tsv", "\tA1\tA2\tB1\tB2\tC1\tC2\tReads\tObjective\n");  // no value line
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 optitype reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto gs = read_table(data / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"patient1_result", "optitype-A1", "A*02:01"},
                                 {"patient1_result", "optitype-C2", "C*07:02"},
                                 {"patient1_result", "optitype-Reads", "1234.0"},  // trimmed before reading
                                 {"patient2_result", "optitype-B1", "B*44:02"}});  // Windows line ends
  auto raw_table = read_table(data / "reportfold_optitype.txt");
  ASSERT_EQ(raw_table.size(), 2u);
  module_test::expect_cells(
      raw_table, {{"patient1_result", "Objective", "1180.52"}, {"patient2_result", "Objective", "None"}});  // nan
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("cut_result"), std::string::npos) << sources;
}

TEST_F(GroupFRuns, Hifiasm) {
  stage_f("hifiasm");
  here.write("data/cut/hifiasm.log", "[M::ha_analyze_count] lowest: count[4] = 1210\n[M::ha_hist_line]     2");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 1 hifiasm reports"), std::string::npos) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  auto raw_table = read_table(data / "reportfold_hifiasm_report.txt");
  ASSERT_EQ(raw_table.size(), 1u);
  // The cut log gives no histogram and so replaces nothing; the first block alone is read.
  auto& h = raw_table["hifiasm"];
  EXPECT_EQ(h["2"], "812");
  EXPECT_EQ(h["3"], "97");
  EXPECT_EQ(h["7"], "30");
  EXPECT_EQ(h["1"], "52000");  // after a bar cut at the log's width
  EXPECT_EQ(h["6"], "140");    // after a bar of two stars
  const std::string versions = slurp(data / "reportfold_software_versions.txt");
  EXPECT_NE(versions.find("0.19.8-r603"), std::string::npos) << versions;
  EXPECT_EQ(versions.find("9.9.9"), std::string::npos) << versions;  // after the histogram
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("id=\"hifiasm-kmer-section\""), std::string::npos);
}

// Each module's General Statistics columns as the page gets them (titles, descriptions, ranges,
// formats, suffixes, shared keys, hidden columns and colour scales, each of its kind and in the
// module's order), and its sections that carry a heading and a description at most.
TEST_F(GroupFRuns, ColumnsAndTextSectionsAsTheModulesGiveThem) {
  for (const char* module : {"methurator", "adapterremoval", "malt", "clipandmerge", "rockhopper", "checkm2",
                             "fastq_screen", "trimmomatic", "skewer", "hicup", "afterqc", "optitype"})
    module_test::stage_from(kGroupFFixtures, module, here.path / "data" / module);
  here.write("reportfold_config.yaml",
             "sp:\n  methurator:\n    fn: \"*.methurator.yml\"\n  checkm2:\n    fn: \"*quality_report.tsv\"\n"
             "  hicup/html:\n    fn: \"*.HiCUP_summary_report.html\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const Json saved = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  const std::pair<const char*, const char*> modules[] = {
      {"methurator", R"j({
        "saturation_pct": {"title": "Saturation",
            "description": "CpG sequencing saturation (percentage of theoretical maximum CpGs detected)",
            "suffix": "%", "max": 100, "min": 0, "scale": "RdYlGn"},
        "asymptote": {"title": "Asymptote", "description": "Theoretical maximum number of CpG sites (model estimate)",
                      "format": "{:,.0f}", "scale": "BuPu"},
        "total_cpgs": {"title": "CpGs", "description": "Total number of CpG sites detected at full sequencing depth",
                       "format": "{:,.0f}", "scale": "Greens"},
        "total_reads": {"title": "Reads", "description": "Total number of reads in the BAM file",
                        "format": "{:,.0f}", "scale": "Blues", "hidden": true}})j"},
      // The collapsed share is offered once any settings file collapsed.
      {"adapterremoval", R"j({
        "percent_aligned": {"title": "% Trimmed", "description": "% trimmed reads", "max": 100, "min": 0,
                            "suffix": "%", "scale": "RdYlGn-rev", "shared_key": "percent_aligned"},
        "aligned_total": {"title": "M Reads Trimmed", "description": "Total trimmed reads (millions)", "min": 0,
                          "scale": "PuBu", "shared_key": "read_count"},
        "percent_collapsed": {"title": "% Collapsed", "description": "% collapsed reads", "max": 100, "min": 0,
                              "suffix": "%", "scale": "RdYlGn-rev", "shared_key": "percent_aligned"},
        "percent_discarded": {"title": "% Discarded", "description": "% discarded reads", "max": 100, "min": 0,
                              "suffix": "%", "scale": "RdYlGn-rev", "shared_key": "percent_discarded"}})j"},
      {"malt", R"j({
        "Taxonomic assignment success": {"title": "% Tax assigned",
            "description": "Percentage of mapped reads assigned to a taxonomic node", "suffix": "%", "max": 100,
            "scale": "RdYlGn"},
        "Assig. Taxonomy": {"title": "Tax assigned", "description": "Number of reads assigned to a Taxonomic node",
                            "scale": "Greens", "shared_key": "read_count", "hidden": true},
        "Mappability": {"title": "% Metagenomic Mapped", "description": "Percentage of mapped reads", "suffix": "%",
                        "max": 100, "scale": "RdYlGn"},
        "Total reads": {"title": "Mapped", "description": "Number of mapped reads", "scale": "PuBu",
                        "shared_key": "read_count"},
        "Num. of queries": {"title": "Reads", "description": "Number of reads in sample", "scale": "Purples",
                            "shared_key": "read_count"}})j"},
      {"clipandmerge", R"j({
        "percentage": {"title": "% Merged", "description": "Percentage of reads merged", "min": 0, "max": 100,
                       "suffix": "%", "scale": "Greens", "format": "{:,.2f}"}})j"},
      {"rockhopper", R"j({
        "mRNA-sense": {"title": "CDS Reads", "description": "Reads aligned to coding regions", "min": 0,
                       "scale": "Blues", "shared_key": "read_count"},
        "mRNA-antisense": {"title": "CDS Reads (a/s)", "description": "Antisense reads aligned to coding regions",
                           "min": 0, "scale": "Blues", "shared_key": "read_count", "hidden": true},
        "rRNA-sense": {"title": "rRNA Reads", "description": "Reads aligned to rRNA", "min": 0, "scale": "Blues",
                       "shared_key": "read_count"}})j"},
      {"checkm2", R"j({
        "Completeness": {"title": "Predicted Completeness",
                         "description": "The percentage of MAG length relative to predicted total MAG length.",
                         "min": 0, "max": 100, "suffix": "%", "scale": "YlGn"},
        "Contamination": {"title": "Predicted Contamination",
            "description": "The length of the contaminating portion relative to the expected genome length.",
            "min": 0, "suffix": "%", "format": "{:,.2f}", "scale": "YlOrRd"},
        "Genome_Size": {"title": "Genome Size", "description": "The predicted size of the genome", "scale": "YlGn",
                        "hidden": true}})j"},
      // No headers: one default column per value the reports give (each library, no hits, the total).
      {"fastq_screen", R"j({"Human": {}, "Klebsiella": {}, "Mouse": {}, "PhiX": {}, "No hits": {},
                           "total_reads": {}})j"},
      {"trimmomatic", R"j({
        "dropped_pct": {"title": "% Dropped", "description": "% Dropped reads", "max": 100, "min": 0, "suffix": "%",
                        "scale": "OrRd"}})j"},
      {"skewer", R"j({
        "pct_trimmed": {"title": "% Trimmed", "description": "% of reads trimmed", "scale": "RdYlGn-rev",
                        "max": 100, "min": 0, "suffix": "%"}})j"},
      {"hicup", R"j({
        "Deduplication_Read_Pairs_Uniques": {"title": "Unique", "description": "Unique Di-Tags", "min": 0,
                                             "scale": "PuRd", "shared_key": "read_count"},
        "Paired_Read_1": {"title": "Pairs Aligned", "description": "Paired Alignments", "min": 0, "scale": "PuRd",
                          "shared_key": "read_count"},
        "Percentage_Ditags_Passed_Through_HiCUP": {"title": "Passed",
            "description": "Percentage Di-Tags Passed Through HiCUP", "max": 100, "min": 0, "suffix": "%",
            "scale": "YlGn"},
        "Percentage_Mapped": {"title": "Aligned", "description": "Percentage of Paired Alignments", "max": 100,
                              "min": 0, "suffix": "%", "scale": "YlGn"},
        "Percentage_Uniques": {"title": "Dups", "description": "Percent Duplicate Di-Tags", "max": 100, "min": 0,
                               "suffix": "%", "scale": "YlGn-rev"},
        "Percentage_Valid": {"title": "Valid", "description": "Percent Valid Pairs", "max": 100, "min": 0,
                             "suffix": "%", "scale": "YlGn"},
        "Valid_Pairs": {"title": "Valid", "description": "Valid Pairs", "min": 0, "scale": "PuRd",
                        "shared_key": "read_count"}})j"},
      {"afterqc", R"j({
        "pct_good_bases": {"title": "% Good Bases", "description": "Percent Good Bases", "max": 100, "min": 0,
                           "suffix": "%", "scale": "BuGn"},
        "good_reads": {"title": "M Good Reads", "description": "Good Reads (millions)", "min": 0, "scale": "GnBu",
                       "shared_key": "read_count"},
        "total_reads": {"title": "M Total Reads", "description": "Total Reads (millions)", "min": 0,
                        "scale": "Blues", "shared_key": "read_count"},
        "readlen": {"title": "Read Length", "description": "Read Length", "min": 0, "suffix": " bp",
                    "format": "{:,.0f}", "scale": "YlGn"}})j"},
      {"optitype", R"j({
        "A1": {"title": "HLA-A1", "description": "First HLA-A allele", "scale": false},
        "B1": {"title": "HLA-B1", "description": "First HLA-B allele", "scale": false},
        "C1": {"title": "HLA-C1", "description": "First HLA-C allele", "scale": false},
        "A2": {"title": "HLA-A2", "description": "Second HLA-A allele", "scale": false, "hidden": true},
        "B2": {"title": "HLA-B2", "description": "Second HLA-B allele", "scale": false, "hidden": true},
        "C2": {"title": "HLA-C2", "description": "Second HLA-C allele", "scale": false, "hidden": true},
        "Reads": {"title": "Reads", "description": "Number of reads covering the HLA", "scale": "YlGnBu",
                  "hidden": true, "format": "{:,.0f}"},
        "Objective": {"title": "Objective Score",
                      "description": "Score of the objective function for the prediction.", "scale": "BuGn",
                      "hidden": true}})j"},
  };
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  // The page gives each heading an id of its own: the first of the aligner's sections shares its
  // anchor with the module's own heading.
  module_test::expect_text_sections(page, {{"hicup-truncating", "Read Truncation", ""},
                                           {"hicup-mapping", "Read Mapping", ""},
                                           {"hicup-filtering", "Read Pair Filtering", ""},
                                           {"hicup-deduplication", "De-Duplication & Di-Tag Separation", ""},
                                           {"malt-1", "Metagenomic Mappability", "<p>Number of mapped reads.</p>"},
                                           {"malt-taxonomic-success", "Taxonomic assignment success",
                                            "<p>Shows the number of mapped reads assigned to a taxonomic node.</p>"}});
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
