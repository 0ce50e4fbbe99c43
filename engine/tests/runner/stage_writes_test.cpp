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
// database is one and a half more for each sample (the copy and the search database built from it).
TEST(StageWrites, EveryPlannedStageOfEverySampleAndTheModelsCopy) {
  ChainFixture f("fasta", 1);
  f.request.samples.push_back(Sample{"S2", "fasta", f.inputs});
  const std::vector<std::vector<ValidatedFile>> inputs = {{assembly_file(5'000'000)}, {assembly_file(5'000'000)}};
  const StageWritesNeed need = estimate_stage_writes(f.request, inputs);
  EXPECT_EQ(need.stages, list_planned_stages(f.request).size());
  EXPECT_EQ(need.bytes, need.kept_bytes + need.scratch_bytes);

  ready_testing::spit(f.databases / "card" / "models.bin", std::string(1 << 20, 'm'));
  const StageWritesNeed more = estimate_stage_writes(f.request, inputs);
  EXPECT_EQ(more.kept_bytes - need.kept_bytes, 2u * 3 * (1 << 20) / 2);

  const StageWritesNeed larger =
      estimate_stage_writes(f.request, {{assembly_file(10'000'000)}, {assembly_file(5'000'000)}});
  EXPECT_GT(larger.kept_bytes, more.kept_bytes + 100'000'000u);
}

// Reads give no assembly size before the run: their assembly is taken as their bases over the
// depth the assembler needs (a fifth of them), and never larger than the largest bacterial genome.
TEST(StageWrites, AssemblyFromReadsIsBoundedByItsReadsAndByAGenome) {
  ChainFixture f("fastq_paired", 2);
  auto sizes_of = [&](std::uint64_t bases) {
    const ValidatedFile file{"/in/r.fastq.gz", std::string(64, '0'), bases / 3, bases / 150, bases};
    return sample_sizes(f.request, {{file, file}}).at(0);
  };
  struct Case {
    std::uint64_t bases_a_file, assembly;
  };
  for (const Case c : {Case{2'500'000, 1'000'000}, Case{1'000'000, 400'000}, Case{40'000'000, 16'000'000},
                       Case{500'000'000, 16'000'000}, Case{2, 0}}) {
    SCOPED_TRACE(c.bases_a_file);
    EXPECT_EQ(sizes_of(c.bases_a_file).contig_bases, c.assembly);
  }
  EXPECT_EQ(sizes_of(500'000'000).records, 500'000'000u / 150);
}

// A small read sample is costed from its own reads: 20,000 pairs of 2 × 125 bases (5 Mb, whose
// run keeps 40 MB in its sample's folder) ask a small part of the 370 MB of their bases taken as a
// 5 Mb genome's assembly, and no less than that run keeps; more reads ask more.
TEST(StageWrites, ASmallReadSampleAsksForWhatItsReadsCanAssemble) {
  ChainFixture f("fastq_paired", 2);
  auto need_of = [&](std::uint64_t pairs) {
    const ValidatedFile file{"/in/r.fastq.gz", std::string(64, '0'), pairs * 82, pairs, pairs * 125};
    return estimate_stage_writes(f.request, {{file, file}});
  };
  const StageWritesNeed small = need_of(20'000);
  EXPECT_LT(small.bytes, 150'000'000u);
  EXPECT_GT(small.bytes, 40'000'000u);
  EXPECT_GT(need_of(300'000).bytes, small.bytes + 500'000'000u);
}

}  // namespace
}  // namespace orvan::engine
