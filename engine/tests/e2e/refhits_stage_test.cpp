// The read-based resistance detector stage with the real refhits: read pairs taken from a demo
// plasmid with a beta-lactamase gene of /usr/share/resfinder planted in it, the beta-lactamase
// genes indexed by refhits itself as the stage's database, and the engine's own command line and
// table import; the other detectors are the fake tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../ready/chain_fixture.hpp"
#include "orvan/base/digest.hpp"
#include "planted_sample.hpp"
#include "ready/detector_import.hpp"
#include "ready/detector_run.hpp"
#include "ready/stage_plan.hpp"

// A namespace of its own: the area's test files are compiled together.
namespace orvan::engine::refhits_stage {
namespace {

namespace fs = std::filesystem;
using planted_sample::imported_document;
using planted_sample::kGenes;
using planted_sample::kReference;
using planted_sample::kSpacer;
using planted_sample::sequence_of;
using ready_testing::ChainFixture;
using ready_testing::ScopedEnv;
using ready_testing::slurp;
using ready_testing::spit;

const fs::path kRefhits = ORVAN_BINARY_DIR "/bin/refhits";

std::string reverse_complement(const std::string& s) {
  std::string out(s.rbegin(), s.rend());
  for (char& c : out) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'N';
  return out;
}

// Error-free 150-base pairs of 350-base fragments, one every 10 bases: about 30x.
void write_pairs(const std::string& genome, const fs::path& r1, const fs::path& r2) {
  constexpr std::size_t kRead = 150, kFragment = 350, kStep = 10;
  const std::string quality(kRead, 'I');
  std::string one, two;
  for (std::size_t start = 0, n = 0; start + kFragment <= genome.size(); start += kStep, ++n) {
    const std::string name = "@p" + std::to_string(n);
    one += name + "/1\n" + genome.substr(start, kRead) + "\n+\n" + quality + "\n";
    two +=
        name + "/2\n" + reverse_complement(genome.substr(start + kFragment - kRead, kRead)) + "\n+\n" + quality + "\n";
  }
  spit(r1, one);
  spit(r2, two);
}

TEST(RefhitsStage, ReadPairSampleThroughTheRealProgram) {
  if (!fs::exists(kRefhits) || !fs::exists(kReference) || !fs::exists(kGenes))
    GTEST_SKIP() << "refhits, the demo reference or the beta-lactamase genes are not available";
  ChainFixture f("fastq_paired", 2);
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  const std::string index = "'" + kRefhits.string() + "' index -i '" + kGenes.string() + "' -o '" +
                            (f.databases / "refhits" / "resfinder").string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(index.c_str()), 0);

  // CTX-M-15 between stop-codon spacers at 3001 of the 8953-base plasmid.
  std::string plasmid = sequence_of(kReference, "NC_016834.1");
  const std::string gene = sequence_of(kGenes, "blaCTX-M-15_1_AY044436");
  ASSERT_FALSE(plasmid.empty());
  ASSERT_FALSE(gene.empty());
  plasmid.insert(3000 - kSpacer.size(), kSpacer + gene + kSpacer);
  PipelineOutputs outputs;
  outputs.trimmed_reads = {f.sample_folder / "01_qc/clean/S1_R1.fastq", f.sample_folder / "01_qc/clean/S1_R2.fastq"};
  write_pairs(plasmid, outputs.trimmed_reads[0], outputs.trimmed_reads[1]);
  f.request.ready_pipeline->tools["refhits"] = Tool{kRefhits, "dev", base::sha256_file(kRefhits)};
  f.save_request();

  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs);
  const auto stage =
      std::find_if(f.run.stages.begin(), f.run.stages.end(), [](const auto& s) { return s.name == "refhits"; });
  ASSERT_NE(stage, f.run.stages.end());
  EXPECT_EQ(stage->status, "completed") << stage->error.value_or("");
  const fs::path table = f.sample_folder / "04_arg_detection/reads_based/S1_refhits.res";
  ASSERT_TRUE(fs::exists(table));
  // The header and one row per reported gene; the one gene is whole, so its row is a call and a
  // detection.
  std::size_t rows = 0;
  {
    std::istringstream in(slurp(table));
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') ++rows;
  }

  nlohmann::json document = imported_document(f.sample_folder, "fastq_paired");
  std::vector<nlohmann::json> found;
  for (const auto& d : document["detections"])
    if (d["evidence"]["tool"] == "refhits") found.push_back(d);
  ASSERT_EQ(found.size(), rows) << slurp(table);
  ASSERT_EQ(found.size(), 1u) << slurp(table);
  const auto& hit = found[0];
  EXPECT_EQ(hit["name"], "blaCTX-M-15_1_AY044436");
  EXPECT_EQ(hit["nature"], "read_mapping");
  EXPECT_EQ(hit["category"], "AMR");
  const auto& metrics = hit["evidence"]["metrics"];
  ASSERT_EQ(metrics.size(), 3u) << metrics.dump();
  std::map<std::string, double> values;
  for (const auto& m : metrics) values[m["key"].get<std::string>()] = m["value"].get<double>();
  EXPECT_DOUBLE_EQ(values["template_identity"], 100.0) << metrics.dump();
  EXPECT_DOUBLE_EQ(values["template_coverage"], 100.0) << metrics.dump();
  EXPECT_GT(values["depth"], 20.0) << metrics.dump();
  EXPECT_LT(values["depth"], 40.0) << metrics.dump();
  const auto stage_entry = std::find_if(document["stages"].begin(), document["stages"].end(),
                                        [](const auto& s) { return s["id"] == "refhits"; });
  ASSERT_NE(stage_entry, document["stages"].end());
  EXPECT_EQ((*stage_entry)["result_status"], "parsed");
  EXPECT_EQ((*stage_entry)["detection_count"], 1);
}

}  // namespace
}  // namespace orvan::engine::refhits_stage
