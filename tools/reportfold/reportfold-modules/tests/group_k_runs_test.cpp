// The whole program on each group K module's fixtures, checked in the data folder's tables; a
// truncated or malformed file of each format is skipped and the run still succeeds.

#include "group_k_support.hpp"

namespace orvan::reportfold::modules::group_k_test {
namespace {

class GroupKRuns : public module_test::RunsTest {
 protected:
  GroupKRuns() : RunsTest(kGroupKFixtures) {}
};

using module_test::has;

TEST_F(GroupKRuns, KeysWithoutEmbeddedPatternsFindNothing) {
  stage("metaphlan");
  stage("pairtools");
  const Ran ran = run();
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found ")) << ran.err;
}

TEST_F(GroupKRuns, Metaphlan) {
  stage("metaphlan", "  metaphlan:\n    fn: \"*_profile.txt\"\n");
  // Cut inside its first clade line: a sample without rows.
  const std::string profile = whole("gut1/gut1_profile.txt");
  here.write("data/cut/cut_profile.txt", profile.substr(0, profile.find("k__Bacteria\t2") + 12));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 3 metaphlan reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 3u);
  // Species totals: E. coli 40 + 90.25 over S. thermophilus 45.5 + 9.75 and the unclassified 14.5.
  module_test::expect_cells(s, {{"gut1_profile", "metaphlan-% Escherichia_coli", "40.0"},
                                {"gut2_profile", "metaphlan-% Escherichia_coli", "90.25"},
                                {"gut1_profile", "metaphlan-% Top", "100.0"},
                                {"cut_profile", "metaphlan-% Top", "0.0"}});
  EXPECT_TRUE(has(sources(), "cut_profile.txt"));
  // The section's anchor is the module's: its heading takes the next free id, and its link follows.
  EXPECT_TRUE(has(page(), "<h2 id=\"metaphlan\">"));
  EXPECT_TRUE(has(page(), "<h3 id=\"metaphlan-1\">Top taxa"));
  EXPECT_TRUE(has(page(), "Escherichia_coli, Streptococcus_thermophilus, unclassified"));
}

TEST_F(GroupKRuns, Biobambam2) {
  stage("biobambam2");
  // Cut inside its data line: found by its header, but no sample.
  const std::string metrics = whole("libB/metrics.txt");
  here.write("data/libC/metrics.txt", metrics.substr(0, metrics.find("lib2\t+800") + 6));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 biobambam2 reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // libA's metrics were written by the tool itself (make_fixtures.sh): the duplicate share is the
  // one it printed, 3 of 7 reads.
  const std::string tool_made = whole("libA/metrics.txt");
  const std::size_t row = tool_made.find("\nlib1\t");
  ASSERT_NE(row, std::string::npos);
  std::size_t at = row;
  for (int field = 0; field < 7; ++field) at = tool_made.find('\t', at + 1);  // PERCENT_DUPLICATION
  EXPECT_NEAR(std::stod(s["libA"]["biobambam2-pct_dup"]), std::stod(tool_made.substr(at + 1)) * 100, 1e-4);
  EXPECT_EQ(s["libB"]["biobambam2-pct_dup"], "12.5");
  auto raw = read_table(data() / "biobambam2.txt");
  ASSERT_EQ(raw.size(), 2u);
  module_test::expect_cells(raw, {{"libA", "library", "lib1"},
                                  {"libA", "total_reads", "7"},
                                  {"libA", "dup_reads", "3"},
                                  {"libB", "total_reads", "800"},
                                  {"libB", "dup_reads", "100"}});
  EXPECT_FALSE(has(local(sources()), "libC"));
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "biobambam2"));
}

TEST_F(GroupKRuns, Bclconvert) {
  stage("bclconvert");
  // A quality table cut inside its first row: too few fields, so no sample of its own.
  here.write("data/run2/Reports/Demultiplex_Stats.csv", "SampleID,Lane,# Reads\nS9,1,5");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 bclconvert samples")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // Two lanes of S1: 2000 clusters, 1700 with the perfect index; the quality table's 300000
  // bases with 230000 at Q30 and a quality sum of 10.5 million.
  module_test::expect_cells(s, {{"S1", "bclconvert-clusters", "2000"},
                                {"S1", "bclconvert-percent_perfect_index_reads", "85.0"},
                                {"S1", "bclconvert-yield", "300000"},
                                {"S1", "bclconvert-mean_quality", "35.0"},
                                {"S2", "bclconvert-percent_perfect_index_reads", "100.0"},
                                {"S2", "bclconvert-mean_quality", "30.0"}});
  auto raw = read_table(data() / "bclconvert_bysample.txt");
  ASSERT_EQ(raw.size(), 2u);
  module_test::expect_cells(
      raw,
      {{"S1", "one_mismatch_index_reads", "230"}, {"S1", "yield_q30", "230000"}, {"S2", "index", "GGGGTTTT-AACCAACC"}});
  EXPECT_FALSE(raw.count("Undetermined"));
}

TEST_F(GroupKRuns, Multivcfanalyzer) {
  stage("multivcfanalyzer");
  // A summary cut inside its metrics: not JSON, logged and skipped.
  const std::string summary = whole("batch2/MultiVCFAnalyzer.json");
  here.write("data/cut/MultiVCFAnalyzer.json", summary.substr(0, summary.find("modern1") + 10));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 4 multivcfanalyzer reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 4u);
  module_test::expect_cells(s, {{"ancient1", "multivcfanalyzer-SNP Calls (all)", "200"},
                                {"ancient1", "multivcfanalyzer-Heterozygous SNP alleles (percent)", "25.0"},
                                {"ancient2", "multivcfanalyzer-Heterozygous SNP alleles (percent)", "NA"},
                                {"modern1", "multivcfanalyzer-SNP Calls (hom)", "990.0"}});
  auto raw = read_table(data() / "reportfold_multivcfanalyzer.txt");
  ASSERT_EQ(raw.size(), 4u);
  module_test::expect_cells(raw, {{"ancient3", "SNP Calls (all)", "90"},
                                  {"ancient3", "SNP Calls (hom)", ""},
                                  {"ancient1", "coverage (fold)", "12.5"}});
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "0.85.2"));
  EXPECT_TRUE(has(page(), "Summary metrics from MultiVCFAnalyzer."));
  EXPECT_TRUE(has(page(), "rfz-section-mvcf-barplot"));
}

TEST_F(GroupKRuns, Slamdunk) {
  stage("slamdunk");
  // Cut inside its first data row: too few fields.
  const std::string summary = whole("run1/summary.txt");
  here.write("data/run2/summary.txt", summary.substr(0, summary.find("filtered/pulse1") + 40));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 Slamdunk reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  module_test::expect_cells(s, {{"pulse1", "slamdunk-retained", "8250"}, {"chase1", "slamdunk-counted", "8800"}});
  auto raw = read_table(data() / "reportfold_slamdunk.txt");
  ASSERT_EQ(raw.size(), 2u);
  module_test::expect_cells(raw, {{"chase1", "multimapper", "540"}, {"pulse1", "sequenced", "10000"}});
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "0.4.3"));
}

TEST_F(GroupKRuns, Ccs) {
  stage("ccs");
  // A text report cut inside its first line's label, and a JSON report cut inside its attributes.
  here.write("data/cellC/cellC.ccs_report.txt", "ZMWs generating CCS");
  const std::string json = whole("cellB/cellB.ccs_reports.json");
  here.write("data/cellD/cellD.ccs_reports.json", json.substr(0, json.find("zmw_passed_yield")));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 ccs reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  module_test::expect_cells(s, {{"cellA", "ccs-zmw_pct_passed_yield", "62.0"},
                                {"cellB", "ccs-zmw_pct_passed_yield", "75.0"},
                                {"cellB", "ccs-zmw_input", "2000.0"}});
  auto raw = read_table(data() / "ccs.txt");
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_TRUE(has(raw["cellA"]["attributes"],
                  "{'name': 'Lacking full passes', 'id': 'filtered_too_few_passes', "
                  "'value': 300}"))
      << raw["cellA"]["attributes"];
  EXPECT_EQ(raw["cellB"]["version"], "6.4.0");
  EXPECT_FALSE(has(local(sources()), "cellC"));
  EXPECT_FALSE(has(local(sources()), "cellD"));
}

TEST_F(GroupKRuns, Lima) {
  stage("lima");
  // A summary cut inside its first label, and a counts table cut inside its first row.
  here.write("data/run2/demux2.lima.summary", "ZMWs above all thresholds");
  const std::string table = whole("run1/demux1.lima.counts");
  here.write("data/run2/demux2.lima.counts", table.substr(0, table.find("bc1001") + 3));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 lima summary reports")) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 lima counts reports")) << ran.err;
  auto counts = read_table(data() / "reportfold_lima_counts.txt");
  ASSERT_EQ(counts.size(), 2u);
  module_test::expect_cells(counts, {{"bc1001--bc1001", "Counts", "250"}, {"bc1002--bc1002", "MeanScore", "90.25"}});
  auto summary = read_table(data() / "reportfold_lima_summary.txt");
  ASSERT_EQ(summary.size(), 1u);
  const auto& row = summary.begin()->second;
  EXPECT_EQ(row.at("ZMWs above all thresholds"), "{'count': 850, 'percentage': 85.0}");
  EXPECT_EQ(row.at("Below min score"), "{'C': {'Below min score': {'count': 100, 'percentage': 67.0}}}");
  EXPECT_FALSE(has(local(sources()), "demux2.lima.summary"));
  EXPECT_TRUE(has(sources(), "demux2.lima.counts"));  // a table without rows is still a source
  EXPECT_TRUE(has(page(), "Per sample or per barcode statistics from Lima."));
}

TEST_F(GroupKRuns, Fgbio) {
  stage("fgbio");
  // A histogram cut inside its header: read, but no rows.
  here.write("data/umi/patient2.family_sizes.txt", "family_size	count	fraction	fraction_gt_or_eq_family_size");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 groupreadsbyumi reports")) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 errorratebyreadposition reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 1u);
  // 50 errors over 25000 bases.
  EXPECT_EQ(s["patient1.error_rate_by_read_position"]["fgbio-error_rate"], "0.2");
  auto raw = read_table(data() / "fgbio_umi.txt");
  ASSERT_EQ(raw.size(), 1u);
  module_test::expect_cells(raw, {{"patient1", "1", "500"}, {"patient1", "3", "200"}});
  EXPECT_TRUE(has(sources(), "patient2.family_sizes.txt"));
}

TEST_F(GroupKRuns, Varscan2) {
  stage("varscan2");
  // A log cut after its banner and settings: no counts, but its settings make a sample of the folder.
  const std::string log = whole("tumour1/tumour1.snp.log");
  here.write("data/tumour3/tumour3.snp.log", log.substr(0, log.find("Min reads2")));
  here.write("data/tumour4/tumour4.snp.log", log.substr(0, log.find("Min coverage")));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 3 VarScan2 reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 3u);
  module_test::expect_cells(s, {{"tumour1", "varscan2-variant_reported_snps", "1000"},
                                {"tumour2", "varscan2-variant_reported_indels", "90"},  // named by its folder
                                {"tumour3", "varscan2-variant_reported_snps", ""}});
  auto raw = read_table(data() / "reportfold_varscan2_summary.txt");
  module_test::expect_cells(raw, {{"tumour1", "variant_total_failed", "200"},
                                  {"tumour1", "variant_snps_failed", "50"},
                                  {"tumour2", "min_var_freq", "0.1"},
                                  {"tumour3", "min_coverage", "8"}});
  EXPECT_FALSE(raw.count("tumour4"));
}

TEST_F(GroupKRuns, Pairtools) {
  stage("pairtools", "  pairtools:\n    fn: \"*.stats.txt\"\n");
  // Cut before its trans count: logged and skipped.
  const std::string stats_file = whole("hic/hic1.stats.txt");
  here.write("data/hic/hic3.stats.txt", stats_file.substr(0, stats_file.find("trans")));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 pairtools reports")) << ran.err;
  EXPECT_TRUE(has(ran.err, "hic3 is missing important metrics")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // hic1 was written by the tool itself on ten hand-made pairs (make_fixtures.sh): its duplicate
  // share is the one the tool's own summary gives, and the bands hold the cis pairs by the
  // distances written there (400 bp, 2.4 kb, 14 kb, 58 kb and 1.5 Mb).
  EXPECT_EQ(s["hic1"]["pairtools-total"], "10");
  EXPECT_NEAR(std::stod(s["hic1"]["pairtools-frac_dups"]), 0.125 * 100, 1e-9);
  EXPECT_TRUE(has(whole("hic/hic1.stats.txt"), "summary/frac_dups\t0.125\n"));
  EXPECT_NEAR(std::stod(s["hic1"]["pairtools-frac_cis"]), 5.0 / 7 * 100, 1e-9);
  module_test::expect_cells(s, {{"hic2", "pairtools-frac_mapped", "100.0"}, {"hic2", "pairtools-frac_dups", "10.0"}});
  auto raw = read_table(data() / "reportfold_pairtools.txt");
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw["hic1"]["pair_types"], "{'UU': 6, 'RU': 1, 'NU': 1, 'NN': 1, 'DD': 1}");
  EXPECT_EQ(raw["hic1"]["cis_dist"],
            "{'cis: 0-1000bp': 1, 'cis: 1-2Kb': 0, 'cis: 2-4Kb': 1, 'cis: 4-10Kb': 0, 'cis: 10-20Kb': 1, "
            "'cis: 20-40Kb': 0, 'cis: >40Kb': 2, 'trans': 2}");
  EXPECT_EQ(raw["hic2"]["cis_dist"], "None");
  EXPECT_FALSE(has(local(sources()), "hic3"));
}

TEST_F(GroupKRuns, Happy) {
  stage("happy");
  // A summary cut inside its second row: that row is a length mismatch, logged and skipped.
  const std::string summary = whole("bench/callsetA.summary.csv");
  here.write("data/bench/callsetB.summary.csv", summary.substr(0, summary.find("INDEL,PASS") + 20));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 5 happy reports")) << ran.err;
  EXPECT_TRUE(has(ran.err, "CSV row length mismatch: 5 vs 10")) << ran.err;
  auto snp = read_table(data() / "reportfold_happy_snp_data.txt");
  ASSERT_EQ(snp.size(), 2u);
  const auto& pass = snp.rbegin()->second;
  EXPECT_EQ(snp.rbegin()->first.substr(snp.rbegin()->first.size() - 9), "_SNP_PASS");
  EXPECT_EQ(pass.at("METRIC.Recall_snp"), "0.97");
  EXPECT_EQ(pass.at("TRUTH.TOTAL_snp"), "5000.0");
  auto indel = read_table(data() / "reportfold_happy_indel_data.txt");
  ASSERT_EQ(indel.size(), 3u);  // A's two rows and B's first
  EXPECT_TRUE(has(page(), "Summary of INDEL variant benchmarking results."));
  EXPECT_TRUE(has(page(), "rfz-section-happy-snp-plot"));
}

TEST_F(GroupKRuns, Eigenstratdatabasetools) {
  stage("eigenstratdatabasetools");
  // A coverage document cut inside its second sample: not JSON, skipped.
  const std::string doc = whole("geno/ancients_eigenstrat_coverage.json");
  here.write("data/geno/cut_eigenstrat_coverage.json", doc.substr(0, doc.find("ind2")));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 3 eigenstratdatabasetools reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 3u);
  module_test::expect_cells(s, {{"ind1", "eigenstratdatabasetools-Covered_Snps", "512345"},
                                {"ind2", "eigenstratdatabasetools-Total_Snps", "1233013"}});
  auto raw = read_table(data() / "eigenstratdatabasetools.txt");
  EXPECT_EQ(raw["ind1"]["Coverage_fraction"], "0.4155");
  const std::string versions = slurp(data() / "reportfold_software_versions.txt");
  EXPECT_TRUE(has(versions, "1.1.0")) << versions;
  EXPECT_FALSE(has(local(sources()), "cut_eigenstrat"));
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_k_test
