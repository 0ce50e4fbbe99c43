// The variant toolkit's reports: which reader a text goes to, the read-count, VariantEval and
// recalibration readers, samples by folder, and the whole program on the fixtures.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

// Objects of nlohmann::json keep their keys sorted, so the expected values need not follow the
// order in which a reader adds its keys.
nlohmann::json plain(const Json& j) { return config::testing::sorted(j); }

// A ">>" line sets the section for the ">>>" lines below it. The first wild type count stands
// before any such line and is taken as disjoint, so the total is 4 + 5 = 9. The count "12a"
// becomes 0, and the last two total lines, one without a tab and one with a leading space, leave
// 12 in place.
TEST(GatkReadCounts, SectionsAndTotals) {
  const Json r = gatk_parse_analyze_saturation_mutagenesis(
      ">>>Wild type:\t4\n"
      "Total Reads:\t 12 \t\n"
      ">>Reads in overlapping pairs evaluated together:\t9\n"
      ">>>Wild type:\t5\n"
      ">>>Mate ignored:\t12a\n"
      ">>Reads in disjoint pairs evaluated separately:\t3\n"
      ">>>Called variants:\t2\n"
      "Total Reads:\n"
      " Total Reads:\t99\n");
  EXPECT_EQ(plain(r), nlohmann::json::parse(R"({"wt_reads_disjoint": 4, "total_reads": 12, "overlapping_pairs": 9,
      "wt_reads_overlapping": 5, "mate_ignored_overlapping": 0, "disjoint_pairs": 3, "called_variants_disjoint": 2,
      "wt_total_reads": 9, "variants_total_reads": 2, "filtered_reads": 0})"));
  // A known label with an unreadable number still counts as found: it gives 0, and the derived
  // totals are added.
  EXPECT_EQ(plain(gatk_parse_analyze_saturation_mutagenesis("Total Reads:\t12a\n")),
            nlohmann::json::parse(
                R"({"total_reads": 0, "wt_total_reads": 0, "variants_total_reads": 0, "filtered_reads": 0})"));
  // Without a known label followed by a tab the result stays empty, with no zero totals either.
  EXPECT_TRUE(gatk_parse_analyze_saturation_mutagenesis("Total Reads: 5\nOther:\t3\n").empty());
}

TEST(GatkVariantEval, RowsByNoveltyAndFilter) {
  // The header has eight words. Rows one or two words short are still read: "novel called"
  // supplies novel_titv 1.5, and "known filtered 4 3 2 1" supplies known_sites as well as the SNP,
  // insertion and deletion counts, in place of the 8 and 98 in the rows above.
  const Json r = gatk_parse_varianteval(
      "Novelty nEvalVariants\nall 5\n"  // before any table: skipped
      "#:GATKTable:CountVariants:x\n"
      "Name Novelty nEvalVariants\nall 7\n"  // a header of another word: no rows
      "#:GATKTable:CountVariants:x\n"
      "Novelty Filter nEvalVariants nSNPs nInsertions nDeletions tiTvRatio compRate\n"
      "all raw 10 8 1 x 2.5 50\n"
      "novel called 99 98 97 96 1.5\n"
      "known filtered 4 3 2 1\n"
      "known filtered 5 6 7\n"  // three words fewer than the header: skipped
      "known filtered 4\n");
  EXPECT_EQ(plain(r), nlohmann::json::parse(R"({"eval_variants": 10, "snps": 3, "insertions": 2, "deletions": 1,
      "titv_ratio": 2.5, "comp_rate": 50.0, "novel_titv": 1.5, "known_sites": 4})"));
  // Filter leads this header, so its values choose the key: filtered, called, and raw for the
  // plain titv_ratio. Above, Novelty leads, and the called row gives no called_titv. The ratio inf
  // is expected as null.
  const Json f = gatk_parse_varianteval(
      "#:GATKTable:TiTv:x\nFilter Novelty tiTvRatio\nfiltered x 1.25\ncalled y 1.5\nraw z inf\n");
  EXPECT_EQ(plain(f), nlohmann::json::parse(R"({"filtered_titv": 1.25, "called_titv": 1.5, "titv_ratio": null})"));
}

TEST(GatkRecalibration, LastRowOfEachTable) {
  // The second "#:GATKTable:" line names the table, and that name prefixes each key. The row "7 8"
  // is shorter than the header, so the row before it counts as the last: 1e5 turns into a number
  // and NaN into null, while "null " stays text with its space.
  const Json r = gatk_parse_base_recalibrator(
      "#:GATKTable:3:2:%d:%d:%d:;\n#:GATKTable:Quantized:Quality quantization map\n"
      "QualityScore\tCount\tQuantizedScore\n1\t2\t3\n1e5\tNaN\tnull \n7\t8\n");
  EXPECT_EQ(plain(r), nlohmann::json::parse(R"({"Quality quantization map_QualityScore": 100000.0,
      "Quality quantization map_Count": null, "Quality quantization map_QuantizedScore": "null "})"));
  EXPECT_TRUE(gatk_parse_base_recalibrator("#:SENTIEON_QCAL_TABLE:\nArgument\tV\n").empty());
  // No table name precedes this header, so the keys begin with a bare underscore.
  EXPECT_EQ(plain(gatk_parse_base_recalibrator("#:SENTIEON_QCAL_TABLE:\nRecalTable\tV\na\tnull\n")),
            nlohmann::json::parse(R"({"_RecalTable": "a", "_V": "null"})"));
}

class GatkRun : public GroupATest {};

TEST_F(GatkRun, ReaderChosenByMarkersAndSamplesByFolder) {
  // This text carries the markers of two readers; the read counts win, so no eval_variants appears
  // for the sample "one".
  found("gatk", "one/a.txt", "Total Reads:\t5\n#:GATKTable:CountVariants:x\nNovelty nEvalVariants\nall 3\n");
  found("gatk", "two/b.txt", "#:GATKTable:CountVariants:x\nNovelty tiTvRatio\nnovel 2.0\n");
  found("gatk", "two/c.txt", "#:GATKTable:CompOverlap:x\nNovelty tiTvRatio\nknown 1.0\n");  // same folder
  found("gatk", "three/d.txt", "nothing of the kind\n");
  LogRecorder logs;
  GatkModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 2u);
  EXPECT_EQ(m.sample_data.at("one")["total_reads"], 5);
  EXPECT_FALSE(m.sample_data.at("one").contains("eval_variants"));
  EXPECT_EQ(plain(m.sample_data.at("two")), nlohmann::json::parse(R"({"known_titv": 1.0})"));  // replaced whole
  EXPECT_EQ(logs.at(LogLevel::Debug).back(), "Duplicate sample name found! Overwriting: two");
  EXPECT_EQ(rep().data_sources["GATK"]["all_sections"].size(), 3u);  // by file name; d.txt none
  // The number counts samples, not files: three reports were read, but two of them share a folder.
  EXPECT_NE(std::find(logs.at(LogLevel::Info).begin(), logs.at(LogLevel::Info).end(), "Found 2 gatk reports"),
            logs.at(LogLevel::Info).end());
  // Samples alone bring no section: total_reads and known_titv are stored, yet the report gets
  // none.
  EXPECT_TRUE(rep().sections.empty());
}

// The text is one that the module reads when it is found under "gatk", as b.txt shows above, so
// only the key of the match can lead to the missing samples.
TEST_F(GatkRun, EmbeddedPatternsKeysAreNotItsOwn) {
  {
    // The block gives the report lock back before run() starts.
    std::unique_lock lock(report::REPORT().lock);
    rep().register_file_match("gatk/varianteval",
                              {(here.path / "x.grp").string(), here.path.string(), "gatk/varianteval"});
  }
  here.write("x.grp", "#:GATKTable:CountVariants:x\nNovelty tiTvRatio\nnovel 2.0\n");
  GatkModule m;
  EXPECT_EQ(m.run(), "ModuleNoSamplesFound");
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
