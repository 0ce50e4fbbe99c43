/*
 * Checks the fixed list of detectors: when it is available for a request, which stages it yields
 * for an input kind, and where each detector's table lies for a sample. Requests are built in
 * memory with made-up paths, so no detector file is needed. Stage names and table sources must
 * keep the same order, as the last test pairs them by index.
 */
#include "ready/detector_catalogue.hpp"

#include <gtest/gtest.h>

#include "records/request.hpp"

namespace orvan::engine {
namespace {

// Builds a request whose tools and databases carry just the given keys; the paths are never
// created on disk.
Request request_with(std::vector<std::string> tools, std::vector<std::string> databases) {
  Request request;
  ReadyPipeline pipeline;
  for (auto& t : tools) pipeline.tools[t] = Tool{"/x/" + t, "1", ""};
  for (auto& d : databases) pipeline.databases[d] = Database{"/db/" + d, "1", {}};
  request.ready_pipeline = pipeline;
  return request;
}

TEST(DetectorCatalogue, AnswersOnlyWhenAllFourToolsAndDatabasesArePresent) {
  const std::vector<std::string> tools{"refhits", "contigscreen", "cardmatch", "mutscan"};
  const std::vector<std::string> dbs{"refhits", "contigscreen", "card", "mutscan"};
  // A request with no pipeline at all gives no catalogue rather than an error.
  EXPECT_FALSE(detector_catalogue(Request{}));
  EXPECT_TRUE(detector_catalogue(request_with(tools, dbs)));
  // The CARDMATCH database is filed under card, not under the tool's name, so four databases with
  // cardmatch among them do not qualify.
  EXPECT_FALSE(detector_catalogue(request_with(tools, {"refhits", "contigscreen", "cardmatch", "mutscan"})));
  // Any one of the eight left out: no catalogue.
  for (std::size_t left = 0; left < 4; ++left) {
    // Takes its list by value, so the full lists stay whole for the next round.
    auto without = [left](std::vector<std::string> names) {
      names.erase(names.begin() + static_cast<std::ptrdiff_t>(left));
      return names;
    };
    EXPECT_FALSE(detector_catalogue(request_with(without(tools), dbs))) << tools[left];
    EXPECT_FALSE(detector_catalogue(request_with(tools, without(dbs)))) << dbs[left];
  }
  // Unrelated tools and databases do not get in the way.
  auto extra = request_with({"refhits", "contigscreen", "cardmatch", "mutscan", "readscrub"},
                            {"refhits", "contigscreen", "card", "mutscan", "mlst"});
  EXPECT_TRUE(detector_catalogue(extra));
}

TEST(DetectorCatalogue, StageNamesFollowTheInputKind) {
  // Assembled input has no reads to map, so refhits is left out and seven stages remain of eight.
  auto fasta = screening_stage_names("fasta");
  ASSERT_EQ(fasta.size(), 7u);
  EXPECT_EQ(fasta.front(), "contigscreen_resfinder");
  EXPECT_EQ(fasta.back(), "mutscan");
  // The kind is matched exactly: FASTA in capitals is not fasta and gets the full list.
  for (const char* kind : {"fastq_single", "fastq_paired", "FASTA"}) {
    auto names = screening_stage_names(kind);
    EXPECT_EQ(names, (std::vector<std::string>{"refhits", "contigscreen_resfinder", "contigscreen_plasmidfinder",
                                               "contigscreen_card", "contigscreen_ncbi", "contigscreen_vfdb",
                                               "cardmatch", "mutscan"}));
  }
}

TEST(DetectorCatalogue, SourcesOfASample) {
  auto sources = detector_sources("/runs/r/S1", "S1");
  ASSERT_EQ(sources.size(), 8u);
  // Index 5 follows from the order: refhits, then resfinder, plasmidfinder, card, ncbi and vfdb.
  const auto& vfdb = sources[5];
  EXPECT_EQ(vfdb.key, "contigscreen_vfdb");
  // The source id uses hyphens where the stage key uses underscores; the two are not
  // interchangeable.
  EXPECT_EQ(vfdb.source_id, "contigscreen-vfdb-source");
  EXPECT_EQ(vfdb.path, std::filesystem::path("/runs/r/S1/04_arg_detection/vfdb/S1_vfdb.tsv"));
  EXPECT_EQ(vfdb.category, "VIRULENCE");
  EXPECT_EQ(sources[2].category, "PLASMID");
  EXPECT_EQ(sources[0].path, std::filesystem::path("/runs/r/S1/04_arg_detection/reads_based/S1_refhits.res"));
  EXPECT_EQ(sources[6].path, std::filesystem::path("/runs/r/S1/04_arg_detection/cardmatch/S1_cardmatch.txt"));
  // Unlike the others checked here, this file name does not carry the sample's name.
  EXPECT_EQ(sources[7].path, std::filesystem::path("/runs/r/S1/04_arg_detection/mutscan/MutScan_table.txt"));
  // Input from reads gives all eight stages, so every source has a stage to be compared with.
  for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(sources[i].key, screening_stage_names("fastq_paired")[i]);
}

}  // namespace
}  // namespace orvan::engine
