// The whole program on each group G module's fixtures (written from the tools' formats): the data
// folder's General Statistics, raw data and sources hold the fixtures' values, and a damaged file
// of each format is skipped (release pass only: the readers are covered by
// group_g_test.cpp in both passes).

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

const fs::path kGroupGFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_g";

class GroupGRuns : public GroupCTest {
 protected:
  void stage_g(const std::string& module) {
    fs::create_directories(here.path / "data");
    fs::copy(kGroupGFixtures / module, here.path / "data", fs::copy_options::recursive);
  }
  fs::path data() const { return here.path / "out/reportfold_data"; }
};

TEST_F(GroupGRuns, Star) {
  stage_g("star");
  // A summary cut before its first value and a count table cut inside its summary rows.
  const std::string log = slurp(here.path / "data/sampleA/Log.final.out");
  here.write("data/cutA/Log.final.out", log.substr(0, log.find("Number of input reads")));
  const std::string genes = slurp(here.path / "data/sampleA/ReadsPerGene.out.tab");
  here.write("data/cutB/ReadsPerGene.out.tab", genes.substr(0, genes.find("geneA") - 3));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 reports and 1 gene count files"), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"sampleA", "star-uniquely_mapped_percent", "90.0"},
                                 {"sampleA", "star-mapped_percent", "93.0"},
                                 {"sampleB", "star-uniquely_mapped_percent", "50.0"}});  // carriage-return line ends
  auto table = read_table(data() / "reportfold_star.txt");
  ASSERT_EQ(table.size(), 2u);
  module_test::expect_cells(table, {{"sampleA", "total_reads", "100000.0"}, {"sampleA", "mapped", "93000.0"}});
  // 5,000 unmapped split 1 : 4 : 0 by the three shares.
  module_test::expect_cells(table, {{"sampleA", "unmapped_mismatches", "1000"},
                                    {"sampleA", "unmapped_tooshort", "4000"},
                                    {"sampleA", "unmapped_other", "0"},
                                    {"sampleA", "num_noncanonical_splices", "5.0"},
                                    {"sampleB", "uniquely_mapped", "50000.0"},
                                    {"sampleB", "unmapped_other", ""}});  // no input-read line
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  EXPECT_NE(sources.find("ReadsPerGene.out.tab"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cut"), std::string::npos) << sources;
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("id=\"star_alignments\""), std::string::npos);
  EXPECT_NE(html.find("id=\"star_summary\""), std::string::npos);
  EXPECT_NE(html.find("id=\"star_geneCounts\""), std::string::npos);
}

TEST_F(GroupGRuns, Picard) {
  stage_g("picard");
  // A metrics file cut inside its header line: no table in it.
  const std::string dups = slurp(here.path / "data/s1.markdup.metrics.txt");
  here.write("data/cut/s9.markdup.metrics.txt", dups.substr(0, dups.find("LIBRARY") + 20));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 4 picard reports"), std::string::npos) << ran.err;
  auto dup = read_table(data() / "reportfold_picard_dups.txt");
  ASSERT_EQ(dup.size(), 2u);
  EXPECT_EQ(dup["s1"]["PERCENT_DUPLICATION"], "0.1");
  EXPECT_EQ(dup["s1"]["ESTIMATED_LIBRARY_SIZE"].substr(0, 7), "4660.79");
  EXPECT_EQ(dup["s1"]["READS_UNMAPPED"], "25.0");
  // s2 names no INPUT= file: its file name, cleaned by the default rules.
  EXPECT_EQ(dup["s2"]["PERCENT_DUPLICATION"], "0.25");
  auto align = read_table(data() / "reportfold_picard_align.txt");
  ASSERT_EQ(align.size(), 2u);
  module_test::expect_cells(align, {{"s3", "CATEGORY", "PAIR"},
                                    {"s3", "PF_READS_ALIGNED", "950.0"},
                                    {"s4", "PCT_PF_READS_ALIGNED", "0.8"}});  // carriage-return line ends
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  module_test::expect_cells(
      gs, {{"s3", "picard-PCT_PF_READS_ALIGNED", "0.95"}, {"s1", "picard-PERCENT_DUPLICATION", "0.1"}});
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("s9"), std::string::npos);
  const std::string html = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("id=\"picard-markduplicates\""), std::string::npos);
  EXPECT_NE(html.find("id=\"picard-alignmentsummary\""), std::string::npos);
}

TEST_F(GroupGRuns, Rseqc) {
  stage_g("rseqc");
  // A statistics report cut before its numbers, and a TIN summary of its header alone.
  here.write("data/cut/s9.bam_stat.txt", "Proper-paired reads map to different chrom:");
  here.write("data/cut/s9.summary.txt", "image\tTIN(mean)\tTIN(median)\tTIN(stdev)\n");
  // Inner distance bins parted by no-break spaces read as those parted by blanks.
  here.write("data/nbsp/s8.inner_distance_freq.txt", "h\n10\u00a015\u00a00.25\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  // Ten kinds of the one sample: the position-based duplication table is found by the built-in
  // pattern, without a user pattern under the module's key.
  EXPECT_EQ(ran.err.find("Found 10 rseqc reports"), std::string::npos) << ran.err;
  auto dups = read_table(data() / "rseqc_read_dups.txt");
  module_test::expect_cells(dups, {{"s1", "1", "8456.0"}, {"s1", "3", "311.0"}});
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  EXPECT_EQ(gs["s1"]["rseqc-proper_pairs"], "1200.0");
  auto tin = read_table(data() / "rseqc_tin.txt");
  EXPECT_EQ(tin.begin()->second["TIN"], "72.4");
  EXPECT_EQ(read_table(data() / "rseqc_bam_stat.txt")["s1"]["unique_percent"], "0.0");
  EXPECT_EQ(read_table(data() / "rseqc_gene_body.txt")["s1"]["pct_2"], "0.07");
  EXPECT_EQ(read_table(data() / "rseqc_inner_distance.txt")["s1"]["12"], "0.03");
  EXPECT_EQ(read_table(data() / "rseqc_inner_distance.txt")["s8"]["12"], "0.25");
  EXPECT_EQ(read_table(data() / "rseqc_read_gc.txt")["s1"]["52"], "90.0");
  EXPECT_EQ(read_table(data() / "rseqc_junction_annotation.txt")["s1"]["partial_novel_junctions"], "120.0");
  EXPECT_EQ(read_table(data() / "rseqc_junction_saturation.txt")["s1"]["z_3"], "180.0");
  // The report's lines each give their own label, the two read layouts in quotes included.
  const std::string inferred = slurp(data() / "rseqc_infer_experiment.txt");
  EXPECT_EQ(inferred.substr(0, inferred.find('\n')),
            "Sample\tfraction_of_reads_failed_to_determine\tfraction_of_reads_explained_by_1++,1--,2+-,2-+"
            "\tfraction_of_reads_explained_by_1+-,1-+,2++,2--");
  auto inferred_table = read_table(data() / "rseqc_infer_experiment.txt");
  module_test::expect_cells(inferred_table, {{"s1", "fraction_of_reads_failed_to_determine", "0.0172"},
                                             {"s1", "fraction_of_reads_explained_by_1++,1--,2+-,2-+", "0.4903"},
                                             {"s1", "fraction_of_reads_explained_by_1+-,1-+,2++,2--", "0.4925"}});
  // Each row of the table under its own name, the header and the rules of equals signs giving none.
  auto distribution = read_table(data() / "rseqc_read_distribution.txt");
  ASSERT_EQ(distribution["s1"].size(), 8u);
  module_test::expect_cells(distribution, {{"s1", "cds_exons_bases", "33302033.0"},
                                           {"s1", "cds_exons_tags_kb", "2.7"},
                                           {"s1", "5'utr_exons_bases", "5395086.0"},
                                           {"s1", "3'utr_exons_bases", "6395086.0"},
                                           {"s1", "3'utr_exons_tags_kb", "1.41"},
                                           {"s1", "intron_other_exons_bases", "1000000.0"},
                                           {"s1", "intron_other_exons_tags_kb", "2.0"}});
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("s9"), std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("RSeQC"), std::string::npos);
}

TEST_F(GroupGRuns, Vcftools) {
  stage_g("vcftools");
  here.write("data/cut/other.TsTv.count", "ALT_ALLELE_COUNT\tN_Ts\tN_T");  // cut in its header
  // Keys in the fewest digits that read back, with no exponent, however large the value.
  here.write("data/big/big.TsTv.count", "ALT_ALLELE_COUNT\tN_Ts\tN_Tv\tTs/Tv\n1e23\t0\t0\t1.5\n1e-7\t0\t0\t2\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 4 vcftools reports"), std::string::npos) << ran.err;
  // Sample names are the file names as the default cleaning rules leave them.
  auto count = read_table(data() / "vcftools_tstv_by_count.txt");
  module_test::expect_cells(count, {{"cohort.TsTv.count", "1", "2.4"},
                                    {"cohort.TsTv.count", "2", "2.0"},
                                    {"big.TsTv.count", "100000000000000000000000", "1.5"},
                                    {"big.TsTv.count", "0.0000001", "2.0"}});
  auto qual = read_table(data() / "vcftools_tstv_by_qual.txt");
  EXPECT_EQ(qual["cohort.TsTv.qual"]["10.5"], "2.31");
  EXPECT_EQ(qual["cohort.TsTv.qual"].count("30"), 0u);  // an infinite ratio is dropped
  auto summary = read_table(data() / "vcftools_tstv_summary.txt");
  EXPECT_EQ(summary["cohort.TsTv"]["Ts"], "1220.0");
  EXPECT_FALSE(fs::exists(data() / "reportfold_general_stats.txt"));
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("other"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("relatedness2"), std::string::npos) << sources;
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("id=\"vcftools\""), std::string::npos);
}

TEST_F(GroupGRuns, Peddy) {
  stage_g("peddy");
  const std::string sex = slurp(here.path / "data/trio/trio.sex_check.csv");
  // A sex check cut inside its second row (that row is one cell short) and one without a sample
  // column (logged); neither is a data source.
  here.write("data/cut/cut.sex_check.csv", sex.substr(0, sex.find("dad1") - 1));
  here.write("data/bad/bad.het_check.csv", "name,het_ratio\nx,0.2\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(ran.err.find("Could not find sample name in Peddy output"), std::string::npos) << ran.err;
  // Three samples, three pairs and the background.
  EXPECT_EQ(ran.err.find("Found 7 peddy reports"), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  module_test::expect_cells(gs, {{"child1", "peddy-ancestry-prediction", "EUR"},
                                 {"mom1", "peddy-ancestry-prob_het_check", "0.8833"},
                                 {"mom1", "peddy-sex_het_ratio", "0.4105"},
                                 {"mom1", "peddy-error_sex_check", "False"},  // the check's error, turned round
                                 {"dad1", "peddy-error_sex_check", "True"},
                                 {"mom1", "peddy-predicted_sex_sex_check", "male"},
                                 {"child1", "peddy-family_id", "FAM01"}});
  auto table = read_table(data() / "reportfold_peddy.txt");
  module_test::expect_cells(table, {{"dad1-child1", "rel_ped_check", "0.5012"},
                                    {"dad1-mom1", "ibs0_ped_check", "0.0622"},
                                    {"child1", "het_count_het_check", "10122.0"},
                                    {"child1", "hom_alt_count_sex_check", "5712.0"}});
  EXPECT_EQ(table.count("background_pca"), 1u);
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  EXPECT_NE(sources.find("trio.peddy.ped"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("cut.sex_check"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("bad.het_check"), std::string::npos) << sources;
}

TEST_F(GroupGRuns, Sylphtax) {
  stage_g("sylphtax");
  // Profiles are found only through the user's pattern.
  here.write("reportfold_config.yaml", "sp:\n  sylphtax:\n    fn: \"*.sylphmpa\"\n");
  const std::string profile = slurp(here.path / "data/sampleA.sylphmpa");
  // Cut inside the column header: no clade line, so nothing; a damaged one with no tab.
  here.write("data/sampleC.sylphmpa", profile.substr(0, profile.find("clade_name") + 6));
  here.write("data/sampleD.sylphmpa", "s__Escherichia coli 48.0\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 sylphtax reports"), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  // Every clade line counts, whatever its rank: the domain's 100 is the largest, the sum capped.
  // Samples are the file names as the default cleaning rules leave them.
  module_test::expect_cells(gs, {{"sampleA.sylphmpa", "sylphtax-top_species_pct", "100.0"},
                                 {"sampleA.sylphmpa", "sylphtax-top_n_sum", "100.0"},
                                 {"sampleB.sylphmpa", "sylphtax-top_species_pct", "48.0"},
                                 {"sampleB.sylphmpa", "sylphtax-top_n_sum", "79.5"}});
  auto table = read_table(data() / "sylphtax.txt");
  EXPECT_EQ(table["sampleB.sylphmpa"]["top_n_sum"], "79.5");
  const std::string sources = slurp(data() / "reportfold_sources.txt");
  EXPECT_EQ(local(sources).find("sampleC"), std::string::npos) << sources;
  EXPECT_EQ(local(sources).find("sampleD"), std::string::npos) << sources;
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  EXPECT_NE(page.find("sylphtax_top_taxa"), std::string::npos);
  EXPECT_NE(page.find("Top Taxa"), std::string::npos);
}

TEST_F(GroupGRuns, CellrangerArc) {
  stage_g("cellranger_arc");
  here.write("reportfold_config.yaml", "sp:\n  cellranger_arc:\n    fn: \"summary.html\"\n");
  const std::string page = slurp(here.path / "data/runA/summary.html");
  // Cut inside the document: its script line has no end, so the file is skipped.
  here.write("data/runC/summary.html", page.substr(0, page.find("atac_cells_table")));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 2 cellranger_arc reports"), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 2u);
  module_test::expect_cells(gs, {{"pbmc_A", "cellranger_arc-ATAC_Estimated_number_of_cells", "9875.0"},
                                 {"pbmc_A", "cellranger_arc-ATAC_Fraction_of_high-quality_fragments_in_cells", "68.4"},
                                 {"pbmc_B", "cellranger_arc-GEX_Median_genes_per_cell", "2104.0"}});
  auto table = read_table(data() / "cellranger_arc.txt");
  module_test::expect_cells(table, {{"pbmc_A", "Estimated_number_of_cells", "9850.0"},
                                    {"pbmc_A", "ATAC_Valid_barcodes", "97.8"},
                                    {"pbmc_B", "GEX_Reads_with_TSO", "-"},
                                    {"pbmc_B", "ATAC_TSS_enrichment_score", "8.41"}});
  EXPECT_NE(slurp(data() / "reportfold_software_versions.txt").find("2.0.2"), std::string::npos);
  EXPECT_EQ(local(slurp(data() / "reportfold_sources.txt")).find("runC"), std::string::npos);
}

TEST_F(GroupGRuns, Somalier) {
  stage_g("somalier");
  const std::string pairs = slurp(here.path / "data/cohort/cohort.somalier.pairs.tsv");
  // A pair table cut inside its first row: that row is short and skipped.
  here.write("data/cut/cut.somalier.pairs.tsv", pairs.substr(0, pairs.find("child1") + 20));
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err.find("Found 6 Somalier reports"), std::string::npos) << ran.err;
  auto gs = read_table(data() / "reportfold_general_stats.txt");
  ASSERT_EQ(gs.size(), 6u);
  module_test::expect_cells(gs, {{"child1", "somalier-gt_depth_mean", "31.4"},
                                 {"child1", "somalier-family_id", "FAM01"},
                                 {"mom1", "somalier-gt_depth_sd", "0"},  // not a number: 0
                                 {"child1*dad1", "somalier-relatedness", "0.497"},
                                 {"dad1*mom1", "somalier-hom_concordance", "0.402"}});
  auto table = read_table(data() / "reportfold_somalier.txt");
  module_test::expect_cells(table, {{"child1*mom1", "ibs2", "5302.0"}, {"dad1", "original_pedigree_sex", "male"}});
  EXPECT_FALSE(fs::exists(data() / "reportfold_sources.txt") &&
               slurp(data() / "reportfold_sources.txt").find("somalier") != std::string::npos);
  EXPECT_NE(slurp(here.path / "out/reportfold_report.html").find("somalier-stats"), std::string::npos);
}

// Each module's General Statistics columns as the page gets them (titles, descriptions, ranges,
// formats, suffixes, shared keys, hidden columns and colour scales, each of its kind and in the
// module's order), and its sections that carry a heading and a description only.
TEST_F(GroupGRuns, ColumnsAndTextSectionsAsTheModulesGiveThem) {
  for (const char* module : {"star", "picard", "rseqc", "vcftools", "peddy", "sylphtax", "cellranger_arc", "somalier"})
    module_test::stage_from(kGroupGFixtures, module, here.path / "data" / module);
  here.write("reportfold_config.yaml",
             "sp:\n  sylphtax:\n    fn: \"*.sylphmpa\"\n  cellranger_arc:\n    fn: \"summary.html\"\n");
  const Ran ran = run_reportfold({"data", "--outdir", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const Json saved = Json::parse(slurp(data() / "reportfold_data.json"));
  const std::pair<const char*, const char*> modules[] = {
      {"cellranger_arc", R"j({
        "ATAC_Estimated_number_of_cells": {"title": "ATAC est. cells", "min": 0, "scale": "YlGn"},
        "ATAC_Fraction_of_high-quality_fragments_in_cells": {"title": "ATAC high-qual fragments", "min": 0, "scale": "YlGn"},
        "GEX_Median_genes_per_cell": {"title": "GEX median genes per cell", "min": 0, "scale": "YlGn"}})j"},
      {"sylphtax", R"j({
        "top_n_sum": {"title": "% Top N", "description": "Sum of relative abundances", "scale": "Blues", "format": "{:.2f}", "suffix": "%"},
        "top_species_pct": {"title": "% Top Species", "description": "Relative abundance of the most abundant species", "scale": "Greens", "format": "{:.2f}", "suffix": "%"}})j"},
      {"peddy", R"j({
        "ancestry-prediction": {"title": "Ancestry", "description": "Ancestry Prediction"},
        "ancestry-prob_het_check": {"title": "P(Ancestry)", "description": "Probability predicted ancestry is correct."},
        "error_sex_check": {"title": "Correct Sex", "description": "Displays False if error in sample sex prediction"},
        "family_id": {"title": "Family ID", "hidden": true},
        "predicted_sex_sex_check": {"title": "Sex", "description": "Predicted sex"},
        "sex_het_ratio": {"title": "Sex / Het Ratio"}})j"},
      // No headers: one default column per field of the two tables.
      {"somalier", R"j({
        "X_het": {},
        "X_n": {},
        "expected_relatedness": {},
        "family_id": {},
        "gt_depth_mean": {},
        "gt_depth_sd": {},
        "hets_a": {},
        "hets_ab": {},
        "hets_b": {},
        "hom_alts_a": {},
        "hom_alts_b": {},
        "hom_concordance": {},
        "ibs0": {},
        "ibs2": {},
        "maternal_id": {},
        "n": {},
        "original_pedigree_sex": {},
        "p_middling_ab": {},
        "paternal_id": {},
        "phenotype": {},
        "relatedness": {},
        "sex": {},
        "shared_hets": {},
        "shared_hom_alts": {},
        "x_ibs0": {},
        "x_ibs2": {}})j"},
      {"rseqc", R"j({
        "proper_pairs": {"title": "Proper Pairs", "description": "Proper-paired reads", "scale": "Greens", "format": "{:,.0f}"},
        "TIN": {"title": "TIN", "description": "Transcript Integrity Number (median)", "scale": "Greens", "format": "{:,.1f}"},
        "TIN_stdev": {"title": "TIN stdev", "description": "Transcript Integrity Number standard deviation", "scale": "RdYlGn-rev", "format": "{:,.1f}", "hidden": true}})j"},
      {"picard", R"j({
        "PERCENT_DUPLICATION": {"title": "Duplication", "description": "Mark Duplicates - Percent Duplication", "max": 100, "min": 0, "suffix": "%", "scale": "OrRd"},
        "PCT_PF_READS_ALIGNED": {"title": "% Aligned", "description": "Percent of aligned reads", "max": 100, "min": 0, "suffix": "%", "scale": "RdYlGn"}})j"},
      {"star", R"j({
        "mapped": {"title": "Aligned", "description": "Mapped reads", "scale": "PuRd", "shared_key": "read_count", "hidden": true},
        "mapped_percent": {"title": "Aligned", "description": "% Mapped reads", "suffix": "%", "scale": "PuRd"},
        "multimapped": {"title": "Multimapped", "description": "Multiple mapped reads", "scale": "PuRd", "shared_key": "read_count", "hidden": true},
        "total_reads": {"title": "Total reads", "description": "Number of input reads", "scale": "Blues", "shared_key": "read_count", "hidden": true},
        "uniquely_mapped": {"title": "Uniq aligned", "description": "Uniquely mapped reads", "scale": "YlGn", "shared_key": "read_count", "hidden": true},
        "uniquely_mapped_percent": {"title": "Uniq aligned", "description": "% Uniquely mapped reads", "suffix": "%", "scale": "YlGn"}})j"},
  };
  for (const auto& [module, columns] : modules) module_test::expect_headers(saved, module, columns);
  const std::string page = slurp(here.path / "out/reportfold_report.html");
  module_test::expect_text_sections(
      page, {{"picard-alignmentsummary", "Alignment Summary", "<p>Alignment summary from Picard.</p>"},
             {"star_summary", "Summary Statistics", "<p>Summary statistics from the STAR alignment</p>"},
             {"star_geneCounts", "Gene Counts",
              "<p>Statistics from results generated using <code>--quantMode GeneCounts</code>. The three tabs show "
              "counts for unstranded RNA-seq, counts for the 1st read strand aligned with RNA and counts for the 2nd "
              "read strand aligned with RNA.</p>"}});
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
