// The resistance detector stage with the real cardmatch: a FASTA sample (a demo plasmid with a
// beta-lactamase gene of /usr/share/resfinder planted in it), the small resistance database
// document of cardmatch's tests, and the engine's own command line and table import; the other
// detectors are the fake tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <orvan/base/json.hpp>
#include <sstream>

#include "../ready/chain_fixture.hpp"
#include "orvan/base/digest.hpp"
#include "planted_sample.hpp"
#include "ready/detector_import.hpp"
#include "ready/detector_run.hpp"
#include "ready/stage_plan.hpp"

namespace orvan::engine {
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

const fs::path kCardmatch = ORVAN_BINARY_DIR "/bin/cardmatch";

// The plasmid alone, and beside a contig of 800 N (before it and after it): a contig of no base
// has no gene, and the gene caller's ORF over it, all X once translated, has no hit instead of
// failing the search of every other ORF; the stage completes with the same one detection.
TEST(CardmatchStage, FastaSampleThroughTheRealProgram) {
  if (!fs::exists(kCardmatch) || !fs::exists(kReference) || !fs::exists(kGenes))
    GTEST_SKIP() << "cardmatch, the demo reference or the beta-lactamase genes are not available";
  // CTX-M-15 between stop-codon spacers at 3001 of the 8953-base plasmid.
  std::string plasmid = sequence_of(kReference, "NC_016834.1");
  const std::string gene = sequence_of(kGenes, "blaCTX-M-15_1_AY044436");
  ASSERT_FALSE(plasmid.empty());
  ASSERT_FALSE(gene.empty());
  plasmid.insert(3000 - kSpacer.size(), kSpacer + gene + kSpacer);
  const std::string plasmid_record = ">NC_016834.1\n" + plasmid + "\n";
  const std::string n_contig = ">contig_N\n" + std::string(800, 'N') + "\n";
  for (const std::string& contigs : {plasmid_record, plasmid_record + n_contig, n_contig + plasmid_record}) {
    SCOPED_TRACE(contigs.size() == plasmid_record.size() ? "plasmid alone"
                 : contigs.starts_with(">contig_N")      ? "contig of N first"
                                                         : "contig of N last");
    ChainFixture f("fasta", 1);
    ScopedEnv log("READY_FAKE_LOG", f.log.string());
    PipelineOutputs outputs;
    outputs.annotated_contigs = f.sample_folder / "03_annotation/annotwell/S1.fna";
    spit(outputs.annotated_contigs, contigs);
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

    nlohmann::json document = imported_document(f.sample_folder, "fasta");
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
}

}  // namespace
}  // namespace orvan::engine
