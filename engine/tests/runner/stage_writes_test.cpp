// The disk that validate counts for the stages of a run, before it.
#include "runner/stage_writes.hpp"

#include <gtest/gtest.h>

#include "../ready/chain_fixture.hpp"
#include "inputs/request_validation.hpp"
#include "runner/sample_pipeline.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::ChainFixture;

ValidatedFile assembly_file(std::uint64_t bases) {
  return {"/in/g.fasta", std::string(64, '0'), bases + 100, 2, bases};
}

// Every planned stage of every sample is counted once; what a sample keeps grows with its
// assembly, and cardmatch's copy of the models with the models: a megabyte more in the card
// database is two more for each sample (the copy and the search database built from it).
TEST(StageWrites, EveryPlannedStageOfEverySampleAndTheModelsCopy) {
  ChainFixture f("fasta", 1);
  f.request.samples.push_back(Sample{"S2", "fasta", f.inputs});
  const std::vector<std::vector<ValidatedFile>> inputs = {{assembly_file(5'000'000)}, {assembly_file(5'000'000)}};
  const StageWritesNeed need = estimate_stage_writes(f.request, inputs);
  EXPECT_EQ(need.stages, list_planned_stages(f.request).size());
  EXPECT_EQ(need.bytes, need.kept_bytes + need.scratch_bytes);

  ready_testing::spit(f.databases / "card" / "models.bin", std::string(1 << 20, 'm'));
  const StageWritesNeed more = estimate_stage_writes(f.request, inputs);
  EXPECT_EQ(more.kept_bytes - need.kept_bytes, 2u * 2 * (1 << 20));

  const StageWritesNeed larger =
      estimate_stage_writes(f.request, {{assembly_file(10'000'000)}, {assembly_file(5'000'000)}});
  EXPECT_GT(larger.kept_bytes, more.kept_bytes + 100'000'000u);
}

// Reads give no assembly size before the run: their assembly is taken as large as their bases,
// and never larger than the largest bacterial genome.
TEST(StageWrites, AssemblyFromReadsIsBoundedByItsReadsAndByAGenome) {
  ChainFixture f("fastq_paired", 2);
  auto sizes_of = [&](std::uint64_t bases) {
    const ValidatedFile file{"/in/r.fastq.gz", std::string(64, '0'), bases / 3, bases / 150, bases};
    return sample_sizes(f.request, {{file, file}}).at(0);
  };
  EXPECT_EQ(sizes_of(1'000'000).contig_bases, 2'000'000u);
  EXPECT_EQ(sizes_of(500'000'000).contig_bases, 16'000'000u);
  EXPECT_EQ(sizes_of(500'000'000).records, 500'000'000u / 150);
}

}  // namespace
}  // namespace orvan::engine
