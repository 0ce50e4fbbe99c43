// The "annotwell" stage with the real annotation program: a FASTA sample run through the ready
// chain with the engine's own command line, the other programs being the fake tool. The stage
// completes with every output the engine expects, its contigs file holds the sample's contigs,
// and the contig-based detectors then read that file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "../ready/chain_fixture.hpp"
#include "orvan/base/fastx.hpp"
#include "ready/contig_names.hpp"
#include "ready/detector_run.hpp"
#include "ready/stage_plan.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::ChainFixture;
using ready_testing::ScopedEnv;
using ready_testing::slurp;

const fs::path kAnnotwellProgram = ORVAN_BINARY_DIR "/bin/annotwell";
const fs::path kProfileMaker = ORVAN_BINARY_DIR "/bin/rrnaprofile";
const fs::path kAnnotatedReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
const fs::path kKaptiveAssembly =
    fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples/inexact_match.fasta.gz";

std::map<std::string, std::string> sequences_of(const fs::path& path) {
  std::map<std::string, std::string> out;
  auto reader = base::FastxReader::open(path);
  base::SeqRecord r;
  while (reader.next(r)) out[r.name.substr(0, r.name.find(' '))] = r.seq;
  return out;
}

// A bacterial rRNA profile file for the rRNA step (a 5S model of a random molecule, which the
// sample does not carry), made by the profile maker.
void make_rrna_profile(const fs::path& folder) {
  std::mt19937 rng(5);
  std::string molecule, copies;
  for (int i = 0; i < 119; ++i) molecule += "ACGT"[rng() % 4];
  for (int c = 0; c < 4; ++c) copies += ">c" + std::to_string(c) + "\n" + molecule + "\n";
  ready_testing::spit(folder / "ref.fa", ">r\n" + molecule + "\n");
  ready_testing::spit(folder / "copies.fa", copies);
  const std::string command = kProfileMaker.string() + " --name 5S_rRNA --reference " + (folder / "ref.fa").string() +
                              " --copies " + (folder / "copies.fa").string() + " -o " + (folder / "bac.hmm").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
}

void run_annotation_stage(const std::string& sample_text) {
  ChainFixture f("fasta", 1);
  ready_testing::spit(f.inputs[0], sample_text);
  f.request.ready_pipeline->tools["annotwell"] = ready_testing::tool_for(kAnnotwellProgram);
  make_rrna_profile(f.databases / "rrnaseek");
  f.save_request();
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  ScopedEnv report("READY_FAKE_REPORT", ready_testing::fixture("taxsorter_pure.report").string());
  ScopedEnv output("READY_FAKE_OUTPUT", ready_testing::fixture("taxsorter_contigs.out").string());

  const PipelineOutputs outputs = plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  const auto stage =
      std::find_if(f.run.stages.begin(), f.run.stages.end(), [](const auto& s) { return s.name == "annotwell"; });
  ASSERT_NE(stage, f.run.stages.end());
  ASSERT_EQ(stage->status, "completed") << stage->error.value_or("");
  const fs::path out = f.sample_folder / "03_annotation" / "annotwell";
  for (const char* ext : {"fna", "faa", "ffn", "gff", "tbl", "txt", "fsa", "tsv"}) {
    EXPECT_TRUE(fs::is_regular_file(out / (std::string("S1.") + ext))) << ext;
  }
  // Neither the submission tool nor the CRISPR finder is configured: no GenBank or Sequin file.
  EXPECT_FALSE(fs::exists(out / "S1.gbk"));
  EXPECT_NE(slurp(out / "S1.gff").find("\tCDS\t"), std::string::npos);
  EXPECT_NE(slurp(out / "S1.gff").find("locus_tag=ARG_00001"), std::string::npos);
  // The contigs file holds the filtered contigs, under the names the table gives them, cleaned
  // to upper case.
  auto filtered = sequences_of(outputs.filtered_contigs);
  auto annotated = sequences_of(outputs.annotated_contigs);
  ASSERT_EQ(annotated.size(), filtered.size());
  std::map<std::string, std::string> annotation_name;
  for (const auto& [given, input] : read_contig_names(contig_name_table(f.sample_folder / "03_annotation"))) {
    annotation_name[input] = given;
  }
  ASSERT_EQ(annotation_name.size(), filtered.size());
  for (auto& [name, seq] : filtered) {
    std::transform(seq.begin(), seq.end(), seq.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_TRUE(annotated[annotation_name[name]] == seq) << name;
  }

  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs);
  const std::string contigs = display_path(outputs.annotated_contigs);
  for (const char* detector : {"contigscreen", "cardmatch"}) {
    auto arguments = f.call_of(detector).arguments();
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), contigs), arguments.end()) << detector;
  }
}

TEST(AnnotwellStage, DemoReferenceThroughTheReadyChain) {
  if (!fs::exists(kAnnotwellProgram) || !fs::exists(kProfileMaker) || !fs::exists(kAnnotatedReference))
    GTEST_SKIP() << "annotwell, the profile maker or the demo reference not available";
  run_annotation_stage(slurp(kAnnotatedReference));
}

TEST(AnnotwellStage, KlebsiellaAssemblyThroughTheReadyChain) {
  if (!fs::exists(kAnnotwellProgram) || !fs::exists(kProfileMaker) || !fs::exists(kKaptiveAssembly))
    GTEST_SKIP() << "annotwell, the profile maker or the Klebsiella assembly not available";
  // The assembler's long contig names exceed the 37 characters the annotation allows; the
  // sample is given short ones, as an assembly named for submission has.
  auto reader = base::FastxReader::open(kKaptiveAssembly);
  base::SeqRecord r;
  std::string renamed;
  int count = 0;
  while (reader.next(r)) renamed += ">contig_" + std::to_string(++count) + "\n" + r.seq + "\n";
  run_annotation_stage(renamed);
}

}  // namespace
}  // namespace orvan::engine
