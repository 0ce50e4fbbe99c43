// The whole road of the quality-control profile: orvan-engine started as a program on the
// demo read pair, with the real readscrub, must complete and carry the trimmer's figures
// into the sample's results document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <orvan/base/json.hpp>
#include <sstream>
#include <string>

#include "../support/test_support.hpp"
#include "orvan/base/digest.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kEngine = ORVAN_BINARY_DIR "/bin/orvan-engine";
const fs::path kReadscrub = ORVAN_BINARY_DIR "/bin/readscrub";
const fs::path kReads1 = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";
const fs::path kReads2 = "/usr/share/unicycler-data/sample_data/short_reads_2.fastq.gz";

using orvan::engine::testing::slurp;
using orvan::engine::testing::TempDir;

// Builds the request document the engine reads. The digest is computed from the readscrub binary
// at call time, so it follows each rebuild; call this only once the binary is known to exist.
// Tools other than readscrub are present as null keys. The extra braces around the sample make
// "samples" an array of one object.
nlohmann::json request_for(const fs::path& runs, int threads) {
  return {
      {"request_version", "1.0.0"},
      {"batch_name", "e2e"},
      {"profile", "quality_control"},
      {"context", "isolate"},
      {"expected_species", nullptr},
      {"threads", threads},
      {"memory_gib", 4},
      {"allow_taxsorter_skip", false},
      {"readscrub_min_length", nullptr},
      {"allow_mixed_sample", false},
      {"output_parent", runs.string()},
      {"samples",
       {{{"sample_id", "demo"}, {"input_kind", "fastq_paired"}, {"files", {kReads1.string(), kReads2.string()}}}}},
      {"tools",
       {{"readscrub",
         {{"path", kReadscrub.string()}, {"version", "dev"}, {"sha256", orvan::base::sha256_file(kReadscrub)}}},
        {"graphasm", nullptr},
        {"graphasm_bin", nullptr},
        {"markerhunt", nullptr},
        {"lsearch_directory", nullptr}}},
      {"amr_database", nullptr},
      {"ready_pipeline", nullptr},
  };
}

}  // namespace

TEST(QualityControlRun, DemoPairCompletesWithTrimmerFigures) {
  if (!fs::exists(kReads1) || !fs::exists(kReadscrub) || !fs::exists(kEngine))
    GTEST_SKIP() << "demo reads, readscrub or orvan-engine not available";
  TempDir dir;
  fs::create_directories(dir.path / "runs");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the engine is started on it.
  std::ofstream(dir.path / "request.json") << request_for(dir.path / "runs", 2).dump(2);

  // Standard output and standard error go to separate files, so the answer can be parsed as pure
  // JSON and the messages can be shown when the run fails.
  std::string command = kEngine.string() + " run " + (dir.path / "request.json").string() + " > " +
                        (dir.path / "answer.json").string() + " 2> " + (dir.path / "stderr.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << slurp(dir.path / "stderr.txt");

  auto run = nlohmann::json::parse(slurp(dir.path / "answer.json"));
  EXPECT_EQ(run.at("status"), "completed");

  fs::path run_folder;
  // The full folder name is not known beforehand, so it is found by its prefix; rfind with
  // position 0 matches only at the start of the name.
  for (const auto& e : fs::directory_iterator(dir.path / "runs"))
    if (e.path().filename().string().rfind("run-", 0) == 0) run_folder = e.path();
  // An empty path would turn the next one into "demo/resultats.json" relative to the working
  // directory.
  ASSERT_FALSE(run_folder.empty());
  auto results = nlohmann::json::parse(slurp(run_folder / "demo" / "resultats.json"));

  // The trimmer's own totals, as read from its report, reach the results document.
  std::map<std::string, nlohmann::json> quality;
  for (const auto& q : results.at("quality")) quality[q.at("key").get<std::string>()] = q.at("value");
  // Checked before the lookup, since operator[] on the map would insert a null for a missing key.
  ASSERT_TRUE(quality.count("readscrub.before_filtering.total_reads"));
  // Both mates count as reads: 2 x 50,200 = 100,400.
  EXPECT_EQ(quality["readscrub.before_filtering.total_reads"], 100400);  // 50,200 pairs in the demo
  ASSERT_TRUE(quality.count("readscrub.before_filtering.q30_rate"));
  double q30 = quality["readscrub.before_filtering.q30_rate"].get<double>();
  // The rate is a fraction, so a percentage such as 93 would fail the upper bound.
  EXPECT_GT(q30, 0.5);
  EXPECT_LE(q30, 1.0);

  // Both words must occur in the text of the same stage entry, whichever fields hold them.
  bool stage_completed = false;
  for (const auto& s : results.at("stages"))
    if (s.dump().find("readscrub") != std::string::npos && s.dump().find("completed") != std::string::npos)
      stage_completed = true;
  EXPECT_TRUE(stage_completed) << results.at("stages").dump();
  EXPECT_FALSE(fs::exists(run_folder / "demo" / "resultats.json.tmp"));
}
