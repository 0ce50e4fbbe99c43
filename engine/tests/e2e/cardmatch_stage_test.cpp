// The resistance detector stage with the real cardmatch: a FASTA sample (a demo plasmid with a
// beta-lactamase gene of /usr/share/resfinder planted in it), the small resistance database
// document of cardmatch's tests, and the engine's own command line and table import; the other
// detectors are the fake tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../ready/chain_fixture.hpp"
#include "orvan/base/digest.hpp"
#include "ready/detector_import.hpp"
#include "ready/detector_run.hpp"
#include "ready/stage_plan.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::ChainFixture;
using ready_testing::ScopedEnv;
using ready_testing::slurp;
using ready_testing::spit;

const fs::path kCardmatch = ORVAN_BINARY_DIR "/bin/cardmatch";
const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
const fs::path kGenes = "/usr/share/resfinder/db/beta-lactam.fsa";

std::string sequence_of(const fs::path& fasta, const std::string& name) {
  std::istringstream in(slurp(fasta));
  std::string line, seq;
  bool on = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      on = line.substr(1, line.find_first_of(" \t") - 1) == name;
    } else if (on) {
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) seq += static_cast<char>(std::toupper(c));
    }
  }
  return seq;
}

TEST(CardmatchStage, FastaSampleThroughTheRealProgram) {
  if (!fs::exists(kCardmatch) || !fs::exists(kReference) || !fs::exists(kGenes))
    GTEST_SKIP() << "cardmatch, the demo reference or the beta-lactamase genes are not available";
  ChainFixture f("fasta", 1);
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  // CTX-M-15 between stop-codon spacers at 3001 of the 8953-base plasmid.
  const std::string spacer = "TAACTAACTAACGTTAGTTAGTTA";
  std::string plasmid = sequence_of(kReference, "NC_016834.1");
  const std::string gene = sequence_of(kGenes, "blaCTX-M-15_1_AY044436");
  ASSERT_FALSE(plasmid.empty());
  ASSERT_FALSE(gene.empty());
  plasmid.insert(3000 - spacer.size(), spacer + gene + spacer);
  PipelineOutputs outputs;
  outputs.annotated_contigs = f.sample_folder / "03_annotation/annotwell/S1.fna";
  spit(outputs.annotated_contigs, ">NC_016834.1\n" + plasmid + "\n");
  spit(f.databases / "card" / "card.json",
       slurp(fs::path(ORVAN_SOURCE_DIR) / "tools" / "cardmatch" / "tests" / "data" / "card.json"));
  f.request.ready_pipeline->tools["cardmatch"] = Tool{kCardmatch, "dev", base::sha256_file(kCardmatch)};
  f.save_request();

  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs);
  const auto stage =
      std::find_if(f.run.stages.begin(), f.run.stages.end(), [](const auto& s) { return s.name == "cardmatch"; });
  ASSERT_NE(stage, f.run.stages.end());
  EXPECT_EQ(stage->status, "completed") << stage->error.value_or("");
  const fs::path table = f.sample_folder / "04_arg_detection/cardmatch/S1_cardmatch.txt";
  ASSERT_TRUE(fs::exists(table));

  nlohmann::json stages = nlohmann::json::array();
  for (const auto& name : screening_stage_names("fasta"))
    stages.push_back({{"id", name}, {"execution_status", "completed"}, {"result_status", "not_imported"}});
  nlohmann::json document{{"files", nlohmann::json::array()},
                          {"detections", nlohmann::json::array()},
                          {"stages", stages},
                          {"summary", nlohmann::json::object()}};
  import_detector_tables(f.sample_folder, "S1", document);
  std::vector<nlohmann::json> card;
  for (const auto& d : document["detections"])
    if (d["evidence"]["tool"] == "cardmatch") card.push_back(d);
  ASSERT_EQ(card.size(), 1u) << document["detections"].dump(1);
  EXPECT_EQ(card[0]["name"], "CTX-M-15");
  EXPECT_EQ(card[0]["nature"], "gene");
  EXPECT_EQ(card[0]["category"], "AMR");
  EXPECT_EQ(card[0]["evidence"]["method"], "Perfect");
  EXPECT_EQ(card[0]["location"]["contig"], "NC_016834.1");
  EXPECT_EQ(card[0]["location"]["start"], 3001);
  EXPECT_EQ(card[0]["location"]["end"], 3000 + gene.size());
  EXPECT_EQ(card[0]["location"]["strand"], "+");
}

}  // namespace
}  // namespace orvan::engine
