// The genome taxonomy summaries: the fixed columns, lines of another width, trimmed cells, genomes
// met twice.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

// Checks how genome taxonomy tables turn into sample data, warnings and a report section. This
// helper builds the input: two given cells, the fillers c2 to c18 and a last cell make 20
// tab-separated cells, so a filler's number is its zero-based column. Files are handed over with
// found() before run(), and the results are then read from the module, the log recorder and the
// report.
std::string gtdbtk_line(const std::string& genome, const std::string& classification, const std::string& last) {
  std::string line = genome + "\t" + classification;
  for (int i = 2; i < 19; ++i) line += "\tc" + std::to_string(i);
  return line + "\t" + last;
}

class GtdbtkRun : public GroupATest {};

TEST_F(GtdbtkRun, FixedColumnsAndLineWidths) {
  const std::string header = gtdbtk_line("user_genome", "classification", "warnings");
  // Just the first line is dropped as the header: its repeat has 20 cells and is stored as a
  // genome. The blank last line counts as one cell and is skipped.
  found("gtdbtk", "a/one.tsv",
        header + "\n" + gtdbtk_line(" g1", "  d__Bacteria;s__X \xC2\xA0", "w") + "\n" + gtdbtk_line("g2", "d__B", "") +
            "\n" +  // the last cell empty: 19 cells once trimmed
            header + "\n" + gtdbtk_line("g3", " ", "N/A \xE2\x80\x83") + "\n\n");
  found("gtdbtk", "b/two.tsv", "header only\n");
  found("gtdbtk", "b/three.tsv", "header\n" + gtdbtk_line("g3", "d__Later", "x"));
  LogRecorder logs;
  GtdbtkModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 3u);
  const Json& g1 = m.sample_data.at(" g1");  // the name keeps its spaces
  EXPECT_EQ(g1["classification"], "d__Bacteria;s__X");
  // The key comes from the fixed column names, since the header line in the file calls this column
  // c2.
  EXPECT_EQ(g1["closest_genome_reference"], "c2");
  EXPECT_EQ(g1["warnings"], "w");
  // Twenty cells less the genome name, which is the key.
  EXPECT_EQ(g1.size(), 19u);
  EXPECT_EQ(m.sample_data.at("user_genome")["classification"], "classification");
  EXPECT_EQ(m.sample_data.at("g3")["classification"], "d__Later");
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);  // "g3", announced
  // In reading order: g2 and the blank line of a/one.tsv, then b/two.tsv, which has nothing after
  // its header.
  EXPECT_EQ(other_warnings(logs.at(LogLevel::Warn)),
            (std::vector<std::string>{"Skipping line with 19 columns instead of 20",
                                      "Skipping line with 1 columns instead of 20", "Skipping file with no data"}));
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: g3"});
  // Three genomes but two sources, so genomes are not counted one by one here.
  EXPECT_EQ(rep().data_sources["GTDB-Tk"]["all_sections"].size(), 2u);
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].anchor, "gtdbtk-taxonomy");
  EXPECT_EQ(rep().sections[0].id, "gtdbtk_taxonomy_table");
  EXPECT_EQ(rep().sections[0].description, "<p>The taxonomy of a MAG as found by GTDB.</p>");
  const Json& headers = rep().general_stats.at(0).headers;
  EXPECT_EQ(headers["AF"]["scale"], "Purples");
  EXPECT_EQ(headers["ANI"]["max"], 100);
  EXPECT_EQ(headers["ANI"]["hidden"], true);
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
