/*
 * Follows contig names through the annotation and back. The first two tests write the renamed
 * contigs with their table, read the table again and feed both functions malformed input. The last
 * one places a table and two detector results in a sample folder, runs the import and expects the
 * user's names in the detections. The table's path comes from contig_name_table() on both sides,
 * so writer and reader agree on where it lies.
 */
#include "ready/contig_names.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "orvan/base/error.hpp"
#include "ready/detector_catalogue.hpp"
#include "ready/detector_import.hpp"
#include "ready_support.hpp"

namespace orvan::engine {
namespace {

using ready_testing::slurp;
using ready_testing::spit;
using ready_testing::TempDir;

// Assemblers' names exceed the annotation program's 37 bytes and may hold "|": the annotation is
// given short names and the table leads back to the user's.
TEST(ContigNames, AnnotationInputTakesShortNamesAndTheTableKeepsTheUsers) {
  TempDir dir;
  const auto contigs = dir.path / "filtered.fasta";
  // The first header has a description after a space and a sequence over two lines; the second has
  // bars in its name. Below, the description appears in neither output, the line breaks of the
  // sequence are kept and the bars survive in the table.
  spit(contigs,
       ">NODE_17_length_111681_cov_0.635253_ID_2827 depth=1.2x\nACGT\nAC\n"
       ">gi|0|ref|CP000649.1|\nGGGG\n");
  const auto renamed = dir.path / "annotation.fasta";
  const auto table = contig_name_table(dir.path);
  write_annotation_contigs(contigs, renamed, table);
  EXPECT_EQ(slurp(renamed), ">contig_1\nACGT\nAC\n>contig_2\nGGGG\n");
  EXPECT_EQ(slurp(table),
            "annotation_name\tinput_name\ncontig_1\tNODE_17_length_111681_cov_0.635253_ID_2827\n"
            "contig_2\tgi|0|ref|CP000649.1|\n");
  auto names = read_contig_names(table);
  // The size is asserted before the lookup, because operator[] would add an empty entry for a name
  // that is not there.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names["contig_2"], "gi|0|ref|CP000649.1|");
}

TEST(ContigNames, MissingTableIsEmptyAndAMalformedOneIsRefused) {
  TempDir dir;
  EXPECT_TRUE(read_contig_names(dir.path / "absent.tsv").empty());
  // In order: an empty file, a row without the heading line, a row with a single column, and a
  // short name given twice, which could lead back to two different contigs.
  for (const char* text : {"", "contig_1\tx\n", "annotation_name\tinput_name\ncontig_1\n",
                           "annotation_name\tinput_name\ncontig_1\ta\ncontig_1\tb\n"}) {
    spit(dir.path / "bad.tsv", text);
    EXPECT_THROW(read_contig_names(dir.path / "bad.tsv"), base::Error) << text;
  }
  // Sequence before the first header belongs to no contig, so there is no name to give it.
  spit(dir.path / "headless.fasta", "ACGT\n>a\nAC\n");
  EXPECT_THROW(write_annotation_contigs(dir.path / "headless.fasta", dir.path / "o.fasta", dir.path / "t.tsv"),
               base::Error);
}

// The detectors that read the annotation's contigs name them as the user's file does, as the
// marker finder (which reads the filtered contigs) already does.
TEST(ContigNames, DetectionsOnAnnotatedContigsNameTheUsersContigs) {
  TempDir dir;
  const auto sample = dir.path;
  std::filesystem::create_directories(sample / "03_annotation");
  // The import gets only the sample folder, so the table has to be in place there before it runs.
  spit(contig_name_table(sample / "03_annotation"),
       "annotation_name\tinput_name\ncontig_1\tNODE_17_length_111681_cov_0.635253_ID_2827\n"
       "contig_2\tgi|0|ref|CP000649.1|\n");
  std::filesystem::create_directories(sample / "04_arg_detection/card");
  // The two detectors report different contigs, contig_2 here and contig_1 below, so a mix-up
  // between them would show in the results.
  spit(sample / "04_arg_detection/card/S1_card.tsv",
       "#FILE\tSEQUENCE\tSTART\tEND\tSTRAND\tGENE\t%COVERAGE\t%IDENTITY\nf\tcontig_2\t1\t9\t+\tblaX\t100\t100\n");
  std::filesystem::create_directories(sample / "04_arg_detection/cardmatch");
  spit(sample / "04_arg_detection/cardmatch/S1_cardmatch.txt",
       "ORF_ID\tContig\tCut_Off\tBest_Hit_ARO\tModel_type\tDrug Class\tNudged\n"
       "contig_1_3 # 1 # 9\tcontig_1\tPerfect\tA\tprotein homolog model\tx\tn/a\n");
  // The import adds to a document that already has its lists and one entry per screening stage, so
  // these are prepared first.
  nlohmann::json stages = nlohmann::json::array();
  for (const auto& name : screening_stage_names("fasta")) stages.push_back({{"id", name}});
  nlohmann::json document{{"files", nlohmann::json::array()},
                          {"detections", nlohmann::json::array()},
                          {"stages", stages},
                          {"summary", nlohmann::json::object()}};
  import_detector_tables(sample, "S1", document);
  std::map<std::string, std::string> contig_of;
  // Keeps one contig per tool, which is enough because each table has a single row. A tool without
  // a detection would give an empty name below and fail the comparison.
  for (const auto& d : document["detections"]) contig_of[d["evidence"]["tool"]] = d["location"]["contig"];
  EXPECT_EQ(contig_of["contigscreen"], "gi|0|ref|CP000649.1|");
  EXPECT_EQ(contig_of["cardmatch"], "NODE_17_length_111681_cov_0.635253_ID_2827");
}

}  // namespace
}  // namespace orvan::engine
