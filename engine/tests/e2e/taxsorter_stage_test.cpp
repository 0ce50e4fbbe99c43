// The "taxsorter" stage with the real classifier: the engine's own command line, run through
// the stage runner on the demo read pair against the demo classification database, gives a
// report from which the engine calls the dominant taxon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../ready/chain_fixture.hpp"
#include "ready/stage_commands.hpp"
#include "runner/stage_runner.hpp"
#include "taxonomy/taxonomy_call.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::ChainFixture;
using ready_testing::slurp;

const fs::path kClassifier = ORVAN_BINARY_DIR "/bin/taxsorter";
const fs::path kDemoDatabase = ORVAN_BINARY_DIR "/bin/taxsorter-demodb";
const fs::path kReads1 = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";
const fs::path kReads2 = "/usr/share/unicycler-data/sample_data/short_reads_2.fastq.gz";
const fs::path kContigs = "/usr/share/unicycler-data/sample_data/reference.fasta";

// A fixture whose taxsorter entries are the real classifier and a freshly written demo database.
void use_real_classifier(ChainFixture& f) {
  const std::string build = kDemoDatabase.string() + " " + (f.databases / "taxsorter").string();
  ASSERT_EQ(std::system(build.c_str()), 0);
  f.request.ready_pipeline->tools["taxsorter"] = ready_testing::tool_for(kClassifier);
  f.save_request();
}

TEST(TaxsorterStage, RealClassifierOnTheDemoPair) {
  if (!fs::exists(kClassifier) || !fs::exists(kDemoDatabase) || !fs::exists(kReads1))
    GTEST_SKIP() << "taxsorter, its demo database writer or the demo reads not available";
  ChainFixture f;
  use_real_classifier(f);

  SamplePaths paths(f.sample_folder, "S1");
  fs::create_directories(paths.qc / "taxsorter");
  const StageCommand stage = taxsorter_command(*f.request.ready_pipeline, paths, 2, {kReads1, kReads2});
  run_stage(f.run, "S1", stage.name, stage.arguments, stage.expected_outputs, {}, stage.stdout_file, std::nullopt);
  ASSERT_EQ(f.run.stages.back().status, "completed");

  const auto rows = parse_taxonomy_output(slurp(paths.taxsorter_report()));
  const auto call = taxonomy_call_from_reads(rows);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->genus, "Orvanella");
  EXPECT_EQ(call->name, "Orvanella prima");
  EXPECT_EQ(call->basis, "reads");
  EXPECT_DOUBLE_EQ(call->classified_fraction, 1.0);

  // One line per read pair, with the scientific names the command line asks for.
  const std::string lines = slurp(paths.taxsorter_output());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 50200);
  EXPECT_NE(lines.find("\tOrvanella prima (taxid 9011)\t"), std::string::npos);
}

// A FASTA sample: one input, no "--paired"; the call comes from the contig bases of the
// per-sequence output.
TEST(TaxsorterStage, RealClassifierOnTheDemoContigs) {
  if (!fs::exists(kClassifier) || !fs::exists(kDemoDatabase) || !fs::exists(kContigs))
    GTEST_SKIP() << "taxsorter, its demo database writer or the demo contigs not available";
  ChainFixture f("fasta", 1);
  use_real_classifier(f);
  SamplePaths paths(f.sample_folder, "S1");
  fs::create_directories(paths.qc / "taxsorter");
  const StageCommand stage = taxsorter_command(*f.request.ready_pipeline, paths, 1, {kContigs});
  EXPECT_EQ(stage.arguments.size(), 11u);
  run_stage(f.run, "S1", stage.name, stage.arguments, stage.expected_outputs, {}, stage.stdout_file, std::nullopt);
  ASSERT_EQ(f.run.stages.back().status, "completed");

  const auto rows = parse_taxonomy_output(slurp(paths.taxsorter_report()));
  const std::string lines = slurp(paths.taxsorter_output());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
  const auto call = taxonomy_call_from_contigs(rows, lines);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->genus, "Orvanella");
  EXPECT_EQ(call->basis, "contig_bases");
  EXPECT_EQ(call->name, "Orvanella prima");  // the largest plasmid
}

}  // namespace
}  // namespace orvan::engine
